// The field library: layout, comparisons, and text ownership (every test
// runs under AddressSanitizer in the sanitize build, which catches leaks,
// double frees and writes beyond a text's buffer).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "kernel_runtime/field.h"

namespace {

// A field that releases its text when the test ends.
struct owned_field {
  // Holds the only owning pointer to the text. Don't copy an owned_field: the copy would share the
  // text and both destructors would free it.
  field f;
  owned_field() { field_init(&f, FIELD_TEXT); }
  // The delegated constructor must run first, because field_from_text frees the old text and needs
  // a null pointer there, not garbage.
  explicit owned_field(const char* text) : owned_field() { field_from_text(&f, text); }
  ~owned_field() { field_release(&f); }
  field* operator->() { return &f; }
  field* get() { return &f; }
  // Keeps a field without text apart from one that holds the empty text.
  std::string text() const { return f.text != nullptr ? f.text : "<none>"; }
};

// Number and integer fields own no memory, so the plain struct can be returned and dropped without
// a release.
field number(double x) {
  field f;
  field_init(&f, FIELD_NUMBER);
  f.number = x;
  return f;
}

field integer(int32_t x) {
  field f;
  field_init(&f, FIELD_INTEGER);
  f.integer = x;
  return f;
}

TEST(FieldLayoutTest, SixteenBytesWithThePayloadAtByteEight) {
  field f;
  std::memset(&f, 0, sizeof f);
  field_store_output(&f, 1234.5);
  double payload;
  // Reads the raw bytes at offset 8 instead of the member, so a shifted payload fails even if the
  // accessors agree among themselves.
  std::memcpy(&payload, reinterpret_cast<const char*>(&f) + 8, sizeof payload);
  EXPECT_EQ(payload, 1234.5);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&f)[0], 0);
  EXPECT_EQ(field_payload_double(&f), 1234.5);
  EXPECT_EQ(offsetof(field, capacity), 2u);
}

TEST(FieldCompareTest, ThreeWayComparisons) {
  EXPECT_EQ(cmp_double(2, 1), 1);
  EXPECT_EQ(cmp_double(1, 2), -1);
  // Both "greater" and "less" are false for NaN, which leaves 0, the same answer as for equal
  // values.
  EXPECT_EQ(cmp_double(std::nan(""), 1), 0);
  EXPECT_EQ(cmp_int(-5, 3), -1);
  // Only the low byte counts: 0x1FF is compared as 0xFF, and 0x100 as 0x00.
  EXPECT_EQ(cmp_byte(0x1FF, 0x02), 1);
  EXPECT_EQ(cmp_byte(0x100, 0x00), 0);
}

TEST(FieldCompareTest, TypedComparisons) {
  owned_field abc("abc"), abd("abd"), ab("ab");
  const field one = number(1), two = number(2), int_one = integer(1);
  struct compare_case {
    const char* name;
    const field* a;
    const field* b;
    int less, equal, less_equal;
  };
  const compare_case cases[] = {
      {"numbers", &one, &two, 1, 0, 1},
      {"number against integer", &one, &int_one, 0, 0, 0},
      {"integer against number", &int_one, &one, 0, 0, 0},
      {"texts", abc.get(), abd.get(), 1, 0, 1},
      {"equal texts", abc.get(), abc.get(), 0, 1, 1},
      {"prefix", ab.get(), abc.get(), 1, 0, 1},
  };
  for (const compare_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(field_less(c.a, c.b), c.less);
    EXPECT_EQ(field_equal(c.a, c.b), c.equal);
    EXPECT_EQ(field_less_equal(c.a, c.b), c.less_equal);
  }
}

