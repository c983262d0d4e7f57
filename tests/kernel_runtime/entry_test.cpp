// The entry layer: size checks, the private buffer's copy-out, the
// interface query and the JNI method against a scripted JNIEnv (pinning
// failures and null arrays cannot be provoked in a real VM).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel_runtime/error_record.h"
#include "kernel_runtime/kernel_entry.h"

namespace {

// A model whose behaviour each test scripts: on `fail_code` != 0 it
// reports that code with `fail_text`, else it writes outputs 1, 2, 3.
struct scripted_model {
  // Zero selects the success path. Any other value makes the model fail with this code and leave
  // the outputs alone.
  int32_t fail_code = 0;
  std::string fail_text;
  // Counts failing runs too, so a value of 0 proves that the entry returned before it reached the
  // model.
  int calls = 0;
};
// The entries take a plain function pointer with no context argument, so the script has to sit in
// a global that both the tests and the model can reach.
scripted_model g_model;

// Stands in for a generated model: returns 0 on success and 1 on failure, with the detailed code
// in *code. The text passes through an error_record, so it is cut by the record's own rule before
// the entry copies it out.
int fake_model(const double*, double* out, int32_t* code, char* message) {
  ++g_model.calls;
  if (g_model.fail_code != 0) {
    error_record error;
    error_set_text(&error, g_model.fail_code, g_model.fail_text.c_str());
    *code = error.code;
    error_copy_message(error, message);
    return 1;
  }
  for (int i = 0; i < kOutputSlots; ++i) out[i] = i + 1.0;
  *code = 0;
  return 0;
}

// Runs the plain model on a local array and converts the results. Fields are stored on success
// only, so a failure leaves the caller's fields as they were.
int fake_model_fields(const field*, field* out, int32_t* code, char* message) {
  double plain[kOutputSlots] = {};
  const int result = fake_model(nullptr, plain, code, message);
  if (result == 0) {
    for (int i = 0; i < kOutputSlots; ++i) field_store_output(&out[i], plain[i]);
  }
  return result;
}

// The vectors are longer than the 121 inputs and 3 outputs the entries need, so tests can pass
// larger counts and still stay inside real memory. The value -7.0 is one the model does not write,
// so it marks untouched outputs.
class EntryTest : public ::testing::Test {
 protected:
  // The global script outlives a test; without this reset a fail code or call count would carry
  // over into the next one.
  void SetUp() override { g_model = scripted_model{}; }
  std::vector<double> in_ = std::vector<double>(130, 0.0);
  std::vector<double> out_ = std::vector<double>(5, -7.0);
};

// The umlaut is the single Latin-1 byte FC, not the two bytes of UTF-8. A hex escape swallows all
// hex digits that follow it; here 'g' and 'r' are none, so each escape ends after "fc".
const std::string kTooFewInputs = "Nicht gen\xfcgend Eingabeargumente.";
const std::string kTooFewOutputs = "Nicht gen\xfcgend Platz f\xfcr Ausgabeargumente.";

TEST_F(EntryTest, SizeChecksReportWithoutRunningTheModel) {
  struct size_case {
    int32_t in_count, out_count, code;
    std::string message;
  };
  // 120 and 2 are each one below the required count. The pair 0, 0 gives 11 and not 13, which
  // fixes the order: inputs are checked before outputs. The negative counts must be compared as
  // signed numbers, since -5 taken as unsigned would pass as a huge length.
  for (const size_case& c : {size_case{120, 3, 11, kTooFewInputs},
                             size_case{0, 0, 11, kTooFewInputs},
                             size_case{-5, 3, 11, kTooFewInputs},
                             size_case{121, 2, 13, kTooFewOutputs},
                             size_case{121, -1, 13, kTooFewOutputs}}) {
    SCOPED_TRACE(c.in_count);
    char message[401];
    // With no zero byte in the buffer beforehand, the string comparison below holds only if the
    // entry wrote the terminator itself.
    std::memset(message, 'x', sizeof message);
    EXPECT_EQ(entry_tarvo_msg(fake_model, in_.data(), c.in_count, out_.data(), c.out_count,
                              message, sizeof message),
              c.code);
    EXPECT_EQ(std::string(message), c.message);
    EXPECT_EQ(g_model.calls, 0);
    EXPECT_EQ(out_[0], -7.0) << "outputs keep their old values";
  }
}

TEST_F(EntryTest, LargerVectorsRunTheModelOnTheFirstSlotsOnly) {
  char message[401];
  EXPECT_EQ(entry_tarvo_msg(fake_model, in_.data(), 130, out_.data(), 5, message, 401), 0);
  EXPECT_EQ(g_model.calls, 1);
  EXPECT_EQ(out_[2], 3.0);
  // Slots 3 and 4 lie inside the caller's count of 5 but beyond the model's three outputs, so they
  // must keep their old value.
  EXPECT_EQ(out_[3], -7.0);
  EXPECT_EQ(out_[4], -7.0);
}

// The entry writes min(length, 401) bytes, the last of them a NUL. Length 400 gives 399 characters
// and the NUL, 401 gives the full 400, and 1000 still writes only 401. Zero or a negative length
// writes nothing, yet the model's code is returned all the same.
TEST_F(EntryTest, MessageCopyOutFollowsTheCallersLength) {
  g_model.fail_code = RC_PLAUSIBILITY;
  g_model.fail_text = std::string(450, 'M');   // cut to 400 by the record
  struct copy_case {
    int32_t length;
    int written;     // bytes the call may write
    int text_chars;  // characters before the NUL
  };
  for (const copy_case& c : {copy_case{1, 1, 0}, copy_case{2, 2, 1}, copy_case{400, 400, 399},
                             copy_case{401, 401, 400}, copy_case{1000, 401, 400},
                             copy_case{0, 0, 0}, copy_case{-3, 0, 0}}) {
    SCOPED_TRACE(c.length);
    // Larger than the longest length tried, so a write past byte 401 shows up as a lost '#'
    // instead of running off the buffer.
    std::vector<char> buffer(1200, '#');
    EXPECT_EQ(entry_tarvo_msg(fake_model, in_.data(), 121, out_.data(), 3, buffer.data(),
                              c.length),
              RC_PLAUSIBILITY);
    for (int i = 0; i < c.text_chars; ++i) ASSERT_EQ(buffer[i], 'M') << i;
    // For lengths 0 and -3 there is no last byte written, and the index would be -1.
    if (c.written > 0) {
      EXPECT_EQ(buffer[c.written - 1], '\0');
    }
    for (int i = c.written; i < 1200; ++i) ASSERT_EQ(buffer[i], '#') << "written beyond " << i;
  }
}

TEST_F(EntryTest, ShortMessagesCarryNulBytesBehindTheText) {
  g_model.fail_code = RC_DIVISION_BY_ZERO;
  g_model.fail_text = "Division durch Null in Formel 'Beitraege_ermitteln'.";
  std::vector<char> buffer(1000, '#');
  // The literal 2 pins the number callers see, independently of the constant's name.
  EXPECT_EQ(entry_tarvo_msg(fake_model, in_.data(), 121, out_.data(), 3, buffer.data(), 1000), 2);
  EXPECT_EQ(std::string(buffer.data()), g_model.fail_text);
  // The text has 52 characters, so bytes 52 to 400 must be zero; byte 401 is the first one the
  // entry may not touch.
  for (int i = static_cast<int>(g_model.fail_text.size()); i < 401; ++i) ASSERT_EQ(buffer[i], 0);
  EXPECT_EQ(buffer[401], '#');
}

TEST_F(EntryTest, SuccessHandsOutOnlyZeroBytes) {
  // The private buffer is zero-filled: no stack bytes reach the caller.
  std::vector<char> buffer(401, '#');
  // The model leaves the message alone on success, so the zeros can only come from the entry.
  EXPECT_EQ(entry_tarvo_msg(fake_model, in_.data(), 121, out_.data(), 3, buffer.data(), 401), 0);
  for (char c : buffer) ASSERT_EQ(c, 0);
}

// A null vector counts as too small whatever count comes with it. A null message is no error: the
// model runs and its code is returned. The single counted call is that third one.
TEST_F(EntryTest, NullVectorsAreReportedAsMissingRoom) {
  char message[401];
  EXPECT_EQ(entry_tarvo_msg(fake_model, nullptr, 121, out_.data(), 3, message, 401), 11);
  EXPECT_EQ(entry_tarvo_msg(fake_model, in_.data(), 121, nullptr, 3, message, 401), 13);
  EXPECT_EQ(entry_tarvo_msg(fake_model, in_.data(), 121, out_.data(), 3, nullptr, 401), 0);
  EXPECT_EQ(g_model.calls, 1);
}

// This entry takes neither counts nor a message buffer, so the return value is all a caller learns
// about a failure.
TEST_F(EntryTest, TarvoPassesTheCodeAndDropsTheMessage) {
  EXPECT_EQ(entry_tarvo(fake_model, in_.data(), out_.data()), 0);
  EXPECT_EQ(out_[0], 1.0);
  g_model.fail_code = RC_OUTPUT_NOT_COMPUTED;
  g_model.fail_text = std::string(1, 'x');
  EXPECT_EQ(entry_tarvo(fake_model, in_.data(), out_.data()), 3);
}

TEST_F(EntryTest, TarvoRefusesNullVectorsWithoutRunningTheModel) {
  struct null_case {
    bool null_in, null_out;
    int32_t code;
  };
  // With both vectors null the input code wins, the same order as in the size checks.
  for (const null_case& c : {null_case{true, false, RC_TOO_FEW_INPUTS},
                             null_case{false, true, RC_TOO_FEW_OUTPUTS},
                             null_case{true, true, RC_TOO_FEW_INPUTS}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(entry_tarvo(fake_model, c.null_in ? nullptr : in_.data(),
                          c.null_out ? nullptr : out_.data()),
              c.code);
  }
  EXPECT_EQ(g_model.calls, 0);
  EXPECT_EQ(out_[0], -7.0);
}

TEST_F(EntryTest, TypedEntryChecksSizesAndWritesNumberFields) {
  field in[121] = {};
  field out[3];
  // The fill pattern makes any byte the entry writes visible; the two-byte capacity then reads
  // 0x5A5A as long as nobody sets it.
  std::memset(out, 0x5A, sizeof out);
  char message[401];
  EXPECT_EQ(entry_tarvo_str(fake_model_fields, in, 120, out, 3, message, 401), 11);
  EXPECT_EQ(std::string(message), kTooFewInputs);
  EXPECT_EQ(entry_tarvo_str(fake_model_fields, in, 121, out, 2, message, 401), 13);
  EXPECT_EQ(std::string(message), kTooFewOutputs);
  EXPECT_EQ(entry_tarvo_str(fake_model_fields, in, 121, out, 3, message, 401), 0);
  EXPECT_EQ(out[1].type, FIELD_NUMBER);
  EXPECT_EQ(out[1].number, 2.0);
  EXPECT_EQ(out[1].capacity, 0x5A5A) << "bytes other than type and payload stay as they were";
}

// Kind 0 asks for the number of inputs, kind 1 for the number of outputs, and other kinds give 0
// and leave the name alone. The slot does not change the count. Without a name buffer the answer
// is 0 even for the two known kinds.
TEST(QifTest, ReportsSlotCountsByKind) {
  struct qif_case {
    uint8_t kind;
    uint16_t slot;
    int32_t result;
    bool clears_name;
  };
  for (const qif_case& c : {qif_case{0, 7, 121, true}, qif_case{1, 0, 3, true},
                            qif_case{2, 0, 0, false}, qif_case{255, 9, 0, false}}) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    char name[4] = {'a', 'b', 'c', '\0'};
    EXPECT_EQ(entry_tarvo_qif(c.kind, c.slot, name), c.result);
    EXPECT_EQ(std::string(name), c.clears_name ? "" : "abc");
    EXPECT_EQ(entry_tarvo_qif(c.kind, c.slot, nullptr), 0);
  }
}

// ---- JNI method against a scripted environment -------------------------

struct fake_array {
  // An array uses one of the two vectors and leaves the other empty; fake_length relies on that to
  // pick the right size.
  std::vector<double> doubles;
  std::vector<jbyte> bytes;
  bool pinnable = true;
  int pinned = 0;
  int released = 0;
  // JNI defines the modes 0, 1 and 2, so -1 means that no release has happened yet.
  jint release_mode = -1;
};

// The handle is not a real Java object. It works because the code under test only passes it back
// to the environment's functions, which cast it here.
fake_array* as_fake(jarray a) { return reinterpret_cast<fake_array*>(a); }

jsize JNICALL fake_length(JNIEnv*, jarray a) {
  fake_array* f = as_fake(a);
  return static_cast<jsize>(f->doubles.empty() ? f->bytes.size() : f->doubles.size());
}
// Hands out the vector's own storage, so model writes are visible without a release. A missing
// copy-back would therefore go unnoticed in the values, which is why the release mode is recorded
// and checked separately.
jdouble* JNICALL fake_pin_doubles(JNIEnv*, jdoubleArray a, jboolean*) {
  fake_array* f = as_fake(a);
  if (!f->pinnable) return nullptr;
  ++f->pinned;
  return f->doubles.data();
}
void JNICALL fake_release_doubles(JNIEnv*, jdoubleArray a, jdouble*, jint mode) {
  ++as_fake(a)->released;
  as_fake(a)->release_mode = mode;
}
jbyte* JNICALL fake_pin_bytes(JNIEnv*, jbyteArray a, jboolean*) {
  fake_array* f = as_fake(a);
  if (!f->pinnable) return nullptr;
  ++f->pinned;
  return f->bytes.data();
}
void JNICALL fake_release_bytes(JNIEnv*, jbyteArray a, jbyte*, jint mode) {
  ++as_fake(a)->released;
  as_fake(a)->release_mode = mode;
}

class JniEntryTest : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    // A JNI function not set below stays a null pointer, so an entry that starts to use another
    // one crashes here until the fixture gets a fake for it.
    std::memset(&functions_, 0, sizeof functions_);
    functions_.GetArrayLength = fake_length;
    functions_.GetDoubleArrayElements = fake_pin_doubles;
    functions_.ReleaseDoubleArrayElements = fake_release_doubles;
    functions_.GetByteArrayElements = fake_pin_bytes;
    functions_.ReleaseByteArrayElements = fake_release_bytes;
    env_.functions = &functions_;
    // Only the contents are renewed here. The pin and release counters and the pinnable flag keep
    // their values if a test calls SetUp again.
    in_array_.doubles.assign(121, 0.0);
    out_array_.doubles.assign(3, -7.0);
    // Shorter than the 401-byte message, so the array's length bounds the copy. The two size
    // messages have 32 and 42 characters and fit with their NUL.
    message_array_.bytes.assign(64, 'x');
  }
  jint call(fake_array* in, fake_array* out, fake_array* message) {
    return entry_tarvo_native(fake_model, &env_, reinterpret_cast<jdoubleArray>(in),
                              reinterpret_cast<jdoubleArray>(out),
                              reinterpret_cast<jbyteArray>(message));
  }
  // Reads up to the first NUL, so use it only after a call that wrote a message; the initial 'x'
  // bytes have no terminator.
  std::string message_text() const {
    return std::string(reinterpret_cast<const char*>(message_array_.bytes.data()));
  }
  // Each successful pin needs one release, or a real VM would keep the array pinned or its copy
  // allocated. An array that was not pinned still has mode -1, so the mode is checked only after a
  // release.
  void expect_balanced(const fake_array& a) const {
    EXPECT_EQ(a.pinned, a.released);
    if (a.released > 0) {
      EXPECT_EQ(a.release_mode, 0) << "mode 0 copies back and frees";
    }
  }
  JNINativeInterface_ functions_;
  JNIEnv env_;
  fake_array in_array_, out_array_, message_array_;
};

