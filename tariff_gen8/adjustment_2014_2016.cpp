// Premium adjustment for the calendar years 2014 to 2016: one skeleton per
// year over liability and full own damage, passenger cars and other
// vehicles (rated by vehicle group), each with its factors and cap. In 2014
// the other vehicles switch to tariff 2004.
#include "kernel_runtime/guarded_math.h"
#include "tariff_gen8/gen8_accessors.h"
#include "tariff_gen8/premium_adjustment.h"

namespace {

// Prices the years 2014 to 2016 from a constant table with one row per year, so that the control
// flow is written once and the years differ mainly in data. adjust_2014_to_2016 finds the row, has
// the previous year's premium prepared, and lets price_line choose between the car and the
// other-vehicle case. price_case then multiplies the factors and applies the cap, and
// close_adjustment_year combines and rounds the result. The steps hand their results on through
// variables of the model_run, so their order matters, and a false from any step is passed straight
// up.
enum class cap_kind { fixed, table };

// `kind` decides which members count: price_case reads `fixed` for a fixed cap, and `table` and
// `bap` for a table cap. The rows of kYears fill the unused ones with 0, nullptr or an empty list.
struct cap_rule {
  cap_kind kind;
  double fixed;                        // cap_kind::fixed
  accessor_fn table;                   // cap_kind::table
  std::initializer_list<double> bap;   // BAP values that switch the table cap off
  // V_BAP is listed just in the rows whose `bap` list isn't empty. Giving another row a BAP value
  // means adding V_BAP here too, so that it is requested before it can affect the cap.
  std::initializer_list<model_var> operands;   // what the cap statement reads
};

// An initializer_list doesn't own its elements. The arrays behind these lists last as long as
// kYears because the table is brace-initialised in place; assigning a braced list to a member
// later would leave it pointing at storage that is gone after the statement.
struct line_case {
  std::initializer_list<accessor_fn> factors;   // a(1)..a(n)
  // The key variables of the factors: a passenger car has no vehicle group,
  // other vehicles read no car keys.
  std::initializer_list<model_var> operands;
  const char* rule;
  cap_rule cap;
};

// Rows are filled by position, and `rate` and the two group lookups share one type, as do the four
// cases. A swapped pair compiles and prices the wrong line, so keep the order car, other for
// liability, then car, other for full cover.
struct year_rules {
  double year;
  accessor_fn rate;
  accessor_fn group_liability;
  accessor_fn group_full;
  line_case car_liability, other_liability, car_full, other_full;
};

// The search compares years, so the order of the rows is free, but a second row for the same year
// would never be reached. Every other-vehicle case names V_WKZ_GRUPPE, which price_line sets just
// before; among them only the 2014 ones name V_TARIF.
const year_rules kYears[] = {
    {2014, range_lookup8_0094, range_lookup8_0308, range_lookup8_0309,
     {{T_Anpassungen_2014_faktor, range_lookup8_0264, range_lookup8_0333, range_lookup8_0126, range_lookup8_0152,
       range_lookup8_0139, range_lookup8_0246, range_lookup8_0326, range_lookup8_0291},
      {V_ALTER_VN, V_ANZ_SCHAEDEN_VJ, V_FAHRLEISTUNG_NORK, V_INKASSOART, V_KALENDERJAHR, V_MITGLIEDSART, V_SF_KLASSE,
       V_SPARTE, V_TARIF, V_TARIFGENERATION, V_TARIFGRUPPE_NORK, V_WKZ_NORK, V_WOHNEIGENTUMSART, V_ZAHLWEISE_NORK,
       V_ZN_NACHLASS_EINGABE},
      "PKW_KH_Anpassung", {cap_kind::fixed, 15.3, nullptr, {}, {V_FAKTOR_VOR_KAPPUNG, V_SPARTE}}},
     {{range_lookup8_0172, range_lookup8_0184, range_lookup8_0213, range_lookup8_0190, range_lookup8_0178,
       range_lookup8_0211, range_lookup8_0205},
      {V_ALTER_VN, V_FAHRLEISTUNG_NORK, V_INKASSOART, V_KALENDERJAHR, V_MITGLIEDSART, V_TARIF, V_WAGNISSTAeRKE_NORK,
       V_WKZ_GRUPPE, V_WOHNEIGENTUMSART, V_ZAHLWEISE_NORK, V_ZN_NACHLASS_EINGABE},
      "Nicht_PKW_KH_Anpassung", {cap_kind::fixed, 18.3, nullptr, {}, {V_FAKTOR_VOR_KAPPUNG, V_SPARTE}}},
     {{range_lookup8_0153, range_lookup8_0266, range_lookup8_0335, range_lookup8_0080, range_lookup8_0140,
       range_lookup8_0247, range_lookup8_0292},
      {V_ALTER_VN, V_ANZ_SCHAEDEN_VJ, V_FAHRLEISTUNG_NORK, V_INKASSOART, V_KALENDERJAHR, V_MITGLIEDSART, V_SF_KLASSE,
       V_SPARTE, V_TARIF, V_TARIFGRUPPE_NORK, V_WKZ_NORK, V_ZAHLWEISE_NORK, V_ZN_NACHLASS_EINGABE},
      "PKW_VK_Anpassung", {cap_kind::table, 0, range_lookup8_0050, {},
       {V_BASISANPASSUNGSBEITRAG_VJ, V_FAKTOR_VOR_KAPPUNG, V_KALENDERJAHR, V_SPARTE}}},
     {{range_lookup8_0201, range_lookup8_0187, range_lookup8_0216, range_lookup8_0193, range_lookup8_0181,
       range_lookup8_0208},
      {V_ALTER_VN, V_ANZ_SCHAEDEN_VJ, V_FAHRLEISTUNG_NORK, V_INKASSOART, V_KALENDERJAHR, V_MITGLIEDSART, V_TARIF,
       V_TARIFGENERATION_NORK, V_WAGNISSTAeRKE_NORK, V_WKZ_GRUPPE, V_ZAHLWEISE_NORK, V_ZN_NACHLASS_EINGABE},
      "Nicht_PKW_VK_Anpassung", {cap_kind::table, 0, range_lookup8_0064, {},
       {V_BASISANPASSUNGSBEITRAG_VJ, V_FAKTOR_VOR_KAPPUNG, V_KALENDERJAHR, V_SPARTE}}}},
    {2015, range_lookup8_0095, range_lookup8_0310, range_lookup8_0311,
     {{T_Anpassung_2015_faktor, range_lookup8_0267, range_lookup8_0128, range_lookup8_0154, range_lookup8_0141,
       range_lookup8_0248, range_lookup8_0327, range_lookup8_0293},
      {V_ALTER_VN, V_ANZ_SCHAEDEN_VJ, V_FAHRLEISTUNG_NORK, V_INKASSOART, V_KALENDERJAHR, V_MITGLIEDSART,
       V_SF_KLASSE_KH, V_SPARTE, V_TARIF, V_TARIFGRUPPE_NORK, V_WKZ_NORK, V_WOHNEIGENTUMSART, V_ZAHLWEISE_NORK,
       V_ZN_NACHLASS_EINGABE},
      "PKW_KH_Anpassung", {cap_kind::fixed, 10, nullptr, {}, {V_FAKTOR_VOR_KAPPUNG, V_SPARTE}}},
     {{range_lookup8_0173, range_lookup8_0212, range_lookup8_0206, range_lookup8_0191, range_lookup8_0214,
       range_lookup8_0198, range_lookup8_0179, range_lookup8_0185},
      {V_ALTER_VN, V_ANZ_SCHAEDEN_VJ, V_FAHRLEISTUNG_NORK, V_INKASSOART, V_KALENDERJAHR, V_MITGLIEDSART, V_SF_KLASSE,
       V_TARIFGENERATION_NORK, V_WAGNISSTAeRKE_NORK, V_WKZ_GRUPPE, V_WOHNEIGENTUMSART, V_ZAHLWEISE_NORK,
       V_ZN_NACHLASS_EINGABE},
      "Nicht_PKW_Anpassung", {cap_kind::fixed, 15, nullptr, {}, {V_FAKTOR_VOR_KAPPUNG, V_SPARTE}}},
     {{range_lookup8_0155, range_lookup8_0328, range_lookup8_0147, range_lookup8_0268, range_lookup8_0336,
       range_lookup8_0082, range_lookup8_0142, range_lookup8_0249, range_lookup8_0294},
      {V_ALTER_VN, V_ANZ_SCHAEDEN_VJ, V_ANZ_VERTRAeGE_KBN, V_FAHRLEISTUNG_NORK, V_INKASSOART, V_KALENDERJAHR,
       V_MITGLIEDSART, V_SF_KLASSE, V_SPARTE, V_TARIF, V_TARIFGRUPPE_NORK, V_WKZ_NORK, V_WOHNEIGENTUMSART,
       V_ZAHLWEISE_NORK, V_ZN_NACHLASS_EINGABE},
      "PKW_VK_Anpassung", {cap_kind::table, 0, range_lookup8_0051, {},
       {V_BASISANPASSUNGSBEITRAG_VJ, V_FAKTOR_VOR_KAPPUNG, V_KALENDERJAHR, V_SPARTE}}},
     {{range_lookup8_0202, range_lookup8_0196, range_lookup8_0188, range_lookup8_0217, range_lookup8_0194,
       range_lookup8_0182, range_lookup8_0209},
      {V_ALTER_VN, V_ANZ_SCHAEDEN_VJ, V_FAHRLEISTUNG_NORK, V_INKASSOART, V_KALENDERJAHR, V_MITGLIEDSART, V_NEUWERT,
       V_TARIFGENERATION_NORK, V_WAGNISSTAeRKE_NORK, V_WKZ_GRUPPE, V_ZAHLWEISE_NORK, V_ZN_NACHLASS_EINGABE},
      "Nicht_PKW_Anpassung", {cap_kind::table, 0, range_lookup8_0065, {},
       {V_BASISANPASSUNGSBEITRAG_VJ, V_FAKTOR_VOR_KAPPUNG, V_KALENDERJAHR, V_SPARTE}}}},
    {2016, range_lookup8_0096, range_lookup8_0312, range_lookup8_0313,
     {{range_lookup8_0083, range_lookup8_0269, range_lookup8_0274, range_lookup8_0129, range_lookup8_0143,
       range_lookup8_0250, range_lookup8_0329, range_lookup8_0295},
      {V_ALTER_VN, V_ANZ_SCHAEDEN_VJ, V_BAP, V_FAHRLEISTUNG_NORK, V_INKASSOART, V_KALENDERJAHR, V_MITGLIEDSART,
       V_SF_KLASSE_KH, V_SPARTE, V_TARIF, V_TARIFGRUPPE_NORK, V_WKZ_NORK, V_WOHNEIGENTUMSART, V_ZAHLWEISE_NORK},
      "PKW_KH_Anpassung", {cap_kind::table, 0, range_lookup8_0052, {3},
       {V_BAP, V_BASISBEITRAG_VJ, V_FAKTOR_VOR_KAPPUNG, V_SPARTE}}},
     {{range_lookup8_0275, range_lookup8_0215, range_lookup8_0192, range_lookup8_0199, range_lookup8_0207,
       range_lookup8_0180, range_lookup8_0186, range_lookup8_0174},
      {V_ALTER_VN, V_ANZ_SCHAEDEN_VJ, V_BAP, V_FAHRLEISTUNG_NORK, V_INKASSOART, V_KALENDERJAHR, V_MITGLIEDSART,
       V_SF_KLASSE, V_TARIFGENERATION_NORK, V_WAGNISSTAeRKE_NORK, V_WKZ_GRUPPE, V_ZAHLWEISE_NORK,
       V_ZN_NACHLASS_EINGABE},
      "Nicht_PKW_Anpassung", {cap_kind::table, 0, range_lookup8_0063, {3, 4},
       {V_BAP, V_BASISBEITRAG_VJ, V_FAKTOR_VOR_KAPPUNG, V_SPARTE}}},
     {{range_lookup8_0156, range_lookup8_0148, range_lookup8_0284, range_lookup8_0270, range_lookup8_0330,
       range_lookup8_0240, range_lookup8_0130, range_lookup8_0276, range_lookup8_0084},
      {V_ALTER_VN, V_ANZ_SCHAEDEN_VJ, V_ANZ_VERTRAeGE_KBN, V_BAP, V_FAHRLEISTUNG_NORK, V_KALENDERJAHR, V_MITGLIEDSART,
       V_SF_KLASSE, V_SPARTE, V_TARIF, V_TARIFGRUPPE_NORK, V_WKZ_NORK, V_WOHNEIGENTUMSART, V_ZN_NACHLASS_EINGABE},
      "PKW_VK_Anpassung", {cap_kind::table, 0, range_lookup8_0053, {},
       {V_BASISBEITRAG_VJ, V_FAKTOR_VOR_KAPPUNG, V_SPARTE}}},
     {{range_lookup8_0203, range_lookup8_0200, range_lookup8_0277, range_lookup8_0197, range_lookup8_0189,
       range_lookup8_0218, range_lookup8_0195, range_lookup8_0183, range_lookup8_0210},
      {V_ALTER_VN, V_ANZ_SCHAEDEN_VJ, V_BAP, V_FAHRLEISTUNG_NORK, V_INKASSOART, V_KALENDERJAHR, V_MITGLIEDSART,
       V_NEUWERT, V_TARIFGENERATION_NORK, V_TARIFGRUPPE_NORK, V_WAGNISSTAeRKE_NORK, V_WKZ_GRUPPE, V_ZAHLWEISE_NORK,
       V_ZN_NACHLASS_EINGABE},
      "Nicht_PKW_Anpassung", {cap_kind::table, 0, range_lookup8_0066, {3, 4},
       {V_BAP, V_BASISANPASSUNGSBEITRAG_VJ, V_FAKTOR_VOR_KAPPUNG, V_KALENDERJAHR, V_SPARTE}}}},
};

bool price_case(model_run& run, const line_case& c) {
  if (!run.operands(c.operands)) return false;
  const double f = percentage_product(run, c.factors, c.rule);
  // Stored before the second operands call because each cap rule lists this variable. If that call
  // fails, the uncapped factor stays in the model while the output keeps its former value.
  run.set(V_FAKTOR_VOR_KAPPUNG, f);
  if (!run.operands(c.cap.operands)) return false;
  // The last argument of table_cap is false when BAP is in the rule's list. With the 2016 rules
  // BAP 4 gives false for other vehicles, whose list is {3, 4}, but true for liability cars, whose
  // list is {3}. An empty list matches nothing, so the argument is then true whatever BAP holds.
  const double a = c.cap.kind == cap_kind::fixed
                       ? fixed_cap(c.cap.fixed, f)
                       : table_cap(run, c.cap.table, f, !is_one_of(run[V_BAP], c.cap.bap));
  run.set(V_DKO_ANPASSUNGSKONDITION_AUSGABE, a);
  return true;
}

bool other_vehicle(double wkz_nork) { return !is_one_of(wkz_nork, {5, 6, 7, 8, 9, 11, 112}); }

// Sets the group and, for 2014, the tariff before price_case, since the operands and factors there
// depend on them. Codes 5 to 9 and 11 are neither car nor other vehicle: the result is true with
// nothing written, and close_adjustment_year goes on with the output value already present.
bool price_line(model_run& run, const year_rules& y, bool liability) {
  if (!run.operands({V_WKZ_NORK})) return false;
  if (is(run[V_WKZ_NORK], 112)) return price_case(run, liability ? y.car_liability : y.car_full);
  if (!run.operands({V_WKZ_NORK})) return false;
  if (!other_vehicle(run[V_WKZ_NORK])) return true;
  // Only positive codes are looked up; 0 or a negative code gets group 7 directly.
  run.set(V_WKZ_GRUPPE, gt(run[V_WKZ_NORK], 0) ? run.look(liability ? y.group_liability : y.group_full) : 7);
  // In 2014 vehicles other than cars are priced in tariff 2004.
  if (is(y.year, 2014)) run.set(V_TARIF, 2004);
  return price_case(run, liability ? y.other_liability : y.other_full);
}

}  // namespace