TEST(FieldReadTest, LengthFindAndNumber) {
  owned_field hello("hello"), lo("lo"), num("12.5abc"), none;
  const field n = number(3);
  EXPECT_EQ(field_strlen(&n), -1);
  EXPECT_EQ(field_strlen(none.get()), -1);
  // The temporary lives until the end of the full expression, so its text is still there while the
  // length is read.
  EXPECT_EQ(field_strlen(owned_field("abc").get()), 3);
  // The result is a position counted from 1, while the offset counts from 0: "lo" starts at index
  // 3 and is reported as 4. A search from offset 4 sees only "o" and finds nothing.
  EXPECT_EQ(field_find(hello.get(), lo.get(), 0), 4);
  EXPECT_EQ(field_find(hello.get(), lo.get(), 4), -1);
  EXPECT_EQ(field_find(hello.get(), lo.get(), 99), -1) << "offset beyond the text";
  EXPECT_EQ(field_find(hello.get(), lo.get(), -1), -1);
  EXPECT_EQ(field_find(hello.get(), none.get(), 0), -1);
  // Reads the leading number and ignores the rest. A number field gives 0.0 here, not its own
  // value, since only text is converted.
  EXPECT_EQ(field_to_number(num.get()), 12.5);
  EXPECT_EQ(field_to_number(&n), 0.0);
  EXPECT_LT(field_strcmp(hello.get(), lo.get()), 0);
  EXPECT_GT(field_strcmp(lo.get(), none.get()), 0) << "no text compares as the empty text";
}

// The garbage fill shows that init overwrites the pointer without freeing it. It is meant for
// fresh memory; on a field that owns a text it would leak.
TEST(FieldChangeTest, InitClearsTheWholePayload) {
  field f;
  std::memset(&f, 0x77, sizeof f);
  field_init(&f, FIELD_TEXT);
  EXPECT_EQ(f.text, nullptr);
  EXPECT_EQ(f.capacity, 0);
  field_set_number(2.5, &f);
  EXPECT_EQ(f.type, FIELD_NUMBER);
  EXPECT_EQ(f.number, 2.5);
}

TEST(FieldChangeTest, FromTextCapacityAndRefusal) {
  owned_field f("abc");
  // A text of n characters gets capacity 4n + 1, so 3 gives 13 and 5 gives 21.
  EXPECT_EQ(f->capacity, 13);
  EXPECT_EQ(f.text(), "abc");
  field_from_text(f.get(), "hello");   // the old text is freed
  EXPECT_EQ(f->capacity, 21);
  // The source lies inside the buffer that is about to be replaced, so the copy has to be made
  // before the old text is freed.
  field_from_text(f.get(), f->text + 1);   // from its own text
  EXPECT_EQ(f.text(), "ello");
  field_from_text(f.get(), nullptr);
  EXPECT_EQ(f->text, nullptr);
  const std::string longest(kFieldMaxTextChars, 'x');
  field_from_text(f.get(), longest.c_str());
  // 65533 is 4 * 16383 + 1. One more character would need 65537, beyond what the 16-bit capacity
  // can hold.
  EXPECT_EQ(f->capacity, 65533);
  const std::string too_long(kFieldMaxTextChars + 1, 'x');
  field_from_text(f.get(), too_long.c_str());
  EXPECT_EQ(f->text, nullptr) << "a text beyond the 16-bit capacity is refused";
  EXPECT_EQ(f->capacity, 0);
}

// The buffer for n characters has capacity 4n + 1. A text is replaced only if its old capacity is
// strictly larger: 33 against 9 works, while 5 or 13 against 13 loses the text. The range of n
// must be checked before multiplying, since four times 2000000000 overflows an int.
TEST(FieldChangeTest, MakeStringRules) {
  struct make_case {
    const char* name;
    const char* start;   // nullptr: a number field
    int n;
    bool has_text;
    int capacity;
  };
  const make_case cases[] = {
      {"number field gets a buffer", nullptr, 3, true, 13},
      {"larger text is replaced", "abcdefgh", 2, true, 9},
      {"text with less room ends without text", "a", 3, false, 0},
      {"text with the same room ends without text", "abc", 3, false, 0},
      {"n of 0", "abc", 0, false, 0},
      {"n beyond 16 bits", nullptr, kFieldMaxTextChars + 1, false, 0},
      {"n that would overflow", nullptr, 2000000000, false, 0},
  };
  for (const make_case& c : cases) {
    SCOPED_TRACE(c.name);
    owned_field f;
    if (c.start != nullptr) {
      field_from_text(f.get(), c.start);
    } else {
      field_set_number(1, f.get());
    }
    // The returned struct shares its text with f and does not own it, so it must not be released
    // as well.
    const field copy = field_make_string(f.get(), c.n);
    EXPECT_EQ(f->type, FIELD_TEXT);
    EXPECT_EQ(f->text != nullptr, c.has_text);
    EXPECT_EQ(f->capacity, c.capacity);
    if (c.has_text) {
      EXPECT_EQ(f.text(), "");
    }
    EXPECT_EQ(copy.text, f->text);
  }
}