TEST_F(JniEntryTest, RunsTheModelAndReleasesEveryArrayWithModeZero) {
  EXPECT_EQ(call(&in_array_, &out_array_, &message_array_), 0);
  EXPECT_EQ(out_array_.doubles[2], 3.0);
  for (const fake_array* a : {&in_array_, &out_array_, &message_array_}) {
    EXPECT_EQ(a->pinned, 1);
    expect_balanced(*a);
  }
}

TEST_F(JniEntryTest, HundredInputsGiveCodeElevenWithItsMessage) {
  in_array_.doubles.assign(100, 0.0);
  EXPECT_EQ(call(&in_array_, &out_array_, &message_array_), 11);
  EXPECT_EQ(message_text(), kTooFewInputs);
  EXPECT_EQ(out_array_.doubles[0], -7.0);
  EXPECT_EQ(g_model.calls, 0);
}

// An array that cannot be pinned is treated like a null one. Input trouble wins over output
// trouble, and a lost message array costs only the text: those two cases return 0 and do run the
// model.
TEST_F(JniEntryTest, NullOrUnpinnableArraysNeverReachTheModel) {
  struct jni_case {
    const char* name;
    bool null_in, null_out, null_message;
    bool unpinnable_in, unpinnable_out, unpinnable_message;
    jint code;
  };
  for (const jni_case& c : {
           jni_case{"null input", true, false, false, false, false, false, 11},
           jni_case{"null output", false, true, false, false, false, false, 13},
           jni_case{"null message", false, false, true, false, false, false, 0},
           jni_case{"all null", true, true, true, false, false, false, 11},
           jni_case{"input not pinned", false, false, false, true, false, false, 11},
           jni_case{"output not pinned", false, false, false, false, true, false, 13},
           jni_case{"message not pinned", false, false, false, false, false, true, 0},
       }) {
    SCOPED_TRACE(c.name);
    // Clears the call count so that each case can expect exactly 0 or 1. The flags are set
    // afterwards for each case, because SetUp does not restore them.
    SetUp();
    in_array_.pinnable = !c.unpinnable_in;
    out_array_.pinnable = !c.unpinnable_out;
    message_array_.pinnable = !c.unpinnable_message;
    EXPECT_EQ(call(c.null_in ? nullptr : &in_array_, c.null_out ? nullptr : &out_array_,
                   c.null_message ? nullptr : &message_array_),
              c.code);
    EXPECT_EQ(g_model.calls, c.code == 0 ? 1 : 0);
    // Covers the early exits too: when the output cannot be pinned, an input pinned before it must
    // still be released. Counters add up over the cases, but equal sums stay equal.
    for (const fake_array* a : {&in_array_, &out_array_, &message_array_}) expect_balanced(*a);
  }
}

TEST_F(JniEntryTest, NullOutputStillReportsIntoThePinnedMessage) {
  EXPECT_EQ(call(&in_array_, nullptr, &message_array_), 13);
  EXPECT_EQ(message_text(), kTooFewOutputs);
}

}  // namespace
