// The premium adjustment frame: the factor on partial own-damage premiums
// of older generations, the class change of 2018, and for renewals (change
// reasons 28 and 999) the adjustment condition of the calendar year with
// its combination with the previous year's condition.
//
// Departure from the rule as once written: a previous-year condition of
// 999 is this model's own "no adjustment" output handed back by the caller
// in the next year; it combines like 0 (no previous condition) instead of
// compounding as +999 percent.
#include "tariff_current/model/premium_adjustment.h"

#include "tariff_current/model/blocks.h"
#include "tariff_current/model/statement.h"

namespace tarvo_model {

// Fills the adjustment fields of the model state in a fixed order, starting from
// run_premium_adjustment. The partial own-damage factor comes first, because the 2018 class change
// reads it back and multiplies it. Then kYearBlocks is searched for the block that fits the
// request, and run_year_block takes it through the previous-year steps, the year's own step and
// finish_condition. The steps pass their values to each other only through the model state, and a
// false result from one ends the block at once. chained_adjustment and class_change_case are pure
// helpers over percentages and classes.
double chained_adjustment(model_state& m, const char* rule, std::initializer_list<double> values) {
  const double* v = values.begin();
  // The list must hold at least one value, since size() - 1 on an empty list would wrap around.
  std::size_t i = values.size() - 1;
  // For {10, 20} the last value gives q = 1.2, the loop makes it 110 * 1.2 / 100 = 1.32, and the
  // result is 32 percent.
  double q = m.div(v[i] + 100, 100, rule);
  while (i-- > 0) q = m.div((v[i] + 100) * q, 100, rule);
  return (q - 1) * 100;
}

int class_change_case(const model_state& m) {
  const double typ_vj = m[TYPKLASSEN_VJ], typ = m[TYPKLASSE];
  const double reg_vj = m[REGIONALKLASSE_VORJ], reg = m[REGIONALKLASSE];
  // A fall from 20 to 17 is kind 0, from 20 to 19 kind 1; an equal or higher class is kind 2. The
  // wider fall must be tested first, as it also satisfies the second test.
  const int type_kind = typ_vj - 1 > typ ? 0 : typ_vj > typ ? 1 : 2;
  const int region_kind = reg_vj - 1 > reg ? 0 : reg_vj > reg ? 1 : 2;
  // Region picks the group of three, type the place in it. Region down one and type down three
  // give 1 * 3 + 0 = 3, which is 9.14 in kClassChangeTk.
  return region_kind * 3 + type_kind;
}

namespace {
enum vehicle { PKW, OTHER, ANY };
// Selects which generation field a row is compared with: TARIFGENERATION_NORK or TARIFGENERATION.
enum generation_var { NORK, CORRECTED };
struct tk_factor_row {
  double from_year;
  generation_var generation;
  double below;      // generation < below; 0 = the row of generation 22 below
  vehicle kind;
  double factor;
};
// The first fitting row wins, so within a year the bounds must rise; a wider bound placed earlier
// would hide the narrower ones. The closing 2015 row is reached only by corrected generations from
// 13 to below 15, as the rows above take the lower ones.
constexpr tk_factor_row kTkFactorRows[] = {
    {2019, NORK, 11, PKW, 1.770038},      {2019, NORK, 11, OTHER, 1.605684},
    {2019, NORK, 13, PKW, 1.710182},      {2019, NORK, 13, OTHER, 1.551385},
    {2019, NORK, 16, PKW, 1.409529},      {2019, NORK, 16, OTHER, 1.302263},
    {2019, NORK, 18, PKW, 1.28139},       {2019, NORK, 19, PKW, 1.223145},
    {2019, NORK, 19, OTHER, 1.183875},    {2019, NORK, 20, PKW, 1.1649},
    {2019, NORK, 20, OTHER, 1.07625},     {2019, NORK, 22, PKW, 1.059},
    {2019, NORK, 22, OTHER, 1.025},       {2019, NORK, 0, ANY, 1.025},
    {2018, NORK, 11, PKW, 1.671423886},   {2018, NORK, 11, OTHER, 1.566520788},
    {2018, NORK, 13, PKW, 1.6149023},     {2018, NORK, 13, OTHER, 1.51354665},
    {2018, NORK, 16, PKW, 1.331},         {2018, NORK, 16, OTHER, 1.2705},
    {2018, NORK, 18, PKW, 1.21},          {2018, NORK, 19, ANY, 1.155},
    {2018, NORK, 20, PKW, 1.1},           {2018, NORK, 20, OTHER, 1.05},
    {2017, NORK, 11, PKW, 1.51947626},    {2017, NORK, 11, OTHER, 1.49192456},
    {2017, NORK, 13, PKW, 1.468093},      {2017, NORK, 13, OTHER, 1.441473},
    {2017, NORK, 16, ANY, 1.21},          {2017, NORK, 18, PKW, 1.1},
    {2017, NORK, 19, ANY, 1.05},          {2016, NORK, 11, PKW, 1.38134205},
    {2016, NORK, 11, OTHER, 1.35629505},  {2016, NORK, 13, PKW, 1.33463},
    {2016, NORK, 13, OTHER, 1.31043},     {2016, NORK, 16, ANY, 1.1},
    {2015, CORRECTED, 11, PKW, 1.2557655}, {2015, CORRECTED, 11, OTHER, 1.2329955},
    {2015, CORRECTED, 13, PKW, 1.2133},   {2015, CORRECTED, 13, OTHER, 1.1913},
    {2014, CORRECTED, 11, PKW, 1.141605}, {2014, CORRECTED, 11, OTHER, 1.120905},
    {2014, CORRECTED, 13, PKW, 1.103},    {2014, CORRECTED, 13, OTHER, 1.083},
    {2015, CORRECTED, 15, ANY, 1.1},
};

double tk_factor(const model_state& m) {
  if (m[SPARTE] != 70) return 1;
  const bool pkw = m[WKZ_NORK] == 112;
  for (const tk_factor_row& r : kTkFactorRows) {
    // from_year is a lower bound, so 2021 still uses the 2019 rows, and rows of older years stay
    // in play when no newer one fits.
    if (m[KALENDERJAHR] < r.from_year) continue;
    if (r.kind == PKW && !pkw) continue;
    if (r.kind == OTHER && pkw) continue;
    const double g = r.generation == NORK ? m[TARIFGENERATION_NORK] : m[TARIFGENERATION];
    // A bound of 0 cannot work as an upper limit, so it marks the row for exactly generation 22
    // with a contract begun by 1 January 2018.
    const bool generation_fits =
        r.below == 0 ? g == 22 && m[VERTRAGSBEGINN] <= 20180101 : g < r.below;
    // In 2018, generation 17 with code 112 passes over the bounds 11, 13 and 16 and stops at 18
    // with 1.21.
    if (generation_fits) return r.factor;
  }
  return 1;
}

// Steps S1 to S3: previous-year class, rate and adjusted premium.
bool previous_year(model_state& m, lookup_fn previous_scale) {
  NEED(SFKLASSE_VJ);
  const double sf = m[SFKLASSE_VJ];
  // The class is written back before the lookup below, which needs the reduced value; classes not
  // listed here stay as they are.
  if (one_of(sf, {15, 25, 35})) m.set(SFKLASSE_VJ, 5);
  else if (one_of(sf, {18, 28})) m.set(SFKLASSE_VJ, 8);
  else if (one_of(sf, {17, 27})) m.set(SFKLASSE_VJ, 7);
  NEED(SF_KLASSEN_KEY, SFKLASSE_VJ);
  m.set(BEITRAGSSATZ_VJ, m.lookup(previous_scale));
  NEED(BASISBEITRAG_VJ, BEITRAGSSATZ_VJ, DKO_ANPASSUNGSKONDITION_EINGABE_VJ);
  const char* rule = "Vorjahresbeitrag_ermitteln";
  // With a condition of 10, a base premium of 200 and a rate of 50 this gives 1.1 * 200 * 50 / 100
  // = 110.
  m.set(BASISANPASSUNGSBEITRAG_VJ,
        m.div((m.div(100 + m[DKO_ANPASSUNGSKONDITION_EINGABE_VJ], 100, rule) * m[BASISBEITRAG_VJ]) *
                  m[BEITRAGSSATZ_VJ],
              100, rule));
  return true;
}

// The rows of step S7 that reset the condition to "no adjustment".
bool no_adjustment(const model_state& m, bool before_2020_only_for_tk) {
  const double kj = m[KALENDERJAHR], t = m[TARIF], g = m[TARIFGENERATION_NORK];
  const double tg = m[TARIFGENERATION];
  // One matching row is enough. Some rows test the generation in TARIFGENERATION_NORK (g), others
  // the one in TARIFGENERATION (tg), so the two must not be swapped. No row fits 2020 or 2021 when
  // the flag is set.
  return (g > 22 && kj == 2019) || (t == 201610 && g > 19 && kj == 2018) ||
         (t == 201703 && g > 20 && kj == 2018) || (t == 201510 && g > 17 && kj == 2016) ||
         (t == 201310 && g == 17 && kj == 2016) || (t == 201310 && g > 14 && kj == 2015) ||
         (t == 201310 && kj == 2014) || (t == 201210 && tg == 13 && kj == 2014) ||
         (t == 201110 && tg == 11 && kj == 2013) ||
         (kj >= 2012 && m[SPARTE] == 70 && (!before_2020_only_for_tk || kj < 2020)) ||
         (t == 201210 && kj == 2013) || (t == 201210 && kj == 2012) ||
         (t == 201110 && kj == 2012) || (t == 201110 && kj == 2011);
}

// One calendar year's recipe. own_step has to leave DKO_ANPASSUNGSKONDITION_AUSGABE set, because
// finish_condition starts from it.
struct year_block {
  bool (*applies)(const model_state& m);
  lookup_fn previous_scale;   // S2; null when the year has no steps S1 to S3
  bool (*own_step)(model_state& m);
  bool late;                  // the 2020 and 2021 blocks: row 10 of S7 only before 2020
};
// The years do not overlap, so at most one block applies. The conditions read the state directly
// and rely on the NEED in the loop of run_premium_adjustment; a condition on a further field needs
// that field added there.
const year_block kYearBlocks[] = {
    {[](const model_state& m) { return m[KALENDERJAHR] == 2012 || m[KALENDERJAHR] == 2013; },
     range_lookup_0171, adjust_2012_2013, false},
    {[](const model_state& m) { return m[KALENDERJAHR] == 2014; }, range_lookup_0172, adjust_2014, false},
    {[](const model_state& m) { return m[KALENDERJAHR] == 2015 && m[TARIFGENERATION_NORK] < 15; },
     range_lookup_0173, adjust_2015, false},
    {[](const model_state& m) { return m[KALENDERJAHR] == 2016 && m[TARIFGENERATION_NORK] < 17; },
     range_lookup_0174, adjust_2016, false},
    {[](const model_state& m) { return m[KALENDERJAHR] == 2017 && m[TARIFGENERATION_NORK] < 19; },
     nullptr, adjust_2017, false},
    {[](const model_state& m) { return m[KALENDERJAHR] == 2018 && m[TARIFGENERATION_NORK] < 20; },
     nullptr, adjust_2018, false},
    {[](const model_state& m) { return m[KALENDERJAHR] == 2019 && m[TARIFGENERATION_NORK] < 23; },
     range_lookup_0177, adjust_2019, false},
    {[](const model_state& m) {
       // Both generation limits are exclusive: 12 to 24 pass, and the contract must have begun by
       // 1 January 2019.
       return m[KALENDERJAHR] == 2020 && m[TARIFGENERATION_NORK] > 11 && m[TARIFGENERATION_NORK] < 25 &&
              m[VERTRAGSBEGINN] < 20190102;
     },
     range_lookup_0167, adjust_2020, true},
    {[](const model_state& m) {
       return m[KALENDERJAHR] == 2021 && m[TARIFGENERATION_NORK] > 17 && m[TARIFGENERATION_NORK] < 25 &&
              m[VERTRAGSBEGINN] < 20200102;
     },
     nullptr, adjust_2021, true},
};

bool run_year_block(model_state& m, const year_block& y) {
  if (y.previous_scale != nullptr && !previous_year(m, y.previous_scale)) return false;
  if (!y.own_step(m)) return false;
  return finish_condition(m, y.late);
}
}  // namespace

bool finish_condition(model_state& m, bool late) {
  // S5: combined with the previous year's condition; 0 and 999 mean none.
  NEED(DKO_ANPASSUNGSKONDITION_AUSGABE, DKO_ANPASSUNGSKONDITION_EINGABE_VJ);
  {
    const double previous = m[DKO_ANPASSUNGSKONDITION_EINGABE_VJ];
    const double current = m[DKO_ANPASSUNGSKONDITION_AUSGABE];
    // A current 999 is a marker, not a percentage, and must not be compounded.
    if (previous != 0 && previous != 999 && current != 999) {
      const char* rule = "Deckungskondition_setzen";
      const double a = m.div(100 + current, 100, rule);
      // A current 5 and a previous 10 give a = 1.05 and b = 1.05 * 110 / 100 = 1.155, stored as
      // 15.5.
      const double b = m.div(a * (100 + previous), 100, rule);
      m.set(DKO_ANPASSUNGSKONDITION_AUSGABE, b * 100 - 100);
    }
  }
  NEED(DKO_ANPASSUNGSKONDITION_AUSGABE);
  m.set(DKO_ANPASSUNGSKONDITION_AUSGABE, m.round(m[DKO_ANPASSUNGSKONDITION_AUSGABE], 4));
  NEED(KALENDERJAHR, SPARTE, TARIF, TARIFGENERATION, TARIFGENERATION_NORK);
  // Comes after the combination so that the marker replaces the combined value instead of entering
  // the calculation.
  if (no_adjustment(m, late)) m.set(DKO_ANPASSUNGSKONDITION_AUSGABE, 999);
  NEED(DKO_ANPASSUNGSKONDITION_AUSGABE);
  m.set(DKO_ANPASSUNGSKONDITION_AUSGABE, m.round(m[DKO_ANPASSUNGSKONDITION_AUSGABE], 4));
  return true;
}

bool run_premium_adjustment(model_state& m) {
  NEED(KALENDERJAHR);
  // Earlier years succeed without setting any adjustment field here.
  if (m[KALENDERJAHR] < 2012) return true;

  NEED(KALENDERJAHR, SPARTE, TARIFGENERATION, TARIFGENERATION_NORK, VERTRAGSBEGINN, WKZ_NORK);
  m.set(FAKTOR_BEITRAGSANPASSUNG, tk_factor(m));

  NEED(KALENDERJAHR, PRODUKT, SPARTE, TARIFGENERATION_NORK, WKZ_NORK);
  if (m[KALENDERJAHR] == 2018 && m[SPARTE] == 70 && m[WKZ_NORK] == 112 && m[PRODUKT] == 15 &&
      m[TARIFGENERATION_NORK] < 20) {
    NEED(REGIONALKLASSE, REGIONALKLASSE_VORJ, TYPKLASSE, TYPKLASSEN_VJ);
    m.set(FAKTOR_REG_TYP_ANPASSUNG, kClassChangeTk[class_change_case(m)]);
    NEED(FAKTOR_BEITRAGSANPASSUNG, FAKTOR_REG_TYP_ANPASSUNG);
    // The table value is a percentage on top of the factor. Type down two and region unchanged
    // give case 6, so 7; with a factor of 1.1 the result is 1.07 * 1.1 = 1.177.
    m.set(FAKTOR_BEITRAGSANPASSUNG,
          (m.div(m[FAKTOR_REG_TYP_ANPASSUNG], 100, "Typ_Regio_Anpassung_TK") + 1) *
              m[FAKTOR_BEITRAGSANPASSUNG]);
  }

  for (const year_block& y : kYearBlocks) {
    NEED(AENDERUNGSGRUND, KALENDERJAHR, TARIFGENERATION_NORK, VERTRAGSBEGINN);
    if ((m[AENDERUNGSGRUND] == 28 || m[AENDERUNGSGRUND] == 999) && y.applies(m))
      return run_year_block(m, y);
  }
  // Other change reasons, and years or generations without a block, also end in success, with the
  // condition left untouched.
  return true;
}

}  // namespace tarvo_model
