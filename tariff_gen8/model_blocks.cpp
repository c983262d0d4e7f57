// Order of the rule blocks of the tarvo8 model.
#include "tariff_gen8/model_blocks.h"

bool run_rating_blocks(model_run& run) {
  // The rating blocks land one by one; until then no tariff is selected and
  // the calculation ends at the first statement that needs one.
  (void)run;
  return true;
}
