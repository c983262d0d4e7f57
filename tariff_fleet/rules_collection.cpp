// Third rule block: one digit of the bank code marks contracts collected by
// direct debit from certain banks; the collection factor gives them a
// discount and charges collection kind 0, for the course models from
// generation 10.
#include "rules.h"

namespace {
constexpr const char* kRule = "Bankleitzahl_ziffer_ermitteln";
}

bool rules_collection(fleet_call& c) {
  if (!c.operands({BANKLEITZAHL})) return false;
  c.set(BLZ_HILFE_MOD, c.divide(c[BANKLEITZAHL], 10000, kRule));

  // The digit comes from truncation: the last four digits never carry into it.
  if (!c.operands({BLZ_HILFE_MOD, INKASSOART, SPARTE})) return false;
  const bool marked_line = c[INKASSOART] == 1 && is_one_of(c[SPARTE], {10, 20, 70});
  if (c.int_mod(c[BLZ_HILFE_MOD], 10, kRule) == 5 && marked_line) {
    c.set(BLZ_HILFE, 1);
  } else if (c.int_mod(c[BLZ_HILFE_MOD], 10, kRule) == 6 && marked_line) {
    c.set(BLZ_HILFE, 1);
  } else if (c.int_mod(c[BLZ_HILFE_MOD], 10, kRule) == 9 && marked_line) {
    c.set(BLZ_HILFE, 1);
  } else {
    c.set(BLZ_HILFE, 0);
  }

  if (!c.operands({BLZ_HILFE, INKASSOART, SOV_DECKUNGSMODELL, TARIFGENERATION})) return false;
  const bool course = c[TARIFGENERATION] >= 10 && is_code_in(c[SOV_DECKUNGSMODELL], 40, 52);
  if (course && c[BLZ_HILFE] == 1) {
    c.set(FAKTOR_INKASSO, 0.92);
  } else if (course && c[INKASSOART] == 0) {
    c.set(FAKTOR_INKASSO, 1.02);
  } else {
    c.set(FAKTOR_INKASSO, 1);
  }
  return true;
}
