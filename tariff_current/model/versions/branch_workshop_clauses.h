// The four checks that a workshop tariff booked in liability is booked in
// own damage too and the other way round, written once over each version's
// module numbers: for product 15, then product 291, the liability module and
// the two own-damage modules it bundles with. Include only in branch sources.
// Contract: rows in the order KH 15, KH 291, Kasko 15, Kasko 291, each code
// 21 with the caller's text; each checks PRODUKT, PRODUKTBAUSTEIN and
// PRODUKTBAUSTEIN_BUeNDEL as its operands.
#pragma once

#include <array>

#include "tariff_current/model/rule_table.h"

namespace tarvo_model::branch {

template <int Kh15, int KaskoA15, int KaskoB15, int Kh291, int KaskoA291, int KaskoB291>
constexpr std::array<plausibility_rule, 4> workshop_clause_rows(const char* kh_text,
                                                                const char* kasko_text) {
  return {{
      {{PRODUKT, PRODUKTBAUSTEIN, PRODUKTBAUSTEIN_BUeNDEL},
       [](model_state& m) {
         return m[PRODUKT] == 15 && m[PRODUKTBAUSTEIN] == Kh15 && m[PRODUKTBAUSTEIN_BUeNDEL] > 0 &&
                !one_of(m[PRODUKTBAUSTEIN_BUeNDEL], {KaskoA15, KaskoB15});
       },
       21, kh_text},
      {{PRODUKT, PRODUKTBAUSTEIN, PRODUKTBAUSTEIN_BUeNDEL},
       [](model_state& m) {
         return m[PRODUKT] == 291 && m[PRODUKTBAUSTEIN] == Kh291 &&
                m[PRODUKTBAUSTEIN_BUeNDEL] > 0 &&
                !one_of(m[PRODUKTBAUSTEIN_BUeNDEL], {KaskoA291, KaskoB291});
       },
       21, kh_text},
      {{PRODUKT, PRODUKTBAUSTEIN, PRODUKTBAUSTEIN_BUeNDEL},
       [](model_state& m) {
         return m[PRODUKT] == 15 && one_of(m[PRODUKTBAUSTEIN], {KaskoA15, KaskoB15}) &&
                m[PRODUKTBAUSTEIN_BUeNDEL] != Kh15;
       },
       21, kasko_text},
      {{PRODUKT, PRODUKTBAUSTEIN, PRODUKTBAUSTEIN_BUeNDEL},
       [](model_state& m) {
         return m[PRODUKT] == 291 && one_of(m[PRODUKTBAUSTEIN], {KaskoA291, KaskoB291}) &&
                m[PRODUKTBAUSTEIN_BUeNDEL] != Kh291;
       },
       21, kasko_text},
  }};
}

}  // namespace tarvo_model::branch