bool close_adjustment_year(model_run& run) {
  if (!run.operands({V_DKO_ANPASSUNGSKONDITION_AUSGABE, V_DKO_ANPASSUNGSKONDITION_EINGABE_VJ})) return false;
  run.set(V_DKO_ANPASSUNGSKONDITION_AUSGABE, combine_with_previous_year(run, "Deckungskondition_setzen"));
  if (!run.operands({V_DKO_ANPASSUNGSKONDITION_AUSGABE, V_KALENDERJAHR, V_SPARTE})) return false;
  const double a = is(run[V_SPARTE], 70) ? 999 : run[V_DKO_ANPASSUNGSKONDITION_AUSGABE];
  // Rounding comes last, so it acts on the combined value and not on the single result of
  // price_case.
  run.set(V_DKO_ANPASSUNGSKONDITION_AUSGABE, round_half_up(4, a, run.error()));
  return true;
}

// At most one row is used, because a matching year always ends in a return. A year outside the
// table gives true and changes nothing here.
bool adjust_2014_to_2016(model_run& run) {
  for (const year_rules& y : kYears) {
    if (!run.operands({V_AENDERUNGSGRUND, V_KALENDERJAHR})) return false;
    if (!is(run[V_KALENDERJAHR], y.year)) continue;
    // Has to succeed before any pricing; on false neither line is priced and the year isn't
    // closed.
    if (!previous_year_premium(run, y.rate)) return false;
    if (!run.operands({V_SPARTE})) return false;
    if (is(run[V_SPARTE], 10) && !price_line(run, y, true)) return false;
    if (!run.operands({V_SPARTE})) return false;
    if (is(run[V_SPARTE], 20) && !price_line(run, y, false)) return false;
    return close_adjustment_year(run);
  }
  return true;
}
