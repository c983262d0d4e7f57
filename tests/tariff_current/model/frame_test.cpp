// The frame of a model call: success, the two input forms, the row-flags
// buffer on every way out, and the codes 3, 4, 38 and the pending 1 and 2.
#include <gtest/gtest.h>

#include <cstring>

#include "model_fixture.h"
#include "tariff_current/model.h"
#include "tariff_current/model/rule_table.h"

namespace tarvo_test {
namespace {

using namespace tarvo_model;

// Checks how a model call ends: its return code, its message and which of the three output slots
// it has written. Slots and message are prefilled with marker values, so an untouched one can be
// told from a written one. Hooks change the model state at set points of the call to bring about
// endings that the input alone does not easily reach, and a replaceable allocator shows how the
// row-flags buffer is handled. The closing tests cover the lookup maps and the order of the tariff
// versions without running a call.
TEST(ModelFrame, AcceptedCallWritesOutputsAndLeavesMessage) {
  const contract c = private_car();
  double out[3] = {-7, -7, -7};
  int32_t code = -1;
  char message[401];
  // The fill pattern lets the loop below prove that a successful call leaves every byte of the
  // message buffer alone.
  std::memset(message, 0x55, sizeof message);
  ASSERT_EQ(calc_model(c.in.data(), out, &code, message), 0);
  EXPECT_EQ(code, 0);
  // No version branch sets BEITRAG yet: the premium is its start value.
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 999.0);
  EXPECT_EQ(out[2], 999.0);
  for (char b : message) ASSERT_EQ(b, '\x55');
  EXPECT_EQ(call_msg(c).code, 0);
}

TEST(ModelFrame, FieldFormRunsTheSameModel) {
  contract c = private_car(202010, 10);
  c.set(BAP, 3).set(PRODUKT, 291).set(PRODUKTBAUSTEIN, module_for(291, 202010, 0));
  const recorded numbers = call_recorded(c);
  const recorded fields = call_recorded_fields(c);
  ASSERT_EQ(numbers.code, 0) << numbers.message;
  EXPECT_EQ(fields.code, numbers.code);
  EXPECT_EQ(fields.out, numbers.out);
  // Compares the recorded variables as well as the outputs, so a conversion difference in an input
  // field shows even when it does not reach a result.
  EXPECT_EQ(fields.value, numbers.value);
  EXPECT_EQ(numbers.out[1], -8.0);   // KWS_AUSGABE of a LUNO line, new contract
}

// The functions are handed over without an object, so the counters have to be static. They keep
// their values between tests and must be reset before counting.
struct counting_heap {
  static inline int allocations = 0;
  static inline int releases = 0;
  static void* allocate(std::size_t n) {
    ++allocations;
    return std::malloc(n);
  }
  static void release(void* p) {
    ++releases;
    std::free(p);
  }
};

TEST(ModelFrame, RowFlagsAreTakenOnceAndGivenBackOnEveryWayOut) {
  const model_allocator heap{counting_heap::allocate, counting_heap::release};
  contract ok = private_car();
  contract rejected = private_car();
  rejected.set(NUTZUNGSART, 9);
  // Clears the computed mark of an input, so that the first statement reading it ends the call
  // with code 4.
  const hooks clear_flag{[](model_state& m) { m.set_uncomputed(SAISONBEGINN, 0); }, {}, {}};
  // A division by zero after block 0 stays pending: the call runs on and returns code 2 only at
  // its end. Together with success, the rejected input and the early stop, this covers four
  // different ways out.
  const hooks pending{{}, [](int b, model_state& m) {
                        if (b == 0) m.div(1, 0, "Probe");
                      }, {}};
  counting_heap::allocations = counting_heap::releases = 0;
  EXPECT_EQ(call_recorded(ok, {}, heap).code, 0);
  EXPECT_EQ(call_recorded(rejected, {}, heap).code, 21);
  EXPECT_EQ(call_recorded(ok, clear_flag, heap).code, 4);
  EXPECT_EQ(call_recorded(ok, pending, heap).code, 2);
  // Four calls with one allocation and one release each; a path that returned without releasing
  // would leave the second counter below 4.
  EXPECT_EQ(counting_heap::allocations, 4);
  EXPECT_EQ(counting_heap::releases, 4);
}

TEST(ModelFrame, OutOfMemoryEndsTheCallBeforeAnything) {
  // The release function fails the test when it is called, since a buffer that was never obtained
  // must not be given back.
  const model_allocator no_heap{[](std::size_t) -> void* { return nullptr; },
                                [](void*) { ADD_FAILURE() << "nothing to release"; }};
  const recorded r = call_recorded(private_car(), {}, no_heap);
  EXPECT_EQ(r.code, 38);
  EXPECT_EQ(r.message,
            "Nicht genuegend Speicher (im Heap). Angefordert: '8246' fuer Lokale Tabellenzugriffe "
            "(NEQ).");
  EXPECT_EQ(r.out[0], -7.0);
  EXPECT_FALSE(r.computed[KALENDERJAHR]);   // no statement ran
}

TEST(ModelFrame, OperandNotComputedNamesTheWholeSortedList) {
  // Only the reference date is marked as not computed, yet the message lists all operands of the
  // failing statement, so the list alone does not tell which one is missing.
  const hooks h{[](model_state& m) { m.set_uncomputed(PRAeMIENSTICHTAG, 0); }, {}, {}};
  const recorded r = call_recorded(private_car(), h);
  EXPECT_EQ(r.code, 4);
  // The first statement reading the date: single-premium birth date rule.
  EXPECT_EQ(r.message,
            "Nicht berechnete Variable (GEBURTSDATUM_VN, MITGLIEDSART, PRAeMIENSTICHTAG, "
            "ZAHLWEISE_NORK) in Ausdruck.");
  EXPECT_EQ(r.out[0], -7.0);
}

TEST(ModelFrame, OperandListSortsUmlautSpellingsAfterTheLetters) {
  // FAKTOR_ZAHLWEISE is read twice but listed once. FAKTOR_AeLTESTER sorts behind it because Ae
  // ranks after Z, and a name that is the beginning of another comes first, as PRODUKT before
  // PRODUKTBAUSTEIN.
  const var reads[] = {FAKTOR_AeLTESTER, FAKTOR_ZAHLWEISE, PRODUKT, PRODUKTBAUSTEIN, SF_KLASSE,
                       SF_KLASSEN_KEY, FAKTOR_ZAHLWEISE};
  char text[401];
  operand_list_text(reads, std::size(reads), text, sizeof text);
  EXPECT_STREQ(text,
               "FAKTOR_ZAHLWEISE, FAKTOR_AeLTESTER, PRODUKT, PRODUKTBAUSTEIN, SF_KLASSE, "
               "SF_KLASSEN_KEY");
}

TEST(ModelFrame, LongOperandListIsCutAfter200Characters) {
  model_state m;
  const var reads[] = {GEBURTSDATUM_AELTESTER, GEBURTSDATUM_BEGLEITETESFAHREN, GEBURTSDATUM_FAHRER_VN,
                       GEBURTSDATUM_GESCHAEFTSFUEHRER, GEBURTSDATUM_JUeNGSTER_M,
                       GEBURTSDATUM_JUeNGSTER_W, GEBURTSDATUM_PARTNER, GEBURTSDATUM_VN};
  // Nothing is computed in a fresh state, so need refuses the operands and records the error that
  // is read below.
  EXPECT_FALSE(m.need(reads, std::size(reads)));
  char full[401];
  operand_list_text(reads, std::size(reads), full, sizeof full);
  // The eight names have 187 characters and the seven separators 14, which makes 201, just one
  // over the limit. With a shorter name in the list the cut would no longer be exercised.
  ASSERT_GT(std::strlen(full), 200u);
  const std::string expected = "Nicht berechnete Variable (" + std::string(full, 200) + ") in Ausdruck.";
  EXPECT_EQ(std::string(m.error().message), expected);
  EXPECT_EQ(m.error().code, 4);
}

TEST(ModelFrame, OutputNotComputedWritesTheLowerSlots) {
  const hooks h{{}, {}, [](model_state& m) { m.set_uncomputed(KWS_AUSGABE, 5); }};
  const recorded r = call_recorded(private_car(), h);
  EXPECT_EQ(r.code, 3);
  // The message counts outputs from 0, so variable 1 is out[1]. Writing stops there: slot 0 has
  // its value, while slots 1 and 2 keep the marker -7.
  EXPECT_EQ(r.message, "Ausgabe Variable 1 (KWS_AUSGABE) und folgende nicht berechnet.");
  EXPECT_EQ(r.out[0], 0.0);
  EXPECT_EQ(r.out[1], -7.0);
  EXPECT_EQ(r.out[2], -7.0);
}

TEST(ModelFrame, PendingTableErrorRunsOnAndFailsAtTheEnd) {
  // A payment code the payment table does not hold, after the checks.
  const hooks h{{}, [](int b, model_state& m) {
                  // Code 52 is put in only after block 4, once the input checks are done; the
                  // lookup then misses, answers 0 and leaves code 1 pending.
                  if (b == 4) m.set(ZAHLWEISE_NORK, 52);
                }, {}};
  contract c = private_car();
  c.set(TARIFMODELL, 4);   // the telematics share rounds after the miss
  const recorded r = call_recorded(c, h);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.message, "Fehler bei Tabellenzugriff in 'T_Zahlweise_Umsetzen (Zahlweise)'.");
  EXPECT_EQ(r.out[0], 0.0);
  EXPECT_EQ(r.out[1], 999.0);
  EXPECT_EQ(r.out[2], 999.0);
  EXPECT_EQ(r[FAKTOR_ZAHLWEISE], 0.0);
  EXPECT_EQ(r[TELEMATIKBEITRAG], 0.0);   // rounding yields 0 while an error is pending
  // A value computed after the miss proves that the call carried on instead of stopping at the
  // lookup.
  EXPECT_TRUE(r.computed[BEITRAG_ZW_BRUTTO]);
}

