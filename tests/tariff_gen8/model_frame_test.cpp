// The frame of the tarvo8 model: start state, statement protocol, the
// comparisons with NaN, the output step and every way out of the call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tariff_gen8/model.h"
#include "tariff_gen8/model_run.h"
#include "tariff_gen8/output_step.h"

namespace {

// Callback handed to start, which passes the input buffer as an untyped pointer. The cast holds
// only because the fixture supplies a plain array of double indexed by slot.
double read_vector(const void* in, int slot) { return static_cast<const double*>(in)[slot]; }
// The counterpart for write_outputs: the buffer must be an array of double with at least as many
// elements as there are output slots, here three.
void write_vector(void* out, int slot, double x) { static_cast<double*>(out)[slot] = x; }

// Differs from the NUL padding, so a zero the model writes can be told from a byte it left alone.
constexpr unsigned char kFill = 0xA5;

// Each output starts at its own negative value, so a slot that still holds it was not written. The
// message buffer is longer than the 401 bytes a failure fills, which leaves room to detect an
// overrun.
struct frame_fixture {
  std::vector<double> in = std::vector<double>(kInputSlots, 0.0);
  double out[3] = {-1, -2, -3};
  unsigned char message[512];
  int32_t code = -7;
  model_run run;

  frame_fixture() { std::memset(message, kFill, sizeof message); }
  // A fatal assertion leaves only this helper, not the test that called it, so the test goes on
  // after a failed start.
  void start() { ASSERT_TRUE(run.start(in.data(), read_vector)); }
  // The argument is the result of the steps before it, but the return value is not merely its
  // negation: with a pending error, finish(true) also gives 1.
  int finish(bool ok) { return run.finish(ok, &code, reinterpret_cast<char*>(message)); }
  bool message_untouched() const {
    for (unsigned char b : message) {
      if (b != kFill) return false;
    }
    return true;
  }
  // The failure message: exactly 401 bytes written, the text NUL-padded.
  void expect_message(const char* text) const {
    const std::size_t n = std::strlen(text);
    EXPECT_EQ(std::memcmp(message, text, n), 0) << reinterpret_cast<const char*>(message);
    // Starts at the terminator and covers the padding up to index 400; the next loop checks that
    // indexes 401 to 511 keep the fill. ASSERT stops at the first wrong byte instead of reporting
    // hundreds.
    for (std::size_t i = n; i < 401; ++i) ASSERT_EQ(message[i], 0) << i;
    for (std::size_t i = 401; i < sizeof message; ++i) ASSERT_EQ(message[i], kFill) << i;
  }
};

TEST(Gen8ModelStart, InputsStartValuesAndKeys) {
  frame_fixture f;
  f.in[4] = 812;      // WKZ_NORK
  f.in[6] = 12000;    // FAHRLEISTUNG_NORK
  f.in[64] = 10000;   // IU_TOD_VSUMME
  f.in[65] = 20000;   // IU_INV_VSUMME
  // NaN would spread through arithmetic and upset comparisons, so start has to succeed without
  // this slot mattering.
  f.in[7] = std::nan("");   // a slot the model does not read
  f.start();
  EXPECT_EQ(f.run[V_WKZ], 812);
  EXPECT_EQ(f.run[V_FAHRLEISTUNG], 12000);
  // Derived by start from the two insured sums set above: 10000 + 20000.
  EXPECT_EQ(f.run[V_IU_GESAMT_SUMME], 30000);
  EXPECT_EQ(f.run[V_STEUER], 1.19);
  EXPECT_EQ(f.run[V_DKO_ANPASSUNGSKONDITION_AUSGABE], 999);
  EXPECT_EQ(f.run[V_BEITRAGSSATZ], 100);
  // Being computed is tracked apart from the value: the premium counts as computed from the start,
  // while the tariff and the discount output do not until something sets them.
  EXPECT_TRUE(f.run.computed(V_BEITRAG));
  EXPECT_FALSE(f.run.computed(V_ZN_NACHLASS_AUSGABE));
  EXPECT_FALSE(f.run.computed(V_TARIF));
  EXPECT_EQ(f.run.error_state().code, 0);

  int inputs = 0, keys = 0;
  for (const variable_info& v : kVariables) {
    if (v.start == START_INPUT) ++inputs;
    if (v.key_slot >= 0) {
      ++keys;
      // A variable's index is its position in kVariables, so the pointer difference yields its
      // model_var. Comparing addresses proves that a key refers to the variable itself and not to
      // a copy.
      EXPECT_EQ(f.run.keys()[v.key_slot], f.run.address(static_cast<model_var>(&v - kVariables))) << v.name;
    }
  }
  EXPECT_EQ(inputs, 81);
  EXPECT_EQ(keys, 57);
  *const_cast<double*>(f.run.keys()[KS_WKZ]) = 1;   // keys read the current value
  EXPECT_EQ(f.run[V_WKZ], 1);
}

// In these cases NaN makes lt, le and eq true but gt, ge and is false, so eq and is cannot replace
// each other, and neither can lt and a negated gt. The comparison is has no tolerance:
// 2009.0000000000002, the next double above 2009, already fails it.
TEST(Gen8ModelCompare, NanRules) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(lt(nan, 1));
  EXPECT_TRUE(le(1, nan));
  EXPECT_FALSE(gt(nan, 1));
  EXPECT_FALSE(ge(1, nan));
  EXPECT_FALSE(is(nan, 2009));
  EXPECT_TRUE(eq(nan, 0));
  EXPECT_TRUE(eq(nan, 99));
  EXPECT_TRUE(is(2009, 2009));
  EXPECT_FALSE(is(2009.0000000000002, 2009));
  EXPECT_TRUE(ge(8, 8));
  EXPECT_FALSE(gt(8, 8));
  EXPECT_FALSE(lt(8, 8));
}

