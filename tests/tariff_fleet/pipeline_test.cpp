// The common premium pipeline through calc_model: every plausibility text of
// the generation checks, the premium groups and the small-fleet checks with
// its exact bytes, and the premium steps (rounding, payment frequency).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fleet_contract.h"

namespace {

using namespace slot;

// One contract that must be rejected. The first check that fails supplies the text, so a row also
// sets what it needs to reach the check it is meant for: WKZ 112 alone ends with the full-cover
// text "G VK Beitrag ...", and only cover 72 beside it leads to the partial-cover text. Moving a
// check can therefore change the text of rows that belong to another one.
struct rejection {
  // Becomes the suffix of the test name, so it must be unique in the table and consist of letters,
  // digits and underscores.
  const char* name;
  // Slot number and value, set in this order on top of the priced contract. Dates are plain
  // numbers of the form yyyymmdd: 20120930 is the last day before a start on 01.10.2012.
  std::vector<std::pair<int, double>> inputs;
  // Compared byte for byte, double blanks included. Umlauts are single bytes such as \xfc, and the
  // literal is split after them because a hex escape takes in every hex digit that follows: in
  // "St\xfc" "ckpr" the c would otherwise belong to the number.
  const char* text;
};

// Each case starts from the priced contract of fleet_contract.
const rejection kRejections[] = {
    // tariff generation and plausibility checks
    {"gen12_before_start",
     {{TARIFGENERATION, 12}, {PRAeMIENSTICHTAG, 20120930}},
     "Tarifgeneration 12 gilt erst ab dem   01.10.2012."},
    {"gen13_before_start",
     {{TARIFGENERATION, 13}, {PRAeMIENSTICHTAG, 20120930}},
     "Tarifgeneration 12 gilt erst ab dem   01.10.2012."},
    {"gen11_before_start",
     {{TARIFGENERATION, 11}, {PRAeMIENSTICHTAG, 20120331}},
     "Tarifgeneration 11 gilt erst ab dem   01.04.2012."},
    {"gen10_before_start",
     {{TARIFGENERATION, 10}, {PRAeMIENSTICHTAG, 20110930}},
     "Tarifgeneration 10 gilt erst ab dem   01.10.2011."},
    {"gen9_before_2011",
     {{TARIFGENERATION, 9}, {PRAeMIENSTICHTAG, 20101231}},
     "Tarifgeneration 9 gilt erst ab dem   01.01.2011."},
    {"course_model_before_gen10",
     {{SOV_DECKUNGSMODELL, 44}},
     "Das Verlaufsmodell 0-12 gibt es  erst ab  Tarifgeneration 10"},
    {"cover_model_20s_before_gen8",
     {{TARIFGENERATION, 7}, {SOV_DECKUNGSMODELL, 24}, {PRAeMIENSTICHTAG, 20090101}},
     "Das Deckungsmdodell gibt es erst ab   Tarifgeneration 8"},
    {"gen8_before_2010",
     {{TARIFGENERATION, 8}, {PRAeMIENSTICHTAG, 20091231}},
     "Tarifgeneration 8 gilt ab  01.01.2010"},
    {"comfort_model_from_2010",
     {{TARIFGENERATION, 8}, {SOV_DECKUNGSMODELL, 30}},
     "Ab 01.01.2010 gibt es kein  Komfortmodell"},
    {"gen7_before_2009",
     {{TARIFGENERATION, 7}, {SOV_DECKUNGSMODELL, 1}, {PRAeMIENSTICHTAG, 20081231}},
     "Tarifgeneration 7 gilt erst ab  01.01.2009"},
    {"piece_premium",
     {{SOV_VERTRAGSART, 4}},
     "Vertragsart ist St\xfc"
     "ckpr\xe4"
     "mie (4)  oder Standard  (1)"},
    {"standard_contract",
     {{SOV_VERTRAGSART, 1}},
     "Vertragsart ist St\xfc"
     "ckpr\xe4"
     "mie (4)  oder Standard  (1)"},
    {"new_value_above_150000",
     {{TARIFGENERATION, 6},
      {SOV_DECKUNGSMODELL, 10},
      {WKZ, 112},
      {NEUWERT, 150000.01},
      {PRAeMIENSTICHTAG, 20090101}},
     "Der Neuwert ist gr\xf6\xdf"
     "er 150.000:  bitte geben  sie eine SB von mindestens 2500/2500 ein"},
    {"cover_model_0_from_gen5",
     {{TARIFGENERATION, 5},
      {SOV_DECKUNGSMODELL, 0},
      {PRODUKTBAUSTEIN, 63},
      {PRAeMIENSTICHTAG, 20090101},
      {AeNDERUNGSGRUND, 28}},
     "Ab Tarifgeneration 5 ist  Deckungsmodell 0 und  1 nicht mehr erlaubt"},
    {"type_class_of_car",
     {{TARIFGENERATION, 8}, {DECKUNG_NORK, 14}, {VK_TYPKLASSE, 9}, {WKZ, 112}},
     "VK Typklasse f\xfc"
     "r PKW ist nicht  belegt"},
    {"type_class_of_rental_car",
     {{TARIFGENERATION, 8}, {DECKUNG_NORK, 14}, {VK_TYPKLASSE, 9}, {WKZ, 163}},
     "VK Typklasse f\xfc"
     "r  Selbstfahrermiet-PKW ist  nicht belegt"},
    {"profit_share_below_minus_10",
     {{SOV_GEWINNBETEILIGUNG, -10.5}},
     "Die Gewinnbeteiligung darf nicht  kleiner als  -10 sein"},
    {"wage_work_risk_code",
     {{SOV_LOHNAUFTRAGSFAHRTEN, 1},
      {PRODUKTBAUSTEIN, 61},
      {WKZ, 828},
      {TARIFGENERATION, 4},
      {SOV_DECKUNGSMODELL, 0},
      {PRAeMIENSTICHTAG, 20090101}},
     "Bitte WKZ 827 mit Lohnarbeit  verwenden"},
    {"gen7_before_1_10_2008",
     {{TARIFGENERATION, 7},
      {SOV_DECKUNGSMODELL, 9},
      {WKZ, 112},
      {NEUWERT, 20000},
      {PRAeMIENSTICHTAG, 20080929}},
     "Die neue Tarifgeneration beginnt  erst am  1.10.2008"},
    {"gen5_before_1_10_2007",
     {{TARIFGENERATION, 5}, {SOV_DECKUNGSMODELL, 0}, {PRAeMIENSTICHTAG, 20070929}},
     "Der neue Tarif beginnt erst am  01.10.2007"},
    {"fallback_only_for_change_reasons_2_and_35",
     {{TARIFGENERATION, 6},
      {SOV_DECKUNGSMODELL, 0},
      {WKZ, 501},
      {AeNDERUNGSGRUND, 28},
      {PRAeMIENSTICHTAG, 20070101}},
     "Der neue Tarif beginnt erst am  01.10.2007"},
    {"model_before_gen4",
     {{TARIFGENERATION, 3}, {SOV_DECKUNGSMODELL, 12}},
     "Modell gilt erst ab Tarifgeneration  4"},
    {"risk_code_before_gen5",
     {{TARIFGENERATION, 4}, {SOV_DECKUNGSMODELL, 0}, {WKZ, 251}, {PRAeMIENSTICHTAG, 20090101}},
     "Diese Wagniskennziffer gibt es  nicht f\xfc"
     "r  diesen Tarif"},
    {"deductible_missing", {{DECKUNG_NORK, 20.5}}, "Bitte Selbstbeteiligung eingeben"},
    {"tariff_group_missing", {{TARIFGRUPPE_NUM, 9}}, "Bitte geben Sie die Tarifgruppe  ein"},
    {"zor_fleet_size_missing",
     {{PRODUKTBAUSTEIN, 58}, {SOV_VERTRAGSART, 6}, {WKZ, 112}, {SOV_ANZAHL_FAHRZEUGE, 0}},
     "Die Anzahl der Fahrzeuge am  Sondervertrag ist  nicht belegt"},
    {"gap_on_partial_cover",
     {{DECKUNG_NORK, 72}, {GAP, 1}},
     "Gap-Deckung nur f\xfc"
     "r Vollkasko"},
    {"bbb_on_partial_cover",
     {{DECKUNG_NORK, 72}, {BBB, 1}},
     "Brems-, Betriebs- und Bruchsch\xe4"
     "den  gibt es  nur f\xfc"
     "r Vollkasko"},
    {"zor_risk_code",
     {{PRODUKTBAUSTEIN, 59}, {SOV_VERTRAGSART, 6}, {WKZ, 251}},
     "1 Diese Wagniskennziffer gibt es  nicht f\xfc"
     "r  den ZOR-Tarif"},
    {"zor_cover",
     {{PRODUKTBAUSTEIN, 59}, {SOV_VERTRAGSART, 6}, {WKZ, 112}, {DECKUNG_NORK, 32}},
     "2 Diese Deckung gibt es nicht f\xfc"
     "r  diese WKZ  im ZOR-Tarif"},
    {"zor_cover_whatever_the_change_reason",
     {{PRODUKTBAUSTEIN, 59},
      {SOV_VERTRAGSART, 6},
      {WKZ, 251},
      {DECKUNG_NORK, 32},
      {AeNDERUNGSGRUND, 28}},
     "2 Diese Deckung gibt es nicht f\xfc"
     "r  diese WKZ  im ZOR-Tarif"},
    // premium groups
    {"liability_without_base_premium",
     {{DECKUNG_NORK, 14}},
     "KH Beitrag konnte nicht ermittelt  werden"},
    {"compact_cover_zor",
     {{PRODUKTBAUSTEIN, 59}, {SOV_VERTRAGSART, 6}, {WKZ, 112}, {SOV_DECKUNGSMODELL, 1}},
     "Kompaktschutz nicht f\xfc"
     "r  ZOR_Flotte"},
    {"agricultural_policy_zor",
     {{PRODUKTBAUSTEIN, 59}, {SOV_VERTRAGSART, 6}, {WKZ, 112}, {SOV_DECKUNGSMODELL, 2}},
     "Agrarpolice nicht f\xfc"
     "r ZOR_Flotte"},
    {"zor_car_fleet_size",
     {{PRODUKTBAUSTEIN, 59}, {SOV_VERTRAGSART, 6}, {WKZ, 112}, {SOV_ANZAHL_FAHRZEUGE, 0}},
     "Bei pkw ZOR_Flotte muss Anzahl  Fahrzeuge am  Sondervertrag eingegeben werden"},
    {"full_cover_without_base_premium",
     {{WKZ, 112}},
     "G VK Beitrag konnte nicht ermittelt  werden"},
    {"partial_cover_without_base_premium",
     {{WKZ, 112}, {DECKUNG_NORK, 72}},
     "1 TK Basisbeitrag konnte nicht  ermittelt  werden"},
    {"partial_cover_premium_zero",
     {{DECKUNG_NORK, 72}, {ZUAB, -100}},
     "3 TK Pr\xe4"
     "mie konnte nicht ermittelt  werden"},
    // small and agricultural fleet checks (module 13 has no fleet group of its own)
    {"small_fleet_before_2007",
     {{PRODUKTBAUSTEIN, 13},
      {TARIFGENERATION, 4},
      {SOV_DECKUNGSMODELL, 0},
      {PRAeMIENSTICHTAG, 20061231}},
     "Der Kleinflottentarif mit  Tarifgeneration 4  gilt ab 1.1.2007 "},
    {"small_fleet_risk_code",
     {{PRODUKTBAUSTEIN, 13}, {TARIFGENERATION, 10}, {WKZ, 541}, {PRAeMIENSTICHTAG, 20120101}},
     "Diese WKZ wird nicht f\xfc"
     "r den  Kleinflottentarif angeboten."},
    {"small_fleet_cover_gen5_to_7",
     {{PRODUKTBAUSTEIN, 13},
      {TARIFGENERATION, 6},
      {SOV_DECKUNGSMODELL, 0},
      {WKZ, 112},
      {DECKUNG_NORK, 71},
      {NEUWERT, 150000},
      {PRAeMIENSTICHTAG, 20090101}},
     "Diese Deckung wird nicht f\xfc"
     "r diesen   Flottentarif angeboten."},
    {"small_fleet_cover_gen4",
     {{PRODUKTBAUSTEIN, 13},
      {TARIFGENERATION, 4},
      {SOV_DECKUNGSMODELL, 0},
      {WKZ, 112},
      {DECKUNG_NORK, 71},
      {NEUWERT, 80000},
      {PRAeMIENSTICHTAG, 20090101}},
     "Diese Deckung wird nicht f\xfc"
     "r diesen   Flottentarif angeboten."},
};

// gtest finds this function by argument-dependent lookup, so it has to stay in the namespace of
// rejection. Without it a failure would print the raw bytes of the row.
void PrintTo(const rejection& r, std::ostream* os) { *os << r.name; }

class FleetRejection : public ::testing::TestWithParam<rejection> {};

TEST_P(FleetRejection, EndsWithItsText) {
  // A new contract for each row keeps its changes away from the other rows.
  fleet_contract contract;
  for (const auto& [s, x] : GetParam().inputs) contract.set(s, x);
  const fleet_result r = contract.run();
  EXPECT_EQ(r.returned, 1);
  // The whole table shares code 21, so only the message tells which check has fired.
  EXPECT_EQ(r.code, 21);
  EXPECT_EQ(r.message, GetParam().text);
  // A rejection gives -1, which keeps it apart from contracts that succeed with premium 0.
  EXPECT_EQ(r.premium, -1);
}

// The generator turns the row name into the test name, so a single row can be picked with a test
// filter.
INSTANTIATE_TEST_SUITE_P(Texts, FleetRejection, ::testing::ValuesIn(kRejections),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FleetPremium, PaymentFactorAfterRounding) {
  fleet_contract contract;
  // Payment code 48 brings the factor 1.07. It is applied to the rounded premium, and the product
  // is not rounded again: 100.01 stays 100.01, and times 1.07 it becomes 107.0107.
  contract.set({{PRAeMIENGRUNDLAGE, 100.01}, {ZAHLWEISE_NORK, 48}});
  const fleet_result r = contract.run();
  // ASSERT stops here on a rejected contract, whose premium would only add a second, misleading
  // failure.
  ASSERT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(r.premium, 100.01 * 1.07);  // 107.0107 up to the product's last bit, not 107.01
  EXPECT_NEAR(r.premium, 107.0107, 1e-9);
}

TEST(FleetPremium, PaymentCodesWithInstalmentSurchargeAreRejected) {
  for (double code : {74, 94, 96, 239, 259}) {
    fleet_contract contract;
    contract.set(ZAHLWEISE_NORK, code);
    const fleet_result r = contract.run();
    EXPECT_EQ(r.code, 21) << code;
    EXPECT_EQ(r.message,
              "Bitte Zahlweise ohne Ratenzuschlag   ausw\xe4"
              "hlen")
        << code;
  }
  // before generation 9 or before 2011 the payment code is neither checked nor applied
  fleet_contract gen8;
  // Code 94 is among those rejected above, yet here it passes and adds nothing: 250 * 1.04 = 260
  // comes from the adjustment alone.
  gen8.set({{TARIFGENERATION, 8}, {ZAHLWEISE_NORK, 94}});
  EXPECT_EQ(gen8.run().premium, 260);  // generation 8 in 2011: 4 percent adjustment
  fleet_contract year2010;
  // Applying code 48 would give 250 * 1.07 = 267.5, so 250 shows that the factor is left out for
  // 2010. The 4 percent adjustment does not apply to this year either.
  year2010.set({{PRAeMIENSTICHTAG, 20101231}, {TARIFGENERATION, 8}, {ZAHLWEISE_NORK, 48}});
  EXPECT_EQ(year2010.run().premium, 250);
  fleet_contract unknown;
  // A code that has no factor and is not on the rejected list is no error; it counts as factor 1.
  unknown.set(ZAHLWEISE_NORK, 52);
  EXPECT_EQ(unknown.run().premium, 250);
}

TEST(FleetPremium, GeneralFormulaRoundsOnceAtTheEnd) {
  fleet_contract contract;
  // These numbers show where the rounding happens. 123.456 * 1.1 = 135.8016 gives 135.8, while
  // rounding the basis to 123.46 first would give 135.806 and so 135.81.
  contract.set({{PRAeMIENGRUNDLAGE, 123.456}, {ZUAB, 10}});
  EXPECT_EQ(contract.run().premium, 135.8);  // 135.8016
  // The contract keeps its earlier changes, so code 49 multiplies the rounded 135.8 by 1.05.
  contract.set(ZAHLWEISE_NORK, 49);
  EXPECT_EQ(contract.run().premium, 135.8 * 1.05);
}

TEST(FleetPremium, PremiumBasisBelowOneCountsAsOne) {
  fleet_contract contract;
  // A basis of 0.5 is raised to 1; it is neither rejected nor priced at 0.5.
  contract.set(PRAeMIENGRUNDLAGE, 0.5);
  EXPECT_EQ(contract.run().premium, 1);
  // Partial cover ends in its own premium checks, so the lower limit is tested there a second
  // time.
  contract.set({{PRAeMIENGRUNDLAGE, 0.5}, {DECKUNG_NORK, 72}});
  EXPECT_EQ(contract.run().premium, 1);
}

TEST(FleetPremium, NoLineOfCoverSucceedsWithPremiumZero) {
  // kept as the tariff has it: cover 10 names no line, no premium group
  // runs, and the call succeeds with 0
  for (double cover : {10, 20, 70, 100, 300}) {
    fleet_contract contract;
    // 10, 70 and 300 lie directly below covers that do have a line: 11, 71 and 301. A range check
    // that took in its lower end would give these contracts a line and change the result.
    contract.set({{DECKUNG_NORK, cover}, {SOV_DECKUNGSMODELL, 0}, {TARIFGENERATION, 9}});
    const fleet_result r = contract.run();
    EXPECT_EQ(r.returned, 0) << cover << r.message;
    EXPECT_EQ(r.code, 0) << cover;
    // Premium 0 comes with code 0 here, so a caller cannot take a zero premium as a sign of
    // failure.
    EXPECT_EQ(r.premium, 0) << cover;
  }
}

TEST(FleetPremium, GenerationFallbackForOldCommercialRiskCodes) {
  // change reason 35 lowers generation 6 to 4 after the date checks of
  // generations 7 and 8 but before that of generation 5
  fleet_contract contract;
  contract.set({{TARIFGENERATION, 6},
                {SOV_DECKUNGSMODELL, 0},
                {WKZ, 501},
                {AeNDERUNGSGRUND, 35},
                {PRAeMIENSTICHTAG, 20070101}});
  const fleet_result r = contract.run();
  EXPECT_EQ(r.code, 21);
  // This later text proves that the date check was passed. With change reason 28 the same inputs
  // stay in generation 6 and end with the text about 01.10.2007, as a row of the table shows.
  EXPECT_EQ(r.message, "G VK Beitrag konnte nicht ermittelt  werden");
}

TEST(FleetPremium, DiscountAndAdjustmentFactor) {
  // from 2011 every cover model outside 20-26 and 40-52 gets 4 percent more
  fleet_contract contract;
  // Cover model 0 lies outside both excluded ranges, so the premium is 250 * 1.04 = 260.
  contract.set({{SOV_DECKUNGSMODELL, 0}, {TARIFGENERATION, 8}});
  EXPECT_EQ(contract.run().premium, 260);
  // ZUAB is a percentage on top of 100, negative for a discount: 250 * 0.8 * 1.04 = 208.
  contract.set(ZUAB, -20);
  EXPECT_EQ(contract.run().premium, 208);
}

}  // namespace
