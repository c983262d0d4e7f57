// Values of the common blocks, read through the inspector after a call:
// tariff selection, generation and guarantee, ages, customer value level,
// seasonal plates, bank-group discount, risk-code mapping, payment
// frequency, no-claims key and the fixed data of firm contracts.
#include <gtest/gtest.h>

#include "model_fixture.h"
#include "tariff_current/model/blocks.h"

namespace tarvo_test {
namespace {

using namespace tarvo_model;

// Runs altered contracts through a whole model call and compares single variables of the recorded
// state with expected numbers. A case starts from private_car, is changed by with or line, goes
// through call_recorded, and the result is then indexed by variable. Most expectations are
// literals; a few are read straight from a lookup table with probe, so those check that the right
// table and keys are used rather than the table's contents. The contract is taken by value here,
// so one base can serve several cases, and the pairs are applied in list order.
contract with(contract c, std::initializer_list<std::pair<var, double>> values) {
  for (const auto& [v, x] : values) c.set(v, x);
  return c;
}

TEST(TariffSelection, ProductAndModuleSelectTheVersion) {
  struct row { double produkt, module, tarif; };
  // Product and module decide as a pair: module 290 gives 202010 with product 15 but 201210 with
  // product 291. Modules are matched one by one and not as ranges, since 15/207 gives 201510 while
  // its neighbour 15/208 gives 201210. The closing rows, such as 99/100 and 15/300, show 201210 as
  // the answer for pairs that belong to no other version.
  const row rows[] = {
      {15, 290, 202010}, {291, 227, 202010}, {15, 278, 201910}, {291, 223, 201910}, {15, 267, 201810},
      {291, 212, 201810}, {15, 256, 201805}, {291, 201, 201805}, {15, 252, 201710}, {291, 183, 201710},
      {15, 234, 201703}, {291, 175, 201703}, {15, 230, 201610}, {291, 150, 201610}, {15, 212, 201605},
      {291, 146, 201605}, {15, 207, 201510}, {291, 128, 201510}, {15, 191, 201310}, {291, 122, 201310},
      {15, 187, 201210}, {291, 106, 201210}, {291, 92, 201010}, {291, 36, 201010}, {15, 134, 201010},
      {15, 168, 201010}, {291, 97, 201110}, {15, 175, 201110}, {291, 290, 201210}, {15, 300, 201210},
      {99, 100, 201210}, {15, 208, 201210},
  };
  for (const row& r : rows) EXPECT_EQ(select_tariff(r.produkt, r.module), r.tarif) << r.produkt << "/" << r.module;
  contract c = private_car();
  c.set(PRODUKT, 291).set(PRODUKTBAUSTEIN, 175);
  // Goes through the whole call, so that the selected version is also seen to reach TARIF; 291/175
  // is one of the pairs in the table above.
  EXPECT_EQ(call_recorded(c)[TARIF], 201703);
}

TEST(TariffSelection, GenerationFollowsVersionAndDate) {
  struct row { double tarif, generation, date, expected; };
  // Rows differing in one column show what decides. Version 201310 with generation 5 gives 16 on
  // 20141015 but keeps 5 on 20130915, so the date matters there. For 202010 the step from 25 to 26
  // falls exactly between 20200930 and 20201001.
  const row rows[] = {
      {201010, 25, 20210101, 9},  {201210, 15, 20210101, 13}, {201210, 12, 20210101, 12},
      {201210, 11, 20210101, 12}, {201110, 5, 20210101, 10},  {201110, 14, 20210101, 11},
      {201310, 5, 20141015, 16},  {201310, 5, 20130915, 5},   {202010, 25, 20200930, 25},
      {202010, 25, 20201001, 26}, {201510, 3, 20151001, 18},
  };
  for (const row& r : rows) {
    const contract c = with(private_car(r.tarif), {{TARIFGENERATION_NORK, r.generation},
                                                   {PRAeMIENSTICHTAG_ORIGINAL, r.date}});
    const recorded m = call_recorded(c);
    // Checked first because the expected generation holds for this version only; a wrong module
    // would otherwise look like a wrong generation.
    EXPECT_EQ(m[TARIF], r.tarif);
    EXPECT_EQ(m[TARIFGENERATION], r.expected) << r.tarif << " " << r.generation << " " << r.date;
  }
}

TEST(TariffSelection, GuaranteeMovesTheReferenceDateWithinItsYear) {
  const recorded moved = call_recorded(with(private_car(202010), {{PRAeMIENSTICHTAG_ORIGINAL, 20200601},
                                                                   {TARIFGARANTIE_BIS, 20201231}}));
  // The guarantee ends in the same year as the input date, so the date goes back one year with
  // month and day kept: 20200601 becomes 20190601. KALENDERJAHR follows the moved date, while
  // KALENDERJAHR_ORIGINAL stays with the input.
  EXPECT_EQ(moved[PRAeMIENSTICHTAG], 20190601);
  EXPECT_EQ(moved[KALENDERJAHR], 2019);
  EXPECT_EQ(moved[KALENDERJAHR_ORIGINAL], 2020);
  // An end date of -5 is replaced by 19000000, whose year part is 1900. That lies before the
  // reference date, which therefore stays where it was.
  const recorded none = call_recorded(with(private_car(), {{TARIFGARANTIE_BIS, -5}}));
  EXPECT_EQ(none[TARIFGARANTIE_BIS], 19000000);
  EXPECT_EQ(none[GARANTIEJAHR], 1900);
  EXPECT_EQ(none[PRAeMIENSTICHTAG], 20210101);
  // 10/2015: moved a year back, then set back to the input date.
  const recorded back = call_recorded(with(private_car(201510), {{PRAeMIENSTICHTAG_ORIGINAL, 20150601},
                                                                  {TARIFGARANTIE_BIS, 20151231}}));
  EXPECT_EQ(back[PRAeMIENSTICHTAG], 20150601);
}

TEST(TariffSelection, SecondCarFlagReplacesTheInput) {
  // Both contracts carry a linked contract number under the same version, and only the risk code
  // differs. The second one enters with the flag at 1 and leaves with 0, which shows that the
  // input is overwritten and not merely filled in when absent.
  const recorded car3 = call_recorded(with(private_car(201210), {{VERTRAGSNUMMER_PKW_ANBINDUNG, 4711}, {WKZ_NORK, 3}}));
  EXPECT_EQ(car3[ZWEITWAGEN], 1);
  const recorded car112 = call_recorded(with(private_car(201210), {{VERTRAGSNUMMER_PKW_ANBINDUNG, 4711}, {ZWEITWAGEN, 1}}));
  EXPECT_EQ(car112[ZWEITWAGEN], 0);
}

TEST(InputNormalisation, SeasonAgesClassesAndCodes) {
  struct row { double begin, end, months; };
  // Both end months count: 4 to 10 is 10 - 4 + 1 = 7. A season across the year end gains twelve: 2
  // - 11 + 1 + 12 = 4. Equal months mean the full year, not one month, and a begin of 0 means no
  // season, whatever the end says.
  for (const row& r : {row{4, 10, 7}, row{11, 2, 4}, row{5, 5, 12}, row{0, 5, 0}}) {
    const recorded m = call_recorded(with(private_car(), {{SAISONBEGINN, r.begin}, {SAISONENDE, r.end}}));
    EXPECT_EQ(m[SAISONDAUER], r.months) << r.begin << "-" << r.end;
  }
  const recorded m = call_recorded(with(private_car(), {{GEBURTSDATUM_VN, 19991231},
                                                        {PRAeMIENSTICHTAG_ORIGINAL, 20200101},
                                                        {GEBURTSDATUM_JUeNGSTER_W, 1234567},
                                                        {SF_KLASSE, 25}, {SF_KLASSE_KH, 28},
                                                        {SFKLASSE_VJ, 45}, {AENDERUNGSGRUND, 888}}));
  // The age is the difference of the calendar years, 2020 - 1999 = 21, although the person born on
  // 19991231 has only completed 20 years on 20200101.
  EXPECT_EQ(m[ALTER_VN], 21);
  // The seven-digit input is no yyyymmdd date and is reset to 0.
  EXPECT_EQ(m[GEBURTSDATUM_JUeNGSTER_W], 0);
  // The classes 25 and 28 come out twenty lower, as 5 and 8, whereas SFKLASSE_VJ keeps its 45.
  // Code that reads SF_KLASSE after this step sees the reduced number.
  EXPECT_EQ(m[SF_KLASSE], 5);
  EXPECT_EQ(m[SF_KLASSE_KH], 8);
  EXPECT_EQ(m[SFKLASSE_VJ], 45);
  EXPECT_EQ(m[AENDERUNGSGRUND], 2);
  // Single premium without a real birth date: 69 years before the date.
  const recorded single = call_recorded(with(private_car(), {{ZAHLWEISE_NORK, 47}, {GEBURTSDATUM_VN, 19010000},
                                                             {PRAeMIENSTICHTAG_ORIGINAL, 20200101}}));
  // The input 19010000 has month and day zero, so it is replaced: 20200101 - 69 * 10000 =
  // 19510101.
  EXPECT_EQ(single[GEBURTSDATUM_VN], 19510101);
}

TEST(InputNormalisation, ManagingDirectorIsRatedAsPrivateContract) {
  contract c = with(private_car(), {{MITGLIEDSART_ORIGNIAL, 1}, {NUTZUNGSART, 3},
                                    {GEBURTSDATUM_GESCHAEFTSFUEHRER, 19700515}, {PRODUKT, 291}});
  // The version follows from product and module together, so a changed product needs the module
  // that leads to 202010 for it.
  c.set(PRODUKTBAUSTEIN, module_for(291, 202010, 0));
  const recorded m = call_recorded(c);
  // The managing director's birth date is copied to both the policyholder and the driver, and the
  // membership kind changes from 1 to 61, so later rules see a person instead of a firm.
  EXPECT_EQ(m[MITGLIEDSART], 61);
  EXPECT_EQ(m[GEBURTSDATUM_VN], 19700515);
  EXPECT_EQ(m[GEBURTSDATUM_FAHRER_VN], 19700515);
}

// Builds a product 291 contract for the given BAP and version. The module is set after the product
// so that the pair selects tarif, and the caller's values come last, so they can override anything
// set here.
contract line(double bap, double tarif, std::initializer_list<std::pair<var, double>> values) {
  contract c = with(private_car(tarif), {{BAP, bap}, {PRODUKT, 291}});
  c.set(PRODUKTBAUSTEIN, module_for(291, tarif, 0));
  return with(c, values);
}

TEST(CustomerValue, DefaultsFactorAndOutput) {
  struct row {
    const char* name;
    contract c;
    double level, output, factor;
  };
  // The level may differ from the input: the motorcycle enters with -20 and is rated with 0. The
  // output is a separate decision: the two car cases for BAP 3 share level -11, but the one with
  // AENDERUNGSGRUND 28 reports 999 instead of the level.
  const row rows[] = {
      {"luno car 2018 renewal", line(3, 201710, {{VERTRAGSBEGINN, 20180101}, {AENDERUNGSGRUND, 28}}), -11, 999, 0.89},
      {"luno car 2018 new", line(3, 201710, {{VERTRAGSBEGINN, 20180101}}), -11, -11, 0.89},
      {"luno motorcycle", line(3, 201510, {{KWS_EINGABE, -20}, {TARIFGENERATION_NORK, 15}, {WKZ_NORK, 3}, {AENDERUNGSGRUND, 28}}), 0, 0, 1},
      {"arvelund car 2018", line(6, 201710, {{VERTRAGSBEGINN, 20180101}}), -8, -8, 0.92},
      {"standard", with(private_car(), {{KWS_EINGABE, -5}}), -5, 999, 0.95},
  };
  for (const row& r : rows) {
    const recorded m = call_recorded(r.c);
    EXPECT_EQ(m[KWS_EINGABE], r.level) << r.name;
    EXPECT_EQ(m[KWS_AUSGABE], r.output) << r.name;
    // The exact comparison repeats the arithmetic, for example (100 - 11) * 0.01, because that
    // product need not have the same bits as the literal 0.89. The literal is therefore compared
    // with a tolerance on the next line.
    EXPECT_EQ(m[FAKTOR_KUNDENWERTSTUFE], (100 + r.level) * 0.01) << r.name;
    EXPECT_NEAR(m[FAKTOR_KUNDENWERTSTUFE], r.factor, 1e-12) << r.name;
  }
  // A positive level gives no surcharge: the factor stays 1 and does not become 1.03. The return
  // code is not looked at here.
  EXPECT_EQ(call_recorded(with(private_car(), {{KWS_EINGABE, 3}}))[FAKTOR_KUNDENWERTSTUFE], 1);
}

TEST(CustomerValue, ReferenceDayOfTheFirstOfJanuary) {
  struct row { double date, stichtag; };
  // The first of January yields 1 for 2013 and 2014 but 2 for 2015, so the year counts as well as
  // the day; one day later, 20140102 already yields 2.
  for (const row& r : {row{20140101, 1}, row{20130101, 1}, row{20140102, 2}, row{20150101, 2}}) {
    const recorded m = call_recorded(with(private_car(201210), {{PRAeMIENSTICHTAG_ORIGINAL, r.date}}));
    EXPECT_EQ(m[STICHTAG], r.stichtag) << r.date;
  }
}

TEST(RiskMapping, SeasonalPlateOfRisk541) {
  struct row { double begin, end, factor; };
  // The factor is twelve divided by the months of the season: 12 / 3 = 4, 12 / 6 = 2 and 12 / 12 =
  // 1.
  for (const row& r : {row{1, 3, 4}, row{1, 6, 2}, row{1, 12, 1}}) {
    const recorded m = call_recorded(with(private_car(), {{WKZ_NORK, 541}, {WAGNISSTAeRKE_NORK, 5000},
                                                          {SAISONBEGINN, r.begin}, {SAISONENDE, r.end}}));
    EXPECT_EQ(m[FAKTOR_SAISON_WKZ_541], r.factor) << r.end;
    EXPECT_EQ(m[TARIFGRUPPE], 10);
  }
  // For an ordinary car the same April to October season gives a discount in the default version
  // and none in 201110.
  const recorded car = call_recorded(with(private_car(), {{SAISONBEGINN, 4}, {SAISONENDE, 10}}));
  EXPECT_EQ(car[FAKTOR_SAISONKENNZ], 0.9);
  const recorded old = call_recorded(with(private_car(201110), {{SAISONBEGINN, 4}, {SAISONENDE, 10}}));
  EXPECT_EQ(old[FAKTOR_SAISONKENNZ], 1);
}

TEST(RiskMapping, BankGroupDiscount) {
  struct row { double tarif, bank, collection, wkz, factor; };
  // Read the rows against each other: 12345678 and 12355678 differ in the fourth digit only, and
  // just the second earns the discount. The same bank gets 0.92 in 201610 and 0.98 in 201703,
  // nothing with collection 2, and 12030000 counts from 201710 but not yet in 201703.
  const row rows[] = {
      {201703, 12345678, 1, 112, 1},    {201703, 12355678, 1, 112, 0.98}, {201610, 12355678, 1, 112, 0.92},
      {201703, 12355678, 2, 112, 1},    {201703, 12030000, 1, 112, 1},    {201710, 12030000, 1, 112, 0.98},
      {201703, 12395678, 1, 112, 0.98}, {202010, 10120100, 1, 112, 0.98},
  };
  // The common rules alone: the version's branch, whose tables need not
  // rate this car, does not run.
  hooks common_only;
  // Setting TARIF to 0 after block 12 leaves a value that matches no version, so no branch is
  // entered. Doing it earlier would disturb common rules that still read the version.
  common_only.after_block = [](int block, model_state& m) {
    if (block == 12) m.set(TARIF, 0);
  };
  for (const row& r : rows) {
    const recorded m = call_recorded(with(private_car(r.tarif), {{BANKLEITZAHL_MOD, r.bank}, {INKASSOART, r.collection},
                                                                 {WKZ_NORK, r.wkz}}),
                                     common_only);
    ASSERT_EQ(m.code, 0) << m.message;
    EXPECT_EQ(m[FAKTOR_BANKKUNDE], r.factor) << r.tarif << " " << r.bank;
  }
  const recorded hilfe = call_recorded(with(private_car(), {{BANKLEITZAHL_MOD, 12345678}}));
  // The quotient keeps its fraction, 1234.5678, and is not cut to the leading four digits.
  EXPECT_EQ(hilfe[BLZ_HILFE], 12345678 / 10000.0);
}

TEST(RiskMapping, RiskCode822And450) {
  // Code 822 is mapped by version: 201010 rates it as 127, while 201110 and 202010 rate it as 821.
  const recorded old = call_recorded(with(private_car(201010), {{WKZ_NORK, 822}, {WAGNISSTAeRKE_NORK, 5000}}));
  EXPECT_EQ(old[WKZ], 127);
  const recorded y2011 = call_recorded(with(private_car(201110), {{WKZ_NORK, 822}, {WAGNISSTAeRKE_NORK, 5000}}));
  EXPECT_EQ(y2011[WKZ], 821);
  const recorded now = call_recorded(with(private_car(202010, 10), {{WKZ_NORK, 822}, {WAGNISSTAeRKE_NORK, 5000}}));
  EXPECT_EQ(now[WKZ], 821);
  EXPECT_EQ(now[FAKTOR_WKZ], 1);
  const recorded kh450 = call_recorded(with(private_car(201010), {{WKZ_NORK, 450}, {ERSTZULASSUNG, 20000101}}));
  // Which check applies depends on the SPARTE the contract ends up with: 450 turns into 451 for 10
  // and stays as it is for 20 and 70.
  if (kh450[SPARTE] == 10) { EXPECT_EQ(kh450[WKZ], 451); }
  if (kh450[SPARTE] == 20 || kh450[SPARTE] == 70) { EXPECT_EQ(kh450[WKZ], 450); }
  const recorded m812 = call_recorded(with(private_car(), {{WKZ_NORK, 812}, {REGIONALKLASSE, 0}}));
  EXPECT_EQ(m812[REGIONALKLASSE], 5);
}

TEST(PaymentAndRate, PaymentFrequencyTable) {
  struct row { double code, per_year, factor, fraction; };
  // The fraction for monthly payment is the rounded 0.08333 and not 1.0 / 12, and it is compared
  // exactly. Code 47, the single premium, has 0 payments a year, yet its factor and fraction are
  // 1.
  const row rows[] = {{48, 12, 1.07, 0.08333}, {49, 4, 1.05, 0.25}, {50, 2, 1.03, 0.5}, {51, 1, 1, 1}, {47, 0, 1, 1}};
  for (const row& r : rows) {
    const recorded m = call_recorded(with(private_car(), {{ZAHLWEISE_NORK, r.code}}));
    ASSERT_EQ(m.code, 0) << m.message;
    EXPECT_EQ(m[ZAHLWEISE], r.per_year) << r.code;
    EXPECT_EQ(m[FAKTOR_ZAHLWEISE], r.factor) << r.code;
    EXPECT_EQ(m[ZAHLWEISE_UNTERJAEHRIG], r.fraction) << r.code;
  }
}

TEST(PaymentAndRate, NoClaimsKeyAndRate) {
  const recorded tk = call_recorded(private_car(202010, 70));
  EXPECT_EQ(tk[SF_KLASSEN_KEY], 999);
  // The expected rate comes from the scale itself, so this checks the key pair handed to the
  // lookup: the fixed key 999 and class 10.
  EXPECT_EQ(tk[BEITRAGSSATZ], probe(range_lookup_0169, {{SF_KLASSEN_KEY, 999}, {SF_KLASSE, 10}}));
  const recorded moto = call_recorded(with(private_car(201110), {{WKZ_NORK, 3}}));
  if (moto[SPARTE] == 10) { EXPECT_EQ(moto[SF_KLASSEN_KEY], 769); }
  if (moto[SPARTE] == 20) { EXPECT_EQ(moto[SF_KLASSEN_KEY], 779); }
  const recorded kh = call_recorded(private_car(202010, 10));
  EXPECT_EQ(kh[SF_KLASSEN_KEY], probe(range_lookup_1607, {{WKZ_NORK, 112}}));
  // Two steps are chained: the risk code gives the key through one table, and that key with the
  // class gives the rate through the other.
  EXPECT_EQ(kh[BEITRAGSSATZ], probe(range_lookup_0169, {{SF_KLASSEN_KEY, kh[SF_KLASSEN_KEY]}, {SF_KLASSE, 10}}));
  // The scale keeps its first row of a repeated key tuple.
  EXPECT_EQ(probe(range_lookup_0169, {{SF_KLASSEN_KEY, 739}, {SF_KLASSE, 6}}), 210);
}

TEST(FirmDefaults, FixedPolicyholderAndDrivers) {
  double kind = 0;
  // Searches for the first BETRIEBSART that the table maps to something other than 99, skipping 99
  // itself. The loop ends as soon as kind is set, and a kind still 0 means that no code qualified.
  for (double b = 1; b < 1000 && kind == 0; ++b)
    if (b != 99 && probe(range_lookup_0178, {{BETRIEBSART, b}}) != 99) kind = b;
  ASSERT_NE(kind, 0);
  for (double tarif : {201310.0, 201210.0}) {
    contract c = with(private_car(tarif), {{MITGLIEDSART_ORIGNIAL, 1}, {PRODUKT, 291}, {BETRIEBSART, kind},
                                           {BETRIEBSGROESSE, 25}, {GEBURTSDATUM_PARTNER, 19800101}});
    c.set(PRODUKTBAUSTEIN, module_for(291, tarif, 0));
    if (tarif == 201310) c.set(TARIFGENERATION_NORK, 15);
    const recorded m = call_recorded(c);
    // Only asks that the firm defaults were reached; the call may still end with an error code
    // later on.
    ASSERT_TRUE(m.computed[WOHNEIGENTUMSART]) << m.message;
    const double s = m[SPARTE];
    // The fixed age depends on version and SPARTE, for example 68 for 201310 with 10, but 67 for
    // 201210. A 0 marks combinations without an expectation, which the next condition skips.
    const double years = tarif == 201210 ? (s == 70 ? 30 : s == 0 ? 0 : 67) : s == 10 ? 68 : s == 20 ? 69 : s == 70 ? 25 : 0;
    if (years > 0) {
      // With 68 years this is 20210101 - 680000 = 19530101, and the age taken from it is 68 again.
      EXPECT_EQ(m[GEBURTSDATUM_VN], 20210101 - years * 10000) << tarif;
      EXPECT_EQ(m[ALTER_VN], years) << tarif;
    }
    EXPECT_EQ(m[FAKTOR_BETRIEBSGROESSE], 1.025);
    // The partner's birth date was given as 19800101 and must be cleared, while the youngest
    // driver gets a fixed age of 22: 20210101 - 220000 = 19990101.
    EXPECT_EQ(m[GEBURTSDATUM_PARTNER], 0);
    EXPECT_EQ(m[GEBURTSDATUM_JUeNGSTER_M], 20210101 - 220000);
    EXPECT_EQ(m[TARIFGRUPPE_NORK], 10);
    EXPECT_EQ(m[WOHNEIGENTUMSART], 1);
  }
}

}  // namespace
}  // namespace tarvo_test
