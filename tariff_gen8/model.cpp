// The tarvo8 model: one definition of the calculation, run over double
// vectors or over 16-byte fields. The blocks run in their fixed order; the
// first report that ends the calculation skips the rest.
#include "tariff_gen8/model.h"

#include "tariff_gen8/model_blocks.h"
#include "tariff_gen8/model_run.h"
#include "tariff_gen8/output_step.h"

namespace {

void write_number(void* out, int slot, double x) { static_cast<double*>(out)[slot] = x; }

// The typed form takes bytes 8 to 15 of a field as a double whatever its type.
double read_field(const void* in, int slot) {
  return field_payload_double(static_cast<const field*>(in) + slot);
}
void write_field(void* out, int slot, double x) { field_store_output(static_cast<field*>(out) + slot, x); }

// `start` starts the run from the caller's inputs.
template <typename Start>
int run_model(Start start, void* out, output_writer write, int32_t* code, char* message) {
  model_run run;
  bool ok = start(run);
  ok = ok && run_rating_blocks(run);
  ok = ok && apply_business_type_factor(run);
  ok = ok && write_outputs(run, out, write);
  return run.finish(ok, code, message);
}

}  // namespace

int calc_model(const double* in, double* out, int32_t* code, char* message) {
  return run_model([in](model_run& run) { return run.start(in); }, out, write_number, code,
                   message);
}

int calc_model_fields(const field* in, field* out, int32_t* code, char* message) {
  return run_model([in](model_run& run) { return run.start(in, read_field); }, out, write_field,
                   code, message);
}
