// The year's own step of the premium adjustment (2012 to 2021): per line of
// cover, a passenger-car rule (WKZ_NORK 112) and an other-vehicle rule set
// the adjustment before its cap (FAKTOR_VOR_KAPPUNG) and the capped
// condition (DKO_ANPASSUNGSKONDITION_AUSGABE). A line or vehicle the year
// has no rule for keeps the condition 999. Lookup defaults inside chained
// adjustments enter the arithmetic as they are (999 is then 999 percent).
#include "tariff_current/model/premium_adjustment.h"
#include "tariff_current/model/statement.h"

// Computes one calendar year's premium adjustment per call, with one function for each year or
// pair of years. A step branches on SPARTE and the vehicle code, combines table lookups into
// FAKTOR_VOR_KAPPUNG, then derives the condition from that value, so the first assignment must
// precede the second. All intermediate results live in the model state, where later lookups find
// them as keys; NEED names the variables ahead of the statements that read them. A step returns
// true also when no branch matched. The macro pastes its argument into a name, so leading zeros
// count, and it expects the state to be called m.
#define L(n) m.lookup(range_lookup_##n)

namespace tarvo_model {

namespace {
constexpr var kDko = DKO_ANPASSUNGSKONDITION_AUSGABE;
// The unit of this variable depends on the branch: a percentage up to 2017 and for passenger cars
// from 2019 on, but a factor (1.1 for 10 percent) throughout 2018 and for other vehicles from 2019
// on. Carry no formula from one branch to another without checking this.
constexpr var kFvk = FAKTOR_VOR_KAPPUNG;

bool pkw(const model_state& m) { return m[WKZ_NORK] == 112; }
// Other vehicles from 2014 on: every code but the excluded ones.
bool other_vehicle(const model_state& m) { return !one_of(m[WKZ_NORK], {5, 6, 7, 8, 9, 11, 112}); }
// These lines escape the upper cap in cap_2017 and, on request, in cap_with_claims; cap_2021 gives
// them the limit 10 instead of 5.
bool partner_line(const model_state& m) { return one_of(m[BAP], {3, 4, 6, 7}); }

// The common reads of the adjustment statements (table keys of the year).
#define ADJ_READS                                                                                 \
  ALTER_VN, ANZ_SCHAEDEN_VJ, ANZ_VERTRAeGE_KBN, BAP, DECKUNG_KASKO,              \
      FAHRLEISTUNG_NORK, FAKTOR_KUNDENWERTSTUFE, INKASSOART, KALENDERJAHR, KASKO_BUENDEL,         \
      KFZ_ALTER, KWS_EINGABE, MITGLIEDSART, NEUWERT, REGIONALKLASSE, SF_KLASSE, SPARTE, TARIF,     \
      TARIFGENERATION, TARIFGENERATION_NORK, TARIFGRUPPE_NORK, TYPKLASSE, WAGNISSTAeRKE_NORK,     \
      WKZ_NORK, WOHNEIGENTUMSART, ZAHLWEISE_NORK

// Vehicle group of 2014 to 2016.
bool vehicle_group(model_state& m, lookup_fn group) {
  NEED(WKZ_NORK);
  // A code of 0 or below gets group 7 without reading the table, which is why the lookup is passed
  // as a function and not as a value.
  m.set(WKZ_GRUPPE, m[WKZ_NORK] <= 0 ? 7 : m.round(m.lookup(group), 0));
  return true;
}

// C if C is a real cap below the adjustment, else the adjustment.
double capped(const model_state& m, double c) { return c > 0 && c < m[kFvk] ? c : m[kFvk]; }

}  // namespace

// Combines the claims percentage k with the adjustment or its table cap c. Generations below last
// take the floor, the cap or the plain adjustment; generation last depends on k alone or gets 999,
// split by the contract begin; generations above last reach the final branch. The order of the
// tests matters, because the floor is checked before the cap.
void cap_with_claims(model_state& m, double floor, double last, double contract_limit, double k,
                     double c, bool cap_excludes_partner_lines, bool claims_alone_chained,
                     const char* rule) {
  const double g = m[TARIFGENERATION_NORK];
  // Below the floor both variables become the floor and neither k nor c is applied: with floor 3,
  // an adjustment of 1.2 gives the condition 3 whatever the claims.
  if (g < last && m[kFvk] < floor) {
    m.set(kFvk, floor);
    m.set(kDko, floor);
  } else if (g == last && m[VERTRAGSBEGINN] <= contract_limit) {
    // The adjustment itself is left out here. Without claims_alone_chained a fixed 2.5 percent is
    // multiplied in: k = 10 gives 110 * 1.025 = 112.75, so 12.75.
    m.set(kDko, claims_alone_chained
                    ? chained_adjustment(m, rule, {k})
                    : (m.div((k + 100) * m.div(102.5, 100, rule), 100, rule) - 1) * 100);
  } else if (g == last && m[VERTRAGSBEGINN] > contract_limit) {
    m.set(kDko, 999);
  } else if (g < last && c > 0 && c < m[kFvk] && (!cap_excludes_partner_lines || !partner_line(m))) {
    // The cap replaces the adjustment before the claims part is multiplied in, so the result may
    // exceed c: k = 10 and c = 5 give 110 * 1.05 = 115.5, so 15.5. A c of 0 or less means no cap.
    m.set(kDko, (m.div((k + 100) * (m.div(c, 100, rule) + 1), 100, rule) - 1) * 100);
  } else {
    m.set(kDko, (m.div((k + 100) * (m.div(m[kFvk], 100, rule) + 1), 100, rule) - 1) * 100);
  }
}

bool adjust_2012_2013(model_state& m) {
  NEED(WKZ_NORK);
  // Set before the branches because the rules for the remaining vehicles name it among their reads
  // further down.
  m.set(VERMIET_WKZ, m.round(L(1182), 0));
  NEED(SPARTE);
  const bool list_a = one_of(m[WKZ_NORK], {1, 3, 12, 16, 18, 22, 26, 28, 30, 31, 115, 116, 117, 127,
                                          450, 451, 452, 453});
  // Adds the passenger car to list_a, so that !list_b means the vehicles neither of the other two
  // blocks is meant for.
  const bool list_b = list_a || m[WKZ_NORK] == 112;
  if (m[SPARTE] == 10) {
    NEED(WKZ);
    // This block tests WKZ, the two after it WKZ_NORK. They run one after the other and not as
    // alternatives, so where the two codes differ, a later block overwrites the condition set
    // here.
    if (m[WKZ] == 112) {
      NEED(ADJ_READS);
      m.set(kFvk, chained_adjustment(m, "EinzelAnpassung",
                                     {L(0744), L(0032), L(0004), L(0654), L(1056), L(1489), L(1204)}));
      NEED(ADJ_READS, BASISBEITRAG_VJ, FAKTOR_VOR_KAPPUNG);
      const double c = L(0018), g = L(0192);
      const char* rule = "T_Anpassung_kappen";
      // The smaller of cap and adjustment is scaled by g percent: g = 50, c = 8 and an adjustment
      // of 10 give 50 * 8 / 100 = 4. A cap of 0 or less is ignored.
      m.set(kDko, c > 0 && c < m[kFvk] ? m.div(g * c, 100, rule) : m.div(g * m[kFvk], 100, rule));
    }
    NEED(WKZ_NORK);
    if (list_a) {
      NEED(ADJ_READS);
      // Three codes of list_a get 999 outright. For the others, the years before 2013 multiply two
      // percentages: 50 and 8 give 4.
      if (one_of(m[WKZ_NORK], {115, 117, 450})) m.set(kDko, 999);
      else if (m[KALENDERJAHR] >= 2013) m.set(kDko, L(0032));
      else m.set(kDko, m.div(L(0192) * L(0031), 100, "Krad_Wohnmobil_LW"));
    }
    NEED(WKZ_NORK);
    if (!list_b) {
      NEED(ADJ_READS, VERMIET_WKZ);
      m.set(kDko, m[KALENDERJAHR] >= 2013 ? L(0032) : L(0038));
    }
  } else if (m[SPARTE] == 20) {
    NEED(WKZ);
    if (m[WKZ] == 112) {
      NEED(ADJ_READS);
      m.set(kFvk, chained_adjustment(m, "EinzelAnpassung",
                                     {L(0747), L(1071), L(1570), L(0745), L(0005), L(0655), L(1057),
                                      L(1490), L(1205)}));
      NEED(ADJ_READS, BASISANPASSUNGSBEITRAG_VJ, FAKTOR_VOR_KAPPUNG);
      // Unlike SPARTE 10 above, the capped value is the condition itself, with no further
      // percentage applied.
      m.set(kDko, capped(m, L(0019)));
    }
    NEED(WKZ_NORK);
    if (list_a) {
      NEED(ADJ_READS);
      m.set(kDko, one_of(m[WKZ_NORK], {115, 117, 450}) ? 999 : L(0039));
    }
    NEED(WKZ_NORK);
    if (!list_b) {
      NEED(ADJ_READS, VERMIET_WKZ);
      m.set(kDko, L(0040));
    }
  }
  return true;
}

bool adjust_2014(model_state& m) {
  NEED(SPARTE, WKZ_NORK);
  if (m[SPARTE] == 10 && pkw(m)) {
    NEED(ADJ_READS);
    m.set(kFvk, chained_adjustment(m, "PKW_KH_Anpassung",
                                   {L(0033), L(1568), L(0753), L(0657), L(1058), L(1492), L(1207)}));
    NEED(FAKTOR_VOR_KAPPUNG);
    // A fixed cap instead of a table: 20 becomes 15.3, while 12 stays 12. Negative adjustments
    // pass unchanged.
    m.set(kDko, m[kFvk] > 15.3 ? 15.3 : m[kFvk]);
  } else if (m[SPARTE] == 10 && other_vehicle(m)) {
    // Must come before the chain, whose reads include WKZ_GRUPPE. The grouping table differs by
    // year and by SPARTE, so a group set for one branch must not be reused in another.
    if (!vehicle_group(m, range_lookup_1402)) return false;
    NEED(ADJ_READS, WKZ_GRUPPE);
    m.set(kFvk, chained_adjustment(m, "Nicht_PKW_KH_Anpassung",
                                   {L(0871), L(0888), L(0917), L(0894), L(0882), L(0915), L(0909)}));
    NEED(FAKTOR_VOR_KAPPUNG);
    m.set(kDko, m[kFvk] > 18.3 ? 18.3 : m[kFvk]);
  } else if (m[SPARTE] == 20 && pkw(m)) {
    NEED(ADJ_READS);
    m.set(kFvk, chained_adjustment(m, "PKW_VK_Anpassung",
                                   {L(0754), L(1113), L(1571), L(0055), L(0658), L(1059), L(1208)}));
    NEED(ADJ_READS, BASISANPASSUNGSBEITRAG_VJ, FAKTOR_VOR_KAPPUNG);
    // capped compares with FAKTOR_VOR_KAPPUNG as it stands in the state, so the chain's result has
    // to be stored first. A table value of 0 or less leaves the adjustment uncapped.
    m.set(kDko, capped(m, L(0021)));
  } else if (m[SPARTE] == 20 && other_vehicle(m)) {
    if (!vehicle_group(m, range_lookup_1403)) return false;
    NEED(ADJ_READS, WKZ_GRUPPE);
    m.set(kFvk, chained_adjustment(m, "Nicht_PKW_VK_Anpassung",
                                   {L(0906), L(0891), L(0920), L(0897), L(0885), L(0912)}));
    NEED(ADJ_READS, BASISANPASSUNGSBEITRAG_VJ, FAKTOR_VOR_KAPPUNG);
    m.set(kDko, capped(m, L(0044)));
  }
  return true;
}

bool adjust_2015(model_state& m) {
  NEED(SPARTE, WKZ_NORK);
  if (m[SPARTE] == 10 && pkw(m)) {
    NEED(ADJ_READS);
    m.set(kFvk, chained_adjustment(m, "PKW_KH_Anpassung",
                                   {L(0034), L(1114), L(1569), L(0755), L(0659), L(1060), L(1493),
                                    L(1209)}));
    NEED(FAKTOR_VOR_KAPPUNG);
    // The fixed limits of this year are 10 here and 15 for other vehicles; SPARTE 20 takes its
    // limits from tables.
    m.set(kDko, m[kFvk] > 10 ? 10 : m[kFvk]);
  } else if (m[SPARTE] == 10 && other_vehicle(m)) {
    if (!vehicle_group(m, range_lookup_1404)) return false;
    NEED(ADJ_READS, WKZ_GRUPPE);
    m.set(kFvk, chained_adjustment(m, "Nicht_PKW_KH_anpassen",
                                   {L(0872), L(0902), L(0889), L(0918), L(0895), L(0883), L(0916),
                                    L(0910)}));
    NEED(FAKTOR_VOR_KAPPUNG);
    m.set(kDko, m[kFvk] > 15 ? 15 : m[kFvk]);
  } else if (m[SPARTE] == 20 && pkw(m)) {
    NEED(ADJ_READS);
    m.set(kFvk, chained_adjustment(m, "PKW_VK_Anpassung",
                                   {L(0756), L(1115), L(1572), L(0056), L(0660), L(1061), L(1210)}));
    NEED(BASISBEITRAG_VJ, FAKTOR_VOR_KAPPUNG);
    m.set(kDko, capped(m, L(0022)));
  } else if (m[SPARTE] == 20 && other_vehicle(m)) {
    if (!vehicle_group(m, range_lookup_1405)) return false;
    NEED(ADJ_READS, WKZ_GRUPPE);
    m.set(kFvk, chained_adjustment(m, "Nicht_PKW_VK_Anpassung",
                                   {L(0907), L(0900), L(0904), L(0892), L(0921), L(0898), L(0886),
                                    L(0913)}));
    NEED(BASISANPASSUNGSBEITRAG_VJ, FAKTOR_VOR_KAPPUNG, KALENDERJAHR, SPARTE);
    m.set(kDko, capped(m, L(0045)));
  }
  return true;
}

bool adjust_2016(model_state& m) {
  // The table cap of 2016 does not apply to the LUNO lines.
  auto cap = [&](double c) {
    // Only BAP 3 and 4 are exempt here, a narrower set than partner_line, which also holds 6 and
    // 7. With c = 6 and an adjustment of 9, BAP 6 gets 6 and BAP 3 keeps 9.
    return c > 0 && c < m[kFvk] && !one_of(m[BAP], {3, 4}) ? c : m[kFvk];
  };
  NEED(SPARTE, WKZ_NORK);
  // From generation 16 on, passenger cars keep just the first lookup of the chain and other
  // vehicles use flat values.
  const bool full_chain = m[TARIFGENERATION_NORK] < 16;
  if (m[SPARTE] == 10 && pkw(m)) {
    NEED(ADJ_READS);
    m.set(kFvk, full_chain ? chained_adjustment(m, "PKW_KH_Anpassung",
                                                {L(0035), L(1116), L(1170), L(0757), L(0661), L(1062),
                                                 L(1494), L(1211)})
                           : chained_adjustment(m, "PKW_KH_Anpassung", {L(0035)}));
    NEED(BAP, BASISBEITRAG_VJ, FAKTOR_VOR_KAPPUNG);
    m.set(kDko, cap(L(0023)));
  } else if (m[SPARTE] == 10 && other_vehicle(m)) {
    if (!vehicle_group(m, range_lookup_1406)) return false;
    NEED(ADJ_READS, WKZ_GRUPPE);
    // Without the full chain none of these tables is read: the adjustment is 3 after a claim in
    // ANZ_SCHAEDEN_VJ, else 0. The table cap below still applies, so a cap of 2 turns 3 into 2.
    m.set(kFvk, full_chain ? chained_adjustment(m, "Nicht_PKW_KH_anpassen",
                                                {L(0873), L(0903), L(0890), L(0919), L(0896), L(0884),
                                                 L(1175), L(0911)})
                : m[ANZ_SCHAEDEN_VJ] > 0 ? 3
                                         : 0);
    NEED(BAP, BASISBEITRAG_VJ, FAKTOR_VOR_KAPPUNG);
    m.set(kDko, cap(L(0043)));
  } else if (m[SPARTE] == 20 && pkw(m)) {
    NEED(ADJ_READS);
    m.set(kFvk, full_chain ? chained_adjustment(m, "PKW_VK_Anpassung",
                                                {L(0057), L(1176), L(0732), L(1117), L(1212), L(0758),
                                                 L(1063), L(0662)})
                           : chained_adjustment(m, "PKW_VK_Anpassung", {L(0057)}));
    NEED(BAP, BASISBEITRAG_VJ, FAKTOR_VOR_KAPPUNG);
    m.set(kDko, cap(L(0024)));
  } else if (m[SPARTE] == 20 && other_vehicle(m)) {
    if (!vehicle_group(m, range_lookup_1407)) return false;
    NEED(ADJ_READS, WKZ_GRUPPE);
    m.set(kFvk, full_chain ? chained_adjustment(m, "Nicht_PKW_VK_Anpassung",
                                                {L(0908), L(0901), L(1177), L(0905), L(0893), L(0922),
                                                 L(0899), L(0887), L(0914)})
                : m[ANZ_SCHAEDEN_VJ] > 0 ? 3
                                         : 0);
    NEED(BAP, BASISANPASSUNGSBEITRAG_VJ, FAKTOR_VOR_KAPPUNG, KALENDERJAHR, SPARTE);
    m.set(kDko, cap(L(0046)));
  }
  return true;
}

namespace {
// The passenger-car cap of 2017: claims part K with an upper bound C1 for
// the standard lines and a lower bound C2 for all lines.
void cap_2017(model_state& m, double k, double c1, double c2, const char* rule) {
  const double f = m[kFvk];
  // First match wins. Generation 18 uses the claims part alone. Otherwise the upper bound is tried
  // before the lower one: f = 10, c1 = 6 and c2 = 8 chain 6 for a standard line, but 10 for a
  // partner line, since c2 is not above f. With f = 5 and c2 = 8, a partner line chains 8.
  if (m[TARIFGENERATION_NORK] == 18) m.set(kDko, chained_adjustment(m, rule, {k}));
  else if (c1 > 0 && c1 < f && !partner_line(m)) m.set(kDko, chained_adjustment(m, rule, {c1, k}));
  else if (c2 > f) m.set(kDko, chained_adjustment(m, rule, {c2, k}));
  else m.set(kDko, chained_adjustment(m, rule, {f, k}));
}
}  // namespace

bool adjust_2017(model_state& m) {
  NEED(SPARTE, WKZ_NORK);
  const bool rated = m[TARIFGENERATION_NORK] < 18;
  if (m[SPARTE] == 10 && pkw(m)) {
    NEED(ADJ_READS);
    // The neutral value is 0 because cap_2017 treats this variable as a percentage; a positive
    // lower bound still lifts it.
    m.set(kFvk, rated ? chained_adjustment(m, "PKW_KH_Anpassung", {L(1178), L(0652)}) : 0);
    NEED(ADJ_READS, BASISBEITRAG_VJ, FAKTOR_VOR_KAPPUNG);
    cap_2017(m, L(0036), L(0025), L(0027), "PKW_kappen");
  } else if (m[SPARTE] == 10 && other_vehicle(m)) {
    NEED(ADJ_READS);
    m.set(kFvk, chained_adjustment(m, "Nicht_PKW_KH_anpassen", {L(0874), L(1179)}));
    NEED(FAKTOR_VOR_KAPPUNG);
    // Other vehicles have no cap this year, and no vehicle group is derived for them.
    m.set(kDko, m[kFvk]);
  } else if (m[SPARTE] == 20 && pkw(m)) {
    NEED(ADJ_READS);
    m.set(kFvk, rated ? chained_adjustment(m, "PKW_VK_Anpassung", {L(1180), L(0653)}) : 0);
    NEED(ADJ_READS, BASISBEITRAG_VJ, FAKTOR_VOR_KAPPUNG);
    cap_2017(m, L(0037), L(0026), L(0028), "VK_kappen");
  } else if (m[SPARTE] == 20 && other_vehicle(m)) {
    NEED(ADJ_READS);
    m.set(kFvk, chained_adjustment(m, "Nicht_PKW_VK_Anpassung", {L(0875), L(1181)}));
    NEED(FAKTOR_VOR_KAPPUNG);
    m.set(kDko, m[kFvk]);
  }
  return true;
}

bool adjust_2018(model_state& m) {
  NEED(SPARTE, WKZ_NORK);
  // Passenger car: claims factor, class change, and the table cap.
  auto passenger_car = [&](double claims, const char* rule, const double* class_factors,
                           double cap_value, const char* cap_rule) -> bool {
    // From here on the variable holds a factor: claims of 10 give 1.1.
    m.set(kFvk, m.div(claims + 100, 100, rule));
    NEED(PRODUKT, REGIONALKLASSE, REGIONALKLASSE_VORJ, TYPKLASSE, TYPKLASSEN_VJ);
    // PRODUKT 291 skips the class change with the neutral factor 1. Otherwise class_change_case
    // supplies the index, so its results and the order of the factor array must stay in step.
    m.set(FAKTOR_REG_TYP_ANPASSUNG, m[PRODUKT] == 291 ? 1 : class_factors[class_change_case(m)]);
    NEED(BASISBEITRAG_VJ, FAKTOR_REG_TYP_ANPASSUNG, FAKTOR_VOR_KAPPUNG);
    const double factor = m[kFvk] * m[FAKTOR_REG_TYP_ANPASSUNG];
    // Despite its name, cap_value limits nothing: it is a percentage multiplied in. With cap_value
    // 5 and factors 1.1 and 1.02 the result is 105 * 1.122 / 100 = 1.1781, so 17.81.
    m.set(kDko, (m.div((cap_value + 100) * factor, 100, cap_rule) - 1) * 100);
    return true;
  };
  auto other = [&](double claims, const char* rule) {
    m.set(kFvk, m.div(claims + 100, 100, rule));
    m.set(kDko, (m[kFvk] - 1) * 100);
  };
  if (m[SPARTE] == 10 && pkw(m)) {
    NEED(ANZ_SCHAEDEN_VJ, KALENDERJAHR);
    const double claims = L(0058);
    // Both lookups are evaluated before the lambda's body runs, so they see the state as it was
    // before the new factor is stored. A false from the lambda ends the step.
    if (!passenger_car(claims, "PKW_KH_Anpassung", kClassChangeKh, L(0029), "PKW_kappen"))
      return false;
  } else if (m[SPARTE] == 10 && other_vehicle(m)) {
    NEED(ANZ_SCHAEDEN_VJ, KALENDERJAHR);
    other(L(0876), "Nicht_PKW_KH_anpassen");
  } else if (m[SPARTE] == 20 && pkw(m)) {
    NEED(ANZ_SCHAEDEN_VJ, KALENDERJAHR);
    const double claims = L(0059);
    if (!passenger_car(claims, "PKW_VK_Anpassung", kClassChangeVk, L(0030), "VK_kappen"))
      return false;
  } else if (m[SPARTE] == 20 && other_vehicle(m)) {
    NEED(ANZ_SCHAEDEN_VJ, KALENDERJAHR);
    other(L(0003), "Nicht_PKW_VK_Anpassung");
  }
  return true;
}

bool adjust_2019(model_state& m) {
  NEED(SPARTE, WKZ_NORK);
  const double g = m[TARIFGENERATION_NORK];
  const bool rated = g < 22;
  auto other = [&](double claims, const char* rule) {
    // Generation 22 still counts if the contract began by 20180101; a begin of 20180102 gives
    // factor 1 and so the condition 0. Generations from 23 on get factor 1 in any case.
    const bool use = g < 22 || (g < 23 && m[VERTRAGSBEGINN] <= 20180101);
    m.set(kFvk, use ? m.div(claims + 100, 100, rule) : 1);
    m.set(kDko, (m[kFvk] - 1) * 100);
  };
  if (m[SPARTE] == 10 && pkw(m)) {
    NEED(ADJ_READS);
    m.set(kFvk, rated ? chained_adjustment(m, "PKW_KH_Anpassung",
                                           {L(0736), L(1050), L(1105), L(1041), L(0628), L(1163), L(1196)})
                      : 1);
    NEED(ANZ_SCHAEDEN_VJ, BASISANPASSUNGSBEITRAG_VJ, FAKTOR_VOR_KAPPUNG, KALENDERJAHR,
         TARIFGENERATION_NORK, VERTRAGSBEGINN);
    // Floor 3 applies below generation 22; generation 22 itself gets the claims part with the
    // fixed 2.5 percent, or 999 if the contract began after 20180101. The first flag is false, so
    // partner lines are capped like the rest.
    cap_with_claims(m, 3, 22, 20180101, L(0060), L(0013), false, false, "PKW_kappen");
  } else if (m[SPARTE] == 10 && other_vehicle(m)) {
    NEED(ANZ_SCHAEDEN_VJ, KALENDERJAHR, TARIFGENERATION_NORK, VERTRAGSBEGINN);
    other(L(0877), "Nicht_PKW_KH_anpassen");
  } else if (m[SPARTE] == 20 && pkw(m)) {
    NEED(ADJ_READS);
    m.set(kFvk, rated ? chained_adjustment(m, "PKW_VK_Anpassung",
                                           {L(0737), L(0733), L(1051), L(1106), L(1042), L(1164), L(1197)})
                      : 1);
    NEED(ANZ_SCHAEDEN_VJ, BASISANPASSUNGSBEITRAG_VJ, FAKTOR_VOR_KAPPUNG, KALENDERJAHR,
         TARIFGENERATION_NORK, VERTRAGSBEGINN);
    cap_with_claims(m, 3, 22, 20180101, L(0061), L(0014), false, false, "VK_kappen");
  } else if (m[SPARTE] == 20 && other_vehicle(m)) {
    NEED(ANZ_SCHAEDEN_VJ, KALENDERJAHR, TARIFGENERATION_NORK, VERTRAGSBEGINN);
    other(L(0878), "Nicht_PKW_VK_Anpassung");
  }
  return true;
}

bool adjust_2020(model_state& m) {
  NEED(SPARTE, WKZ_NORK);
  const double g = m[TARIFGENERATION_NORK];
  auto other = [&](double claims, const char* rule, double bound) {
    // Below bound the claims count for any contract; from bound up to below 25 only for a begin up
    // to 20190101. With bound 23, a generation 23 contract begun later gets factor 1, while with
    // bound 24 it is still adjusted.
    const bool use = g < bound || (g < 25 && m[VERTRAGSBEGINN] <= 20190101);
    m.set(kFvk, use ? m.div(claims + 100, 100, rule) : 1);
    m.set(kDko, (m[kFvk] - 1) * 100);
  };
  const double s = m[SPARTE];
  if (s == 10 && pkw(m)) {
    NEED(ADJ_READS);
    // This chain runs for every generation, whereas SPARTE 20 and 70 run theirs only below 24. In
    // generation 24 cap_with_claims sets the condition without using its result.
    m.set(kFvk, chained_adjustment(m, "PKW_KH_Anpassung",
                                   {L(0738), L(1052), L(1107), L(0748), L(1168), L(1198)}));
    NEED(ANZ_SCHAEDEN_VJ, BAP, BASISANPASSUNGSBEITRAG_VJ, FAKTOR_VOR_KAPPUNG, KALENDERJAHR,
         TARIFGENERATION_NORK, VERTRAGSBEGINN);
    // Compared with 2019 the floor is 4, partner lines escape the table cap, and generation 24
    // gets the claims part without the extra 2.5 percent.
    cap_with_claims(m, 4, 24, 20190101, L(0062), L(0015), true, true, "PKW_kappen");
  } else if (s == 10 && other_vehicle(m)) {
    NEED(ANZ_SCHAEDEN_VJ, KALENDERJAHR, TARIFGENERATION_NORK, VERTRAGSBEGINN);
    other(L(0879), "Nicht_PKW_KH_anpassen", 24);
  } else if (s == 20 && pkw(m)) {
    NEED(ADJ_READS);
    m.set(kFvk, g < 24 ? chained_adjustment(m, "PKW_VK_Anpassung",
                                            {L(0739), L(1053), L(1165), L(1108), L(0749), L(1169), L(1199)})
                       : 1);
    NEED(ANZ_SCHAEDEN_VJ, BAP, BASISANPASSUNGSBEITRAG_VJ, FAKTOR_VOR_KAPPUNG, KALENDERJAHR,
         TARIFGENERATION_NORK, VERTRAGSBEGINN);
    cap_with_claims(m, 4, 24, 20190101, L(0063), L(0016), true, true, "VK_kappen");
  } else if (s == 20 && other_vehicle(m)) {
    NEED(ANZ_SCHAEDEN_VJ, KALENDERJAHR, TARIFGENERATION_NORK, VERTRAGSBEGINN);
    other(L(0880), "Nicht_PKW_VK_Anpassung", 23);
  } else if (s == 70 && pkw(m)) {
    NEED(ADJ_READS);
    m.set(kFvk, g < 24 ? chained_adjustment(m, "PKW_TK_Anpassung",
                                            {L(0740), L(1166), L(1109), L(1171), L(1200)})
                       : 1);
    NEED(ANZ_SCHAEDEN_VJ, BAP, BASISANPASSUNGSBEITRAG_VJ, FAKTOR_VOR_KAPPUNG, KALENDERJAHR,
         TARIFGENERATION_NORK, VERTRAGSBEGINN);
    cap_with_claims(m, 4, 24, 20190101, L(0064), L(0017), true, true, "TK_kappen");
  } else if (s == 70 && other_vehicle(m)) {
    NEED(ANZ_SCHAEDEN_VJ, KALENDERJAHR, TARIFGENERATION_NORK, VERTRAGSBEGINN);
    other(L(0881), "Nicht_PKW_TK_Anpassung", 24);
  }
  return true;
}

void cap_2021(model_state& m, bool is_protected, const char* rule) {
  const double f = m[kFvk];
  const bool claims = m[ANZ_SCHAEDEN_VJ] > 0;
  const bool no_claims = m[ANZ_SCHAEDEN_VJ] == 0;
  // Adds 4 percent on top of f by multiplying: f = 3 gives 1.03 * 1.04 = 1.0712, so 7.12.
  auto raise = [&]() { return ((m.div(f, 100, rule) + 1) * 1.04 - 1) * 100; };
  double value;
  // The fixed values are the limits after the same 4 percent: 1.10 * 1.04 = 1.144 gives 14.4 and
  // 1.05 * 1.04 = 1.092 gives 9.2, so the result does not jump at the limit. Changing a limit or
  // the 1.04 means changing these numbers too. Protection drops the surcharge but not the limit.
  if (partner_line(m) && claims && f > 10 && !is_protected) value = 14.4;
  else if (partner_line(m) && claims && f > 10 && is_protected) value = 10;
  else if (partner_line(m) && claims && f <= 10 && !is_protected) value = raise();
  else if (partner_line(m) && claims && f <= 10 && is_protected) value = f;
  else if (partner_line(m) && no_claims && f > 10) value = 10;
  else if (partner_line(m) && no_claims && f <= 10) value = f;
  else if (claims && f > 5 && !is_protected) value = 9.2;
  else if (claims && f > 5 && is_protected) value = 5;
  else if (claims && f <= 5 && !is_protected) value = raise();
  else if (claims && f <= 5 && is_protected) value = f;
  else if (no_claims && f > 5) value = 5;
  else value = f;
  m.set(kDko, value);
}

bool adjust_2021(model_state& m) {
  NEED(FAHRERKREIS, GEBURTSDATUM_AELTESTER, GEBURTSDATUM_BEGLEITETESFAHREN, GEBURTSDATUM_JUeNGSTER_M,
       GEBURTSDATUM_JUeNGSTER_W, GEBURTSDATUM_PARTNER, MITGLIEDSART);
  // First match wins, from the widest circle to the narrowest: with MITGLIEDSART 61 and
  // FAHRERKREIS 1, a partner's birth date alone gives 2, but together with GEBURTSDATUM_AELTESTER
  // it gives 3. This is set before any vehicle test because passenger-car chains below name it
  // among their reads.
  if (m[MITGLIEDSART] != 61 || one_of(m[FAHRERKREIS], {2, 7, 8, 9})) m.set(BAP_NUTZERKREIS, 4);
  else if (m[GEBURTSDATUM_AELTESTER] > 0 || m[GEBURTSDATUM_JUeNGSTER_W] > 0 ||
           m[GEBURTSDATUM_BEGLEITETESFAHREN] > 0 || m[GEBURTSDATUM_JUeNGSTER_M] > 0)
    m.set(BAP_NUTZERKREIS, 3);
  else if (m[GEBURTSDATUM_PARTNER] > 0) m.set(BAP_NUTZERKREIS, 2);
  else m.set(BAP_NUTZERKREIS, 1);

  NEED(SPARTE, WKZ_NORK);
  const double s = m[SPARTE];
  if (!pkw(m) && other_vehicle(m) && one_of(s, {10, 20, 70})) {
    NEED(ANZ_SCHAEDEN_VJ, TARIFGENERATION_NORK, WKZ);
    const double g = m[TARIFGENERATION_NORK];
    // Both ends count: generations 18 and 24 are adjusted, 17 and 25 get factor 1.
    const bool generation = g >= 18 && g <= 24;
    double f;
    // These codes are compared with WKZ, not WKZ_NORK, and get no adjustment. For the rest, a
    // claim gives 1.066 except in SPARTE 70, where it stays at 1.025 as without claims.
    if (one_of(m[WKZ], {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 22, 23, 24, 26,
                        27, 28, 29, 30, 31, 61, 62, 63, 72}))
      f = 1;
    else if (s != 70 && generation && m[ANZ_SCHAEDEN_VJ] > 0) f = 1.066;
    else if (generation) f = 1.025;
    else f = 1;
    m.set(kFvk, f);
    // Turns the factor back into a percentage: 1.066 gives 6.6.
    m.set(kDko, (m[kFvk] - 1) * 100);
    return true;
  }
  // Leaves the condition as it was for the excluded vehicle codes and for other vehicles in a
  // SPARTE without a rule.
  if (!pkw(m)) return true;
  if (s == 10) {
    NEED(ADJ_READS, BAP_NUTZERKREIS);
    m.set(kFvk, chained_adjustment(m, "PKW_KH_Anpassung",
                                   {L(0923), L(1564), L(0741), L(1054), L(1110), L(0750), L(1172),
                                    L(1201)}));
    NEED(ANZ_SCHAEDEN_VJ, BAP, FAKTOR_VOR_KAPPUNG, KLAUSEL_RABATTSCHUTZ);
    // Clause 2 protects SPARTE 10 alone, 3 protects SPARTE 20 alone, and 4 protects both.
    cap_2021(m, one_of(m[KLAUSEL_RABATTSCHUTZ], {2, 4}), "PKW_kappen");
  } else if (s == 20) {
    NEED(ADJ_READS, BAP_NUTZERKREIS);
    m.set(kFvk, chained_adjustment(m, "PKW_VK_Anpassung",
                                   {L(0734), L(0924), L(1565), L(0742), L(1055), L(1111), L(0751),
                                    L(1173), L(1202)}));
    NEED(ANZ_SCHAEDEN_VJ, BAP, FAKTOR_VOR_KAPPUNG, KLAUSEL_RABATTSCHUTZ);
    cap_2021(m, one_of(m[KLAUSEL_RABATTSCHUTZ], {3, 4}), "VK_kappen");
  } else if (s == 70) {
    NEED(ADJ_READS);
    m.set(kFvk, chained_adjustment(m, "PKW_TK_Anpassung",
                                   {L(0735), L(1167), L(1566), L(0743), L(1112), L(0752), L(1174),
                                    L(1203)}));
    NEED(BAP, FAKTOR_VOR_KAPPUNG);
    const double f = m[kFvk];
    // The limits match cap_2021, but claims and protection play no part: an adjustment of 7 stays
    // 7 for a partner line and becomes 5 otherwise.
    m.set(kDko, partner_line(m) && f > 10 ? 10 : partner_line(m) ? f : f > 5 ? 5 : f);
  }
  return true;
}

}  // namespace tarvo_model
