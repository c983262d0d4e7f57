// Multiple-index file: header and tag table bytes, tag slots, key builders,
// header checks, encoders, and a tag's tree stored through the file.
#include "sql_engine/foundation/store/index_file.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

using namespace std::string_literals;

#include "sql_engine/foundation/store/byte_order.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"

namespace lomasql {
namespace {

using store::getU16;
using store::getU32;
using testing::TempDir;

// Reads through a stream of its own, so it sees just what has reached the disk: a caller must
// flush or close the index file first. A file that can't be opened gives an empty vector.
std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file. The stream is a temporary, so it is flushed and closed at the end of
// the statement and an open right after it sees the new bytes.
void writeAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Follows the block count through two steps: an empty file is 4 blocks of 512 bytes, and one tag
// adds a header page and a root leaf of 2 blocks each. Offsets into the file are therefore block
// number times 512.
TEST(IndexFile, NewFileAndFirstTagMatchTheLayout) {
  TempDir dir;
  std::string path = dir.file("KUNDEN.MDX");
  DBFIndexfile f;
  ASSERT_EQ(f.create(path.c_str(), "kunden"), 1);
  EXPECT_EQ(f.name(), dir.file("kunden.mdx"));
  auto bytes = readAll(f.name());
  ASSERT_EQ(bytes.size(), 2048u);
  EXPECT_EQ(bytes[0], 2);
  // The s suffix keeps the zero bytes in the expected string; a plain literal would end at the
  // first of them. The name was passed in lower case and is stored in upper case.
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 12), "KUNDEN\0\0"s);
  EXPECT_EQ(getU16(&bytes[20]), 2);
  EXPECT_EQ(getU16(&bytes[22]), 1024);
  EXPECT_EQ(bytes[24], 1);
  EXPECT_EQ(bytes[25], 48);
  EXPECT_EQ(getU16(&bytes[26]), 32);
  EXPECT_EQ(bytes[28], 0);
  EXPECT_EQ(bytes[30], 1);
  // The next unused block: 2048 / 512 = 4. It reads 8 once the tag has taken blocks 4 to 7.
  EXPECT_EQ(getU32(&bytes[32]), 4u);
  EXPECT_EQ(bytes[529], 0);
  EXPECT_EQ(bytes[1], bytes[44]);
  ASSERT_EQ(f.addTag("KDNR", 'N', 4), 1);
  ASSERT_EQ(f.initTagRoot(1), 1);
  ASSERT_EQ(f.flush(), 1);  // the bytes on disk
  bytes = readAll(f.name());
  EXPECT_EQ(bytes[529], 1);
  EXPECT_EQ(bytes[28], 1);
  // Slots are 32 bytes each and count from 1, so slot 1 lies at 512 + 32 = 544.
  EXPECT_EQ(getU32(&bytes[544]), 4u);                       // header page at blocks 4-5
  EXPECT_EQ(std::string(bytes.begin() + 548, bytes.begin() + 559), "KDNR\0\0\0\0\0\0\0"s);
  EXPECT_EQ(bytes[544 + 20], 'I');
  const uint8_t* tag = &bytes[4 * 512];
  EXPECT_EQ(getU32(tag), 6u);                                // root leaf at blocks 6-7
  EXPECT_EQ(getU32(tag + 4), 4u);
  EXPECT_EQ(tag[8], 2);
  EXPECT_EQ(tag[9], 'I');
  EXPECT_EQ(getU16(tag + 12), 4);
  // An entry is a 4-byte record number plus the 4-byte key, 8 bytes in all. 126 of them end at 8 +
  // 126 * 8 = 1016, which leaves room for the extra child number that an interior page holds after
  // its last entry; 127 would fill the page to 1024.
  EXPECT_EQ(getU16(tag + 14), 126);
  EXPECT_EQ(getU16(tag + 16), 1);
  EXPECT_EQ(getU16(tag + 18), 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tag + 24)), "KDNR");
  EXPECT_EQ(tag[246], 1);
  EXPECT_EQ(getU32(tag + 248), 4u);
  EXPECT_EQ(getU32(tag + 252), 6u);
  EXPECT_EQ(getU32(&bytes[32]), 8u);
  EXPECT_EQ(getU32(&bytes[6 * 512 + 4]), 4u);                // root leaf links to the header page
}

