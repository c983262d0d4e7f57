// Tariff guarantee, calendar year and ages: a guarantee ending in the premium
// date's year prices one year earlier; then the year, the ages and the
// holding duration the rating uses.
#include "tariff_gen8/model_blocks.h"

namespace {

constexpr const char* kAgeRule = "Erm_Haltedauer_VN_alter";

// Compares with the original date and year, so the answer stays the same after V_PRAeMIENSTICHTAG
// has been shifted. V_GARANTIEJAHR must be set first. A guarantee until 20100630 with an original
// date of 20100101 and original year 2010 applies.
bool guarantee_applies(const model_run& run) {
  return gt(run[V_TARIFGARANTIE_BIS], run[V_PRAeMIENSTICHTAG_ORIGINAL]) &&
         eq(run[V_GARANTIEJAHR], run[V_KALENDERJAHR_ORIGINAL]);
}

}  // namespace

bool apply_guarantee_and_ages(model_run& run) {
  if (!run.operands({V_TARIFGARANTIE_BIS})) return false;
  // A guarantee date that is not positive becomes 19000000, which the later tests against that
  // number treat as no guarantee.
  if (!gt(run[V_TARIFGARANTIE_BIS], 0)) run.set(V_TARIFGARANTIE_BIS, 19000000);

  if (!run.operands({V_TARIFGARANTIE_BIS})) return false;
  // Dates are numbers of the form YYYYMMDD. Dividing 20091231 by 10000 gives 2009.1231, which
  // rounds to 2009; month and day reach at most .1231, so rounding never moves to the next year.
  run.set(V_GARANTIEJAHR, run.year_of(run[V_TARIFGARANTIE_BIS], "Tarifgarantie"));

  if (!run.operands({V_GARANTIEJAHR, V_KALENDERJAHR_ORIGINAL, V_PRAeMIENSTICHTAG,
                     V_PRAeMIENSTICHTAG_ORIGINAL, V_TARIFGARANTIE_BIS})) {
    return false;
  }
  // Subtracting 10000 moves the date back one year and keeps month and day: 20100101 becomes
  // 20090101.
  if (guarantee_applies(run)) run.set(V_PRAeMIENSTICHTAG, run[V_PRAeMIENSTICHTAG] - 10000);

  if (!run.operands({V_BAP, V_GARANTIEJAHR, V_KALENDERJAHR_ORIGINAL, V_PRAeMIENSTICHTAG_ORIGINAL,
                     V_REGIONALKLASSE_VORJ, V_TARIFGARANTIE_BIS})) {
    return false;
  }
  const bool keep_classes = is(run[V_BAP], 1) || is(run[V_BAP], 2);
  if (guarantee_applies(run) && !keep_classes) run.set(V_REGIONALKLASSE_MOD, run[V_REGIONALKLASSE_VORJ]);

  if (!run.operands({V_BAP, V_GARANTIEJAHR, V_KALENDERJAHR_ORIGINAL, V_PRAeMIENSTICHTAG_ORIGINAL,
                     V_TARIFGARANTIE_BIS, V_TYPKLASSEN_VJ, V_WAGNISSTAeRKE_NORK, V_WKZ_NORK})) {
    return false;
  }
  const bool car = is(run[V_WKZ_NORK], 112);
  // With V_BAP 1 or 2 the current class is copied into V_TYPKLASSEN_VJ, so the copy back into
  // V_WAGNISSTAeRKE_NORK below changes nothing. For other cars that later copy brings in the
  // previous year's class, so this step must run before it.
  if (guarantee_applies(run) && car && keep_classes) {
    run.set(V_TYPKLASSEN_VJ, run[V_WAGNISSTAeRKE_NORK]);
  } else if (guarantee_applies(run) && car) {
    run.set(V_TYPKLASSE, run[V_TYPKLASSEN_VJ]);
  }

  if (!run.operands({V_GARANTIEJAHR, V_KALENDERJAHR_ORIGINAL, V_PRAeMIENSTICHTAG_ORIGINAL,
                     V_TARIFGARANTIE_BIS, V_TYPKLASSEN_VJ, V_WKZ_NORK})) {
    return false;
  }
  if (guarantee_applies(run) && car) run.set(V_WAGNISSTAeRKE_NORK, run[V_TYPKLASSEN_VJ]);

  if (!run.operands({V_GARANTIEJAHR, V_KALENDERJAHR_ORIGINAL, V_TARIFGARANTIE_BIS})) return false;
  // With an original year of 2010, a guarantee ending in 2011 passes and one ending in 2012 is
  // rejected, as 2012 - 1 is greater than 2010.
  if (gt(run[V_GARANTIEJAHR] - 1, run[V_KALENDERJAHR_ORIGINAL]) && gt(run[V_TARIFGARANTIE_BIS], 19000000)) {
    return run.reject(RC_PLAUSIBILITY, "Tarifgarantie gibt es nur f\xfcr max 2 Jahre");
  }

  // Modules that did not exist a year earlier take the shift back.
  if (!run.operands({V_PRAeMIENSTICHTAG, V_PRAeMIENSTICHTAG_ORIGINAL, V_PRODUKT, V_PRODUKTBAUSTEIN,
                     V_TARIFGARANTIE_BIS})) {
    return false;
  }
  if (gt(run[V_TARIFGARANTIE_BIS], 19000000)) {
    const double product = run[V_PRODUKT];
    const double module = run[V_PRODUKTBAUSTEIN];
    const double date = run[V_PRAeMIENSTICHTAG];
    // Tests the date after the shift. Product 291 with module 74 and a date moved from 20100101 to
    // 20090101 lies before 20091001 and gets its original date back; module 68 has the earlier
    // limit 20081001 and keeps the shift.
    const bool back =
        (is(product, 291) && is_one_of(module, {74, 75, 76}) && lt(date, 20091001)) ||
        (is(product, 15) && is_one_of(module, {157, 158, 159}) && lt(date, 20091001)) ||
        (is(product, 291) && is_one_of(module, {68, 69, 70, 74, 75, 76}) && lt(date, 20081001)) ||
        (is(product, 15) && is_one_of(module, {151, 152, 153, 157, 158, 159}) && lt(date, 20081001));
    if (back) run.set(V_PRAeMIENSTICHTAG, run[V_PRAeMIENSTICHTAG_ORIGINAL]);
  }

  if (!run.operands({V_PRAeMIENSTICHTAG})) return false;
  // Must follow both the shift and its withdrawal, since the calendar year is taken from the date
  // that finally holds.
  run.set(V_KALENDERJAHR, run.year_of(run[V_PRAeMIENSTICHTAG], kAgeRule));

  if (!run.operands({V_BAP, V_GEBURTSTAG_VN, V_MITGLIEDSART, V_PRAeMIENSTICHTAG, V_PRAeMIENSTICHTAG_ORIGINAL})) {
    return false;
  }
  // Ages are differences of calendar years, not completed years: born 19801231 and priced at
  // 20100101 gives 30. V_BAP 1 counts from the original date, other values from the possibly
  // shifted one; other member types get 0.
  if (is(run[V_MITGLIEDSART], 61) && is(run[V_BAP], 1)) {
    const double now = run.year_of(run[V_PRAeMIENSTICHTAG_ORIGINAL], kAgeRule);
    run.set(V_ALTER_VN, now - run.year_of(run[V_GEBURTSTAG_VN], kAgeRule));
  } else if (is(run[V_MITGLIEDSART], 61)) {
    const double now = run.year_of(run[V_PRAeMIENSTICHTAG], kAgeRule);
    run.set(V_ALTER_VN, now - run.year_of(run[V_GEBURTSTAG_VN], kAgeRule));
  } else {
    run.set(V_ALTER_VN, 0);
  }

  if (!run.operands({V_BAP, V_ERSTZULASSUNG_VN, V_PRAeMIENSTICHTAG, V_PRAeMIENSTICHTAG_ORIGINAL})) return false;
  {
    const double now =
        run.year_of(is(run[V_BAP], 1) ? run[V_PRAeMIENSTICHTAG_ORIGINAL] : run[V_PRAeMIENSTICHTAG], kAgeRule);
    run.set(V_HALTEDAUER, now - run.year_of(run[V_ERSTZULASSUNG_VN], kAgeRule));
  }

  if (!run.operands({V_GEBURTSDATUM_PARTNER, V_MITGLIEDSART, V_PRAeMIENSTICHTAG_ORIGINAL})) return false;
  if (is(run[V_MITGLIEDSART], 61) && gt(run[V_GEBURTSDATUM_PARTNER], 0)) {
    // The partner's age counts from the original date whatever V_BAP is, so a guarantee shift does
    // not change it.
    const double now = run.year_of(run[V_PRAeMIENSTICHTAG_ORIGINAL], kAgeRule);
    run.set(V_ALTER_PARTNER, now - run.year_of(run[V_GEBURTSDATUM_PARTNER], kAgeRule));
  } else {
    run.set(V_ALTER_PARTNER, 0);
  }
  return true;
}