TEST(Gen8ModelProtocol, OperandCheckNamesTheWholeSortedList) {
  frame_fixture f;
  f.start();
  // One uncomputed operand is enough to fail, and the text then names all five in sorted order.
  // WKZ appears although start has filled it from its input.
  EXPECT_FALSE(f.run.operands({V_ZN_NACHLASS_AUSGABE, V_WKZ, V_ALTER_VN, V_ANZ_VERTRAeGE_KBN,
                               V_ANZ_SCHAEDEN_VJ}));
  EXPECT_EQ(f.run.error_state().code, RC_OPERAND_NOT_COMPUTED);
  EXPECT_STREQ(f.run.error_state().message,
               "Nicht berechnete Variable (ALTER_VN, ANZ_SCHAEDEN_VJ, ANZ_VERTRAeGE_KBN, WKZ, "
               "ZN_NACHLASS_AUSGABE) in Ausdruck.");
  EXPECT_EQ(f.finish(false), 1);
  EXPECT_EQ(f.code, RC_OPERAND_NOT_COMPUTED);
}

TEST(Gen8ModelProtocol, CollationPlacesThePairsAsUmlauts) {
  char text[256];
  // "ALTER_JUeNGSTE_W" sorts as "ALTER_J\xdcNGSTE_W": after every plain letter.
  operand_list_text({V_ALTER_JUeNGSTE_W, V_ALTER_JUENGSTER_FAHRER, V_ALTER_VN}, text, sizeof text);
  EXPECT_STREQ(text, "ALTER_JUENGSTER_FAHRER, ALTER_JUeNGSTE_W, ALTER_VN");
  // The first name has 13 characters and the separator 2, which with the NUL fills the 16 bytes
  // exactly. The second name is lost without any error.
  operand_list_text({V_WAGNISSTAeRKE_NORK, V_WAGNISSTAeRKE}, text, 16);
  EXPECT_STREQ(text, "WAGNISSTAeRKE, ");   // cut to the buffer, NUL-terminated
}

TEST(Gen8ModelOutput, SuccessWritesAllOutputsAndLeavesTheMessage) {
  frame_fixture f;
  f.start();
  // Set by hand because no tariff block runs here. The third output needs no such line, since
  // start already gives it 999.
  f.run.set(V_TARIF, 2009);
  f.run.set(V_BEITRAG, 250);
  f.run.set(V_ZN_NACHLASS_AUSGABE, 999);
  ASSERT_TRUE(apply_business_type_factor(f.run));
  ASSERT_TRUE(write_outputs(f.run, f.out, write_vector));
  EXPECT_EQ(f.finish(true), 0);
  EXPECT_EQ(f.code, 0);
  EXPECT_EQ(f.out[0], 250);
  EXPECT_EQ(f.out[1], 999);
  EXPECT_EQ(f.out[2], 999);
  EXPECT_TRUE(f.message_untouched());
  EXPECT_EQ(f.run.row_flags(), nullptr);
}

