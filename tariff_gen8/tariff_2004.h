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

bool tariff_2004_liability(model_run& run);
bool tariff_2004_own_damage(model_run& run, line_2004 line);
