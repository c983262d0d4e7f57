// Translation tables: binary search hits, misses with codes 30 and 31.
#include <gtest/gtest.h>

#include <string>

#include "kernel_runtime/translation.h"

namespace {

// Checks lookups in both directions over one small pair of tables: text to code by searching the
// texts, and code to text by searching the codes and following a position back into the texts.
// Entries stand in ascending text order, which the binary search relies on.
const translation_text_entry kTexts[] = {{"KH", 10}, {"TK", 30}, {"VK", 20}};
// Sorted by code; the second number is a position in kTexts, not a code. Code 20 gives position 2,
// and kTexts[2] is "VK".
const translation_code_entry kCodes[] = {{10, 0}, {20, 2}, {30, 1}};

TEST(TranslationTest, TextToCode) {
  error_record error;
  EXPECT_EQ(translate_text("TK", kTexts, 3, "SPARTE", &error), 30);
  EXPECT_EQ(translate_text("KH", kTexts, 3, "SPARTE", &error), 10);
  EXPECT_EQ(error.code, 0);
  EXPECT_EQ(translate_text("XX", kTexts, 3, "SPARTE", &error), 0);
  EXPECT_EQ(error.code, 30);
  EXPECT_EQ(std::string(error.message),
            "Unbekannter Uebersetzungseintrag 'XX' in Feld 'SPARTE'.");
}

TEST(TranslationTest, CodeToText) {
  error_record error;
  EXPECT_STREQ(translate_code(20, kTexts, kCodes, 3, "SPARTE", &error), "VK");
  EXPECT_STREQ(translate_code(30, kTexts, kCodes, 3, "SPARTE", &error), "TK");
  EXPECT_EQ(error.code, 0);
  EXPECT_STREQ(translate_code(40, kTexts, kCodes, 3, "SPARTE", &error), "");
  EXPECT_EQ(error.code, 31);
  EXPECT_EQ(std::string(error.message), "Unbekannter Uebersetzungswert '40' in Feld 'SPARTE'.");
  // Written as a subtraction because 2147483648 does not fit a 32-bit int; the smallest int must
  // still print with all its digits.
  EXPECT_STREQ(translate_code(-2147483647 - 1, kTexts, kCodes, 3, "F", &error), "");
  EXPECT_EQ(std::string(error.message),
            "Unbekannter Uebersetzungswert '-2147483648' in Feld 'F'.");
}

TEST(TranslationTest, MissesReplaceAPendingErrorAndEmptyTablesAlwaysMiss) {
  error_record error;
  error.code = 2;
  EXPECT_EQ(translate_text("KH", kTexts, 3, "S", &error), 10) << "searches despite the code";
  // The count, not the array, bounds the search: with 0 entries even "KH" misses, and code 30
  // replaces the pending 2.
  EXPECT_EQ(translate_text("KH", kTexts, 0, "S", &error), 0);
  EXPECT_EQ(error.code, 30);
  EXPECT_STREQ(translate_code(10, kTexts, kCodes, 0, "S", &error), "");
  EXPECT_EQ(error.code, 31);
  EXPECT_EQ(translate_text(nullptr, kTexts, 3, nullptr, &error), 0);
}

TEST(TranslationTest, IndexPositionsOutsideTheTableMiss) {
  // Code 10 is found, but its position 7 lies beyond the table, so the result is the same as for
  // an unknown code.
  const translation_code_entry broken[] = {{10, 7}};
  error_record error;
  EXPECT_STREQ(translate_code(10, kTexts, broken, 1, "S", &error), "");
  EXPECT_EQ(error.code, 31);
}

TEST(TranslationTest, ComparisonCallbacks) {
  EXPECT_LT(cmp_text_entry(&kTexts[0], &kTexts[1]), 0);
  EXPECT_EQ(cmp_code_entry(&kCodes[1], &kCodes[1]), 0);
  EXPECT_GT(cmp_code_entry(&kCodes[2], &kCodes[0]), 0);
  // Only the first three characters count here; the fourth decides below.
  EXPECT_EQ(text_ncompare("abcX", "abcY", 3), 0);
  EXPECT_LT(text_ncompare("abcX", "abcY", 4), 0);
}

}  // namespace
