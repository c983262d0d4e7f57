// Outcomes of the 10/2020 and 10/2019 rules that look odd but are the
// tariff's: each pinned so that a well-meant "fix" shows up as a failure.
#include <gtest/gtest.h>

#include <functional>

#include "model_fixture.h"
#include "tariff_data.h"

namespace tarvo_test {
namespace {

using namespace tarvo_model;

// at_branch makes its change only after this block has run, so the earlier blocks work on the
// contract as given and only the code that follows sees the changed value.
constexpr int kBeforeBranch = 12;

// A call whose state is changed at the branch's entry, with the module set
// to a plain one of the version (no workshop tariff).
recorded at_branch(contract c, std::function<void(model_state&)> change,
                   double plain_module = 289) {
  // Runs the full call and steps in once through the hook. Pass 0 as plain_module to keep the
  // module that the earlier blocks left in place. The default 289 fits 202010 only; a 201910
  // contract needs a module of its own, such as 278.
  hooks h;
  h.after_block = [&](int block, model_state& m) {
    if (block != kBeforeBranch) return;
    // Written before the change, so a change that sets PRODUKTBAUSTEIN itself has the last word.
    if (plain_module > 0) m.set(PRODUKTBAUSTEIN, plain_module);
    change(m);
  };
  return call_recorded(c, h);
}

TEST(BranchPinned, MileageFallsBackToTheInputWhereTheTableHasNoClass) {
  for (double mileage : {100.0, 12000.0, 25000.0, 1e9}) {
    contract c = private_car(202010, 10);
    c.set(FAHRLEISTUNG_NORK, mileage);
    const recorded r = call_recorded(c);
    bool found = false;
    // The expected value comes from the table itself, looked up with the WKZ the call ended with,
    // so the test holds for whichever class the table gives.
    const double table =
        table_value("range_lookup_0324", {{WKZ, r[WKZ]}, {FAHRLEISTUNG_NORK, mileage}}, &found);
    // An entry of 99 counts as no class, just like a missing record. In both cases the mileage
    // itself must come through unchanged.
    EXPECT_EQ(r[FAHRLEISTUNG], found && table != 99 ? table : mileage) << mileage;
  }
}

TEST(BranchPinned, YoungestDriverIsFiftyWithoutAnyBirthDate) {
  const recorded r = at_branch(
      private_car(202010, 10), [](model_state& m) { m.set(GEBURTSDATUM_FAHRER_VN, 0); }, 0);
  // Both ages must be 50, so the default applies to the youngest and to the oldest driver alike.
  EXPECT_EQ(r[ALTER_JUeNGSTER_FAHRER], 50);
  EXPECT_EQ(r[ALTER_AELTESTER], 50);
}

TEST(BranchPinned, DriversFrom25AdmitADriverOfExactly25) {
  // Born in the calendar year minus 25: the age 25 is not below 25.
  contract c = private_car(202010, 10);
  // The age is the plain difference of calendar years, with 2021 as the current one: 2021 - 1996 =
  // 25, although the birthday is the last day of 1996.
  c.set(FAHRERKREIS, 7).set(AENDERUNGSGRUND, 28).set(GEBURTSDATUM_JUeNGSTER_M, 19961231);
  // Only this text must be absent; the call may still end with another one.
  EXPECT_EQ(call_msg(c).message.find("Beliebige Fahrer ab 25"), std::string::npos);
  // Born one day later, the driver counts as 2021 - 1997 = 24 and is rejected.
  c.set(GEBURTSDATUM_JUeNGSTER_M, 19970101);
  EXPECT_EQ(call_msg(c).message.find("Beliebige Fahrer ab 25"), 0u);
}

TEST(BranchPinned, AccompaniedDrivingNeverReplacesTheYoungestMaleDriver) {
  // The rule compares the age in years with 180000, so it never fires.
  const recorded r = at_branch(
      private_car(202010, 10),
      [](model_state& m) {
        m.set(GEBURTSDATUM_BEGLEITETESFAHREN, 20020101);
        m.set(GEBURTSDATUM_JUeNGSTER_M, 19900101);
      },
      0);
  // 2021 - 2002 = 19 against 2021 - 1990 = 31: the accompanied driver is the younger one, yet date
  // and age of the male driver stay as they were set.
  EXPECT_EQ(r[ALTER_BEGLEITETES_FAHREN], 19);
  EXPECT_EQ(r[GEBURTSDATUM_JUeNGSTER_M], 19900101);
  EXPECT_EQ(r[ALTER_JUeNGSTER_SONSTIGER_M], 31);
}

TEST(BranchPinned, ProfitShareOfSpecialContractsBelowAndAtZero) {
  // The factor is 1 + share / 100, so a negative share lowers it: -10 gives 0.9 and 5 gives 1.05.
  // EXPECT_EQ compares the doubles exactly.
  for (const auto& [share, factor] :
       {std::pair{-10.0, 0.9}, std::pair{0.0, 1.0}, std::pair{5.0, 1.05}}) {
    const recorded r = at_branch(
        private_car(202010, 10),
        [share = share](model_state& m) {
          m.set(SOV_VERTRAGSART, 1);
          m.set(ZUSCHLAG_SOV_GEWINNBETEILIGUNG, share);
        },
        0);
    EXPECT_EQ(r[FAKTOR_GEWINNBETEILIGUNG], factor) << share;
  }
}

TEST(BranchPinned, ExtraEquipmentAboveTheAllowanceOfTheGeneration) {
  const auto extra = [](double wkz, double value) {
    return at_branch(private_car(202010, 20), [=](model_state& m) {
      m.set(WKZ, wkz);
      m.set(WKZ_NORK, wkz);
      m.set(SONDERZUBEHOeRWERT, value);
    });
  };
  // The rate is read with SSB_SLG 21, so the contract from private_car must lead to the same
  // record.
  const double rate = table_value("range_lookup_0763", {{SSB_SLG, 21}});
  EXPECT_EQ(extra(127, 5000)[ZUSATZBEITRAG_MEHRWERT], 0);
  // 6000 is 1000 above the allowance of 5000. The factors are multiplied in this order because
  // another order may round differently and break the exact comparison.
  EXPECT_EQ(extra(127, 6000)[ZUSATZBEITRAG_MEHRWERT], (rate * 1000) * 0.01);
  const recorded car = extra(112, 6000);
  // For WKZ 112 the value itself is reset to 0, so the same 6000 brings no extra premium.
  EXPECT_EQ(car[SONDERZUBEHOeRWERT], 0);
  EXPECT_EQ(car[ZUSATZBEITRAG_MEHRWERT], 0);
}

TEST(BranchPinned, ContractNumberOfTheCarFromTwentyBillion) {
  const auto message = [](double number) {
    return at_branch(private_car(202010, 10),
                     [=](model_state& m) {
                       m.set(WKZ, 3);
                       m.set(WKZ_NORK, 3);
                       // Large enough to keep the cubic capacity rule for WKZ 3 from answering
                       // before the contract number is looked at.
                       m.set(HUBRAUM, 500);
                       m.set(VERTRAGSNUMMER_PKW_ANBINDUNG, number);
                     })
        .message;
  };
  EXPECT_EQ(message(19999999999.0),
            "Bitte geben Sie die richtige Vertragsnummer des PKW-Vertrages ein.");
  // The bound itself is accepted. The check only excludes this one text and does not require the
  // call to succeed.
  EXPECT_NE(message(20000000000.0),
            "Bitte geben Sie die richtige Vertragsnummer des PKW-Vertrages ein.");
}

TEST(BranchPinned, CompanyMotorcycleHasFixedDriversPerCover) {
  struct expect {
    double sparte, youngest, holder;
  };
  // The ages depend on the line of cover alone and replace those of the contract's birth dates; in
  // cover 20 the holder is 68 while the youngest driver is 22.
  for (const expect& e : {expect{10, 25, 50}, expect{20, 22, 68}, expect{70, 23, 30}}) {
    const recorded r = at_branch(private_car(202010, e.sparte), [](model_state& m) {
      m.set(WKZ, 3);
      m.set(WKZ_NORK, 3);
      m.set(HUBRAUM, 500);
      m.set(MITGLIEDSART, 1);
    });
    EXPECT_EQ(r[ALTER_JUeNGSTER_FAHRER], e.youngest) << e.sparte;
    EXPECT_EQ(r[ALTER_VN], e.holder) << e.sparte;
    EXPECT_EQ(r[NUTZERKREIS], 4);
    EXPECT_EQ(r[WOHNEIGENTUMSART], 4);
  }
}

TEST(BranchPinned, NoLineOfCoverLeavesThePremiumAtZero) {
  const recorded r = at_branch(
      private_car(202010, 10), [](model_state& m) { m.set(SPARTE, 0); }, 0);
  // A call without a line of cover succeeds and writes 0.0, unlike a failed call, which leaves
  // -7.0 in out[0].
  EXPECT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(r.out[0], 0.0);
}

TEST(BranchPinned, UserCircleFactorsOfAPassengerCar) {
  // Liability and full own damage: 3 and 4 give 1.12, 2 gives 1.08; partial: 1.15 and 1.12.
  struct expect {
    double sparte, circle, factor;
  };
  for (const expect& e : {expect{10, 2, 1.08}, expect{10, 4, 1.12}, expect{20, 3, 1.12},
                          expect{70, 2, 1.12}, expect{70, 3, 1.15}, expect{70, 4, 1.15}}) {
    contract c = private_car(202010, e.sparte);
    // Circle 2: a further driver; 4: any driver.
    if (e.circle == 2) c.set(GEBURTSDATUM_AELTESTER, 19600101);
    if (e.circle == 4) c.set(FAHRERKREIS, 2);
    const recorded r = at_branch(
        c,
        [&](model_state& m) {
          // Circle 3 is reached through the membership, set at the entry of the branch; circles 2
          // and 4 come from the contract's own input.
          if (e.circle == 3) m.set(MITGLIEDSART, 1);
        },
        0);
    // Checked before the factor, so a contract that lands in the wrong circle is not mistaken for
    // a wrong factor.
    EXPECT_EQ(r[NUTZERKREIS], e.circle);
    EXPECT_EQ(r[FAKTOR_NUTZERKREIS], e.factor) << e.sparte << " " << e.circle;
  }
}

TEST(BranchPinned, PartialCoverSeasonFactorOfACarIsOne) {
  // The 0.5 shows that the branch overwrites the factor; a branch that left it alone would return
  // 0.5.
  const recorded r = at_branch(
      private_car(202010, 70), [](model_state& m) { m.set(FAKTOR_SAISONKENNZ, 0.5); }, 0);
  EXPECT_EQ(r[FAKTOR_SAISONKENNZ], 1);
}

TEST(BranchPinned, WorkshopTariffByProductModuleOfEachVersion) {
  struct expect {
    double tarif, module, workshop;
  };
  // Module numbers belong to a version: 293 selects level 1 in 202010 but none in 201910, where
  // 282 does. The numbers do not rise with the level either, as 292 is level 2 and 293 level 1.
  for (const expect& e : {expect{202010, 293, 1}, expect{202010, 292, 2}, expect{202010, 296, 3},
                          expect{202010, 289, 0}, expect{201910, 282, 1}, expect{201910, 281, 2},
                          expect{201910, 285, 3}, expect{201910, 293, 0}, expect{201910, 296, 0}}) {
    const recorded r = at_branch(
        private_car(e.tarif, 10), [&](model_state& m) { m.set(PRODUKTBAUSTEIN, e.module); }, 0);
    EXPECT_EQ(r[WERKSTATT_TARIF], e.workshop) << e.tarif << " " << e.module;
  }
}

// Product 291 and the versions with two levels; module 0 selects no level
// even where a version knows no third one.
TEST(BranchPinned, WorkshopTariffOfProduct291AndOfTwoLevelVersions) {
  struct expect {
    double tarif, produkt, module, workshop;
  };
  // Product and version both decide: in 201510 level 2 is module 134 for product 291 but 207 for
  // product 15, and module 122 is level 2 in 201310 but nothing in 201210.
  for (const expect& e :
       {expect{202010, 291, 232, 1}, expect{202010, 291, 230, 2}, expect{202010, 291, 234, 3},
        expect{201605, 291, 146, 3}, expect{201605, 15, 219, 3}, expect{201510, 291, 133, 1},
        expect{201510, 291, 134, 2}, expect{201510, 15, 207, 2}, expect{201510, 291, 0, 0},
        expect{201510, 15, 0, 0}, expect{201310, 291, 122, 2}, expect{201310, 15, 196, 1},
        expect{201210, 291, 112, 2}, expect{201210, 291, 122, 0}}) {
    const recorded r = at_branch(
        private_car(e.tarif, 10),
        [&](model_state& m) {
          m.set(PRODUKT, e.produkt);
          m.set(PRODUKTBAUSTEIN, e.module);
        },
        0);
    EXPECT_EQ(r[WERKSTATT_TARIF], e.workshop) << e.tarif << " " << e.produkt << " " << e.module;
  }
}

TEST(BranchPinned, ClassicCarsOfFirmCustomersOnlyFrom2020) {
  struct expect {
    double tarif, membership, circle, factor;
  };
  // The last row repeats the first one's membership and circle under 201910 and expects 1 in place
  // of 1.8.
  for (const expect& e :
       {expect{202010, 1, 2, 1.8}, expect{202010, 1, 1, 1.2}, expect{202010, 61, 2, 1.5},
        expect{202010, 61, 1, 1}, expect{201910, 1, 2, 1}}) {
    const recorded r = at_branch(
        private_car(e.tarif, 10),
        [&](model_state& m) {
          m.set(WKZ_NORK, 120);
          // Old enough for WKZ_NORK 120, which requires a vehicle of at least 30 years.
          m.set(ERSTZULASSUNG, 19800101);
          m.set(MITGLIEDSART, e.membership);
          m.set(FAHRERKREIS, e.circle);
        },
        e.tarif == 202010 ? 289 : 278);
    EXPECT_EQ(r[FAKTOR_OLDTIMER_FIRMEN], e.factor)
        << e.tarif << " " << e.membership << " " << e.circle;
  }
}

// Every statement of the branch first checks the variables it reads: a
// value whose flag is clear ends the call with code 4 naming all of them.
TEST(BranchOperands, ANotComputedOperandEndsTheBranchWithItsStatementsReads) {
  // The variable does hold the value 10; only its cleared flag makes it unusable.
  const recorded first = at_branch(
      private_car(202010, 10), [](model_state& m) { m.set_uncomputed(TARIFGRUPPE_NORK, 10); }, 0);
  EXPECT_EQ(first.code, 4);
  EXPECT_EQ(first.message, "Nicht berechnete Variable (TARIFGRUPPE_NORK) in Ausdruck.");
  EXPECT_EQ(first.out[0], -7.0);

  const recorded premium = at_branch(
      private_car(202010, 10), [](model_state& m) { m.set_uncomputed(FAKTOR_TELEMATIK, 1); }, 0);
  EXPECT_EQ(premium.code, 4);
  // The premium statement reads 30 variables; the list is cut at 200 characters.
  const std::string head = "Nicht berechnete Variable (", tail = ") in Ausdruck.";
  // The size is 27 + 200 + 14 = 241. This must be an ASSERT, because the substr calls below would
  // throw on a message that is too short.
  ASSERT_EQ(premium.message.size(), head.size() + 200 + tail.size()) << premium.message;
  // The 55 characters are the first three names with their separators: 9 + 2 + 26 + 2 + 16.
  EXPECT_EQ(premium.message.substr(0, head.size() + 55),
            head + "BASISWERT, BASISWERT_VOR_STUeCKKOSTEN, FAKTOR_ANPASSUNG");
  // The closing words follow the cut list in full, so the limit applies to the list of names and
  // not to the whole message.
  EXPECT_EQ(premium.message.substr(premium.message.size() - tail.size()), tail);
}

}  // namespace
}  // namespace tarvo_test
