// Data file: byte-exact header and records against hand-built fixtures, the
// free-record list, the cursor, encryption, repair and corrupt-file checks.
#include "sql_engine/foundation/store/dbf_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "sql_engine/foundation/store/byte_order.h"
#include "sql_engine/foundation/text/crc32.h"
#include "sql_engine/foundation/store/dbf_layout.h"
#include "sql_engine/foundation/values/calendar_date.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"

namespace lomasql {
namespace {

using testing::TempDir;

std::vector<uint8_t> readAll(const std::string& path) {
  // An unopenable path is not reported here: the result is then an empty vector, so the comparison
  // in the calling test fails instead.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The temporary stream truncates an existing file and is destroyed at the end of the statement,
  // so the bytes are written out before a test opens the path again.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

struct Field { const char* name; char type; uint8_t length; uint8_t decimals; };

// Builds the descriptor block that create() takes. count receives the number of 32-byte slots, not
// of fields, because a long name takes a second slot; the slot numbers used by fieldPtr() and
// findField() count the same way.
std::vector<uint8_t> slotsFor(std::initializer_list<Field> fields, uint32_t* count) {
  // Room for two slots per field, the most a field takes in these tests; the unused tail is cut
  // off below once the real number is known.
  std::vector<uint8_t> slots(64 * fields.size());
  uint32_t used = 0;
  for (const Field& f : fields) used += dbf::makeDescriptor(slots.data() + 32 * used, f.name, f.type, f.length, f.decimals, false);
  slots.resize(32 * used);
  *count = used;
  return slots;
}

// NAME C10, AGE N3: record length 5 + 13.
void createPeople(DBFFile& f, const std::string& path) {
  uint32_t n;
  auto slots = slotsFor({{"name", 'C', 10, 0}, {"age", 'N', 3, 0}}, &n);
  // A failed ASSERT leaves only this helper, not the test that called it, hence the error text in
  // the message.
  ASSERT_EQ(f.create(path.c_str(), slots.data(), n, 0), 1) << f.lastError();
}

// Fills the two fields by hand and appends the record. The texts are copied without a terminator
// or length check, so name must fit 10 bytes and age 3.
void appendPerson(DBFFile& f, const char* name, const char* age) {
  // Must come first: the copies below overwrite only the characters given, and the rest of each
  // field has to be spaces already.
  f.blankRecord();
  std::memcpy(f.fieldPtr(1), name, std::strlen(name));
  // Numbers stand right-aligned: "7" goes to offset 3 - 1 = 2 of the field and leaves two blanks
  // before it.
  std::memcpy(f.fieldPtr(2) + 3 - std::strlen(age), age, std::strlen(age));
  ASSERT_EQ(f.appendRecord(1), 1);
}

TEST(DbfFile, NewFileMatchesHandBuiltBytes) {
  TempDir dir;
  DBFFile f;
  createPeople(f, dir.file("people.dbf"));
  appendPerson(f, "ANNA", "42");
  // The file is compared as a whole, so everything has to be written out before it is read back.
  f.close();
  std::vector<uint8_t> expected(32, 0);
  expected[0] = 0x0A;
  expected[4] = 1;                       // one record
  expected[8] = 97;                      // 32 * 2 + 33
  expected[10] = 18;                     // 5 + 10 + 3
  // Byte 12 of a descriptor is the field's offset in the record: NAME starts at 5, after the
  // delete mark and four checksum bytes, and AGE at 5 + 10 = 15.
  uint8_t name[32] = {'N', 'A', 'M', 'E'}; name[11] = 'C'; name[12] = 5; name[16] = 10;
  uint8_t age[32] = {'A', 'G', 'E'}; age[11] = 'N'; age[12] = 15; age[16] = 3;
  expected.insert(expected.end(), name, name + 32);
  expected.insert(expected.end(), age, age + 32);
  expected.push_back(0x0D);
  const char data[] = "ANNA       42";
  // The checksum covers the 13 field bytes only, not the delete mark before them. It is stored
  // lowest byte first.
  uint32_t crc = crc32(reinterpret_cast<const uint8_t*>(data), 13);
  expected.push_back(' ');
  for (int i = 0; i < 4; ++i) expected.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  expected.insert(expected.end(), data, data + 13);
  EXPECT_EQ(readAll(dir.file("people.dbf")), expected);
}

TEST(DbfFile, FreeHeadIsSplitOverTheHeader) {
  uint8_t h[32] = {};
  // 40000 is 0x9C40: the low half goes to bytes 12 and 13, low byte first, and the high half to
  // bytes 1 (highest) and 2, which stay zero for a number below 65536.
  dbf::putRawFreeHead(h, 40000);
  EXPECT_EQ(h[1], 0x00);
  EXPECT_EQ(h[2], 0x00);
  EXPECT_EQ(h[12], 0x40);
  EXPECT_EQ(h[13], 0x9C);
  dbf::putRawFreeHead(h, 0x01020304);
  EXPECT_EQ(h[1], 1);
  EXPECT_EQ(h[2], 2);
  EXPECT_EQ(dbf::rawFreeHead(h), 0x01020304u);
  // The free count is split as well: its top byte stands in byte 3, the next in byte 29 and the
  // lowest in byte 31.
  dbf::putRawFreeCount(h, 0x0A0B0C0D);
  EXPECT_EQ(h[3], 0x0A);
  EXPECT_EQ(h[29], 0x0B);
  EXPECT_EQ(h[31], 0x0D);
}

TEST(DbfFile, AesPadsRecordsToWholeBlocksXorDoesNot) {
  TempDir dir;
  uint32_t n;
  auto slots = slotsFor({{"a", 'C', 20, 0}}, &n);
  DBFFile aes;
  aes.setEncoder(createTableEncoder("AES", "pw"));
  ASSERT_EQ(aes.create(dir.file("a.dbf").c_str(), slots.data(), n, 0), 1);
  // The 5-byte prefix is not padded: 20 field bytes round up to two 16-byte blocks, so 5 + 32 =
  // 37. XOR keeps the length, 5 + 20 = 25.
  EXPECT_EQ(aes.recordLength(), 37u);
  auto bytes = readAll(dir.file("a.dbf"));
  EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 19), "AES");
  EXPECT_EQ(bytes[15], 1);
  DBFFile x;
  x.setEncoder(createTableEncoder("XOR", "pw"));
  ASSERT_EQ(x.create(dir.file("x.dbf").c_str(), slots.data(), n, 0), 1);
  EXPECT_EQ(x.recordLength(), 25u);
}

TEST(DbfFile, EncryptedTableNeedsTheRightPassphrase) {
  TempDir dir;
  std::string path = dir.file("secret.dbf");
  {
    // The block ends the writer's life before the raw bytes are read and the table is opened
    // again.
    DBFFile f;
    f.setEncoder(createTableEncoder("AES", "right"));
    createPeople(f, path);
    appendPerson(f, "BERT", "7");
    appendPerson(f, "CARL", "19");
  }
  auto raw = readAll(path);
  EXPECT_EQ(std::search(raw.begin(), raw.end(), "BERT", "BERT" + 4), raw.end());
  DBFFile wrong;
  wrong.setName(path.c_str());
  EXPECT_EQ(wrong.open("wrong"), 0);
  // The error text must not repeat the passphrase that was tried.
  EXPECT_EQ(wrong.lastError().find("wrong"), std::string::npos);
  DBFFile right;
  right.setName(path.c_str());
  ASSERT_EQ(right.open("right"), 1);
  EXPECT_TRUE(right.checkPassphrase(right.encoder()->keyText().c_str()));
  // open() leaves the cursor on record 1 with its fields deciphered, so no goTo() is needed before
  // reading them.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(right.fieldPtr(1)), 4), "BERT");
  EXPECT_TRUE(right.crcMatches());
  EXPECT_EQ(right.next(), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(right.fieldPtr(1)), 4), "CARL");
  EXPECT_TRUE(right.crcMatches());
}