// A name of up to 10 characters takes one slot, and the 11-character one takes two, so the count
// goes from 1 to 3. Lookup ignores case and gives the first slot of the pair.
TEST(IndexFile, LongNamesTakeTwoSlotsAndTheTableHas47) {
  TempDir dir;
  DBFIndexfile f;
  ASSERT_EQ(f.create(dir.file("t.mdx").c_str(), "T"), 1);
  ASSERT_EQ(f.addTag("TENCHARSXX", 'C', 8), 1);
  EXPECT_EQ(f.slotCount(), 1u);
  ASSERT_EQ(f.addTag("ELEVENCHARS", 'C', 8), 1);
  EXPECT_EQ(f.slotCount(), 3u);
  EXPECT_EQ(f.findTagSlot("elevenchars"), 2u);
  EXPECT_EQ(f.slotName(2), "ELEVENCHARS");
  EXPECT_EQ(f.addTag("TENCHARSXX", 'C', 8), 0);  // same name
  // Bounded by the slots used, not by i: T0 to T42 take the count from 3 to 46. With one slot
  // left, a two-slot name is refused while a short one still fits.
  for (int i = 0; f.slotCount() < 46; ++i) ASSERT_EQ(f.addTag(("T" + std::to_string(i)).c_str(), 'D', 8), 1);
  EXPECT_EQ(f.addTag("LONGNAMEDTAG", 'C', 8), 0);
  EXPECT_EQ(f.addTag("SHORT", 'C', 8), 1);
  EXPECT_EQ(f.slotCount(), 47u);
  EXPECT_EQ(f.addTag("MORE", 'C', 8), 0);
  EXPECT_EQ(f.addTag("LOGIC", 'L', 1), 0);
  f.close();
  ASSERT_EQ(f.open(), 1);
  EXPECT_EQ(f.slotCount(), 47u);
  EXPECT_EQ(f.findTagSlot("SHORT"), 47u);
}

// Each case changes one byte of a fresh copy of the good file, so a refused open is due to that
// byte alone.
TEST(IndexFile, CorruptHeadersDoNotOpen) {
  TempDir dir;
  std::string path = dir.file("t.mdx");
  {
    DBFIndexfile f;
    ASSERT_EQ(f.create(path.c_str(), "T"), 1);
    ASSERT_EQ(f.addTag("A", 'C', 8), 1);
  }
  const auto good = readAll(path);
  struct Case { const char* what; size_t at; uint8_t value; };
  // The fields are little-endian, so one byte is enough: 0x02 at 22 turns 1024 into 1026, and 0x40
  // at 545 turns header block 4 into 0x4004 = 16388, far past the end.
  const Case cases[] = {{"tag table capacity", 25, 47}, {"bytes per page", 22, 0x02},
                        {"slots in use", 28, 48}, {"version", 0, 3},
                        {"tag header beyond the file", 545, 0x40}, {"unknown key type", 564, 'X'}};
  for (const Case& c : cases) {
    auto bad = good;
    bad[c.at] = c.value;
    writeAll(path, bad);
    DBFIndexfile f;
    f.setName(path.c_str());
    EXPECT_EQ(f.open(), 0) << c.what;
    EXPECT_EQ(f.lastErrorText(), "corrupt file " + path) << c.what;
  }
}