TEST(FieldChangeTest, ReleaseClearsAndAssignReplaces) {
  owned_field source("hello"), target("old text");
  // The source comes first and the target second. The target gets its own copy, so each field can
  // be released independently.
  field_assign(source.get(), target.get());   // frees "old text" (leak check)
  EXPECT_EQ(target.text(), "hello");
  EXPECT_NE(target->text, source->text);
  EXPECT_EQ(target->capacity, 21);
  // Assigning a field to itself must not free the text before copying it.
  field_assign(target.get(), target.get());
  EXPECT_EQ(target.text(), "hello");
  const field n = number(4.25);
  field_assign(&n, target.get());
  EXPECT_EQ(target->type, FIELD_NUMBER);
  EXPECT_EQ(target->number, 4.25);
  owned_field none;
  field_assign(none.get(), source.get());
  EXPECT_EQ(source->text, nullptr);
  owned_field released("x");
  // Release sets the pointer to null. That is what lets the later release, the free and the
  // destructor run on the same field.
  field_release(released.get());
  EXPECT_EQ(released->text, nullptr);
  field_release(released.get());   // a second release is harmless
  field_free_text(released.get());
}

TEST(FieldChangeTest, DupTextGivesAnOwnCopy) {
  owned_field original("abc");
  field copy = original.f;   // shares the text
  // Must replace the shared pointer without freeing it, because the original still owns that text.
  // The copy is a plain field, so the test releases it by hand.
  field_dup_text(&copy);
  EXPECT_NE(copy.text, original->text);
  EXPECT_STREQ(copy.text, "abc");
  EXPECT_EQ(copy.capacity, 13);
  field_release(&copy);
}

// Positions count from 1 and include both ends. A fresh target gets capacity 4 * (last - first) +
// 1, so 2..4 gives 9, but 2..2 gives 1, room for the NUL alone. An existing target keeps its
// buffer and cuts the result: "x" has capacity 5, so 1..5 yields only "hell".
TEST(FieldChangeTest, Substrings) {
  struct substr_case {
    const char* name;
    const char* target;   // nullptr: a fresh field
    int first, last;
    std::string expected;
    int capacity;
  };
  const substr_case cases[] = {
      {"2..4 into a fresh field", nullptr, 2, 4, "ell", 9},
      {"first = last into a fresh field is empty", nullptr, 2, 2, "", 1},
      {"into an existing text", "xxxxxx", 1, 3, "hel", 25},
      {"cut to the target's room", "x", 1, 5, "hell", 5},
      {"positions beyond the text are clamped", "xxxxxxxxxx", 4, 99, "lo", 41},
      {"an empty range empties the target", "xyz", 3, 2, "", 13},
  };
  owned_field hello("hello");
  for (const substr_case& c : cases) {
    SCOPED_TRACE(c.name);
    owned_field target;
    if (c.target != nullptr) field_from_text(target.get(), c.target);
    field_substr(hello.get(), target.get(), c.first, c.last);
    EXPECT_EQ(target.text(), c.expected);
    EXPECT_EQ(target->capacity, c.capacity);
  }
  // A field may take a substring of itself.
  field_substr(hello.get(), hello.get(), 2, 3);
  // The source text is also the buffer being written, so the characters have to survive the
  // overlap.
  EXPECT_EQ(hello.text(), "el");
}