TEST(DbfFile, FreeListIsAStackReusedByAppends) {
  TempDir dir;
  DBFFile f;
  createPeople(f, dir.file("p.dbf"));
  for (int i = 1; i <= 8; ++i) appendPerson(f, "P", std::to_string(i).c_str());
  // deleteRecord() works on the current record, so each delete needs its goTo() first.
  ASSERT_EQ(f.goTo(3), 1);
  ASSERT_EQ(f.deleteRecord(1), 1);
  ASSERT_EQ(f.goTo(7), 1);
  ASSERT_EQ(f.deleteRecord(1), 1);
  // Deleting 3 and then 7 gives the chain 7 -> 3. The cursor still stands on 7, so readFreeLink()
  // returns the link to 3, and the appends below take 7, then 3, then the new record 9.
  EXPECT_EQ(f.freeHead(), 7u);
  EXPECT_EQ(f.freeCount(), 2u);
  EXPECT_EQ(f.readFreeLink(), 3u);
  ASSERT_EQ(f.flush(), 1);  // the bytes on disk
  auto bytes = readAll(dir.file("p.dbf"));
  // Record numbers start at 1, so six records of 18 bytes lie between the 97-byte header and
  // record 7.
  size_t rec7 = 97 + 6 * 18;
  EXPECT_EQ(bytes[rec7], '*');
  // In a free record the link takes the four bytes that hold the checksum of a live one, but
  // highest byte first.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + rec7 + 1, bytes.begin() + rec7 + 5),
            (std::vector<uint8_t>{0, 0, 0, 3}));
  appendPerson(f, "Q", "70");
  EXPECT_EQ(f.currentRecno(), 7u);
  EXPECT_EQ(f.freeCount(), 1u);
  EXPECT_FALSE(f.previousContent().empty());
  appendPerson(f, "Q", "30");
  EXPECT_EQ(f.currentRecno(), 3u);
  EXPECT_EQ(f.freeCount(), 0u);
  appendPerson(f, "Q", "90");
  EXPECT_EQ(f.currentRecno(), 9u);
  EXPECT_EQ(f.recordCount(), 9u);
}

