// Second car of the older tariffs, seasonal plates, tariff group of special
// risk codes, the bank-group discount, and the mapping of input risk codes
// to the codes and factors the premium tables expect, with the risk-strength
// band.
#include "tariff_current/model/blocks.h"
#include "tariff_current/model/statement.h"

namespace tarvo_model {

namespace {
// Derives risk-related variables of one model_state from the tariff, the line, the seasonal data
// and the raw risk code, and writes them back as flags, factors and codes. The steps of
// run_risk_mapping share that state and depend on their order: the tariff group and the risk-code
// factor are settled while WKZ still holds the unmapped working code, then WKZ is rewritten, and
// the risk-strength lookup comes last. WKZ_NORK stays untouched throughout, so conditions on the
// raw code hold before and after the mapping. A failed operand check ends the run with false and
// leaves earlier results in place.
bool car_or_motorcycle(const model_state& m) { return one_of(m[WKZ_NORK], {3, 30, 31, 112}); }
bool wkz_781_784(const model_state& m) { return one_of(m[WKZ_NORK], {781, 782, 783, 784}); }
}  // namespace

bool run_risk_mapping(model_state& m) {
  NEED(TARIF, VERTRAGSNUMMER_PKW_ANBINDUNG, WKZ_NORK);
  // Complements run_tariff_selection, which writes 0 to this flag for tariffs below 201210. It can
  // only raise the flag, so a 1 set earlier survives.
  if (m[VERTRAGSNUMMER_PKW_ANBINDUNG] > 0 && m[TARIF] < 201210 && one_of(m[WKZ_NORK], {3, 127}))
    m.set(ZWEITWAGEN, 1);

  NEED(SAISONBEGINN, WKZ_NORK);
  if (m[SAISONBEGINN] > 0 && m[WKZ_NORK] <= 127) {
    NEED(TARIF);
    m.set(FAKTOR_SAISONKENNZ, m[TARIF] >= 201210 ? 0.9 : 1);
  }
  NEED(WKZ);
  if (one_of(m[WKZ], {62,  63,  72,  120, 140, 150, 163, 172, 250, 272, 350, 382, 432, 462,
                      541, 542, 571, 572, 581, 582, 591, 650, 700, 707, 708, 709, 710, 711,
                      712, 713, 714, 715, 718, 719, 781, 782, 783, 784, 785, 821, 824}))
    m.set(TARIFGRUPPE, 10);

  NEED(SAISONDAUER, WKZ);
  // A length of 0 or a full 12 months leaves the factor alone, which also keeps FAKTOR_1 above 0
  // as a divisor below.
  if (m[WKZ] == 541 && m[SAISONDAUER] > 0 && m[SAISONDAUER] < 12) {
    const char* rule = "Saisonkennzeichen_JB";
    NEED(SAISONDAUER);
    m.set(FAKTOR_1, m.div(m[SAISONDAUER], 12, rule));
    NEED(FAKTOR_1);
    m.set(FAKTOR_2, 1 - m[FAKTOR_1]);
    NEED(FAKTOR_1, FAKTOR_2, FAKTOR_SAISON_WKZ_541);
    // Adds FAKTOR_2 / FAKTOR_1 to the start value of 1. For 6 months both factors are 0.5, so 100
    // * 0.5 / 0.5 / 100 + 1 gives 2, the same as 12 / 6.
    m.set(FAKTOR_SAISON_WKZ_541,
          m.div(m.div(100 * m[FAKTOR_2], m[FAKTOR_1], rule), 100, rule) + m[FAKTOR_SAISON_WKZ_541] * 1);
  }

  // Bank-group discount.
  {
    const char* rule = "Verbund_QD_Gesk";
    NEED(BANKLEITZAHL_MOD);
    m.set(BLZ_HILFE, m.div(m[BANKLEITZAHL_MOD], 10000, rule));
    NEED(BANKLEITZAHL_MOD, BLZ_HILFE, INKASSOART, SPARTE, TARIFGENERATION, WKZ_NORK);
    const double blz = m[BANKLEITZAHL_MOD];
    const double g = m[TARIFGENERATION];
    const bool collect = m[INKASSOART] == 1;
    const bool line = one_of(m[SPARTE], {10, 20, 70});
    // Tests the last digit of the quotient: 12030000 / 10000 = 1203, whose last digit is 3. That
    // is none of 5, 6 or 9, so this bank number needs its own comparison by full value.
    auto digit_is = [&](double d) { return m.mod(m[BLZ_HILFE], 10, rule) == d; };
    double factor = 1;
    // The first match wins. This branch shuts the listed codes out of the 0.92 branches from
    // generation 18 on. Codes of car_or_motorcycle get 0.98 from generation 21; at generation 20
    // with digit 5 they still fall through to 0.92, provided the line matches.
    if (one_of(m[WKZ_NORK], {115, 117, 120, 250, 350, 450, 650, 700}) && g >= 18) factor = 1;
    else if (collect && car_or_motorcycle(m) && g >= 21 && digit_is(5)) factor = 0.98;
    else if (collect && car_or_motorcycle(m) && g >= 21 && digit_is(6)) factor = 0.98;
    else if (collect && car_or_motorcycle(m) && g >= 21 && digit_is(9)) factor = 0.98;
    else if (collect && car_or_motorcycle(m) && g >= 22 && blz == 12030000) factor = 0.98;
    else if (collect && car_or_motorcycle(m) && g >= 26 && blz == 10120100) factor = 0.98;
    else if (collect && digit_is(5) && line) factor = 0.92;
    else if (collect && digit_is(6) && line) factor = 0.92;
    else if (collect && digit_is(9) && line) factor = 0.92;
    else if (collect && blz == 12030000 && line && g >= 22) factor = 0.92;
    else if (collect && blz == 10120100 && line && g >= 26) factor = 0.92;
    m.set(FAKTOR_BANKKUNDE, factor);
  }

  // Risk-code factor, keyed by the working code before the mapping.
  NEED(SPARTE, TARIF, TARIFGENERATION, WKZ, WKZ_NORK);
  {
    const double t = m[TARIF], s = m[SPARTE], g = m[TARIFGENERATION];
    double f;
    // From generation 13 on, codes 781 to 784 keep 1 or the tables of the older tariffs even under
    // tariff 201210 and later, so these branches must precede the general ones. The final else
    // takes any line other than 10 and 20.
    if (t >= 201210 && s == 10 && g >= 13 && wkz_781_784(m)) f = 1;
    else if (t >= 201210 && s == 20 && g >= 13 && wkz_781_784(m)) f = m.lookup(range_lookup_1589);
    else if (t >= 201210 && s == 70 && g >= 13 && wkz_781_784(m)) f = m.lookup(range_lookup_1588);
    else if (t >= 201210 && s == 10) f = m.lookup(range_lookup_1594);
    else if (t >= 201210 && s == 20) f = m.lookup(range_lookup_1592);
    else if (t >= 201210 && s == 70) f = m.lookup(range_lookup_1591);
    else if (s == 10 && t == 201110 && wkz_781_784(m)) f = 1;
    else if (s == 10) f = m.lookup(range_lookup_1587);
    else if (s == 20) f = m.lookup(range_lookup_1589);
    else f = m.lookup(range_lookup_1588);
    m.set(FAKTOR_WKZ, f);
  }

  // Risk-code mapping.
  NEED(SPARTE, TARIF, TARIFGENERATION, TARIFGENERATION_NORK, WKZ, WKZ_NORK);
  {
    const double t = m[TARIF], s = m[SPARTE], nork = m[WKZ_NORK];
    const bool own_damage = s == 20 || s == 70;
    double mapped;
    if (nork == 450 && own_damage && t < 201210) m.set(WKZ, 450);
    else if (one_of(nork, {821, 822}) && one_of(s, {10, 20, 70}) && t == 201110) m.set(WKZ, 821);
    else if (wkz_781_784(m) && s == 10 && t == 201110) m.set(WKZ, nork);
    else if (wkz_781_784(m) && s == 10 && t == 201210 && m[TARIFGENERATION] == 13) m.set(WKZ, nork);
    else if (wkz_781_784(m) && s == 10 && t >= 201310 && m[TARIFGENERATION_NORK] >= 16)
      m.set(WKZ, nork);
    else if ((mapped = m.lookup(range_lookup_1586)) != 999 && t < 201210) m.set(WKZ, mapped);
    else if (s == 10 && (mapped = m.lookup(range_lookup_1593)) != 999) m.set(WKZ, mapped);
    else if (own_damage && (mapped = m.lookup(range_lookup_1590)) != 999) m.set(WKZ, mapped);
  }

  NEED(SPARTE, TARIF, WAGNISSTAeRKE_NORK, WKZ);
  // Tariff 201510 is matched exactly, so 201310 falls to the 201210 branch. This must follow the
  // mapping, because WKZ is among the operands and has to be the mapped code here.
  m.set(WAGNISSTAeRKE, m[TARIF] >= 201605   ? m.lookup(range_lookup_1317)
                       : m[TARIF] == 201510 ? m.lookup(range_lookup_1316)
                       : m[TARIF] >= 201210 ? m.lookup(range_lookup_1315)
                                            : m.lookup(range_lookup_1353));
  return true;
}

}  // namespace tarvo_model
