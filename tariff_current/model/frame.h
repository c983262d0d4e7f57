// The frame of one model call, written once and instantiated for the two
// input/output forms (doubles for calc_model, field records for
// calc_model_fields): start of the call, the blocks in order, the outputs,
// and the single way out that frees the row-flags buffer.
//
// How the rules are written, and how the tariff versions stay differences:
// - Each statement is plain C++ over model_state: need({...}) with every
//   variable it reads, then its assignment through set(). Blocks are
//   functions (blocks.h) that return false once the call has ended.
// - Plausibility rules are data (rule_table.h): rows of reads, condition,
//   code and text, so a text is written once and a test can walk the rows.
// - A tariff version is a branch registered in tariff_versions.cpp under its
//   TARIF value. The newest version is written in full as a class template
//   over its version type; an older version derives from the next newer one
//   and redefines only the steps that differ, and names its lookups through
//   a lookup_map (version_form.h) that copies the newer map and overrides
//   only the entries whose table changed. A reader of one version sees its
//   differences and its lookup table, nothing else.
//
// Contracts: evaluate() returns 0 (code 0, all outputs written, message
// untouched) or 1 (code set, 401 message bytes written). The allocator is
// asked for the row-flags buffer exactly once and given it back on every
// way out. The inspector sees the state after the start values, after each
// block, before the outputs and at the end of every call; the default
// inspector compiles to nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel_runtime/error_record.h"
#include "kernel_runtime/field.h"
#include "kernel_runtime/model_output.h"
#include "tariff_current/model/blocks.h"
#include "tariff_current/model/model_state.h"

namespace tarvo_model {

// Where the row-flags buffer comes from; tests inject one that fails.
struct model_allocator {
  void* (*allocate)(std::size_t bytes);
  void (*release)(void* block);
};
extern const model_allocator kHeapAllocator;

// The default inspector: nothing to see, nothing to pay. A test inspector
// may read the state at each point, and change it to provoke what inputs
// cannot reach (a flag cleared, a pending error).
struct no_inspection {
  void after_start(model_state&) {}
  void after_block(int, model_state&) {}
  void before_outputs(model_state&) {}
  void at_end(const model_state&) {}
};

// Input and output forms.
struct double_io {
  using input = double;
  using output = double;
  static double read(const double* in, int slot) { return in[slot]; }
  static void write(double* out, int slot, double x) { out[slot] = x; }
};
struct field_io {
  using input = field;
  using output = field;
  static double read(const field* in, int slot) { return field_payload_double(&in[slot]); }
  static void write(field* out, int slot, double x) { field_store_output(&out[slot], x); }
};

inline constexpr var kOutputVars[3] = {BEITRAG, KWS_AUSGABE, DKO_ANPASSUNGSKONDITION_AUSGABE};

// The blocks after the start, in evaluation order.
using block_fn = bool (*)(model_state& m);
inline constexpr int kBlockCount = 15;
extern const block_fn kBlocks[kBlockCount];

template <class IO, class Inspector = no_inspection>
int evaluate(const typename IO::input* in, typename IO::output* out, int32_t* code,
             char* message, const model_allocator& allocator = kHeapAllocator,
             Inspector&& inspector = Inspector{}) {
  model_state m;
  uint8_t* row_flags = nullptr;

  auto finish = [&]() -> int {
    *code = m.error().code;
    if (row_flags != nullptr) allocator.release(row_flags);
    row_flags = nullptr;
    m.lend_row_flags(nullptr);
    inspector.at_end(m);
    if (*code == 0) return 0;
    error_copy_message(m.error(), message);
    return 1;
  };

#define TARVO_MODEL_READ(name, slot) \
  if constexpr ((slot) >= 0) m.set(name, IO::read(in, (slot) < 0 ? 0 : (slot)));
  TARVO_MODEL_VARIABLES(TARVO_MODEL_READ)
#undef TARVO_MODEL_READ

  row_flags = static_cast<uint8_t*>(allocator.allocate(kRowFlagsSize));
  if (row_flags == nullptr) {
    m.report_out_of_memory();
    return finish();
  }
  m.lend_row_flags(row_flags);
  m.clear_error();

  if (!run_start_values(m)) return finish();
  inspector.after_start(m);
  for (int b = 0; b < kBlockCount; ++b) {
    if (!kBlocks[b](m)) return finish();
    inspector.after_block(b, m);
  }
  inspector.before_outputs(m);

  for (int k = 0; k < 3; ++k) {
    if (!output_computed(m.computed(kOutputVars[k]), m[kOutputVars[k]])) {
      m.report_output_not_computed(k, kOutputVars[k]);
      return finish();
    }
    IO::write(out, k, m[kOutputVars[k]]);
  }
  return finish();
}

}  // namespace tarvo_model
