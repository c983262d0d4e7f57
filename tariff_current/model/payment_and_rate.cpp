// Payment frequency with its instalment factor and fraction of a year, the
// no-claims key that selects the contribution scale, and the contribution
// rate of the no-claims class.
#include "tariff_current/model/blocks.h"
#include "tariff_current/model/statement.h"

namespace tarvo_model {

bool run_payment_and_rate(model_state& m) {
  NEED(ZAHLWEISE_NORK);
  m.set(FAKTOR_ZAHLWEISE, m.lookup(T_Zahlweise_Umsetzen_2_Faktor_Zahlweise));
  NEED(ZAHLWEISE_NORK);
  m.set(ZAHLWEISE, m.lookup(T_Zahlweise_Umsetzen_2_Zahlweise));
  NEED(TARIFGENERATION, ZAHLWEISE);
  m.set(ZAHLWEISE_UNTERJAEHRIG, m.lookup(range_lookup_1567));

  // No-claims key: the newest scale whose tariff bound TARIF reaches.
  NEED(SPARTE, TARIF, WKZ, WKZ_NORK);
  {
    struct scale {
      double from_tarif;
      lookup_fn liability;
      lookup_fn full_own_damage;
    };
    const scale kScales[] = {
        {201910, range_lookup_1607, range_lookup_1608}, {201810, range_lookup_1607, range_lookup_1608},
        {201710, range_lookup_1605, range_lookup_1606}, {201703, range_lookup_1603, range_lookup_1604},
        {201610, range_lookup_1601, range_lookup_1602}, {201605, range_lookup_1599, range_lookup_1600},
        {201210, range_lookup_1597, range_lookup_1598},
    };
    const double t = m[TARIF], s = m[SPARTE];
    double key = 0;
    bool chosen = false;
    for (const scale& sc : kScales) {
      if (t < sc.from_tarif || (s != 10 && s != 20)) continue;
      key = m.lookup(s == 10 ? sc.liability : sc.full_own_damage);
      chosen = true;
      break;
    }
    if (!chosen) {
      const bool motorcycle_2011 = t == 201110 && one_of(m[WKZ], {3, 30, 31});
      if (motorcycle_2011 && s == 10) key = 769;
      else if (motorcycle_2011 && s == 20) key = 779;
      else if (s == 10) key = m.lookup(range_lookup_1595);
      else if (s == 20) key = m.lookup(range_lookup_1596);
      else if (s == 70) key = 999;
      else key = 724;
    }
    m.set(SF_KLASSEN_KEY, key);
  }
  NEED(SF_KLASSEN_KEY, SF_KLASSE);
  m.set(BEITRAGSSATZ, m.lookup(range_lookup_0169));
  return true;
}

}  // namespace tarvo_model
