// The order of the blocks, the final premium block and the default heap.
#include "tariff_current/model/frame.h"

#include <cstdlib>

#include "tariff_current/model/statement.h"

namespace tarvo_model {

const model_allocator kHeapAllocator = {[](std::size_t bytes) { return std::malloc(bytes); },
                                        [](void* block) { std::free(block); }};

bool run_final_block(model_state& m) {
  const char* rule = "Beitraege_ermitteln";
  NEED(BEITRAG, BEITRAGSSATZ);
  m.set(BEITRAG_DEC_NETTO_100, m.round(m.div(m[BEITRAGSSATZ], 100, rule) * m[BEITRAG], 2));
  NEED(BEITRAG_DEC_NETTO_100, ZAHLWEISE_UNTERJAEHRIG);
  m.set(BEITRAG_ZW_NETTO, m.round(m[BEITRAG_DEC_NETTO_100] * m[ZAHLWEISE_UNTERJAEHRIG], 2));
  NEED(BEITRAG_ZW_NETTO, STEUER);
  m.set(BEITRAG_ZW_BRUTTO, m.round(m[BEITRAG_ZW_NETTO] * m[STEUER], 2));
  return true;
}

const block_fn kBlocks[kBlockCount] = {
    // Common rules A and the common checks.
    run_input_normalisation, run_tariff_selection, run_contract_checks, run_module_checks,
    run_risk_checks,
    // Common rules B.
    run_tariff_start, run_customer_value_defaults, run_firm_defaults, run_customer_value_level,
    run_risk_mapping, run_payment_and_rate,
    // Previous-year adjustment, common rules C, the version branch, the premium.
    run_premium_adjustment, run_telematics, run_tariff_versions, run_final_block,
};

}  // namespace tarvo_model
