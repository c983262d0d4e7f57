// The common rule blocks one by one on a call whose inputs a test sets:
// start values and normalisation, contract kind and line of cover, bank-code
// digit, conditions, liability and own-damage factors, added value,
// adjustment factor.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "fleet_contract.h"
#include "kernel_runtime/guarded_math.h"
#include "tariff_fleet/fleet_call.h"
#include "tariff_fleet/model_frame.h"
#include "tariff_fleet/rules.h"

namespace {

// Holds one call that inputs() resets, so a test can work through many cases. A block finds only
// what earlier blocks or call_.set have left in the call. A test therefore goes through run_until
// or names the blocks it needs itself, in pipeline order. The second way can skip the generation
// checks, which would end some cases too early: generation 11 with a date in 2011, used for the
// adjustment factor, is rejected there.
class FleetBlocks : public ::testing::Test {
 protected:
  // Inputs of the priced contract of fleet_contract, then `changes`.
  void inputs(std::initializer_list<std::pair<fleet_var, double>> changes = {}) {
    // a fresh call: nothing computed, no error
    std::destroy_at(&call_);
    // Rebuilding the call in place drops values, computed marks and the recorded error together.
    // The first error is kept once recorded, so without this step one case would fail the next.
    std::construct_at(&call_, flags_);
    const fleet_contract contract;
    for (const fleet_input_slot& s : kFleetInputs) call_.set(s.variable, contract.data()[s.slot]);
    // Applied after the contract's own values, so a change replaces them.
    for (const auto& [v, x] : changes) call_.set(v, x);
  }
  // Runs the blocks from the start up to and including `last`.
  bool run_until(bool (*last)(fleet_call&)) {
    // The order is part of the test: later blocks read variables that earlier ones compute, so a
    // new block has to be entered at its place in the pipeline.
    bool (*const blocks[])(fleet_call&) = {rules_start_values, rules_contract_kind,
                                           rules_collection,   rules_generation_checks,
                                           rules_conditions,   rules_liability_factors,
                                           rules_own_damage,   rules_adjustment_factor,
                                           rules_fleet_checks, rules_premium};
    for (auto block : blocks) {
      // False means that a block up to and including `last` has stopped; call_.error() then holds
      // the reason.
      if (!block(call_)) return false;
      if (block == last) return true;
    }
    return true;
  }
  double operator[](fleet_var v) const { return call_[v]; }