// 512 leaves a remainder of 2 when divided by 3, so the encoder is refused with a message on
// stderr, and the AES encoder set before it stays in place.
TEST(IndexFile, EncodersMustDivideThePage) {
  struct OddBlock : TableEncoder {
    void decrypt(uint8_t*, uint32_t) const override {}
    void encrypt(uint8_t*, uint32_t) const override {}
    const char* name() const override { return "ODD"; }
    uint32_t blockSize() const override { return 3; }
  };
  DBFIndexfile f;
  EXPECT_EQ(f.setEncoder(createTableEncoder("AES", "x")), 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(f.setEncoder(std::make_shared<OddBlock>()), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Bad encoder: ODD, 512 not a multiple of 3\n");
  EXPECT_STREQ(f.encoder()->name(), "AES");
}

// In each stored entry the record number fills the first 4 bytes and the key starts at e + 4.
TEST(IndexKeys, BuildersMakeTheStoredForms) {
  uint8_t e[20];
  // The 10 characters are cut to the 8 key bytes and put in upper case by the DOS code page, where
  // 0x81 is ü and 0x9A is Ü.
  makeCharKey(e, 12, 10, 0, 7, "m\x81ller    ");
  EXPECT_EQ(getU32(e), 7u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(e + 4), 8), "M\x9aLLER  ");
  struct IntCase { const char* text; int32_t value; };
  // Blank text gets the smallest value and so sorts first, sharing its key with numbers too small
  // for 32 bits. Numbers out of range stop at the nearest end, and a fraction is cut off, not
  // rounded.
  const IntCase ints[] = {{"   42", 42}, {" -7", -7}, {"", INT32_MIN}, {"    ", INT32_MIN},
                          {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN},
                          {"12.9", 12}, {"x1", 0}};
  for (const IntCase& c : ints) {
    makeIntKey(e, 8, static_cast<uint32_t>(std::strlen(c.text)), 0, 0, c.text);
    EXPECT_EQ(static_cast<int32_t>(getU32(e + 4)), c.value) << c.text;
  }
  makeDoubleKey(e, 12, 8, 0, 0, "        ");
  double d;
  // Copied out because e + 4 need not be aligned for a double.
  std::memcpy(&d, e + 4, 8);
  EXPECT_EQ(d, -DBL_MAX);
  makeDoubleKey(e, 12, 8, 0, 0, "  -12.50");
  std::memcpy(&d, e + 4, 8);
  EXPECT_EQ(d, -12.5);
  makeDateKey(e, 12, 8, 0, 0, "20000101");
  std::memcpy(&d, e + 4, 8);
  // Dates are stored as Julian day numbers, and a blank date as 0, ahead of real ones.
  EXPECT_EQ(d, 2451545.0);
  makeDateKey(e, 12, 8, 0, 0, "        ");
  std::memcpy(&d, e + 4, 8);
  EXPECT_EQ(d, 0.0);
  // The literal is split because a, b and c are hex digits and would otherwise be read as part of
  // the \x escape. The first byte is the length, and the blanks after the 3 counted bytes are
  // stored as zeros.
  makeBinaryKey(e, 20, 8, 0, 0, "\x03" "abc    ");
  EXPECT_EQ(e[4], 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(e + 5), 3), "abc");
  EXPECT_EQ(std::vector<uint8_t>(e + 8, e + 20), std::vector<uint8_t>(12, 0));
  uint8_t a[8] = {2, 'a', 'b'}, b[8] = {3, 'a', 'b', 'c'}, z[8] = {0};
  EXPECT_LT(compareBinaryKeys(7, a, b), 0);
  EXPECT_LT(compareBinaryKeys(7, z, a), 0);
  makeDecimalKey(e, 16, 6, 2, 0, "123.45");
  EXPECT_EQ(std::vector<uint8_t>(e + 4, e + 8), (std::vector<uint8_t>{0x37, 0x15, 0x12, 0x34}));
}

