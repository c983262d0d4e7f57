// Premium of tariff 2009: the caller's premium basis (10 when not above 0),
// net of insurance tax for private cars, rounded to cents; liability and
// full own damage only, after a few contract checks.
#include "tariff_gen8/model_blocks.h"

#include "kernel_runtime/guarded_math.h"
#include "tariff_gen8/gen8_accessors.h"

namespace {

// Checks a contract and derives its premium from a basis that is already in the run, without
// multiplying any rating factors. price_tariff_2009 branches on the insurance line; each priced
// branch raises the basis where needed, runs its checks and ends in net_premium, which writes
// V_BEITRAG. Discount and deductible are only validated and do not change the amount.
constexpr const char* kBasisRule = "Pr\xe4miengrundlage_ermitteln";

// Overwrites the basis with its net value, so a second call would divide again. With a basis of
// 119 and V_STEUER at 1.19, the premium is 100.
bool net_premium(model_run& run) {
  if (!run.operands({V_PRAeMIENGRUNDLAGE, V_STEUER, V_WKZ})) return false;
  if (is(run[V_WKZ], 112)) {
    run.set(V_PRAeMIENGRUNDLAGE, safe_divide(run[V_PRAeMIENGRUNDLAGE], run[V_STEUER], kBasisRule, run.error()));
  }
  if (!run.operands({V_PRAeMIENGRUNDLAGE})) return false;
  run.set(V_BEITRAG, round_half_up(2, run[V_PRAeMIENGRUNDLAGE], run.error()));
  return true;
}

// Must run before net_premium, so the substituted 10 is itself reduced by tax: with V_STEUER at
// 1.19 it becomes 8.40.
bool basis_at_least_10(model_run& run) {
  if (!run.operands({V_PRAeMIENGRUNDLAGE})) return false;
  if (!gt(run[V_PRAeMIENGRUNDLAGE], 0)) run.set(V_PRAeMIENGRUNDLAGE, 10);
  return true;
}

}  // namespace

bool price_tariff_2009(model_run& run) {
  // Both outputs are set before any check, so they hold 999 even when the contract is rejected.
  run.set(V_ZN_NACHLASS_AUSGABE, 999);
  run.set(V_DKO_ANPASSUNGSKONDITION_AUSGABE, 999);
  if (!run.operands({V_WKZ_NORK})) return false;
  // The cover lookup and the tax step read V_WKZ, so it has to be filled first.
  run.set(V_WKZ, run[V_WKZ_NORK]);

  if (!run.operands({V_SPARTE})) return false;
  if (is(run[V_SPARTE], 10)) {
    if (!run.operands({V_KLAUSEL_RABATTSCHUTZ})) return false;
    // Stricter than full own damage below: the clause is refused whatever the change reason or SF
    // class.
    if (is_one_of(run[V_KLAUSEL_RABATTSCHUTZ], {2, 4})) {
      return run.reject(RC_PLAUSIBILITY, "Erstmaliger Klausel Rabattschutz nicht erlaubt");
    }
    if (!basis_at_least_10(run)) return false;
    if (!run.operands({V_ZN_NACHLASS_EINGABE})) return false;
    if (lt(run[V_ZN_NACHLASS_EINGABE], -20)) {
      return run.reject(RC_PLAUSIBILITY, "KH Zweigniederlassungsrabatt ist auf 20 begrenzt");
    }
    if (!run.operands({V_ZN_NACHLASS_EINGABE})) return false;
    if (gt(run[V_ZN_NACHLASS_EINGABE], 0)) {
      return run.reject(RC_PLAUSIBILITY, "KH-Zuschlag f\xfcr Zweigniederlassung gibt es nicht");
    }
    return net_premium(run);
  }

  if (!run.operands({V_SPARTE})) return false;
  // Lines other than 10 and 20 succeed without a premium being set here.
  if (!is(run[V_SPARTE], 20)) return true;
  if (!run.operands({V_AENDERUNGSGRUND, V_KLAUSEL_RABATTSCHUTZ, V_SF_KLASSE})) return false;
  if (is(run[V_AENDERUNGSGRUND], 1) && lt(run[V_SF_KLASSE], 40) && is_one_of(run[V_KLAUSEL_RABATTSCHUTZ], {3, 4})) {
    return run.reject(RC_PLAUSIBILITY, "Erstmaliger Einschlu\xdf Klausel Rabattschutz  ab SF1");
  }
  if (!basis_at_least_10(run)) return false;
  if (!run.operands({V_DA, V_WKZ})) return false;
  run.set(V_FAKTOR_DA, run.look(range_lookup8_0108));
  if (!run.operands({V_DA, V_FAKTOR_DA})) return false;
  // The factor serves only this check; code 33 alone may have a factor of 1.
  if (is(run[V_FAKTOR_DA], 1) && !is(run[V_DA], 33)) {
    return run.reject(RC_PLAUSIBILITY, "Selbstbeteiligung wird nicht geboten");
  }
  if (!run.operands({V_ZN_NACHLASS_EINGABE})) return false;
  if (lt(run[V_ZN_NACHLASS_EINGABE], -20)) {
    return run.reject(RC_PLAUSIBILITY, "KV-Rabatt f\xfcr Zweigniederlassung ist auf 20 begrenzt");
  }
  if (!run.operands({V_ZN_NACHLASS_EINGABE})) return false;
  if (gt(run[V_ZN_NACHLASS_EINGABE], 0)) {
    return run.reject(RC_PLAUSIBILITY, "KV-Zuschlag f\xfcr Zweigniederlassung gibt es nicht");
  }
  return net_premium(run);
}
