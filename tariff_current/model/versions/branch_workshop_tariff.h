// The workshop tariff level (WERKSTATT_TARIF) a version derives from the
// product module booked, written once over each version's module numbers:
// level 1 for one of three modules, level 2 for another, and from 05/2016
// on level 3 for a further one. Include only in branch sources.
// Contract: a pure read of PRODUKT and PRODUKTBAUSTEIN (no operand check);
// a module that selects no level gives 0.
#pragma once

#include "tariff_current/model/statement.h"

namespace tarvo_model::branch {

// The modules of one product that select each workshop tariff level.
struct workshop_product {
  double produkt;
  double level1[3];
  double level2;
  double level3 = 0;  // read only when the version has three levels
};

// Levels is 2 or 3: how many workshop tariff levels the version knows.
// Both products are tried for each level before the next level.
template <int Levels>
double workshop_tariff_of(const model_state& m, const workshop_product& first,
                          const workshop_product& second) {
  static_assert(Levels == 2 || Levels == 3);
  const double produkt = m[PRODUKT], module = m[PRODUKTBAUSTEIN];
  if ((produkt == first.produkt &&
       one_of(module, {first.level1[0], first.level1[1], first.level1[2]})) ||
      (produkt == second.produkt &&
       one_of(module, {second.level1[0], second.level1[1], second.level1[2]})))
    return 1;
  if ((produkt == first.produkt && module == first.level2) ||
      (produkt == second.produkt && module == second.level2))
    return 2;
  if constexpr (Levels == 3) {
    if ((produkt == first.produkt && module == first.level3) ||
        (produkt == second.produkt && module == second.level3))
      return 3;
  }
  return 0;
}

}  // namespace tarvo_model::branch