TEST(FieldChangeTest, ConcatIsBoundedByTheTarget) {
  owned_field a("abc"), b("defg");
  owned_field fresh;
  field_concat(a.get(), b.get(), fresh.get());
  EXPECT_EQ(fresh.text(), "abcdefg");
  // The new capacity comes from the operands' capacities, not their lengths: 13 and 17 give 121.
  EXPECT_EQ(fresh->capacity, 4 * (13 + 17) + 1);
  owned_field small("xx");   // capacity 9: room for 8 characters
  owned_field long_b("0123456789");
  field_concat(a.get(), long_b.get(), small.get());
  EXPECT_EQ(small.text(), "abc01234");
  field_concat(a.get(), b.get(), a.get());   // the target may be an operand
  EXPECT_EQ(a.text(), "abcdefg");
  // A null target is ignored; getting past this call is the whole check.
  field_concat(a.get(), b.get(), nullptr);
  // Operands whose capacities would need more than 16 bits are refused.
  const std::string big(9000, 'y');
  // 9000 characters have capacity 36001, and two of those would need 4 * 72002 + 1 bytes. The
  // target stays without text.
  owned_field huge(big.c_str()), target;
  field_concat(huge.get(), huge.get(), target.get());
  EXPECT_EQ(target->text, nullptr);
}

// "abcdef" needs 7 bytes with its NUL. Capacity 7 is just enough and stays; capacity 6 is not, so
// the source's 13 is added and gives 19.
TEST(FieldChangeTest, AppendGrowsByTheSourcesCapacity) {
  owned_field def("def");   // capacity 13
  for (const auto& [capacity, expected_capacity] : {std::pair{6, 19}, std::pair{7, 7}}) {
    SCOPED_TRACE(capacity);
    owned_field target("abc");
    // Lowers only the recorded capacity; the real buffer is larger, so both cases start from the
    // same memory.
    target->capacity = static_cast<uint16_t>(capacity);   // buffer is 13 bytes
    field_append(def.get(), target.get());
    EXPECT_EQ(target.text(), "abcdef");
    EXPECT_EQ(target->capacity, expected_capacity);
  }
  owned_field fresh;
  field_append(def.get(), fresh.get());
  EXPECT_EQ(fresh.text(), "def");
  EXPECT_EQ(fresh->capacity, 13);
  // The end of the source moves while it is being appended to, so its length has to be fixed
  // before copying.
  field_append(def.get(), def.get());   // appending a field to itself
  EXPECT_EQ(def.text(), "defdef");
  owned_field empty_source;
  owned_field target("abc");
  field_append(empty_source.get(), target.get());
  EXPECT_EQ(target.text(), "abc");
}

TEST(FieldChangeTest, FromNumberFormatsAndNeverOverflows) {
  owned_field fresh;
  field_from_number(1.5, 2, fresh.get());
  EXPECT_EQ(fresh.text(), "1.50");
  EXPECT_EQ(fresh->capacity, 81);
  owned_field small("ab");   // capacity 9
  field_from_number(-3.25, 1, small.get());
  // -3.25 is exact in binary and lies halfway, so it is rounded to the even digit 2, not up to
  // -3.3.
  EXPECT_EQ(small.text(), "-3.2");
  field_from_number(1e300, 2, small.get());   // 304 characters: grows
  // 301 digits, the point and two decimals make 304, far beyond the old capacity of 9, so the
  // target must grow instead of being cut.
  EXPECT_EQ(small.text().size(), 304u);
  EXPECT_EQ(small.text().substr(0, 2), "10");
  // A refused number also drops the previous text, so no stale value is left behind.
  field_from_number(1.0, 100000, small.get());   // cannot fit 16 bits
  EXPECT_EQ(small->text, nullptr);
  field n = number(2);
  // Negative decimals count as 0, which gives "7" without a point.
  field_from_number(7, -3, &n);   // a number field becomes a text
  EXPECT_STREQ(n.text, "7");
  field_release(&n);
}

}  // namespace
