// The two calling forms of the current-tariff model: one frame, two
// input/output forms.
#include "model.h"

#include "tariff_current/model/frame.h"

int calc_model(const double* in, double* out, int32_t* code, char* message) {
  return tarvo_model::evaluate<tarvo_model::double_io>(in, out, code, message);
}

int calc_model_fields(const field* in, field* out, int32_t* code, char* message) {
  return tarvo_model::evaluate<tarvo_model::field_io>(in, out, code, message);
}