  // Declared before call_ because members are initialised in this order. The other way round, the
  // zeroing would run after the call had already been built on the buffer.
  uint8_t flags_[kFleetRowFlagsBytes] = {};
  fleet_call call_{flags_};
};

TEST_F(FleetBlocks, AdjustmentYearAndNormalisation) {
  struct {
    // The first row trips every correction: date 20121001 gives year 2012, reason 35 becomes 888,
    // the negative model and surcharge become 0, and group 11 is lowered to 10. The other rows
    // keep values that are in range, and date 0 gives year 0.
    double date, reason, model, bbb, group, year, converted, model_after, bbb_after, group_after;
  } cases[] = {
      {20121001, 35, -1, -5, 11, 2012, 888, 0, 0, 10},
      {20111001, 2, 101, 12.5, 10, 2011, 888, 101, 12.5, 10},
      {0, 94, 0, 0, 3, 0, 94, 0, 0, 3},
      {20110101, 777, 5, 0, 9, 2011, 777, 5, 0, 9},
  };
  for (const auto& t : cases) {
    inputs({{PRAeMIENSTICHTAG, t.date},
            {AeNDERUNGSGRUND, t.reason},
            {SOV_DECKUNGSMODELL, t.model},
            {SOV_BBB_ZUSCHLAG, t.bbb},
            {SOV_GAP_ZUSCHLAG, t.bbb},
            {TARIFGRUPPE_NUM, t.group}});
    ASSERT_TRUE(rules_start_values(call_));
    EXPECT_EQ(call_[ANGLEICHUNGSJAHR], t.year);
    EXPECT_EQ(call_[AeNDERUNGSGRUND_UMGESETZT], t.converted);
    EXPECT_EQ(call_[SOV_DECKUNGSMODELL], t.model_after);
    EXPECT_EQ(call_[SOV_BBB_ZUSCHLAG], t.bbb_after);
    EXPECT_EQ(call_[SOV_GAP_ZUSCHLAG], t.bbb_after);
    EXPECT_EQ(call_[TARIFGRUPPE_NUM], t.group_after);
    // Factors start at 1, so a block that does not apply leaves the premium product as it is.
    EXPECT_EQ(call_[VERS_STEUER], 1);
    EXPECT_EQ(call_[AGRARPOLICE_RABATT], 1);
    EXPECT_FALSE(call_.computed(ZUSCHLAG));  // the one variable without a start value
  }
}

TEST_F(FleetBlocks, WorkingRiskCode) {
  struct {
    // In generation 4 the risk code is mapped: 301 becomes 202 for module 58 with magnitude 10 but
    // stays 301 with 20, and 451 becomes 999 for module 58 but stays for 61. Generation 5 passes
    // even 4711 through unchanged.
    double generation, wkz, module, magnitude, expected;
  } cases[] = {
      {4, 301, 58, 10, 202}, {4, 301, 58, 20, 301},  {4, 451, 58, 10, 999},
      {4, 451, 61, 10, 451}, {4, 4711, 61, 10, 999}, {5, 4711, 61, 10, 4711},
  };
  for (const auto& t : cases) {
    inputs({{TARIFGENERATION, t.generation},
            {WKZ, t.wkz},
            {PRODUKTBAUSTEIN, t.module},
            {WAGNISSTAeRKE, t.magnitude}});
    ASSERT_TRUE(rules_start_values(call_));
    EXPECT_EQ(call_[WKZ_NEU], t.expected) << t.wkz << "/" << t.module;
  }
}

TEST_F(FleetBlocks, ContractKindAndCoverModel) {
  struct {
    // Reason 93 leaves contract kind and cover model as entered, while the rows with 94 derive
    // them. Module 61 gives kind 3 with model 22 in generation 8 and model 12 in generation 7. For
    // modules 5, 9 and 64 the premium basis itself becomes the cover model: module 5 with basis 7
    // gives kind 8, model 7.
    double reason, module, basis, generation, kind_in, model_in, kind, model;
  } cases[] = {
      {93, 61, 0, 8, 0, 5, 0, 5},      {94, 61, 0, 8, 0, 5, 3, 22},
      {94, 61, 0, 7, 0, 5, 3, 12},     {94, 5, 7, 10, 0, 0, 8, 7},
      {94, 9, 101, 10, 0, 0, 12, 101}, {94, 9, 101, 6, 0, 0, 12, 101},
      {94, 64, 45, 10, 0, 0, 2, 45},   {94, 58, 0, 8, 0, 3, 6, 3},
      {94, 58, -1, 8, 0, 3, 6, 3},     {94, 58, 3, 8, 0, 3, 7, 3},
      {94, 84, 0, 8, 0, 3, 11, 22},    {94, 84, 0, 7, 0, 3, 11, 3},
      {94, 84, 10, 9, 0, 3, 11, 3},    {94, 1, 6, 9, 0, 3, 2, 3},
      {94, 5, 6, 9, 0, 3, 10, 6},      {94, 9, 8, 9, 0, 3, 9, 8},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(::testing::Message()
                 << t.reason << "/" << t.module << "/" << t.basis << "/" << t.generation);
    inputs({{AeNDERUNGSGRUND, t.reason},
            {PRODUKTBAUSTEIN, t.module},
            {PRAeMIENGRUNDLAGE, t.basis},
            {TARIFGENERATION, t.generation},
            {SOV_VERTRAGSART, t.kind_in},
            {SOV_DECKUNGSMODELL, t.model_in}});
    ASSERT_TRUE(run_until(rules_contract_kind));
    EXPECT_EQ(call_[SOV_VERTRAGSART], t.kind);
    EXPECT_EQ(call_[SOV_DECKUNGSMODELL], t.model);
  }
}

TEST_F(FleetBlocks, LineOfCoverAndCoverFactor) {
  struct {
    double cover, line, factor, cover_after;
  } cases[] = {
      {15, 10, 1.015, 14}, {11, 10, 1.015, 14}, {13, 10, 0.995024876, 14},
      {14, 10, 1, 14},     {10, 0, 1, 10},      {20, 0, 1, 20},
      {70, 0, 1, 70},      {100, 0, 1, 100},    {300, 0, 1, 300},
      {301, 20, 1, 301},   {71, 70, 1, 71},     {34, 20, 1, 34},
  };
  for (const auto& t : cases) {
    inputs({{DECKUNG_NORK, t.cover}});
    ASSERT_TRUE(run_until(rules_contract_kind));
    EXPECT_EQ(call_[SPARTE], t.line) << t.cover;
    EXPECT_EQ(call_[DECKUNGS_FAKTOR], t.factor) << t.cover;
    EXPECT_EQ(call_[DECKUNG], t.cover_after) << t.cover;
    EXPECT_EQ(call_[FAKTOR_REGIONALKLASSE], 1);
  }
}

TEST_F(FleetBlocks, DriverCircleFactor) {
  struct {
    // Driver circle 3 or campaign mark 3 earns 0.9. Each of the last three rows changes one other
    // condition of the first row, risk code, generation or cover model, and loses the discount.
    double generation, model, circle, campaign, wkz, expected;
  } cases[] = {
      {10, 45, 3, 0, 112, 0.9}, {10, 45, 1, 3, 112, 0.9}, {10, 45, 3, 0, 113, 1},
      {9, 45, 3, 0, 112, 1},    {10, 30, 3, 0, 112, 1},
  };
  for (const auto& t : cases) {
    inputs({{TARIFGENERATION, t.generation},
            {SOV_DECKUNGSMODELL, t.model},
            {FAHRERKREIS, t.circle},
            {SOV_EA_AKTIONSMERKMAL, t.campaign},
            {WKZ, t.wkz}});
    ASSERT_TRUE(run_until(rules_contract_kind));
    EXPECT_EQ(call_[FAKTOR_FAHRERKREIS], t.expected);
  }
}

TEST_F(FleetBlocks, BankCodeDigitAndCollectionFactor) {
  struct {
    // What counts is the ten-thousands digit, taken from the right: 37050198 and 3750198 both have
    // a 5 there and get the mark, while 3705019 has a 0 and gets none. Digits 5, 6 and 9 qualify,
    // 7 does not.
    double bank, kind, cover, generation, model, mark, factor;
  } cases[] = {
      {37050198, 1, 14, 10, 40, 1, 0.92}, {37060198, 1, 14, 10, 40, 1, 0.92},
      {37090198, 1, 14, 10, 40, 1, 0.92}, {37050198, 1, 14, 10, 30, 1, 1},
      {37050198, 1, 14, 9, 40, 1, 1},     {37050198, 2, 14, 10, 40, 0, 1},
      {37070198, 0, 14, 10, 52, 0, 1.02}, {37070198, 1, 14, 10, 40, 0, 1},
      {37050198, 1, 10, 10, 40, 0, 1},    {37050198, 1, 150, 10, 40, 0, 1},
      {0, 1, 14, 10, 40, 0, 1},           {-37050198, 1, 14, 10, 40, 0, 1},
      {3705019, 1, 14, 10, 40, 0, 1},     {3750198, 1, 14, 10, 40, 1, 0.92},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.bank);
    inputs({{BANKLEITZAHL, t.bank},
            {INKASSOART, t.kind},
            {DECKUNG_NORK, t.cover},
            {TARIFGENERATION, t.generation},
            {SOV_DECKUNGSMODELL, t.model}});
    ASSERT_TRUE(run_until(rules_collection));
    // The mark and the discount are decided separately: model 30 or generation 9 keeps mark 1 but
    // has factor 1.
    EXPECT_EQ(call_[BLZ_HILFE], t.mark);
    EXPECT_EQ(call_[FAKTOR_INKASSO], t.factor);
  }
}

