// Business-type factor and output step of the tarvo8 model.
#include "tariff_gen8/output_step.h"

#include "kernel_runtime/model_output.h"
#include "tariff_gen8/gen8_accessors.h"

// Scales the premium by a business-type factor and hands the three results to the caller's writer.
// The factor applies from generation 8 on, except for TARIF 2009; otherwise the premium passes
// through unchanged and the call still succeeds. Both functions return false once a report is in
// the error record, so outputs should be written only after a true result.
bool apply_business_type_factor(model_run& run) {
  if (!run.operands({V_TARIF, V_TARIFGENERATION})) return false;
  if (!(ge(run[V_TARIFGENERATION], 8) && !is(run[V_TARIF], 2009))) return true;

  run.set(V_FAKTOR_BETRIEBSART, 1);
  if (!run.operands({V_BETRIEBSART, V_MITGLIEDSART})) return false;
  if (is(run[V_MITGLIEDSART], 61)) {
    run.set(V_FAKTOR_BETRIEBSART, 1);
  } else {
    run.set(V_FAKTOR_BETRIEBSART, range_lookup8_0100(run.keys(), run.row_flags(), run.error()));
  }

  // The table lists every known business type and none with the factor 99,
  // so 99 marks a company without a known business type.
  if (!run.operands({V_BETRIEBSART, V_MITGLIEDSART, V_TARIFGENERATION})) return false;
  // eq holds for NaN too, so a NaN lookup is reported like 99.
  if (!is(run[V_MITGLIEDSART], 61) &&
      eq(range_lookup8_0100(run.keys(), run.row_flags(), run.error()), 99) &&
      ge(run[V_TARIFGENERATION], 8)) {
    return run.reject(RC_PLAUSIBILITY, "Die Betriebsart muss bei Firmen erfasst werden");
  }

  run.set(V_FAKTOR_BETRIEBSGROESSE, 1);
  if (!run.operands({V_BEITRAG, V_FAKTOR_BETRIEBSART, V_FAKTOR_BETRIEBSGROESSE})) return false;
  run.set(V_BEITRAG, run[V_BEITRAG] * run[V_FAKTOR_BETRIEBSART] * run[V_FAKTOR_BETRIEBSGROESSE]);
  return true;
}

bool write_outputs(model_run& run, void* output, output_writer write) {
  // The array position is the output slot, so reordering the list would move results in the
  // caller's output.
  static constexpr model_var kOutputs[3] = {V_BEITRAG, V_ZN_NACHLASS_AUSGABE,
                                            V_DKO_ANPASSUNGSKONDITION_AUSGABE};
  for (int slot = 0; slot < 3; ++slot) {
    const model_var v = kOutputs[slot];
    if (!output_computed(run.computed(v), run[v])) {
      error_set_output_not_computed(run.error(), slot, kVariables[v].name);
      return false;
    }
    write(output, slot, run[v]);
  }
  return true;
}
