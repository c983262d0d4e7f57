// The frame of a fleet model call: reports and their message bytes, the
// row-flags allocation, the output slot and the typed form.
#include "tariff_fleet/model_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fleet_contract.h"
#include "tariff_fleet/fleet_call.h"

namespace {

// Allocator that grants no request, which sends fleet_calc_model down its out-of-memory path.
void* no_memory(std::size_t) { return nullptr; }
// Rule set that reports success without computing anything, so the frame reaches its output step
// with PRAeMIE still unset.
bool no_blocks(fleet_call&) { return true; }

// Fills the message buffer with a marker so that every written byte shows.
struct call_buffers {
  // Three different values show which output slot a call has written; -1 in slot 0 means
  // untouched.
  double out[kOutputSlots] = {-1, -2, -3};
  int32_t code = -1;
  char message[kMessageBytes];
  call_buffers() { std::memset(message, 0x55, sizeof message); }
  // The message bytes as an abort leaves them: text, then NUL to byte 400.
  void expect_message(const char* text) const {
    // The text must be shorter than the message buffer, because n bytes are read from it before
    // the padding check starts. A failed ASSERT ends only this helper, not the test that calls it.
    const std::size_t n = std::strlen(text);
    ASSERT_EQ(std::string(message, n), std::string(text));
    for (std::size_t i = n; i < kMessageBytes; ++i) ASSERT_EQ(message[i], '\0') << "byte " << i;
  }
};

TEST(FleetFrame, EmptyModelEndsWithOutputNotComputed) {
  fleet_contract contract;
  call_buffers b;
  EXPECT_EQ(fleet_calc_model(contract.data(), b.out, &b.code, b.message, std::malloc, no_blocks),
            1);
  EXPECT_EQ(b.code, 3);
  b.expect_message(
      "Ausgabe Variable 0 (PR\xc4"
      "MIE) und folgende nicht berechnet.");
  EXPECT_EQ(b.out[0], -1);
}

TEST(FleetFrame, NoHeapForRowFlagsFailsBeforeAnyInputIsRead) {
  call_buffers b;
  // a null input vector proves that no input is read
  EXPECT_EQ(fleet_calc_model(nullptr, b.out, &b.code, b.message, no_memory), 1);
  EXPECT_EQ(b.code, 38);
  b.expect_message(
      "Nicht genuegend Speicher (im Heap). Angefordert: '862' fuer Lokale Tabellenzugriffe (NEQ).");
  EXPECT_EQ(b.out[0], -1);
}

TEST(FleetFrame, SuccessWritesOnlySlotZeroAndLeavesTheMessageAlone) {
  fleet_contract contract;
  call_buffers b;
  EXPECT_EQ(fleet_calc_model(contract.data(), b.out, &b.code, b.message, std::malloc), 0);
  EXPECT_EQ(b.code, 0);
  EXPECT_EQ(b.out[0], 250);
  EXPECT_EQ(b.out[1], -2);
  EXPECT_EQ(b.out[2], -3);
  // On success the buffer is not even terminated, so a caller has to look at the code before
  // reading the text.
  for (char c : b.message) ASSERT_EQ(c, 0x55);
}

TEST(FleetFrame, PlausibilityAbortWritesAll401MessageBytes) {
  fleet_contract contract;
  contract.set(slot::TARIFGRUPPE_NUM, 9);
  call_buffers b;
  EXPECT_EQ(fleet_calc_model(contract.data(), b.out, &b.code, b.message, std::malloc), 1);
  EXPECT_EQ(b.code, 21);
  b.expect_message("Bitte geben Sie die Tarifgruppe  ein");
  EXPECT_EQ(b.out[0], -1);
}

// divide records the error and lets the block go on, so returning true hands a pending error to
// the frame, which then fails the call.
bool divide_by_zero_then_price(fleet_call& c) {
  c.set(PRAeMIE, 12.5);
  c.divide(1, 0, "Testformel");
  c.divide(1, 0, "Zweite");  // the first error stays
  return true;
}

bool divide_by_zero_then_report(fleet_call& c) {
  c.divide(1, 0, "Testformel");
  // A report made after the failed division wins: the call ends with code 21 and this text, not
  // with code 2.
  return c.report("Bitte Selbstbeteiligung eingeben");
}

TEST(FleetFrame, PendingDivisionErrorWritesTheOutputAndFails) {
  fleet_contract contract;
  call_buffers b;
  EXPECT_EQ(fleet_calc_model(contract.data(), b.out, &b.code, b.message, std::malloc,
                             divide_by_zero_then_price),
            1);
  EXPECT_EQ(b.code, 2);
  // The premium set before the division still goes out although the call returns 1, so a changed
  // output slot is no proof of success.
  EXPECT_EQ(b.out[0], 12.5);
  b.expect_message("Division durch Null in Formel 'Testformel'.");

  call_buffers r;
  EXPECT_EQ(fleet_calc_model(contract.data(), r.out, &r.code, r.message, std::malloc,
                             divide_by_zero_then_report),
            1);
  EXPECT_EQ(r.code, 21);
  r.expect_message("Bitte Selbstbeteiligung eingeben");
  EXPECT_EQ(r.out[0], -1);
}

bool without_liability_factors(fleet_call& c) {
  // every block but the liability group, which alone computes ZUSCHLAG for liability covers
  return rules_start_values(c) && rules_contract_kind(c) && rules_collection(c) &&
         rules_generation_checks(c) && rules_conditions(c) && rules_own_damage(c) &&
         rules_adjustment_factor(c) && rules_fleet_checks(c) && rules_premium(c);
}

TEST(FleetFrame, OperandListsLongerThan200CharactersAreCut) {
  fleet_contract contract;
  // Cover 14 is a liability cover. With its factor block left out, ZUSCHLAG has no value and the
  // premium formula stops with code 4.
  contract.set(slot::DECKUNG_NORK, 14);
  call_buffers b;
  EXPECT_EQ(fleet_calc_model(contract.data(), b.out, &b.code, b.message, std::malloc,
                             without_liability_factors),
            1);
  EXPECT_EQ(b.code, 4);
  const std::string list =
      "AGRARPOLICE_RABATT, ANGLEICHUNGSFAKTOR, BASISBEITRAG,  DECKUNGS_FAKTOR,  "
      "FAKTOR_BETRIEBSART, FAKTOR_BETRIEBSGROessE, FAKTOR_FAHRERKREIS,  "
      "FAKTOR_HOeHERWERTIGE_FZG, FAKTOR_INKASSO, FAKTOR_LAUFLEISTUNG,  ";
  // The names add up to 202 characters, so the cut takes just the two blanks after the last comma
  // and the text goes on with ") in Ausdruck."
  ASSERT_GE(list.size(), 200u);
  const std::string expected =
      "Nicht berechnete Variable (" + list.substr(0, 200) + ") in Ausdruck.";
  b.expect_message(expected.c_str());
}

TEST(FleetFrame, OperandListText) {
  char text[400];
  // Names come out sorted whatever order they are passed in. Ae ranks behind Z, which puts WKZ_AGR
  // before AeNDERUNGSGRUND and PRODUKTBAUSTEIN before PRAeMIENGRUNDLAGE.
  fleet_operand_list_text({WKZ_AGR, AeNDERUNGSGRUND, PRODUKTBAUSTEIN}, text, sizeof text);
  EXPECT_STREQ(text, "PRODUKTBAUSTEIN, WKZ_AGR, AeNDERUNGSGRUND");
  fleet_operand_list_text({SOV_VERTRAGSART, PRAeMIENGRUNDLAGE, PRODUKTBAUSTEIN}, text, sizeof text);
  EXPECT_STREQ(text, "PRODUKTBAUSTEIN, PRAeMIENGRUNDLAGE, SOV_VERTRAGSART");
  fleet_operand_list_text({TARIFGENERATION, SPARTE, DECKUNG_NORK, DECKUNG}, text, sizeof text);
  EXPECT_STREQ(text, "DECKUNG, DECKUNG_NORK, SPARTE, TARIFGENERATION");
  // A size of 6 leaves room for five characters and the NUL, so "WKZ, WKZ_NEU" ends after the
  // first separator.
  fleet_operand_list_text({WKZ_NEU, WKZ}, text, 6);
  EXPECT_STREQ(text, "WKZ, ");
}

bool reads_an_uncomputed_case(fleet_call& c) {
  // a conditional whose untaken case reads a variable no rule has computed
  return c.operands({SPARTE, TARIFGENERATION});
}

TEST(FleetFrame, OperandCheckNamesTheWholeList) {
  fleet_contract contract;
  call_buffers b;
  EXPECT_EQ(fleet_calc_model(contract.data(), b.out, &b.code, b.message, std::malloc,
                             reads_an_uncomputed_case),
            1);
  EXPECT_EQ(b.code, 4);
  // SPARTE is the operand without a value; TARIFGENERATION comes from an input slot and is named
  // all the same, so the text does not tell which operand failed.
  b.expect_message("Nicht berechnete Variable (SPARTE, TARIFGENERATION) in Ausdruck.");
}

TEST(FleetFrame, OnlyTheModelsInputSlotsMatter) {
  fleet_contract contract;
  const double premium = contract.run().premium;
  fleet_contract noisy = contract;
  for (int s :
       {1, 5, 7, 8, 9, 10, 12, 14, 30, 33, 46, 49, 57, 60, 70, 86, 90, 100, 103, 104, 108, 120}) {
    // A rule that starts to read one of these slots would meet a number above 1e9; that slot then
    // has to leave the list.
    noisy.set(s, 1e9 + s);
  }
  EXPECT_EQ(noisy.run().premium, premium);
  EXPECT_EQ(noisy.run().code, 0);
}

TEST(FleetFrame, TypedFormReadsPayloadsAndKeepsTheOutputTypeByte) {
  fleet_contract contract;
  field in[kInputSlots];
  std::memset(in, 0, sizeof in);
  for (int i = 0; i < kInputSlots; ++i) {
    in[i].type = static_cast<uint8_t>(i % 3);  // type bytes are not examined
    const double x = contract.data()[i];
    std::memcpy(in[i].payload, &x, sizeof x);
  }
  field out[kOutputSlots];
  std::memset(out, 0, sizeof out);
  out[0].type = FIELD_INTEGER;
  out[0].capacity = 7;
  out[1].number = -5;
  int32_t code = -1;
  char message[kMessageBytes] = {};
  EXPECT_EQ(calc_model_fields(in, out, &code, message), 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out[0].type, FIELD_INTEGER);
  EXPECT_EQ(out[0].capacity, 7);
  EXPECT_EQ(field_payload_double(&out[0]), 250);
  EXPECT_EQ(out[1].number, -5);
}

TEST(FleetFrame, CallsOnSeveralThreadsAgreeWithSerialCalls) {
  // every call owns its state; the tables are read-only
  std::vector<fleet_contract> contracts(4);
  contracts[1].set(slot::PRAeMIENGRUNDLAGE, 123.456);
  contracts[2].set(slot::ZAHLWEISE_NORK, 48);
  contracts[3].set(slot::TARIFGRUPPE_NUM, 9);
  std::vector<fleet_result> serial;
  for (const fleet_contract& c : contracts) serial.push_back(c.run());
  // Each thread writes only its own element, so no lock is needed, and the expectations run after
  // the join.
  std::vector<int> mismatches(contracts.size(), 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < contracts.size(); ++t) {
    // t is captured by value because the loop changes it while the thread runs; the vectors
    // captured by reference must outlive the threads.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        const fleet_result r = contracts[t].run();
        if (r.code != serial[t].code || r.premium != serial[t].premium ||
            r.message != serial[t].message) {
          ++mismatches[t];
        }
      }
    });
  }
  // Joining comes before the counts are read, and a thread still joinable at its destruction would
  // end the program.
  for (std::thread& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
