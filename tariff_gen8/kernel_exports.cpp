// The exported entry points of libtarvo8.
#include "kernel_runtime/kernel_entry.h"
#include "tariff_gen8/model.h"

TARVO_DEFINE_KERNEL_EXPORTS(TARVO8, calc_model, calc_model_fields)