TEST_F(FleetBlocks, ConditionsAndSumFactors) {
  // ZUAB is a percentage, so -100 gives the factor 1 - 100/100 = 0, and 50 gives 1.5.
  inputs({{ZUAB, -100}});
  ASSERT_TRUE(run_until(rules_conditions));
  EXPECT_EQ(call_[KONDITION], 0);
  inputs({{ZUAB, 50}});
  ASSERT_TRUE(run_until(rules_conditions));
  EXPECT_EQ(call_[KONDITION], 1.5);

  struct {
    // Both limits are inclusive: with 50000 on the other sum, 25000 reaches 0.95 and 55000 reaches
    // 0.9, while one unit or one cent less stays a step behind. Generation 8 has no such factor.
    double generation, tod, inv, expected;
  } sums[] = {{6, 50000, 25000, 0.95},
              {6, 50000, 54999.99, 0.95},
              {6, 50000, 55000, 0.9},
              {6, 50000, 24999, 1},
              {8, 50000, 55000, 1}};
  for (const auto& t : sums) {
    inputs({{TARIFGENERATION, t.generation},
            {WKZ, 112},
            {PRODUKTBAUSTEIN, 5},
            {SOV_DECKUNGSMODELL, 0},
            {IU_TOD_VSUMME, t.tod},
            {IU_INV_VSUMME, t.inv},
            {PRAeMIENSTICHTAG, 20090101}});
    ASSERT_TRUE(rules_start_values(call_) && rules_contract_kind(call_) && rules_conditions(call_));
    EXPECT_EQ(call_[IU_SUMMENFAKTOR], t.expected) << t.inv;
  }
}

