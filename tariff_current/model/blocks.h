// The rule blocks of the current-tariff model, in the order the frame runs
// them. Each block runs its statements top to bottom on the call's state.
// Contract: a block returns false exactly when one of its statements has
// ended the call (operand check or plausibility report); pending codes 1
// and 2 in the error record do not stop a block.
#pragma once

#include "tariff_current/model/model_state.h"

namespace tarvo_model {

// The tariff version (TARIF) that a product and product module select.
double select_tariff(double produkt, double baustein);

bool run_start_values(model_state& m);        // working copies and start values
bool run_input_normalisation(model_state& m); // raw codes, years, ages, line of cover
bool run_tariff_selection(model_state& m);    // TARIF, generation, guarantee, type class
bool run_contract_checks(model_state& m);     // contract, holder, cover, vehicle
bool run_module_checks(model_state& m);       // generation and cover modules
bool run_risk_checks(model_state& m);         // mileage, risk codes, drivers, ages
bool run_tariff_start(model_state& m);        // start checks, risk 812, holder factor
bool run_customer_value_defaults(model_state& m);  // LUNO and Arvelund defaults
bool run_firm_defaults(model_state& m);       // firm contracts, dangerous goods, bundle
bool run_customer_value_level(model_state& m);  // factor, output, checks KWS 00-33
bool run_risk_mapping(model_state& m);        // season, bank group, risk code mapping
bool run_payment_and_rate(model_state& m);    // payment, no-claims key, rate
bool run_premium_adjustment(model_state& m);  // adjustment by calendar year
bool run_telematics(model_state& m);          // telematics share and factor
bool run_tariff_versions(model_state& m);     // the branch that TARIF selects
bool run_final_block(model_state& m);         // Beitraege_ermitteln

}  // namespace tarvo_model