TEST(ModelFrame, PlausibilityReportReplacesAPendingDivision) {
  const hooks h{{}, [](int b, model_state& m) {
                  if (b == 0) m.div(1, 0, "Probe");
                }, {}};
  contract c = private_car();
  // The positive level triggers the report while the division error from block 0 is pending. The
  // caller gets code 21 and its text, not code 2.
  c.set(KWS_EINGABE, 3);
  const recorded r = call_recorded(c, h);
  EXPECT_EQ(r.code, 21);
  EXPECT_EQ(r.message, "KWS 06: Die Kundenwertstufe muss negativ sein. Bitte korrigieren.");
}

TEST(ModelFrame, DivisionByZeroOfTheTelematicsShareFailsWithAllOutputs) {
  contract c = private_car(202010, 10);
  // A GESAMTKONDITION of -100 brings the divisor of the telematics share to zero. No hook is
  // needed, and in contrast to codes 3 and 4 all three outputs are still written.
  c.set(TARIFMODELL, 4).set(GESAMTKONDITION, -100);
  const result r = call_msg(c);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.message, "Division durch Null in Formel 'Telematikanteil'.");
  EXPECT_EQ(r.out[0], 0.0);
  EXPECT_EQ(r.out[1], 999.0);
  EXPECT_EQ(r.out[2], 999.0);
}

}  // namespace
}  // namespace tarvo_test