TEST(Gen8ModelOutput, UncomputedOutputReportsItsSlot) {
  frame_fixture f;
  f.start();
  f.run.set(V_TARIF, 201010);   // no tariff block assigns the discount output
  f.run.set(V_BEITRAG, 0);
  ASSERT_TRUE(apply_business_type_factor(f.run));   // generation 0: no factor
  // Outputs are written in slot order up to the first uncomputed one. Slot 0 therefore holds its
  // 0, while slot 2 stays at -3 even though its variable has a value.
  EXPECT_FALSE(write_outputs(f.run, f.out, write_vector));
  EXPECT_EQ(f.finish(false), 1);
  EXPECT_EQ(f.code, RC_OUTPUT_NOT_COMPUTED);
  f.expect_message("Ausgabe Variable 1 (ZN_NACHLASS_AUSGABE) und folgende nicht berechnet.");
  EXPECT_EQ(f.out[0], 0);
  EXPECT_EQ(f.out[1], -2);
  EXPECT_EQ(f.out[2], -3);
}

TEST(Gen8ModelOutput, PendingTableMissFailsWithAllOutputsWritten) {
  frame_fixture f;
  f.start();
  // A recorded table miss does not stop the later steps: write_outputs still succeeds, and only
  // finish turns the pending code into a failure. Callers can thus see a failed call with all
  // outputs filled.
  error_set(f.run.error(), RC_TABLE_ACCESS, msg::kTableAccess, "T_Anpassungen_2014 (~faktor~)");
  f.run.set(V_ZN_NACHLASS_AUSGABE, 0);
  ASSERT_TRUE(write_outputs(f.run, f.out, write_vector));
  EXPECT_EQ(f.finish(true), 1);
  EXPECT_EQ(f.code, RC_TABLE_ACCESS);
  f.expect_message("Fehler bei Tabellenzugriff in 'T_Anpassungen_2014 (~faktor~)'.");
  EXPECT_EQ(f.out[0], 0);
  EXPECT_EQ(f.out[1], 0);
  EXPECT_EQ(f.out[2], 999);
}

// Inputs of one case and what the factor step must do with them. A NaN generation has to end like
// one before 8, with no factor and no error.
struct business_case {
  double generation, tarif, membership, business_type;
  int32_t code;           // of the block
  bool factor_applied;
};

TEST(Gen8ModelOutput, BusinessTypeFactor) {
  const business_case cases[] = {
      {7, 2004, 1, 0, 0, false},       // before generation 8: premium as the block left it
      {8, 2009, 1, 0, 0, false},       // tariff 2009: neither factor nor rule
      {8, 2004, 61, 0, 0, false},      // private holder: factor 1
      {8, 2004, 1, 3, 0, true},        // company with a listed business type
      {8, 2004, 1, 0, RC_PLAUSIBILITY, false},
      {std::nan(""), 2004, 1, 0, 0, false},
  };
  for (const business_case& c : cases) {
    frame_fixture f;
    f.in[96] = c.generation;   // TARIFGENERATION_NORK
    f.in[13] = c.membership;   // MITGLIEDSART
    f.in[99] = c.business_type;
    f.start();
    f.run.set(V_TARIF, c.tarif);
    f.run.set(V_BEITRAG, 100);
    const bool ok = apply_business_type_factor(f.run);
    EXPECT_EQ(ok, c.code == 0);
    EXPECT_EQ(f.run.error_state().code, c.code);
    if (c.code == RC_PLAUSIBILITY) {
      EXPECT_STREQ(f.run.error_state().message, "Die Betriebsart muss bei Firmen erfasst werden");
    }
    const double factor = f.run[V_FAKTOR_BETRIEBSART];
    if (c.factor_applied) {
      EXPECT_NE(factor, 99);
      // The factor is read back from the model, so the check holds whatever amount the table
      // contains.
      EXPECT_EQ(f.run[V_BEITRAG], 100 * factor * 1);
    } else if (ok) {
      EXPECT_EQ(f.run[V_BEITRAG], 100);
    }
  }
}