TEST_F(FleetBlocks, HighValueCars) {
  struct {
    // The surcharge lands in different variables. Generation 4 puts it into KONDITION, 1.4 up to
    // and including 110000 and 2 above that; generation 6 leaves KONDITION at 1 and uses the
    // separate factor. Module 61 in generation 4 gets no surcharge and has its new value cleared
    // to 0.
    double generation, module, value, condition, factor, value_after;
  } cases[] = {
      {4, 5, 80000, 1.4, 1, 80000},       {4, 5, 110000, 1.4, 1, 110000},
      {4, 5, 110000.01, 2, 1, 110000.01}, {4, 61, 90000, 1, 1, 0},
      {1, 5, 120000, 1, 1, 120000},       {6, 601, 100000, 1, 1.4, 100000},
      {6, 601, 120000, 1, 2, 120000},     {6, 63, 150000, 1, 1.4, 150000},
      {9, 601, 150000, 1, 1, 150000},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(::testing::Message() << t.generation << "/" << t.module << "/" << t.value);
    inputs({{TARIFGENERATION, t.generation},
            {WKZ, 112},
            {PRODUKTBAUSTEIN, t.module},
            {NEUWERT, t.value},
            {SOV_DECKUNGSMODELL, 0}});
    ASSERT_TRUE(rules_start_values(call_) && rules_contract_kind(call_) && rules_conditions(call_));
    EXPECT_EQ(call_[KONDITION], t.condition);
    EXPECT_EQ(call_[FAKTOR_HOeHERWERTIGE_FZG], t.factor);
    EXPECT_EQ(call_[NEUWERT], t.value_after);
  }
}

