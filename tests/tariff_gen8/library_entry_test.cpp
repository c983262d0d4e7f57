// Contracts run through the exported tarvo_msg of libtarvo8, from the state
// the model itself reaches: the sample contracts of tools/samples with the
// slots a case is about changed. Amounts that come from placeholder tables
// are not pinned; rule outcomes are.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

extern "C" int32_t tarvo_msg(const double* in, int32_t in_count, double* out, int32_t out_count, char* message,
                             int32_t message_length);

namespace {

struct call_result {
  int32_t code;
  double out[3];
  std::string message;
};

call_result run_sample(const char* sample, std::initializer_list<std::pair<int, double>> changes) {
  std::vector<double> in(121, 0.0);
  const std::string path = std::string(TARVO8_SAMPLES_DIR) + "/" + sample;
  FILE* f = std::fopen(path.c_str(), "r");
  EXPECT_NE(f, nullptr) << path;
  if (f != nullptr) {
    for (double& x : in) EXPECT_EQ(std::fscanf(f, "%lf", &x), 1) << path;
    std::fclose(f);
  }
  for (const auto& [slot, value] : changes) in[slot] = value;
  call_result r{-1, {-7, -7, -7}, {}};
  char message[401] = {};
  r.code = tarvo_msg(in.data(), 121, r.out, 3, message, 401);
  r.message = message;
  return r;
}

// Input slots of the cases below.
enum : int {
  COVER = 0, RISK_MEASURE = 2, TARIFF_GROUP = 3, RISK_CODE = 4, NO_CLAIMS_CLASS = 10, CLAIMS_LAST_YEAR = 35, PAYMENT = 47,
  PREMIUM_DATE = 48, MODULE = 28, PREMIUM_BASIS = 89, BRANCH_DISCOUNT = 100, CHANGE_REASON = 106,
  DISCOUNT_PROTECTION = 117
};

// A passenger car with change reason 28 or 999 runs the adjustment of its
// calendar year (output 3) in every line of business, from the state the
// model reaches: the modules KH09, VK09 and TK09 of tariff 2008, and KHDL09
// and VKDL09 of tariff 2009 (which overwrites the condition with 999).
TEST(Gen8LibraryEntry, PassengerCarAdjustmentOfEachYear) {
  const struct {
    const char* sample;
    double module, cover;
  } lines[] = {{"tarvo8_2008.txt", 157, 15}, {"tarvo8_2008.txt", 158, 33}, {"tarvo8_2008.txt", 159, 72},
               {"tarvo8_2009.txt", 79, 15}, {"tarvo8_2009.txt", 80, 33}};
  for (const auto& line : lines) {
    for (double reason : {28.0, 999.0}) {
      for (int year = 2010; year <= 2020; ++year) {
        const call_result r =
            run_sample(line.sample, {{RISK_CODE, 112}, {RISK_MEASURE, 15}, {MODULE, line.module}, {COVER, line.cover},
                                     {CHANGE_REASON, reason}, {PREMIUM_DATE, year * 10000.0 + 101}});
        SCOPED_TRACE(std::string(line.sample) + " module " + std::to_string(line.module) + " reason " +
                     std::to_string(reason) + " year " + std::to_string(year));
        EXPECT_EQ(r.code, 0) << r.message;
        EXPECT_GT(r.out[0], 0);
        // Partial own damage gets a condition in 2010 to 2012 only, no line
        // from 2020 on; tariff 2009 none.
        const bool tariff_2009 = std::string(line.sample) == "tarvo8_2009.txt";
        const bool none = tariff_2009 || year == 2020 || (line.module == 159 && year >= 2013);
        if (none) { EXPECT_EQ(r.out[2], 999); }
        if (!none) { EXPECT_TRUE(std::isfinite(r.out[2])); }
      }
    }
  }
}

// Vehicles other than passenger cars read their vehicle group; their own
// adjustment statements never stop for an operand.
TEST(Gen8LibraryEntry, OtherVehicleAdjustmentReadsItsGroup) {
  for (double year : {2014.0, 2015.0, 2016.0}) {
    for (double risk_code : {30.0, 0.0, -3.0}) {
      const call_result r = run_sample(
          "tarvo8_2008.txt", {{RISK_CODE, risk_code}, {CHANGE_REASON, 28}, {PREMIUM_DATE, year * 10000 + 101}});
      EXPECT_NE(r.code, 4) << year << " " << risk_code << ": " << r.message;
    }
  }
}

// Outcomes the rules give whatever the placeholder amounts: the sample of
// tariff 2008 (a passenger car of module KH09) with the slots of each case.
TEST(Gen8LibraryEntry, RuleOutcomesOnTheTariff2008Sample) {
  constexpr double kAny = -1;   // an amount of the placeholder tables
  const struct {
    const char* name;
    std::initializer_list<std::pair<int, double>> changes;
    int32_t code;
    const char* message;
    double condition;   // output 3, or kAny
  } cases[] = {
      {"payment code 12 is taken as it is", {{PAYMENT, 12}}, 0, "", 999},
      {"tariff group 14 is taken as 10", {{TARIFF_GROUP, 14}}, 0, "", 999},
      {"tariff group 20 is not translated", {{TARIFF_GROUP, 20}}, 1,
       "Fehler bei Tabellenzugriff in 'Umsetzung_Tarifgruppen (Tarifgruppe_neu)'.", 999},
      {"payment code 48 is translated to 12", {{PAYMENT, 48}}, 0, "", 999},
      {"payment code 52 is not in the table", {{PAYMENT, 52}}, 1,
       "Fehler bei Tabellenzugriff in 'T_Zahlweise_Umsetzen (Zahlweise)'.", 999},
      {"1000 claims exceed the bounds of 2014", {{CHANGE_REASON, 28}, {PREMIUM_DATE, 20140101}, {CLAIMS_LAST_YEAR, 1000}},
       1, "Fehler bei Tabellenzugriff in 'T_Anpassungen_2014 (~faktor~)'.", 0},
      {"1000 claims exceed the bounds of 2015", {{CHANGE_REASON, 999}, {PREMIUM_DATE, 20150101}, {CLAIMS_LAST_YEAR, 1000}},
       1, "Fehler bei Tabellenzugriff in 'T_Anpassung_2015 (~faktor~)'.", 0},
      {"999 claims are within them", {{CHANGE_REASON, 28}, {PREMIUM_DATE, 20140101}, {CLAIMS_LAST_YEAR, 999}}, 0, "",
       kAny},
      {"change reason 1 runs no adjustment", {{CHANGE_REASON, 1}, {PREMIUM_DATE, 20150101}}, 0, "", 999},
      {"no statements for 2020", {{CHANGE_REASON, 28}, {PREMIUM_DATE, 20200101}}, 0, "", 999},
      {"full own damage of 2008 (VK09, cover 33)", {{MODULE, 158}, {COVER, 33}, {CHANGE_REASON, 28},
                                                      {PREMIUM_DATE, 20150101}}, 0, "", kAny},
      {"partial own damage of 2008 (TK09, cover 72) gets 999 in 2015",
       {{MODULE, 159}, {COVER, 72}, {CHANGE_REASON, 28}, {PREMIUM_DATE, 20150101}}, 0, "", 999},
      {"and in 2016", {{MODULE, 159}, {COVER, 72}, {CHANGE_REASON, 999}, {PREMIUM_DATE, 20160101}}, 0, "", 999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const call_result r = run_sample("tarvo8_2008.txt", c.changes);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.message, c.message);
    if (c.code == 0) { EXPECT_GT(r.out[0], 0); }
    if (c.condition != kAny) { EXPECT_EQ(r.out[2], c.condition); }
    if (c.condition == kAny) { EXPECT_NE(r.out[2], 999); }
  }
}

// Tariff 2009 prices from the premium basis alone (divided by the tax 1.19
// for a passenger car): the sample (module 79, KHDL09, risk code 5, basis
// 250) and its full own-damage module 80 (VKDL09) with the cover 33.
TEST(Gen8LibraryEntry, Tariff2009Premiums) {
  const struct {
    const char* name;
    std::initializer_list<std::pair<int, double>> changes;
    int32_t code;
    double premium;
    const char* message;
  } cases[] = {
      {"the basis", {}, 0, 250, ""},
      {"a passenger car", {{RISK_CODE, 112}}, 0, 210.08, ""},
      {"no basis", {{PREMIUM_BASIS, 0}}, 0, 10, ""},
      {"a negative basis of a car", {{PREMIUM_BASIS, -5}, {RISK_CODE, 112}}, 0, 8.4, ""},
      {"rounding within 1e-8 of the half", {{PREMIUM_BASIS, 123.455}}, 0, 123.46, ""},
      {"a discount of 20", {{BRANCH_DISCOUNT, -20}}, 0, 250, ""},
      {"a discount above 20", {{BRANCH_DISCOUNT, -20.5}}, 21, 0, "KH Zweigniederlassungsrabatt ist auf 20 begrenzt"},
      {"a surcharge", {{BRANCH_DISCOUNT, 0.5}}, 21, 0, "KH-Zuschlag f\xfcr Zweigniederlassung gibt es nicht"},
      {"liability protection 2", {{DISCOUNT_PROTECTION, 2}, {RISK_CODE, 112}}, 21, 0,
       "Erstmaliger Klausel Rabattschutz nicht erlaubt"},
      {"full own damage", {{MODULE, 80}, {COVER, 33}}, 0, 250, ""},
      {"full own damage of a car", {{MODULE, 80}, {COVER, 33}, {RISK_CODE, 112}}, 0, 210.08, ""},
      {"full own damage, protection from class 39", {{MODULE, 80}, {COVER, 33}, {RISK_CODE, 112},
       {CHANGE_REASON, 1}, {DISCOUNT_PROTECTION, 4}, {NO_CLAIMS_CLASS, 39}}, 21, 0,
       "Erstmaliger Einschlu\xdf Klausel Rabattschutz  ab SF1"},
      {"from class 40", {{MODULE, 80}, {COVER, 33}, {RISK_CODE, 112}, {CHANGE_REASON, 1},
       {DISCOUNT_PROTECTION, 4}, {NO_CLAIMS_CLASS, 40}}, 0, 210.08, ""},
      {"full own damage, discount above 20", {{MODULE, 80}, {COVER, 33}, {BRANCH_DISCOUNT, -20.5}}, 21, 0,
       "KV-Rabatt f\xfcr Zweigniederlassung ist auf 20 begrenzt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const call_result r = run_sample("tarvo8_2009.txt", c.changes);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.message, c.message);
    if (c.code == 0) {
      EXPECT_EQ(r.out[0], c.premium);
      EXPECT_EQ(r.out[1], 999);
      EXPECT_EQ(r.out[2], 999);
    }
  }
}

}  // namespace