// --- the whole call ----------------------------------------------------------

void* fail_allocation(std::size_t) { return nullptr; }

TEST(Gen8ModelCall, OutOfMemoryReportsTheRowFlagsRequest) {
  // The hook outlives this call, so it is put back right after it, before the checks; later tests
  // would otherwise fail to get their buffer.
  set_row_flags_allocator(fail_allocation, nullptr);
  std::vector<double> in(kInputSlots, 0.0);
  double out[3] = {-1, -2, -3};
  unsigned char message[512];
  std::memset(message, kFill, sizeof message);
  int32_t code = 0;
  const int rc = calc_model(in.data(), out, &code, reinterpret_cast<char*>(message));
  set_row_flags_allocator(nullptr, nullptr);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(code, RC_OUT_OF_MEMORY);
  const char text[] = "Nicht genuegend Speicher (im Heap). Angefordert: '72000' fuer Lokale Tabellenzugriffe (NEQ).";
  // The size includes the terminator, so the comparison also proves that the text ends here.
  EXPECT_EQ(std::memcmp(message, text, sizeof text), 0);
  EXPECT_EQ(message[400], 0);
  EXPECT_EQ(message[401], kFill);
  EXPECT_EQ(out[0], -1);
  EXPECT_EQ(out[2], -3);
}

// Counted in globals because the hooks are plain functions that receive no context.
int g_allocations = 0;
int g_releases = 0;
void* count_allocation(std::size_t n) {
  ++g_allocations;
  return std::malloc(n);
}
void count_release(void* p) {
  ++g_releases;
  std::free(p);
}

TEST(Gen8ModelCall, TypedFormMatchesTheNumericForm) {
  set_row_flags_allocator(count_allocation, count_release);
  const double values[][4] = {{2004, 8, 1, 3}, {2009, 7, 61, 0}, {0, 0, 0, 0}};
  for (const auto& v : values) {
    std::vector<double> in(kInputSlots, 0.0);
    std::vector<field> fields(kInputSlots);
    in[96] = v[1];
    in[13] = v[2];
    in[99] = v[3];
    in[4] = 112;
    for (int i = 0; i < kInputSlots; ++i) {
      std::memset(&fields[i], 0, sizeof(field));
      fields[i].type = static_cast<uint8_t>(i % 3);   // the type byte is not examined
      std::memcpy(fields[i].payload, &in[i], 8);
    }
    double out[3] = {-1, -2, -3};
    field fout[3];
    for (int k = 0; k < 3; ++k) {
      // The fill marks the bytes the model must leave alone. Type 2 is set after the start value
      // is stored, so a later type of 0 shows that the model wrote the field.
      std::memset(&fout[k], 0x5A, sizeof(field));
      field_store_output(&fout[k], out[k]);
      fout[k].type = 2;
    }
    char m1[401], m2[401];
    std::memset(m1, 1, sizeof m1);
    std::memset(m2, 1, sizeof m2);
    int32_t c1 = -1, c2 = -1;
    const int r1 = calc_model(in.data(), out, &c1, m1);
    const int r2 = calc_model_fields(fields.data(), fout, &c2, m2);
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(c1, c2);
    EXPECT_EQ(std::memcmp(m1, m2, sizeof m1), 0);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(field_payload_double(&fout[k]), out[k]) << k;
      // The start values are -1, -2 and -3, that is -1 - k. Only a slot the numeric form changed
      // must have its type byte reset in the typed form.
      if (out[k] != -1 - k) {
        EXPECT_EQ(fout[k].type, 0);
        EXPECT_EQ(fout[k].reserved1, 0x5A);
      }
    }
  }
  set_row_flags_allocator(nullptr, nullptr);
  // Three rows of values, each run through both forms, make 3 * 2 = 6 calls.
  EXPECT_EQ(g_allocations, 6);   // one buffer a call, both forms
  EXPECT_EQ(g_releases, 6);      // freed on every way out
}

}  // namespace
