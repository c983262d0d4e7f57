// Order of the rule blocks of the tarvo8 model.
#include "tariff_gen8/model_blocks.h"

bool run_rating_blocks(model_run& run) {
  if (!normalise_inputs(run) || !check_product_modules(run) || !select_tariff(run) ||
      !apply_guarantee_and_ages(run) || !check_plausibility(run) || !prepare_risk_data(run) ||
      !look_up_table_factors(run) || !look_up_no_claims_factors(run) || !adjust_premium_by_year(run) ||
      !compute_breakdown_cover(run)) {
    return false;
  }
  // TARIF no longer changes here, so at most one premium block runs.
  if (!run.operands({V_TARIF})) return false;
  if (is(run[V_TARIF], 2004)) return price_tariff_2004(run);
  if (!run.operands({V_TARIF})) return false;
  if (is(run[V_TARIF], 2008)) return price_tariff_2008(run);
  if (!run.operands({V_TARIF})) return false;
  if (is(run[V_TARIF], 2009)) return price_tariff_2009(run);
  return true;
}