#include "tariff_current/model/tariff_versions.h"
#include "tariff_current/model/version_form.h"

namespace tarvo_test {
namespace {

using namespace tarvo_model;

enum class role { age_factor, base_premium, regional_factor, kCount };
// Lookups are assigned by position in the order of the enumerators, so reordering role without
// reordering this list would silently exchange tables.
constexpr lookup_map<role, 3> kNewer{{range_lookup_0007, range_lookup_0008, range_lookup_0009}};
// Makes a changed copy: the base premium comes from another table, the other roles are taken over,
// and kNewer itself keeps range_lookup_0008.
constexpr auto kOlder = kNewer.with({{role::base_premium, range_lookup_0001}});

TEST(VersionForm, OlderMapDiffersOnlyInTheListedRoles) {
  // These conditions are settled by the compiler, so a wrong map stops the build; at run time the
  // test has nothing left to check.
  static_assert(kOlder[role::age_factor] == kNewer[role::age_factor]);
  static_assert(kOlder[role::regional_factor] == kNewer[role::regional_factor]);
  static_assert(kOlder[role::base_premium] == range_lookup_0001);
  static_assert(kNewer[role::base_premium] == range_lookup_0008);
  SUCCEED();
}

TEST(VersionForm, ThirteenBranchesNewestFirst) {
  const double expected[] = {202010, 201910, 201810, 201805, 201710, 201703, 201610,
                             201605, 201510, 201310, 201210, 201110, 201010};
  // Compared position by position, so two exchanged versions fail even though the set of versions
  // is the same.
  for (int i = 0; i < kTariffVersionCount; ++i) EXPECT_EQ(kTariffVersions[i].tarif, expected[i]);
}

}  // namespace
}  // namespace tarvo_test