TEST(DbfFile, CorruptFreeHeadIsReportedAndNeverOverwritesLiveRecords) {
  TempDir dir;
  std::string path = dir.file("p.dbf");
  {
    DBFFile f;
    createPeople(f, path);
    appendPerson(f, "LIVE", "1");
    appendPerson(f, "LIVE", "2");
  }
  auto bytes = readAll(path);
  dbf::putRawFreeHead(bytes.data(), 2);  // names a live record
  writeAll(path, bytes);
  DBFFile f;
  f.setName(path.c_str());
  // open() accepts the bad head; it is the append that looks at the record named, finds it not
  // deleted, reports the list and goes to the end of the file.
  ASSERT_EQ(f.open(nullptr), 1);
  ::testing::internal::CaptureStderr();
  appendPerson(f, "NEW", "3");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "***** LOMA SQL internal error: corrupt freelist in " + path + "\n");
  EXPECT_EQ(f.currentRecno(), 3u);
  ASSERT_EQ(f.goTo(2), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f.fieldPtr(1)), 4), "LIVE");
  // Second kind of bad head: 50 lies beyond the three records. It is put straight into the header
  // in memory, so the open table meets it without being reopened.
  dbf::putRawFreeHead(const_cast<uint8_t*>(f.header()), 50);
  ::testing::internal::CaptureStderr();
  appendPerson(f, "NEW", "4");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "***** LOMA SQL internal error: corrupt freelist in " + path + "\n");
  EXPECT_EQ(f.currentRecno(), 4u);
}

