// The fleet tariff groups through calc_model: every plausibility text of each
// group with its exact bytes, the selectors' interplay, and premiums that the
// tariff's own tables or the premium basis determine, by hand.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fleet_contract.h"
#include "kernel_runtime/guarded_math.h"

namespace {

using namespace slot;
using inputs = std::vector<std::pair<int, double>>;

// A contract of each group that passes the group's own checks.
const inputs kAgricultural = {{PRODUKTBAUSTEIN, 62},    {SOV_VERTRAGSART, 3},
                              {TARIFGENERATION, 10},    {PRAeMIENSTICHTAG, 20120101},
                              {SOV_DECKUNGSMODELL, 45}, {WKZ, 112},
                              {MITGLIEDSART, 1},        {BETRIEBSART, 50001},
                              {BETRIEBSGROessE, 5}};
const inputs kCarDealer = {{SOV_DECKUNGSMODELL, 4}, {WKZ, 112}, {DECKUNG_NORK, 14}};
const inputs kZor = {
    {PRODUKTBAUSTEIN, 58}, {SOV_VERTRAGSART, 6}, {WKZ, 112}, {SOV_ANZAHL_FAHRZEUGE, 5}};
const inputs kZorSmallFleet = {{PRODUKTBAUSTEIN, 59}, {SOV_DECKUNGSMODELL, 9},
                               {SOV_VERTRAGSART, 7},  {WKZ, 112},
                               {NEUWERT, 25000},      {SOV_ANZAHL_FAHRZEUGE, 5}};
const inputs kQuorvaneA = {{SOV_DECKUNGSMODELL, 101}, {SOV_VERTRAGSART, 12}, {WKZ, 112}};
const inputs kQuorvaneB = {{SOV_DECKUNGSMODELL, 6}, {SOV_VERTRAGSART, 10}, {WKZ, 112}};
const inputs kSmallFleet = {
    {PRODUKTBAUSTEIN, 5},  {SOV_VERTRAGSART, 2},         {SOV_DECKUNGSMODELL, 45},
    {TARIFGENERATION, 10}, {PRAeMIENSTICHTAG, 20120101}, {WKZ, 112},
    {MITGLIEDSART, 1},     {BETRIEBSGROessE, 5},         {BETRIEBSART, 10002}};
const inputs kSmallFleet9 = {{PRODUKTBAUSTEIN, 5}, {SOV_VERTRAGSART, 2}, {SOV_DECKUNGSMODELL, 22},
                             {TARIFGENERATION, 9}, {WKZ, 112},           {MITGLIEDSART, 1},
                             {BETRIEBSGROessE, 5}, {BETRIEBSART, 10002}};
const inputs kKravendo = {{PRODUKTBAUSTEIN, 85},    {SOV_VERTRAGSART, 11},
                          {SOV_DECKUNGSMODELL, 12}, {WKZ, 251},
                          {LAUFLEISTUNG, 20000},    {KW, 100}};
const inputs kZepho = {{SOV_DECKUNGSMODELL, 7}, {SOV_VERTRAGSART, 8}, {WKZ, 251}};

fleet_contract contract_of(const inputs& group, const inputs& changes) {
  fleet_contract c;
  for (const auto& [s, x] : group) c.set(s, x);
  for (const auto& [s, x] : changes) c.set(s, x);
  return c;
}

struct group_rejection {
  const char* name;
  const inputs* group;
  inputs changes;
  const char* text;
};

void PrintTo(const group_rejection& r, std::ostream* os) { *os << r.name; }

const group_rejection kGroupRejections[] = {
    // agricultural
    {"agr_risk_code",
     &kAgricultural,
     {{WKZ, 827}},
     "Diese Wagniskennziffer gibt es  nicht f\xfc"
     "r den  AGRAR-Tarif"},
    {"agr_fleet_type",
     &kAgricultural,
     {{SOV_VERTRAGSART, 2}},
     "Bitte w\xe4"
     "hlen Sie die Flottenart  FLLAN aus."},
    {"agr_model_20s_from_gen10",
     &kAgricultural,
     {{SOV_DECKUNGSMODELL, 24}},
     "Bitte \xe4"
     "ndern Sie das Deckungsmodell  auf 40-52  ab."},
    {"agr_course_model_before_gen10",
     &kAgricultural,
     {{TARIFGENERATION, 9}, {PRAeMIENSTICHTAG, 20110101}},
     "Die Deckungsmodelle 40-52 gelten ab   Tarifgeneration 10."},
    {"agr_model_20s_before_gen8",
     &kAgricultural,
     {{TARIFGENERATION, 7}, {SOV_DECKUNGSMODELL, 24}, {PRAeMIENSTICHTAG, 20090101}},
     "Das Deckungsmdodell gilt ab  Tarifgeneration  8."},
    {"agr_gen8_before_2010",
     &kAgricultural,
     {{TARIFGENERATION, 9}, {SOV_DECKUNGSMODELL, 22}, {PRAeMIENSTICHTAG, 20090601}},
     "Tarifgeneration 8 gilt ab  01.01.2010."},
    {"agr_old_model",
     &kAgricultural,
     {{SOV_DECKUNGSMODELL, 0}},
     "Bitte \xe4"
     "ndern Sie das Deckungsmodell  auf 20-26  oder 40-52 ab."},
    {"agr_business_type_missing",
     &kAgricultural,
     {{BETRIEBSART, 999}},
     "Bitte geben Sie die Betriebsart  an."},
    {"agr_staff_missing",
     &kAgricultural,
     {{BETRIEBSGROessE, 0}},
     "Bitte geben Sie die Anzahl der  Besch\xe4"
     "ftigten  an."},
    {"agr_not_agriculture",
     &kAgricultural,
     {{BETRIEBSART, 10001}},
     "Die Betriebsart muss bei  Landwirtschaft 50001  sein."},
    {"agr_gen9_business_type_missing",
     &kAgricultural,
     {{TARIFGENERATION, 9},
      {SOV_DECKUNGSMODELL, 22},
      {PRAeMIENSTICHTAG, 20110101},
      {BETRIEBSART, 999}},
     "Bitte geben sie die Betriebsart  an"},
    {"agr_gen9_staff_missing",
     &kAgricultural,
     {{TARIFGENERATION, 9},
      {SOV_DECKUNGSMODELL, 22},
      {PRAeMIENSTICHTAG, 20110101},
      {BETRIEBSGROessE, 0}},
     "Bitte geben sie die Anzahl der  Besch\xe4"
     "ftigten  an"},
    {"agr_gen9_not_agriculture",
     &kAgricultural,
     {{TARIFGENERATION, 9},
      {SOV_DECKUNGSMODELL, 22},
      {PRAeMIENSTICHTAG, 20110101},
      {BETRIEBSART, 10001}},
     "Die Betriebsart ist nicht  Landwirtschaft"},
    {"agr_784_without_base_premium",
     &kAgricultural,
     {{WKZ, 784}, {TARIFGENERATION, 13}, {PRAeMIENSTICHTAG, 20130101}, {WAGNISSTAeRKE, -1}},
     "Basispr\xe4"
     "mie f\xfc"
     "r WKZ 784 AGRAR  konnte nicht  ermittelt werden"},
    {"agr_without_base_premium",
     &kAgricultural,
     {{WAGNISSTAeRKE, -1}},
     "(1)Basispr\xe4"
     "mie Agrar konnte nicht  ermittelt  werden"},
    // car dealer
    {"dealer_162",
     &kCarDealer,
     {{WKZ, 162}},
     "Bitte \xe4"
     "ndern sie die WKZ in 163 -  Kh wird  nach Typklasse und nicht KW gerechnet"},
    {"dealer_new_codes_old_tariff",
     &kCarDealer,
     {{TARIFGENERATION, 4}, {WKZ, 251}, {PRAeMIENSTICHTAG, 20090101}},
     "Sie haben zum alten Tarif die neuen   gewerblichen WKZ gew\xe4"
     "hlt"},
    {"dealer_old_codes_new_tariff",
     &kCarDealer,
     {{WKZ, 202}},
     "Sie haben zum neuen Tarif die alten   gewerblichen WKZ gew\xe4"
     "hlt"},
    {"dealer_without_base_premium",
     &kCarDealer,
     {{VK_TYPKLASSE, -1}},
     "Autohaus-Tarif:Beitrag konnte nicht  ermittelt  werden"},
    // ZOR
    {"zor_fltav",
     &kZorSmallFleet,
     {{SOV_VERTRAGSART, 6}},
     "Bitte w\xe4"
     "hlen sie richtige  Flottenart FLTAV  aus."},
    {"zor_flzor",
     &kZor,
     {{SOV_VERTRAGSART, 7}},
     "Bitte w\xe4"
     "hlen sie richtige  Flottenart FLZOR  aus."},
    {"zor_small_fleet_new_value",
     &kZorSmallFleet,
     {{NEUWERT, 999}},
     "Bitte geben sie den Neuwert f\xfc"
     "r das  Modell  small-fleet ein."},
    {"zor_new_codes_old_tariff",
     &kZor,
     {{TARIFGENERATION, 4}, {SOV_DECKUNGSMODELL, 0}, {WKZ, 251}, {PRAeMIENSTICHTAG, 20090101}},
     "Sie haben zum alten Tarif die neuen   gewerblichen WKZ gew\xe4"
     "hlt."},
    {"zor_old_codes_new_tariff",
     &kZor,
     {{TARIFGENERATION, 6}, {SOV_DECKUNGSMODELL, 0}, {WKZ, 202}, {PRAeMIENSTICHTAG, 20090101}},
     "Sie haben zum neuen Tarif ZOR die  alten  gewerblichen WKZ gew\xe4"
     "hlt."},
    {"zor_unlisted_code", &kZor, {{WKZ, 999}}, "WKZ gibt es nicht im ZOR"},
    {"zor_partial_cover",
     &kZor,
     {{DECKUNG_NORK, 72}},
     "Teilkasko gibt nicht f\xfc"
     "r diesen  Tarif."},
    {"zor_small_fleet_deductible",
     &kZorSmallFleet,
     {{DECKUNG_NORK, 33}},
     "ZOR-small-fleet kennt nur SB  500/150."},
    {"zor_small_fleet_code",
     &kZorSmallFleet,
     {{WKZ, 401}},
     "ZOR-small-fleet kennt diese WKZ  nicht."},
    // Quorvane
    {"quorvane_fltav",
     &kQuorvaneA,
     {{SOV_VERTRAGSART, 10}},
     "bitte w\xe4"
     "hlen sie richtige  Flottenart  FLTAV  aus"},
    {"quorvane_flwen",
     &kQuorvaneB,
     {{SOV_DECKUNGSMODELL, 8}},
     "Bitte w\xe4"
     "hlen Sie die richtige  Flottenart  (FLWEN) aus"},
    {"quorvane_flquo",
     &kQuorvaneB,
     {{SOV_VERTRAGSART, 9}},
     "Bitte w\xe4"
     "hlen Sie die richtige  Flottenart  (FLQUO) aus"},
    {"quorvane_new_codes_old_tariff",
     &kQuorvaneA,
     {{TARIFGENERATION, 4}, {WKZ, 251}, {PRAeMIENSTICHTAG, 20090101}},
     "Sie haben zum alten Tarif die neuen   gewerblichen WKZ gew\xe4"
     "hlt"},
    {"quorvane_old_codes_new_tariff",
     &kQuorvaneA,
     {{WKZ, 202}},
     "Sie haben zum neuen Tarif Quorvane  die alten  gewerblichen WKZ gew\xe4"
     "hlt"},
    {"quorvane_a_unrated", &kQuorvaneA, {{WKZ, 600}}, "WKZ gibt es nicht im Tarif  Quorvane"},
    {"quorvane_b_unrated", &kQuorvaneB, {{WKZ, 399}}, "Diese WKZ gibt es nicht im Tarif  Quorvane"},
    // small fleet
    {"small_model_20s_from_gen10",
     &kSmallFleet,
     {{SOV_DECKUNGSMODELL, 22}},
     "Bitte \xe4"
     "ndern Sie das Deckungsmodell  auf  40-52."},
    {"small_course_model_before_gen10",
     &kSmallFleet,
     {{TARIFGENERATION, 9}, {PRAeMIENSTICHTAG, 20110101}, {AeNDERUNGSGRUND, 777}},
     "Die Deckungsmodelle 40-52 gelten ab   Tarifgeneration 10."},
    {"small_fleet_type",
     &kSmallFleet,
     {{SOV_VERTRAGSART, 3}},
     "Bitte w\xe4"
     "hlen Sie die Flottenart  FLKLE aus."},
    {"small_new_codes_old_tariff",
     &kSmallFleet,
     {{TARIFGENERATION, 4}, {SOV_DECKUNGSMODELL, 0}, {WKZ, 251}, {PRAeMIENSTICHTAG, 20090101}},
     "Sie haben zum alten Tarif eine neue   gewerbliche WKZ gew\xe4"
     "hlt."},
    {"small_old_codes_new_tariff",
     &kSmallFleet,
     {{WKZ, 202}},
     "Sie haben zum neuen Tarif eine alte   gewerbliche WKZ gew\xe4"
     "hlt."},
    {"small_code_not_offered",
     &kSmallFleet,
     {{WKZ, 999}},
     "Diese Wagniskennziffer wird f\xfc"
     "r den   Kleinflottentarif nicht angeboten."},
    {"small_staff_missing",
     &kSmallFleet,
     {{BETRIEBSGROessE, 0}},
     "Bitte geben sie die Anzahl der  Besch\xe4"
     "ftigten  (Betriebsgr\xf6\xdf"
     "e) an"},
    {"small_change_model",
     &kSmallFleet,
     {{SOV_DECKUNGSMODELL, 30}},
     "Bitte \xe4"
     "ndern sie das Deckungsmodell  auf  40-52"},
    {"small_agriculture",
     &kSmallFleet,
     {{BETRIEBSART, 50001}},
     "Betriebsart = Landwirtschaft. Bitte  w\xe4"
     "hlen  Sie Agrartarif."},
    {"small_firm_type",
     &kSmallFleet,
     {{BETRIEBSART, 12345}},
     "Die Betriebsart muss bei Firmen  erfasst  werden"},
    {"small_private_person",
     &kSmallFleet,
     {{MITGLIEDSART, 61}, {BETRIEBSGROessE, 0}},
     "Der Kleinflottentarif wird nicht  f\xfc"
     "r  Privatpersonen angeboten"},
    {"small9_code_not_offered",
     &kSmallFleet9,
     {{WKZ, 999}},
     "Diese Wagniskennziffer wird f\xfc"
     "r den   Kleinflottentarif nicht angeboten"},
    {"small9_staff_missing",
     &kSmallFleet9,
     {{BETRIEBSGROessE, 0}},
     "Bitte geben Sie die Anzahl der  Besch\xe4"
     "ftigten  (Betriebsgr\xf6\xdf"
     "e) an"},
    {"small9_change_model",
     &kSmallFleet9,
     {{SOV_DECKUNGSMODELL, 12}},
     "Bitte \xe4"
     "ndern sie das Deckungsmodell  auf  20-26"},
    {"small9_agriculture",
     &kSmallFleet9,
     {{BETRIEBSART, 50001}},
     "Betriebsart = Landwirtschaft. Bitte  w\xe4"
     "hlen  Sie den Agrartarif"},
    {"small9_firm_type",
     &kSmallFleet9,
     {{BETRIEBSART, 10100}},
     "Betriebsart bei Firmen muss erfasst  werden"},
    {"small9_private_person",
     &kSmallFleet9,
     {{MITGLIEDSART, 61}},
     "Kleinflottentarif wird nicht f\xfc"
     "r  Privatpersonen angeboten"},
    {"small_tg4_without_base_premium",
     &kSmallFleet,
     {{TARIFGENERATION, 4},
      {SOV_DECKUNGSMODELL, 0},
      {PRAeMIENSTICHTAG, 20090101},
      {WAGNISSTAeRKE, 2000000}},
     "TG4. Basispr\xe4"
     "mie Kleinflotte konnte  nicht  ermittelt werden"},
    {"small_tg5_without_base_premium",
     &kSmallFleet,
     {{WAGNISSTAeRKE, -1}},
     "TG5. Basispr\xe4"
     "mie Kleinflotte konnte  nicht  ermittelt werden"},
    // Kravendo
    {"kravendo_fleet_type",
     &kKravendo,
     {{SOV_VERTRAGSART, 0}},
     "Vertragsart am Sondervertrag ist  nicht  FLKRV"},
    {"kravendo_cover_model",
     &kKravendo,
     {{SOV_DECKUNGSMODELL, 22}},
     "Bitte w\xe4"
     "hlen Sie das  Deckungsmdodell der  Stufe 0-4 aus."},
    {"kravendo_mileage",
     &kKravendo,
     {{LAUFLEISTUNG, 99}},
     "Bitte geben Sie die j\xe4"
     "hrlich  gefahrenen  Kilometer an."},
    {"kravendo_bbb_outside_full_cover",
     &kKravendo,
     {{BBB, 1}, {DECKUNG_NORK, 72}},
     "Brems-, Betriebs- und Bruchsch\xe4"
     "aden  nur bei  VK."},
    {"kravendo_full_cover_above_200_kw",
     &kKravendo,
     {{WKZ, 112}, {KW, 201}},
     "Vollkasko Selbstbeteiligung ab 251  KW muss  2500/500 EUR sein."},
    {"kravendo_partial_cover_above_200_kw",
     &kKravendo,
     {{WKZ, 112}, {KW, 201}, {DECKUNG_NORK, 72}},
     "Teillkasko Selbstbeteiligung ab 251  KW muss  500 EUR sein."},
    {"kravendo_car_full_cover_deductible",
     &kKravendo,
     {{WKZ, 112}, {DECKUNG_NORK, 33}},
     "Vollkasko Selbstbeteiligung wird  nur mit  500/150 und 2500/500 angeboten."},
    {"kravendo_partial_cover_deductible",
     &kKravendo,
     {{DECKUNG_NORK, 73}},
     "Teilkasko Selbstbeteiligung nur mit  500 und  150."},
    {"kravendo_engine_power",
     &kKravendo,
     {{WKZ, 112}, {KW, 12}},
     "Bitte \xfc"
     "berpr\xfc"
     "fen Sie die  Kilowatt-St\xe4"
     "rke des  PKW."},
    {"kravendo_commercial_deductible",
     &kKravendo,
     {{DECKUNG_NORK, 33}},
     "Vollkasko Selbstbeteiligung wird  nur mit  500/150, 500/500, 1000/1000 und 2500/2500 angeboten"},
    {"kravendo_without_base_premium",
     &kKravendo,
     {{WAGNISSTAeRKE, 99999999}},
     "Kravendo-Tarif:Beitrag konnte  nicht  ermittelt werden"},
    // Zepho
    {"zepho_fleet_type",
     &kZepho,
     {{SOV_VERTRAGSART, 2}},
     "Bitte w\xe4"
     "hlen Sie die richtige  Flottenart  FLZEP aus"},
    {"zepho_new_codes_old_tariff",
     &kZepho,
     {{TARIFGENERATION, 4}, {PRAeMIENSTICHTAG, 20090101}},
     "Sie haben zum alten Tarif die neuen   gewerblichen WKZ gew\xe4"
     "hlt"},
    {"zepho_old_codes_new_tariff",
     &kZepho,
     {{WKZ, 202}},
     "Sie haben zum neuen Tarif Zepho die  alten  gewerblichen WKZ gew\xe4"
     "hlt"},
    {"zepho_unlisted_code",
     &kZepho,
     {{WKZ, 999}},
     "diese WKZ wird zum Zepho Tarif  nicht  angeboten"},
    {"zepho_without_base_premium",
     &kZepho,
     {{WAGNISSTAeRKE, 9999999}},
     "Zepho-Tarif:Beitrag konnte nicht  ermittelt  werden"},
};

class FleetGroupRejection : public ::testing::TestWithParam<group_rejection> {};

TEST_P(FleetGroupRejection, EndsWithItsText) {
  const fleet_result r = contract_of(*GetParam().group, GetParam().changes).run();
  EXPECT_EQ(r.code, 21);
  EXPECT_EQ(r.message, GetParam().text);
  EXPECT_EQ(r.premium, -1);
}

INSTANTIATE_TEST_SUITE_P(Texts, FleetGroupRejection, ::testing::ValuesIn(kGroupRejections),
                         [](const auto& info) { return std::string(info.param.name); });

double round2(double x) {
  error_record e{};
  return round_half_up(2, x, &e);
}

TEST(FleetGroups, ZorSmallFleetModelPricesFromItsGivenTable) {
  // liability: risk class from the type class, new value 25000 in the band from
  // 20000: column 1 = 229.17; 4 percent adjustment from 2011
  fleet_result r = contract_of(kZorSmallFleet, {{DECKUNG_NORK, 14}}).run();
  ASSERT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(r.premium, round2(round2(229.17) * 1.04));  // 238.34
  // full cover 34: column 2 = 425.59
  r = contract_of(kZorSmallFleet, {}).run();
  ASSERT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(r.premium, round2(425.59 * 1.04));  // 442.61
  // the band from 100000 carries 999 / 9999 as stored
  r = contract_of(kZorSmallFleet, {{NEUWERT, 150000}}).run();
  EXPECT_EQ(r.premium, round2(9999 * 1.04));
}

TEST(FleetGroups, CarDealerHitsTheFirstListedRow) {
  // liability (112, 10, 14) of the generation-7-and-later table: 305.04
  const fleet_result r = contract_of(kCarDealer, {}).run();
  ASSERT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(r.premium, round2(round2(305.04) * 1.04));  // 317.24
  // cover model 5: 90 percent of the base premium
  const fleet_result five = contract_of(kCarDealer, {{SOV_DECKUNGSMODELL, 5}}).run();
  EXPECT_EQ(five.premium, round2(round2(305.04 * 0.9) * 1.04));
}

TEST(FleetGroups, CarDealerUnratedCoverTakesThePremiumBasis) {
  EXPECT_EQ(contract_of(kCarDealer, {{DECKUNG_NORK, 21}}).run().premium, 260);
  // kept as the tariff has it: the own-damage premium takes the premium basis
  // again for an unrated code, so cover model 5 loses its 10 percent here
  EXPECT_EQ(contract_of(kCarDealer, {{DECKUNG_NORK, 21}, {SOV_DECKUNGSMODELL, 5}}).run().premium,
            260);
  // no premium basis: at least 1
  EXPECT_EQ(contract_of(kCarDealer, {{DECKUNG_NORK, 21}, {PRAeMIENGRUNDLAGE, 0}}).run().premium,
            round2(1 * 1.04));
}

TEST(FleetGroups, KravendoUnratedCodeTakesThePremiumBasisOr10) {
  // risk code 712 with full cover is not rated by table
  fleet_result r = contract_of(kKravendo, {{WKZ, 712}, {DECKUNG_NORK, 34}}).run();
  ASSERT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(r.premium, round2(250 * 1.04));
  r = contract_of(kKravendo, {{WKZ, 712}, {PRAeMIENGRUNDLAGE, 0.5}}).run();
  ASSERT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(r.premium, round2(10 * 1.04));
}

TEST(FleetGroups, AgriculturalUnofferedCodeUnderChangeReason28TakesThePremiumBasis) {
  fleet_result r = contract_of(kAgricultural, {{WKZ, 999}, {AeNDERUNGSGRUND, 28}}).run();
  ASSERT_EQ(r.code, 0) << r.message;
  // the general full-cover chain: inclusion factor 0.81 (course model 45), business
  // size 0.97 (5 employees), collection 1.02 (kind 0); every other factor 1
  double premium = 250;
  for (double f : {1.0, 1.0, 1.0, 0.81, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.97, 1.02, 1.0}) {
    premium = premium * f;
  }
  EXPECT_EQ(r.premium, round2(premium));
  // no premium basis: at least 1
  r = contract_of(kAgricultural, {{WKZ, 999}, {AeNDERUNGSGRUND, 28}, {PRAeMIENGRUNDLAGE, 0}}).run();
  ASSERT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(r.premium, round2(1 * 0.81 * 0.97 * 1.02));
}

TEST(FleetGroups, SmallFleetFirstRowOfTheGeneration13Table) {
  const fleet_result r = contract_of(kSmallFleet, {{TARIFGENERATION, 13},
                                                   {PRAeMIENSTICHTAG, 20130101},
                                                   {WKZ, 3},
                                                   {DECKUNG_NORK, 14},
                                                   {WAGNISSTAeRKE, 1}})
                             .run();
  ASSERT_EQ(r.code, 0) << r.message;
  // base round2(87.687); factors in the liability order: cover-model 0.81 (course
  // model 45), business size 0.97 (5 employees), collection 1.02 (kind 0)
  double p = 1;
  for (double f :
       {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.81, 1.0, 1.0, 1.0, 1.0, 1.0, 0.97, 1.0, 1.02, 1.0}) {
    p = p * f;
  }
  EXPECT_EQ(r.premium, round2(round2(87.687) * p));
}

}  // namespace