TEST_F(FleetBlocks, LiabilityCoverModelFactor) {
  struct {
    // The surcharge is a percentage, so 10 gives 1.1 for model 10. Zero or less falls back to 1.3
    // there, while model 11 takes -10 as entered and gives 0.9. Generation 3 ignores 25, and -100
    // in generation 4 brings the factor down to 0.
    double generation, model, surcharge, expected;
  } cases[] = {
      {5, 10, 10, 1.1}, {5, 10, -10, 1.3}, {5, 10, 0, 1.3},  {5, 11, 10, 1.2}, {5, 11, -10, 0.9},
      {8, 24, 0, 0.8},  {10, 24, 0, 1},    {10, 44, 0, 0.9}, {3, 2, 25, 1},    {4, 2, -100, 0},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(::testing::Message() << t.generation << "/" << t.model << "/" << t.surcharge);
    inputs({{DECKUNG_NORK, 14},
            {TARIFGENERATION, t.generation},
            {SOV_DECKUNGSMODELL, t.model},
            {SOV_DECKUNGSMODELL_ZUSCHLAG, t.surcharge}});
    ASSERT_TRUE(rules_start_values(call_) && rules_contract_kind(call_) &&
                rules_conditions(call_) && rules_liability_factors(call_));
    EXPECT_EQ(call_[SOV_DECKUNGSMODELL_FAKTOR], t.expected);
    // The combined factor equals the model factor because the other inclusions contribute 1 in
    // these cases.
    EXPECT_EQ(call_[SOV_EINSCHLUeSSE_FAKTOR], t.expected);
    EXPECT_EQ(call_[ZUSCHLAG], 1);
  }
  inputs({{DECKUNG_NORK, 14},
          {TARIFGENERATION, 5},
          {SOV_DECKUNGSMODELL, 10},
          {SOV_EIGENSCHADEN_ZUSCHLAG, 25},
          {SOV_GELTUNGSBEREICH_ZUSCHLAG, 10}});
  ASSERT_TRUE(rules_start_values(call_) && rules_contract_kind(call_) && rules_conditions(call_) &&
              rules_liability_factors(call_));
  // The product is written out factor by factor because an exact comparison of doubles depends on
  // the order of multiplication. 1.3 is the fallback of model 10.
  EXPECT_EQ(call_[SOV_EINSCHLUeSSE_FAKTOR], 1.25 * 1.1 * 1 * 1.3);

  struct {
    // Risk code 827 gets 3 whether or not haulage is set, whereas 451 in module 62 gets 1.5 only
    // with it.
    double wkz, module, haulage, expected;
  } haulage[] = {{827, 61, 0, 3}, {827, 61, 1, 3}, {451, 62, 1, 1.5}, {451, 62, 0, 1}};
  for (const auto& t : haulage) {
    inputs({{DECKUNG_NORK, 14},
            {TARIFGENERATION, 3},
            {SOV_DECKUNGSMODELL, 0},
            {WKZ, t.wkz},
            {PRODUKTBAUSTEIN, t.module},
            {SOV_LOHNAUFTRAGSFAHRTEN, t.haulage}});
    ASSERT_TRUE(rules_start_values(call_) && rules_contract_kind(call_) &&
                rules_conditions(call_) && rules_liability_factors(call_));
    EXPECT_EQ(call_[SOV_LOHNAUFTRAGSFAHRTEN_FAKTOR], t.expected) << t.wkz;
  }
}

TEST_F(FleetBlocks, OwnDamageSurcharges) {
  struct {
    // The surcharges are added, not multiplied: tipper 0.1 and BBB 0.25 give 1.35, where 1.1 *
    // 1.25 would be 1.375. With cover model 2 the BBB part counts in generation 4 but not in
    // generation 5.
    double cover, generation, tipper, bbb, model, surcharge;
  } cases[] = {
      {34, 7, 1, 1, 0, 1.35}, {34, 7, 1, 0, 0, 1.1}, {34, 7, 0, 1, 0, 1.25},
      {34, 7, 0, 0, 0, 1},    {34, 5, 0, 1, 2, 1},   {34, 4, 0, 1, 2, 1.25},
  };
  for (const auto& t : cases) {
    inputs({{DECKUNG_NORK, t.cover},
            {TARIFGENERATION, t.generation},
            {KIPPER, t.tipper},
            {BBB, t.bbb},
            {SOV_DECKUNGSMODELL, t.model}});
    ASSERT_TRUE(rules_start_values(call_) && rules_contract_kind(call_) && rules_own_damage(call_));
    EXPECT_EQ(call_[ZUSCHLAG], t.surcharge);
  }
  inputs({{DECKUNG_NORK, 20}});
  ASSERT_TRUE(rules_start_values(call_) && rules_contract_kind(call_) && rules_own_damage(call_));
  // Cover 20 belongs to no line, so the block succeeds without giving ZUSCHLAG a value; a formula
  // that reads it afterwards would stop the call.
  EXPECT_FALSE(call_.computed(ZUSCHLAG));
  inputs({{DECKUNG_NORK, 34}, {GAP, 1}, {TARIFGENERATION, 7}});
  ASSERT_TRUE(rules_start_values(call_) && rules_contract_kind(call_) && rules_own_damage(call_));
  EXPECT_EQ(call_[GAP_FAKTOR], 1.15);
  inputs({{DECKUNG_NORK, 34}, {GAP, 1}, {TARIFGENERATION, 8}});
  ASSERT_TRUE(rules_start_values(call_) && rules_contract_kind(call_) && rules_own_damage(call_));
  EXPECT_EQ(call_[GAP_FAKTOR], 1.1);
}