TEST(DbfFile, PartialLastRecordIsCutAndHeaderRewritten) {
  TempDir dir;
  std::string path = dir.file("p.dbf");
  {
    DBFFile f;
    createPeople(f, path);
    for (int i = 0; i < 3; ++i) appendPerson(f, "X", "1");
  }
  auto bytes = readAll(path);
  // 97 + 3 * 18 = 151 bytes shrink to 146. The 49 bytes after the header hold two whole records
  // and 13 bytes of a third, so open() must count 2 although the header says 3.
  bytes.resize(bytes.size() - 5);
  writeAll(path, bytes);
  DBFFile f;
  f.setName(path.c_str());
  ASSERT_EQ(f.open(nullptr), 1);
  EXPECT_EQ(f.recordCount(), 2u);
  ASSERT_EQ(f.flush(), 1);  // the repaired header on disk
  EXPECT_EQ(readAll(path)[4], 2);
}

TEST(DbfFile, CursorMovesAndStopsAtTheEnds) {
  TempDir dir;
  DBFFile f;
  createPeople(f, dir.file("p.dbf"));
  for (int i = 1; i <= 3; ++i) appendPerson(f, "P", std::to_string(i).c_str());
  ASSERT_EQ(f.goTop(), 1);
  EXPECT_EQ(f.skip(-1), 0u);
  EXPECT_EQ(f.currentRecno(), 1u);
  // A skip past either end returns 0 and leaves the cursor where it was: the following skip(2)
  // reaches 3 only because this one stayed on record 1.
  EXPECT_EQ(f.skip(5), 0u);
  EXPECT_EQ(f.skip(2), 3u);
  EXPECT_TRUE(f.atLast());
  // Unlike skip(), next() on the last record moves to the phantom position and stays there until a
  // goTo() names a real record. goTo(0) asks for the phantom and counts as success.
  EXPECT_EQ(f.next(), 0u);
  EXPECT_TRUE(f.isPhantom());
  EXPECT_EQ(f.next(), 0u);
  ASSERT_EQ(f.goTo(2), 1);
  EXPECT_EQ(f.next(), 3u);
  EXPECT_EQ(f.goTo(0), 1);
  EXPECT_TRUE(f.isPhantom());
}

TEST(DbfFile, LongNamesTakeTwoSlots) {
  TempDir dir;
  uint32_t n;
  auto slots = slotsFor({{"vertragsnummer_lang", 'C', 12, 0}, {"b", 'N', 4, 0}}, &n);
  ASSERT_EQ(n, 3u);
  DBFFile f;
  ASSERT_EQ(f.create(dir.file("l.dbf").c_str(), slots.data(), n, 0), 1);
  // Names are stored in upper case and found in either case. The long name fills slots 1 and 2, so
  // B is slot 3, and 0 is free to mean not found.
  EXPECT_EQ(f.findField("Vertragsnummer_Lang"), 1u);
  EXPECT_EQ(f.findField("B"), 3u);
  EXPECT_EQ(f.fieldName(1), "VERTRAGSNUMMER_LANG");
  // The second slot of a long name adds nothing to the record: 5 prefix bytes + 12 = 17.
  EXPECT_EQ(f.fieldOffset(3), 17u);
  EXPECT_EQ(f.findField("missing"), 0u);
}