// Character keys are cut to the significant-characters setting, while type S keeps its full length
// of 14. A setting out of range returns 0 yet still takes effect at the nearest limit, 1 or 100.
TEST(IndexKeys, KeyLengthsOfFieldsAndSettings) {
  uint32_t len;
  EXPECT_EQ(keyTypeOfField('C', 20, 0, &len), 'C');
  EXPECT_EQ(len, 8u);
  EXPECT_EQ(keyTypeOfField('N', 10, 0, &len), 'I');
  EXPECT_EQ(len, 4u);
  EXPECT_EQ(keyTypeOfField('N', 12, 0, &len), 'N');
  EXPECT_EQ(len, 12u);
  EXPECT_EQ(keyTypeOfField('N', 8, 2, &len), 'N');
  EXPECT_EQ(keyTypeOfField('S', 14, 0, &len), 'C');
  EXPECT_EQ(len, 14u);
  EXPECT_EQ(keyTypeOfField('L', 1, 0, &len), 0);
  EXPECT_EQ(setMaxSignificantChars(12), 1);
  EXPECT_EQ(keyTypeOfField('C', 20, 0, &len), 'C');
  EXPECT_EQ(len, 12u);
  EXPECT_EQ(setMaxSignificantChars(0), 0);
  EXPECT_EQ(maxSignificantChars(), 1);
  EXPECT_EQ(setMaxSignificantChars(500), 0);
  EXPECT_EQ(maxSignificantChars(), 100);
  // The setting is shared by the whole process, so it goes back to 8 for the tests that run later.
  setMaxSignificantChars(8);
  EXPECT_EQ(itemSizeFor(4), 8u);
  EXPECT_EQ(maxKeysFor(8, 2), 126u);
  EXPECT_EQ(itemSizeFor(6), 12u);
  EXPECT_EQ(maxKeysFor(12, 2), 84u);
  EXPECT_EQ(maxKeysFor(16, 2), 63u);
  // 4 + 14 = 18 bytes are rounded up to a multiple of 4, giving 20.
  EXPECT_EQ(maxKeysFor(itemSizeFor(14), 2), 50u);
}

// Records 1 to 500 get the keys N999 down to N500, so key order is the reverse of record order and
// the walk must start at record 500.
TEST(IndexFile, EncryptedTagSurvivesReopen) {
  TempDir dir;
  std::string path = dir.file("t.mdx");
  auto enc = createTableEncoder("AES", "idx");
  {
    DBFIndexfile f;
    f.setEncoder(enc);
    ASSERT_EQ(f.create(path.c_str(), "T"), 1);
    ASSERT_EQ(f.addTag("NAME", 'C', 8), 1);
    ASSERT_EQ(f.initTagRoot(1), 1);
    // The tag has to be selected before the loop, which uses its key builder and inserts into its
    // tree.
    ASSERT_EQ(f.selectTag(1, 1), 1);
    for (uint32_t r = 1; r <= 500; ++r) {
      uint8_t e[12];
      std::string text = "N" + std::to_string(1000 - r);
      f.builder()(e, 12, static_cast<uint32_t>(text.size()), 0, r, text.c_str());
      ASSERT_EQ(f.insertKey(e), 1);
    }
  }
  DBFIndexfile f;
  f.setName(path.c_str());
  f.setEncoder(enc);
  ASSERT_EQ(f.open(), 1);
  ASSERT_EQ(f.checkTags(), 1);
  ASSERT_EQ(f.selectTagByName("name"), 1);
  std::vector<uint32_t> order;
  do order.push_back(f.currentRecno()); while (f.next() == 1);
  ASSERT_EQ(order.size(), 500u);
  EXPECT_EQ(order.front(), 500u);
  EXPECT_EQ(order.back(), 1u);
  auto cursor = f.detachTag("NAME");
  ASSERT_NE(cursor, nullptr);
  uint8_t lo[12], hi[12];
  cursor->builder()(lo, 12, 3, 0, 0, "N50");
  cursor->builder()(hi, 12, 3, 0, 0, "N50");
  std::set<uint32_t> found;
  ASSERT_EQ(cursor->tree().rangeSearch(lo, hi, [&](uint32_t r) { found.insert(r); return true; }), 1);
  EXPECT_EQ(found, std::set<uint32_t>{});  // "N50" followed by digits is not "N50" plus blanks
  DBFIndexfile plain;
  plain.setName(path.c_str());
  // Opening works without the encoder; the mismatch shows only when the tag is selected.
  ASSERT_EQ(plain.open(), 1);
  EXPECT_EQ(plain.selectTag(1, 0), 0);
}

}  // namespace
}  // namespace lomasql