TEST_F(FleetBlocks, OwnDamageCoverModelFactor) {
  struct {
    // A positive surcharge replaces the model's own factor: model 30 with 10 gives 1.1, otherwise
    // 1.56. For model 1 a discount of 10 is combined with the 1.2 in generation 4, 90 * 120 /
    // 10000 = 1.08, but stands alone as 0.9 in generation 3. The quotient is spelled out so that
    // the last bit matches.
    double generation, model, surcharge, expected;
  } cases[] = {
      {4, 30, 10, 1.1},
      {4, 30, 0, 1.56},
      {4, 30, -10, 1.56},
      {4, 1, 0, 1.2},
      {4, 1, -10, (90.0 * 120) / 10000},
      {3, 1, 0, 1.2},
      {3, 1, -10, 0.9},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(::testing::Message() << t.generation << "/" << t.model << "/" << t.surcharge);
    inputs({{DECKUNG_NORK, 34},
            {TARIFGENERATION, t.generation},
            {SOV_DECKUNGSMODELL, t.model},
            {SOV_DECKUNGSMODELL_ZUSCHLAG, t.surcharge},
            {WKZ, 251}});
    ASSERT_TRUE(rules_start_values(call_) && rules_contract_kind(call_) &&
                rules_conditions(call_) && rules_own_damage(call_));
    EXPECT_EQ(call_[SOV_DECKUNGSMODELL_FAKTOR], t.expected);
  }
  // inclusions: tipper surcharge without tipper, GAP cleared for model 9, BBB 15 for model 31
  inputs({{DECKUNG_NORK, 34},
          {TARIFGENERATION, 4},
          {SOV_DECKUNGSMODELL, 31},
          {WKZ, 251},
          {SOV_KIPPER_ZUSCHLAG, -10}});
  ASSERT_TRUE(rules_start_values(call_) && rules_contract_kind(call_) && rules_conditions(call_) &&
              rules_own_damage(call_));
  EXPECT_EQ(call_[SOV_KIPPER_FAKTOR], 0.9);
  // The block writes the surcharge variable itself, so the value entered by the contract is gone
  // afterwards.
  EXPECT_EQ(call_[SOV_BBB_ZUSCHLAG], 15);
  EXPECT_EQ(call_[SOV_BBB_FAKTOR], 1.15);
  inputs({{DECKUNG_NORK, 34},
          {TARIFGENERATION, 9},
          {SOV_DECKUNGSMODELL, 9},
          {SOV_GAP_ZUSCHLAG, 15},
          {WKZ, 827}});
  ASSERT_TRUE(rules_start_values(call_) && rules_contract_kind(call_) && rules_conditions(call_) &&
              rules_own_damage(call_));
  // The 15 entered above has no effect, because model 9 clears the GAP surcharge before the factor
  // is formed.
  EXPECT_EQ(call_[SOV_GAP_FAKTOR], 1);
  // WKZ itself is rewritten from 827 to 828, so later blocks no longer see the code that was
  // entered.
  EXPECT_EQ(call_[WKZ], 828);
}

