// The fleet model call: variable store and key list, the row-flags buffer,
// the 42 inputs, the rule blocks, the premium output and the exit.
#include "model.h"

#include <cstdlib>
#include <cstring>

#include "kernel_runtime/error_record.h"
#include "kernel_runtime/model_output.h"
#include "model_frame.h"
#include "rules.h"
#include "tariff_fleet/fleet_tables.h"

static_assert(kFleetRowFlagsBytes > fleet_tables::kLargestTableRows,
              "the row-flags buffer must cover the largest table");

namespace {

int finish(const error_record& error, int32_t* code, char* message) {
  *code = error.code;
  if (error.code == 0) return 0;
  error_copy_message(error, message);
  return 1;
}

// Reads the inputs through `input(slot)`, runs the model, and hands the
// premium to `output(premium)`.
template <class Input, class Output>
int run(Input input, Output output, int32_t* code, char* message, fleet_allocate_fn allocate,
        fleet_blocks_fn blocks) {
  uint8_t* row_flags = static_cast<uint8_t*>(allocate(kFleetRowFlagsBytes));
  fleet_call call(row_flags);
  error_record& error = call.error();
  if (row_flags == nullptr) {
    error_set(&error, RC_OUT_OF_MEMORY, msg::kOutOfMemory, "862", "Lokale Tabellenzugriffe (NEQ)");
    return finish(error, code, message);
  }
  struct release {
    uint8_t* buffer;
    ~release() { std::free(buffer); }
  } owner{row_flags};

  error = error_record{};
  for (const fleet_input_slot& s : kFleetInputs) call.set(s.variable, input(s.slot));

  if (!blocks(call)) return finish(error, code, message);
  if (!output_computed(call.computed(PRAeMIE), call[PRAeMIE])) {
    error_set_output_not_computed(&error, 0,
                                  "PR\xc4"
                                  "MIE");
    return finish(error, code, message);
  }
  output(call[PRAeMIE]);
  return finish(error, code, message);
}

}  // namespace

int fleet_calc_model(const double* in, double* out, int32_t* code, char* message,
                     fleet_allocate_fn allocate, fleet_blocks_fn blocks) {
  return run([in](int slot) { return in[slot]; }, [out](double premium) { out[0] = premium; }, code,
             message, allocate, blocks);
}

int fleet_calc_model_fields(const field* in, field* out, int32_t* code, char* message,
                            fleet_allocate_fn allocate, fleet_blocks_fn blocks) {
  // Only bytes 8 to 15 of the fields are read and written; the type byte
  // of output field 0 keeps what the caller gave it.
  return run([in](int slot) { return field_payload_double(&in[slot]); },
             [out](double premium) { std::memcpy(out[0].payload, &premium, sizeof premium); }, code,
             message, allocate, blocks);
}

int calc_model(const double* in, double* out, int32_t* code, char* message) {
  return fleet_calc_model(in, out, code, message, std::malloc);
}

int calc_model_fields(const field* in, field* out, int32_t* code, char* message) {
  return fleet_calc_model_fields(in, out, code, message, std::malloc);
}