// A file with 1-byte record prefixes has no room for a free-list link
// outside the fields: a delete marks the record and keeps its bytes and the
// header (version 0x03 stays, its date bytes too); an append goes to the end.
// A list that a version-0x08 file has from earlier releases is still used up.
TEST(DbfFile, OneBytePrefixDeleteKeepsFieldsAndVersion) {
  TempDir dir;
  std::string path = dir.file("old.dbf");
  for (const uint8_t version : {uint8_t{0x03}, uint8_t{0x08}}) {
    SCOPED_TRACE(int{version});
    // dBASE III: one C8 field, two records, 1-byte prefix; 0x08: record 2
    // deleted and at the head of the list.
    std::vector<uint8_t> file(32, 0);
    file[0] = version; file[1] = 126; file[2] = 12; file[3] = 24; file[4] = 2; file[8] = 65; file[10] = 9;
    // In version 0x08 bytes 1 and 2 are the high half of the free head, so the date values must be
    // cleared for the head to read as 2.
    if (version == 0x08) file[1] = file[2] = 0, file[12] = 2;
    uint8_t slot[32] = {'F'}; slot[11] = 'C'; slot[16] = 8;
    file.insert(file.end(), slot, slot + 32);
    file.push_back(0x0D);
    // The length is given because the 0x08 text contains zero bytes, at which a plain C string
    // would end. They are record 2's link, here zero for the end of the list, and they overlie its
    // first four field bytes.
    const std::string records(version == 0x08 ? " ABCDEFGH*\0\0\0\0STUV" : " ABCDEFGH IJKLMNOP", 18);
    file.insert(file.end(), records.begin(), records.end());
    writeAll(path, file);
    const std::vector<uint8_t> header(file.begin(), file.begin() + 32);
    DBFFile f;
    f.setName(path.c_str());
    ASSERT_EQ(f.open(nullptr), 1);
    EXPECT_EQ(f.dataOffset(), 1u);
    EXPECT_FALSE(f.keepsFreeList());
    EXPECT_EQ(f.freeHead(), version == 0x08 ? 2u : 0u);
    ASSERT_EQ(f.goTo(1), 1);
    ASSERT_EQ(f.deleteRecord(1), 1);
    ASSERT_EQ(f.flush(), 1);  // the bytes on disk
    auto bytes = readAll(path);
    // The whole header is compared: a free head written into the 0x03 file would destroy its date
    // bytes, and in the 0x08 file the head must still name record 2, not the record just deleted.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 32), header);
    EXPECT_EQ(std::string(bytes.begin() + 65, bytes.begin() + 74), "*ABCDEFGH");
    f.blankRecord();
    std::memcpy(f.fieldPtr(1), "WXYZWXYZ", 8);
    ASSERT_EQ(f.appendRecord(1), 1);
    // The 0x08 file takes record 2 from its old list, which is then empty; the 0x03 file has no
    // list and grows to record 3. Record 1, deleted above, is reused in neither.
    EXPECT_EQ(f.currentRecno(), version == 0x08 ? 2u : 3u);
    EXPECT_EQ(f.freeHead(), 0u);
    ASSERT_EQ(f.flush(), 1);
    bytes = readAll(path);
    EXPECT_EQ(bytes[0], version);
    EXPECT_EQ(std::string(bytes.begin() + 65, bytes.begin() + 74), "*ABCDEFGH");
    f.close();
  }
}