TEST_F(FleetBlocks, AddedValueCount) {
  struct {
    // The count is the number of full hundreds above 2499: 2598 - 2499 = 99 gives 0, 2599 gives 1,
    // and 3500 gives 10.
    double added, count;
  } cases[] = {{2500, 0}, {2598, 0}, {2599, 1}, {2698, 1}, {2699, 2}, {3500, 10}};
  for (const auto& t : cases) {
    inputs({{MEHRWERT, t.added},
            {TARIFGENERATION, 5},
            {SOV_DECKUNGSMODELL, 0},
            {WKZ, 112},
            {PRAeMIENSTICHTAG, 20090101}});
    ASSERT_TRUE(rules_start_values(call_) && rules_contract_kind(call_) && rules_own_damage(call_));
    EXPECT_EQ(call_[MEHRWERT_FAKTOR], t.count) << t.added;
  }
  // The checks from here on use the call left by the last row, added value 3500 with count 10.
  const double rate = 21.5517 * 1.16 / 1.19;
  EXPECT_EQ(call_[MEHRWERT_ZUSCHLAGSSATZ], rate);
  // Count times rate times 0.1, in this order, to match the computed double exactly; the check
  // below holds the result against a plain number.
  EXPECT_EQ(call_[MEHRWERT_PRAeMIE], 10 * rate * 0.1);
  EXPECT_NEAR(call_[MEHRWERT_PRAeMIE], 21.00838, 1e-5);
}

TEST_F(FleetBlocks, AgriculturalAddedValueIsMultipliedBy100Twice) {
  // kept as the tariff has it: the low-rate case already multiplies by 100,
  // and generations before 5 of 2007 and earlier multiply by 100 once more
  for (double year_date : {20060101.0, 20080101.0}) {
    inputs({{PRODUKTBAUSTEIN, 62},
            {TARIFGENERATION, 3},
            {PRAeMIENSTICHTAG, year_date},
            {WKZ, 451},
            {DECKUNG_NORK, 34},
            {MEHRWERT, 20000},
            {SOV_DECKUNGSMODELL, 0}});
    ASSERT_TRUE(rules_start_values(call_) && rules_contract_kind(call_));
    // Set after the first two blocks, whose start values would overwrite it, and before
    // rules_own_damage, which reads it.
    call_.set(BASISBEITRAG, 400);
    ASSERT_TRUE(rules_own_damage(call_));
    // 0.3 * 400 * 100 = 12000, which is the result for 2008; the 2006 date gives 1200000.
    const double low_rate = 0.3 * 400 * 100;  // T2(451, 62, 34) = 0.3
    EXPECT_EQ(call_[MEHRWERT_PRAeMIE], year_date < 20080000 ? low_rate * 100 : low_rate);
  }
}

TEST_F(FleetBlocks, AdjustmentFactorStages) {
  struct {
    // Neighbouring rows differ in a single condition where possible. Generation 4 gets 1.05 in
    // 2008 but nothing in 2007, and generation 5 gets nothing. In 2011 model 7 gets 1.04 in
    // generation 10 and nothing in generation 11. In 2012 two stages multiply, 1.07 * 1.02, up to
    // generation 12.
    double date, generation, module, model, line_cover, wkz, expected;
  } cases[] = {
      {20070101, 4, 5, 0, 14, 112, 1},
      {20080101, 4, 5, 0, 14, 112, 1.05},
      {20080101, 5, 5, 0, 14, 112, 1},
      {20080101, 4, 1, 0, 14, 112, 1},
      {20110101, 8, 1, 0, 14, 112, 1.04},
      {20110101, 9, 1, 22, 14, 112, 1},
      {20110101, 11, 1, 7, 14, 112, 1},
      {20110101, 10, 1, 7, 14, 112, 1.04},
      {20120101, 12, 1, 45, 34, 112, 1.07 * 1.02},
      {20120101, 13, 1, 45, 34, 112, 1},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(::testing::Message() << t.date << "/" << t.generation << "/" << t.model);
    inputs({{PRAeMIENSTICHTAG, t.date},
            {TARIFGENERATION, t.generation},
            {PRODUKTBAUSTEIN, t.module},
            {SOV_DECKUNGSMODELL, t.model},
            {DECKUNG_NORK, t.line_cover},
            {WKZ, t.wkz}});
    ASSERT_TRUE(rules_start_values(call_) && rules_contract_kind(call_) &&
                rules_adjustment_factor(call_));
    EXPECT_EQ(call_[ANGLEICHUNGSFAKTOR], t.expected);
  }
}

