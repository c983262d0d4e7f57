// The exported entry points of libtarvokf.
#include "kernel_runtime/kernel_entry.h"
#include "model.h"

TARVO_DEFINE_KERNEL_EXPORTS(TARVOKF, calc_model, calc_model_fields)
