// The pieces of the tariff 2004 block that its three lines of business share
// or that tests reach on their own: the entry rules and discount factors,
// the risk keys of a line, the branch-office discount sequence, and the
// liability and own-damage sections. The block itself is price_tariff_2004
// (model_blocks.h). Contract: each returns false when a report ended the
// calculation; a table miss (code 1) stays pending and the section goes on.
#pragma once

#include "tariff_gen8/model_run.h"

using accessor_fn = double (*)(key_vars, uint8_t*, error_record*);

// Lines of business of the block, as SPARTE codes.
enum class line_2004 { liability = 10, full = 20, partial = 70 };

// Entry rules, second-car flag and the discount factors every line reads.
bool tariff_2004_entry(model_run& run);

// The liability view of the risk code, surcharge and risk measure.
struct risk_key_tables {
  accessor_fn surcharge_2007;   // second column of the 2007 translation table
  accessor_fn surcharge;        // second column of the older translation table
  accessor_fn code_2007;        // first column: the translated code (999 none)
  accessor_fn code;
  accessor_fn measure;          // risk measure class outside the 2007 case
  const char* measure_text;     // report when no risk measure was delivered
};
bool tariff_2004_risk_keys(model_run& run, const risk_key_tables& tables);

// The branch-office discount from the product of the nine discount factors
// on: F and its floors, the discount granted (ZN_NACHLASS_AUSGABE) and the
// capped 2009 adjustment. The line's own limit rules run before it.
struct discount_line {
  line_2004 line;               // liability floors carry calendar-year tests
  const char* no_discount_text; // risk codes 998, 115, 117 with a discount
  accessor_fn adjustment_2009;  // FAKTOR_ZN_ANPASSUNG_2009
};
bool tariff_2004_discount(model_run& run, const discount_line& line);

// Risk keys, discount limits, the discount sequence and the corrections of
// F by risk code, then the premium.
bool tariff_2004_liability(model_run& run);
// The liability premium over its premium tables: line-damage and special-
// contract factors, the code DA, the base value and BEITRAG by risk code.
struct liability_tables {
  accessor_fn kh_basis;           // KHSatzart451 (Basisprämie)
  accessor_fn motorcycle_basis;   // Satzart451_Kräder_2006_10 (Basisprämie)
  accessor_fn trade_basis;        // Satzart451_WKZ_Gewerbe_200710 (Basisprämie)
  accessor_fn trade_percentage;   // Satzart451_WKZ_Gewerbe_200710 (Prozentsatz)
};
extern const liability_tables kLiabilityTables;
bool tariff_2004_liability_premium(model_run& run, const liability_tables& tables);
// Full (VK) or partial (TK) own damage: risk keys, tariff group, discount,
// surcharge factors and DA, then the premium.
bool tariff_2004_own_damage(model_run& run, line_2004 line);
// The own-damage premium: base value, accessories surcharge, minimum premium
// and BEITRAG along the path of the risk code (none for 826).
bool tariff_2004_own_damage_premium(model_run& run, line_2004 line);