TEST_F(FleetBlocks, PremiumTextsOfBasePremiumsFromFleetGroups) {
  inputs({{DECKUNG_NORK, 14}});
  ASSERT_TRUE(run_until(rules_fleet_checks));
  // Overwrites the base premium just before the premium step. One cent below zero is enough for
  // this text, which differs from the one a contract with cover 14 gets when it runs through with
  // its own base premium.
  call_.set(BASISBEITRAG, -0.01);
  EXPECT_FALSE(rules_premium(call_));
  EXPECT_EQ(call_.error().code, 21);
  EXPECT_STREQ(call_.error().message,
               "KH-Basispr\xe4"
               "mie  xxPr\xe4"
               "mie konnte  nicht  ermittelt werden");

  // the ZOR group rejects every way to this check, so it is reached here directly
  inputs({{PRODUKTBAUSTEIN, 59}, {SOV_DECKUNGSMODELL, 9}, {WKZ, 202}, {DECKUNG_NORK, 43}});
  ASSERT_TRUE(run_until(rules_fleet_checks));
  EXPECT_FALSE(rules_premium(call_));
  EXPECT_STREQ(call_.error().message,
               "VK mit TK ohne SB gibt es nur f\xfc"
               "r  WKZ 112 in  der ZOR_Flotte");

  // cover-model checks of the full-cover line whose contracts the fleet groups
  // would stop earlier with stand-in tables
  struct {
    // Cover model and module are exchanged only after the earlier blocks have run.
    double model, module;
    const char* text;
  } model_checks[] = {
      {1, 62,
       "Kompaktschutz nicht f\xfc"
       "r  AGRAR_Flotte"},
      {2, 9,
       "Agrarpolice nicht f\xfc"
       "r  Klein_Flotte"},
  };
  for (const auto& t : model_checks) {
    // Starts from an accepted contract with model 9, so run_until gets through; the two set calls
    // below then create the combination that rules_premium has to reject.
    inputs({{SOV_DECKUNGSMODELL, 9}});
    ASSERT_TRUE(run_until(rules_fleet_checks));
    call_.set(PRODUKTBAUSTEIN, t.module);
    call_.set(SOV_DECKUNGSMODELL, t.model);
    EXPECT_FALSE(rules_premium(call_));
    EXPECT_STREQ(call_.error().message, t.text);
  }
  // the agricultural start year, before the agricultural base premium would decide
  inputs({{PRODUKTBAUSTEIN, 62}, {TARIFGENERATION, 4}});
  // rules_start_values does not run here, so the year has to be set by hand; 2006 is the last year
  // before the start on 1.1.2007.
  call_.set(ANGLEICHUNGSJAHR, 2006);
  EXPECT_FALSE(rules_fleet_checks(call_));
  EXPECT_STREQ(call_.error().message,
               "Der Agrarflottentarif mit  Tarifgeneration 4  gilt ab 1.1.2007.");

  // a liability premium: rounded sum, then the factors in their order, rounded once more
  inputs({{DECKUNG_NORK, 13}, {ZUAB, 7}});
  ASSERT_TRUE(run_until(rules_fleet_checks));
  // 200.004 + 0.001 = 200.005 rounds up to 200.01. Rounding the two amounts one by one would give
  // 200.00, so the pair shows that the sum is rounded.
  call_.set(BASISBEITRAG, 200.004);
  call_.set(MEHRWERT_PRAeMIE, 0.001);
  ASSERT_TRUE(rules_premium(call_));
  // Cover 13 brings 0.995024876 and ZUAB 7 brings 1.07. The neutral factors keep their places,
  // because the multiplication order decides the last bit.
  const double p = 0.995024876 * 1.0 * 1.0 * 1.07;
  // round_half_up takes an error record; a separate one keeps the expected value independent of
  // the call's own error state.
  error_record fresh;
  EXPECT_EQ(call_[PRAeMIE], round_half_up(2, 200.01 * p * 1.0, &fresh));
  // 200.01 * 0.995024876 * 1.07 is about 212.946, so the second rounding gives 212.95. This plain
  // number also guards against a mistake shared by block and expectation.
  EXPECT_NEAR(call_[PRAeMIE], 212.95, 1e-9);
}

}  // namespace