TEST(DbfFile, FieldForms) {
  TempDir dir;
  uint32_t n;
  auto slots = slotsFor({{"m", 'M', 10, 0}, {"l", 'L', 1, 0}, {"d", 'D', 8, 0}, {"s", 'M', 2, 0}}, &n);
  DBFFile f;
  ASSERT_EQ(f.create(dir.file("f.dbf").c_str(), slots.data(), n, 0), 1);
  // A table with memo fields has the top bit set in its version byte: 0x0A becomes 0x8A.
  EXPECT_EQ(f.header()[0], 0x8A);
  f.blankRecord();
  ASSERT_EQ(f.setMemoNum(1, 123), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f.fieldPtr(1)), 10), "       123");
  EXPECT_EQ(f.getMemoNum(1), 123u);
  ::testing::internal::CaptureStderr();
  // Three digits do not fit the two-byte field: the call fails and leaves blanks rather than a cut
  // number, which would point to another memo.
  EXPECT_EQ(f.setMemoNum(4, 123), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "DBFFile::setMemoNum: value: 123 for datafield \"S\" filled with blanks; number too long\n");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f.fieldPtr(4)), 2), "  ");
  EXPECT_EQ(f.setDateField(3, 2024, 2, 9), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f.fieldPtr(3)), 8), "20240209");
  // Date takes day, month, year, the reverse of setDateField(). An empty Date is stored as blanks
  // and counts as success.
  EXPECT_EQ(f.setField(3, Date(29, 2, 2000)), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f.fieldPtr(3)), 8), "20000229");
  EXPECT_EQ(f.setField(3, Date()), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f.fieldPtr(3)), 8), "        ");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(f.setLogicalField(3, true), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "DBFFile::setField: datafield \"D\" type not matched; should be 'L'\n");
  // Three results are possible: 1 for yes, 0 for no and -1 for a field that holds neither.
  const struct { char stored; int value; } logicals[] = {
      {'T', 1}, {'t', 1}, {'Y', 1}, {'y', 1}, {'J', 1}, {'j', 1}, {'F', 0}, {'f', 0},
      {'N', 0}, {'n', 0}, {'?', -1}, {' ', -1}};
  for (auto c : logicals) {
    *f.fieldPtr(2) = static_cast<uint8_t>(c.stored);
    EXPECT_EQ(f.getLogicalField(2), c.value) << c.stored;
  }
  // dateDigits() checks widths, not the calendar: month 99 and day 0 pass. A short year is padded
  // with blanks, so year 5 gives "   5" + "01" + "02". Year 0, a year above 9999 or a month above
  // 99 gives eight blanks.
  const struct {
    uint32_t year, month, day;
    const char* digits;
  } dates[] = {{1995, 3, 15, "19950315"}, {9999, 12, 31, "99991231"}, {1000, 1, 1, "10000101"},
               {5, 1, 2, "   50102"},   {87, 10, 9, "  871009"},   {2024, 99, 0, "20249900"},
               {0, 1, 1, "        "},   {10000, 1, 1, "        "}, {2024, 100, 1, "        "}};
  for (const auto& d : dates) EXPECT_EQ(dbf::dateDigits(d.year, d.month, d.day), d.digits) << d.year;
  EXPECT_EQ(dbf::binaryLengthCode(31), 31);
  // Code 32 is the space character, which has to mean an empty field, so length 32 is stored as 33
  // and binaryLength() takes the one off again.
  EXPECT_EQ(dbf::binaryLengthCode(32), 33);
  EXPECT_EQ(dbf::binaryLength(33), 32u);
  EXPECT_EQ(dbf::binaryLength(' '), 0u);
}

TEST(DbfFile, CorruptHeadersAreRefusedWithCorruptFile) {
  TempDir dir;
  std::string path = dir.file("p.dbf");
  {
    DBFFile f;
    createPeople(f, path);
    appendPerson(f, "A", "1");
  }
  const auto good = readAll(path);
  struct Case { const char* what; size_t at; uint8_t value; };
  // Each value breaks one rule of the good file: a record needs 5 + 13 = 18 bytes, a header with
  // one slot 32 + 32 + 1 = 65, byte 96 is the 0x0D that ends the descriptors, and a 200-byte field
  // cannot fit an 18-byte record.
  const Case cases[] = {
      {"unknown version", 0, 0x55},
      {"record shorter than its fields", 10, 10},
      {"header length below one slot", 8, 40},
      {"missing terminator", 96, 0x20},
      {"descriptor length beyond record", 32 + 16, 200},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that a refusal can come only from the one byte changed.
    auto bad = good;
    bad[c.at] = c.value;
    writeAll(path, bad);
    DBFFile f;
    f.setName(path.c_str());
    EXPECT_EQ(f.open(nullptr), 0) << c.what;
    EXPECT_EQ(f.lastError(), "corrupt file " + path) << c.what;
  }
  // 20 bytes are less than the fixed 32-byte header, so there is no complete header to check. Only
  // the refusal is tested here, not its text.
  writeAll(path, std::vector<uint8_t>(good.begin(), good.begin() + 20));
  DBFFile f;
  f.setName(path.c_str());
  EXPECT_EQ(f.open(nullptr), 0);
}

}  // namespace
}  // namespace lomasql
