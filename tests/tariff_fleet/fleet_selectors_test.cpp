// How the fleet groups select contracts and hand them on: product modules
// set by one group change what the later selectors see; the clean-up after
// the groups; the small-fleet checks before the premium select module 5.
#include <gtest/gtest.h>

#include <memory>

#include "fleet_contract.h"
#include "tariff_fleet/fleet_call.h"
#include "tariff_fleet/model_frame.h"
#include "tariff_fleet/rules.h"

namespace {

class FleetSelectors : public ::testing::Test {
 protected:
  void inputs(std::initializer_list<std::pair<fleet_var, double>> changes) {
    std::destroy_at(&call_);
    std::construct_at(&call_, flags_);
    const fleet_contract contract;
    for (const fleet_input_slot& s : kFleetInputs) call_.set(s.variable, contract.data()[s.slot]);
    for (const auto& [v, x] : changes) call_.set(v, x);
  }
  // The blocks up to and including the clean-up after the fleet groups.
  bool run_fleet_groups() {
    return rules_start_values(call_) && rules_contract_kind(call_) && rules_collection(call_) &&
           rules_agricultural(call_) && rules_car_dealer(call_) && rules_zor(call_) &&
           rules_quorvane(call_) && rules_small_fleet(call_) && rules_kravendo(call_) &&
           rules_zepho(call_);
  }
  uint8_t flags_[kFleetRowFlagsBytes] = {};
  fleet_call call_{flags_};
};

TEST_F(FleetSelectors, QuorvaneTakesKravendoModulesWithItsCoverModel) {
  // module 84 under cover model 6 becomes 700, so the Kravendo group, which
  // would demand fleet type 11, never runs
  inputs({{PRODUKTBAUSTEIN, 84}, {SOV_DECKUNGSMODELL, 6}, {SOV_VERTRAGSART, 10}, {WKZ, 112}});
  ASSERT_TRUE(run_fleet_groups()) << call_.error().message;
  EXPECT_EQ(call_[PRODUKTBAUSTEIN], 700);
  EXPECT_EQ(call_[SOV_DECKUNGSMODELL], 6);
  EXPECT_FALSE(call_.computed(BBB_ZUSCHLAG) && call_[BBB_ZUSCHLAG] == 1.25);
  // without the cover model the Kravendo group runs and rejects fleet type 10
  inputs({{PRODUKTBAUSTEIN, 84}, {SOV_DECKUNGSMODELL, 12}, {SOV_VERTRAGSART, 10}, {WKZ, 112}});
  EXPECT_FALSE(run_fleet_groups());
  EXPECT_STREQ(call_.error().message, "Vertragsart am Sondervertrag ist  nicht  FLKRV");
}

TEST_F(FleetSelectors, ProductModulesSetByTheGroups) {
  struct {
    double model, cover, module;
  } cases[] = {
      {7, 34, 701}, {4, 14, 600}, {4, 34, 601}, {5, 72, 602}, {101, 34, 700},
  };
  for (const auto& t : cases) {
    inputs({{SOV_DECKUNGSMODELL, t.model},
            {DECKUNG_NORK, t.cover},
            {WKZ, 251},
            {SOV_VERTRAGSART, t.model == 7 ? 8.0 : 12.0}});
    // a stand-in base premium may stop the group after it has set the module
    if (run_fleet_groups()) {
      EXPECT_EQ(call_[SOV_DECKUNGSMODELL], t.model) << "the clean-up keeps the group's model";
    }
    EXPECT_EQ(call_[PRODUKTBAUSTEIN], t.module) << t.model;
  }
}

TEST_F(FleetSelectors, CleanUpAfterTheGroups) {
  // a product module without a cover model of its own
  inputs({{PRODUKTBAUSTEIN, 40}, {SOV_DECKUNGSMODELL, 22}});
  ASSERT_TRUE(run_fleet_groups());
  EXPECT_EQ(call_[SOV_DECKUNGSMODELL], 0);
  // the BBB surcharge stays only for commercial own-damage cover
  struct {
    double generation, wkz, cover, surcharge;
  } bbb[] = {{4, 112, 34, 0}, {4, 251, 34, 5}, {3, 112, 34, 5}, {4, 251, 14, 0}};
  for (const auto& t : bbb) {
    inputs({{PRODUKTBAUSTEIN, 800},
            {SOV_DECKUNGSMODELL, 0},
            {TARIFGENERATION, t.generation},
            {WKZ, t.wkz},
            {DECKUNG_NORK, t.cover},
            {SOV_BBB_ZUSCHLAG, 5}});
    ASSERT_TRUE(run_fleet_groups());
    EXPECT_EQ(call_[SOV_BBB_ZUSCHLAG], t.surcharge)
        << t.generation << "/" << t.wkz << "/" << t.cover;
  }
}

TEST_F(FleetSelectors, SmallFleetChecksBeforeThePremiumSelectModule5) {
  // the checks are written for modules 5, 9, 13 and 64; module 5 reaches them
  for (double module : {5.0, 6.0}) {
    inputs({{PRODUKTBAUSTEIN, module}, {TARIFGENERATION, 4}, {WKZ, 112}});
    call_.set(ANGLEICHUNGSJAHR, 2006);
    const bool passed = rules_fleet_checks(call_);
    if (module == 5) {
      EXPECT_FALSE(passed);
      EXPECT_STREQ(call_.error().message,
                   "Der Kleinflottentarif mit  Tarifgeneration 4  gilt ab 1.1.2007 ");
    } else {
      EXPECT_TRUE(passed);
    }
  }
}

TEST_F(FleetSelectors, QuorvaneKeepsAnEarlierBasePremiumAndRejectsANegativeOne) {
  // codes 401 to 450 before generation 8 without a premium basis above 1 keep
  // the base premium an earlier group left; a negative one is rejected with
  // the tariff's own text
  inputs({{SOV_DECKUNGSMODELL, 101},
          {SOV_VERTRAGSART, 12},
          {WKZ, 420},
          {TARIFGENERATION, 7},
          {PRAeMIENGRUNDLAGE, 1}});
  ASSERT_TRUE(rules_start_values(call_) && rules_contract_kind(call_));
  call_.set(BASISBEITRAG, -5);
  EXPECT_FALSE(rules_quorvane(call_));
  EXPECT_STREQ(call_.error().message, "Quorvane-Tarif:Beitrag konnte nicht  ermittelt  werden");
  EXPECT_EQ(call_[WKZ_NEU], 401);

  inputs({{SOV_DECKUNGSMODELL, 6}, {SOV_VERTRAGSART, 10}, {WKZ, 420}});
  ASSERT_TRUE(rules_start_values(call_) && rules_contract_kind(call_) && rules_quorvane(call_));
  EXPECT_EQ(call_[WKZ_NEU], 251);
}

TEST_F(FleetSelectors, RiskCodeMappings) {
  // Quorvane tariff codes
  struct {
    double wkz, expected;
  } quorvane[] = {{551, 551}, {599, 581}, {398, 351}, {298, 251}, {320, 351}};
  for (const auto& t : quorvane) {
    inputs({{SOV_DECKUNGSMODELL, 101}, {SOV_VERTRAGSART, 12}, {WKZ, t.wkz}, {KW, 77}});
    ASSERT_TRUE(rules_start_values(call_) && rules_contract_kind(call_) && rules_quorvane(call_))
        << t.wkz << call_.error().message;
    EXPECT_EQ(call_[WKZ_NEU], t.expected) << t.wkz;
    if (t.wkz == 320) {
      EXPECT_EQ(call_[WAGNISSTAeRKE], 77);
    }
  }
  // car dealer: 542 is 501 up to generation 4 and 581 from 5; 163 is read as 162
  for (double generation : {4.0, 5.0}) {
    inputs(
        {{SOV_DECKUNGSMODELL, 4}, {WKZ, 542}, {DECKUNG_NORK, 14}, {TARIFGENERATION, generation}});
    rules_start_values(call_);
    rules_contract_kind(call_);
    rules_car_dealer(call_);
    EXPECT_EQ(call_[WKZ], generation == 4 ? 501 : 581);
  }
  inputs({{SOV_DECKUNGSMODELL, 4}, {WKZ, 163}, {DECKUNG_NORK, 14}, {VK_TYPKLASSE, 10}});
  rules_start_values(call_);
  rules_contract_kind(call_);
  rules_car_dealer(call_);
  EXPECT_EQ(call_[WKZ_NEU], 162);
  // car dealer: 401 continues as generation 4
  inputs({{SOV_DECKUNGSMODELL, 4},
          {WKZ, 401},
          {DECKUNG_NORK, 14},
          {TARIFGENERATION, 12},
          {PRAeMIENSTICHTAG, 20130101}});
  rules_start_values(call_);
  rules_contract_kind(call_);
  rules_car_dealer(call_);
  EXPECT_EQ(call_[TARIFGENERATION], 4);
  // agricultural: 561 is 551 from generation 8
  inputs({{PRODUKTBAUSTEIN, 61}, {SOV_VERTRAGSART, 3}, {WKZ, 561}, {MITGLIEDSART, 61}});
  rules_start_values(call_);
  rules_contract_kind(call_);
  rules_agricultural_selection(call_);
  EXPECT_EQ(call_[WKZ_NEU], 551);
  // Kravendo: BBB of full cover becomes the divisor and is cleared
  inputs({{PRODUKTBAUSTEIN, 85},
          {SOV_VERTRAGSART, 11},
          {SOV_DECKUNGSMODELL, 12},
          {WKZ, 542},
          {LAUFLEISTUNG, 20000},
          {BBB, 1}});
  rules_start_values(call_);
  rules_contract_kind(call_);
  rules_kravendo(call_);
  EXPECT_EQ(call_[BBB], 0);
  EXPECT_EQ(call_[BBB_ZUSCHLAG], 1);
  EXPECT_EQ(call_[WKZ], 581);
}

}  // namespace
