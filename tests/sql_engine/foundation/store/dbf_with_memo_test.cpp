// Data file with memo: creation of both files, field conversion and cut
// warnings, memo values, pack and restore, re-encoding, and fault injection
// at every write, flush and rename of a rebuild.
#include "sql_engine/foundation/store/dbf_with_memo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "sql_engine/foundation/store/file_faults.h"
#include "tests/sql_engine/foundation/store/table_fixture.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"

namespace lomasql {
namespace {

using testing::TempDir;
using testing::labelled;
using testing::readAll;
using testing::slotsFor;
using testing::writeAll;

// Slots here count from 1 while setField counts its fields from 0, so setField(1, ...) is read
// back with fieldText(t, 2). The text is taken by length and not up to a terminator, so the
// padding blanks of the field are part of the result.
std::string fieldText(DBFwMemo& t, uint32_t slot) {
  return std::string(reinterpret_cast<char*>(t.fieldPtr(slot)), t.fieldLength(slot));
}

// NAME C10, N N5, NOTE M10: 20 records, with memos on the even ones.
void makeTable(DBFwMemo& t, const std::string& path, const char* encoder = nullptr) {
  uint32_t n;
  auto slots = slotsFor({{"name", 'C', 10}, {"n", 'N', 5}, {"note", 'M', 10}}, &n);
  // The encoder has to be in place before create, so that the files are enciphered from their
  // first byte. The passphrase is the one liveRows must be given to read such a table.
  if (encoder != nullptr) t.setEncoder(createTableEncoder(encoder, "pw"));
  // A fatal assertion in a void helper leaves only the helper: the calling test runs on with a
  // half-filled table, so look at the first failure reported.
  ASSERT_EQ(t.create(path.c_str(), slots.data(), n, 0), 1) << t.lastError();
  for (int i = 1; i <= 20; ++i) {
    t.blankRecord();
    // Slot 3 is the NOTE field. Memo number 0 stands for no memo, so each new record starts
    // without a link to the memo of the record before it.
    t.setMemoNum(3, 0);
    ASSERT_EQ(t.setField(0, FieldValue::text(labelled('R', i)), true), 1);
    ASSERT_EQ(t.setField(1, FieldValue::text(std::to_string(i)), true), 1);
    // Length and letter both depend on the record number, so a memo attached to the wrong record
    // shows up. Record 2 gets 74 times 'c' and record 20 gets 740 times 'u'.
    std::string note = i % 2 == 0 ? std::string(static_cast<size_t>(i) * 37, static_cast<char>('a' + i)) : "";
    ASSERT_EQ(t.setField(2, FieldValue::text(note), true), 1);
    ASSERT_EQ(t.appendRecord(1), 1);
  }
}

// Live records as "name|n|note" in file order.
std::vector<std::string> liveRows(const std::string& path, const char* passphrase = nullptr,
                                  EncoderRef encoder = nullptr) {
  // A fresh object reads the table from its files, so the rows show what reached the disk and not
  // what a writing object still holds.
  DBFwMemo t;
  t.setName(path.c_str());
  if (encoder) t.setEncoder(encoder);
  // Failures come back as a row of text. The caller's comparison then fails and prints the reason,
  // which an empty list would hide.
  if (t.open(passphrase) == 0) return {"<cannot open: " + t.lastError() + ">"};
  std::vector<std::string> rows;
  for (uint32_t r = 1; r <= t.recordCount(); ++r) {
    if (t.goTo(r) == 0) return {"<cannot read>"};
    // recordCount includes the records marked deleted, so they have to be skipped here.
    if (t.isDeleted()) continue;
    // Made anew for each record, so a record without a memo cannot show the bytes of the one
    // before.
    std::vector<uint8_t> memo;
    t.getMemo(3, &memo);
    rows.push_back(fieldText(t, 1) + "|" + fieldText(t, 2) + "|" + std::string(memo.begin(), memo.end()));
  }
  return rows;
}

TEST(DbfWithMemo, CreateMakesBothFilesAndConvertsFields) {
  TempDir dir;
  DBFwMemo t;
  makeTable(t, dir.file("kunden.dbf"));
  // A table with a memo field has 0x8A here and the plain one below 0x0A: the two differ only in
  // the top bit.
  EXPECT_EQ(t.header()[0], 0x8A);
  auto memo = readAll(dir.file("kunden.dbm"));
  ASSERT_GE(memo.size(), 512u);
  // The memo file carries the table's name in upper case from byte 20 on, six bytes for this name.
  EXPECT_EQ(std::string(memo.begin() + 20, memo.begin() + 26), "KUNDEN");
  ::testing::internal::CaptureStderr();
  // A cut returns 0 and yet stores the first ten characters, so 0 does not mean that the field
  // kept its old value.
  EXPECT_EQ(t.setField(0, FieldValue::text("ABCDEFGHIJKL"), false), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "DBFFile::setField(): <" + dir.file("kunden.dbf") +
                ">: datafield <NAME> (\"ABCDEFGHIJKL\"cut to length 10\n");
  EXPECT_EQ(fieldText(t, 1), "ABCDEFGHIJ");
  EXPECT_EQ(t.setField(1, FieldValue::text("42"), false), 1);
  // Numbers are set to the right: two digits in a field of five leave three blanks in front.
  EXPECT_EQ(fieldText(t, 2), "   42");
  DBFwMemo plain;
  uint32_t n;
  auto slots = slotsFor({{"a", 'C', 4}}, &n);
  ASSERT_EQ(plain.create(dir.file("plain.dbf").c_str(), slots.data(), n, 0), 1);
  EXPECT_EQ(plain.header()[0], 0x0A);
  EXPECT_FALSE(std::filesystem::exists(dir.file("plain.dbm")));
}

// The files of an enciphered table hide its values, and so does the
// warning of a cut: table, field and length, never the text.
TEST(DbfWithMemo, ACutInAnEncipheredTableIsToldWithoutItsValue) {
  TempDir dir;
  DBFwMemo t;
  makeTable(t, dir.file("geheim.dbf"), "AES");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(t.setField(0, FieldValue::text("CLEARMARK-X"), false), 0);
  // Seven digits go into a field of five. The check below looks for the five that fit, so it
  // catches the whole value as well as the shortened one.
  EXPECT_EQ(t.setField(1, FieldValue::text("1234567"), false), 0);
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(reported.find("datafield <NAME> (contents cut to length 10"), std::string::npos) << reported;
  EXPECT_EQ(reported.find("CLEARMARK"), std::string::npos) << reported;
  EXPECT_EQ(reported.find("12345"), std::string::npos) << reported;
}

TEST(DbfWithMemo, FieldConversionsOfEveryType) {
  TempDir dir;
  uint32_t n;
  // The last slot has a type setField does not know; create takes it all the same, and the refusal
  // comes only when a value is stored. The binary field is 41 long because its first byte is not
  // data, which leaves room for 40.
  auto slots = slotsFor({{"l", 'L', 1}, {"b", 'B', 41}, {"d", 'D', 8}, {"s", 'S', 14}, {"t", 'T', 6},
                         {"o", 'O', 10}, {"x", 'X', 3}}, &n);
  DBFwMemo t;
  ASSERT_EQ(t.create(dir.file("types.dbf").c_str(), slots.data(), n, 0), 1);
  t.blankRecord();
  t.setMemoNum(6, 0);
  EXPECT_EQ(t.setField(0, FieldValue::bit(true), true), 1);
  EXPECT_EQ(fieldText(t, 1), "J");
  // Null is stored as a blank, so it stays distinct from false, which is stored as N.
  EXPECT_EQ(t.setField(0, FieldValue::null(), true), 1);
  EXPECT_EQ(fieldText(t, 1), " ");
  // Text other than a known true value is no error: the call returns 1 and the field reads N.
  EXPECT_EQ(t.setField(0, FieldValue::text("yes"), true), 1);
  EXPECT_EQ(fieldText(t, 1), "N");
  EXPECT_EQ(t.setField(1, FieldValue::binary(std::string(40, 'x')), true), 1);
  EXPECT_EQ(static_cast<uint8_t>(fieldText(t, 2)[0]), 41);
  ::testing::internal::CaptureStderr();
  // One byte more than the 40 that fit. The first 40 are stored, the call returns 0, and the
  // warning names the length without the bytes, although this table is not enciphered.
  EXPECT_EQ(t.setField(1, FieldValue::binary(std::string(41, 'y')), true), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("(contents cut to length 40"), std::string::npos);
  EXPECT_EQ(fieldText(t, 2).substr(1), std::string(40, 'y'));
  EXPECT_EQ(t.setField(1, FieldValue::text("no binary"), true), 0);
  // A date field keeps the date part of a timestamp and drops the time without a warning. The
  // other way round, a date in a timestamp field gets the time 000000.
  EXPECT_EQ(t.setField(2, FieldValue::timestamp(2024, 2, 29, 13, 5, 9), true), 1);
  EXPECT_EQ(fieldText(t, 3), "20240229");
  EXPECT_EQ(t.setField(3, FieldValue::date(2024, 2, 29), true), 1);
  EXPECT_EQ(fieldText(t, 4), "20240229000000");
  EXPECT_EQ(t.setField(3, FieldValue::timestamp(2024, 2, 29, 13, 5, 9), true), 1);
  EXPECT_EQ(fieldText(t, 4), "20240229130509");
  EXPECT_EQ(t.setField(4, FieldValue::time(7, 8, 9), true), 1);
  EXPECT_EQ(fieldText(t, 5), "070809");
  // A date has no time of day, so the field is blanked, which also clears the 070809 stored
  // before. The call still counts as a success.
  EXPECT_EQ(t.setField(4, FieldValue::date(2024, 1, 1), true), 1);
  EXPECT_EQ(fieldText(t, 5), "      ");
  EXPECT_EQ(t.setField(5, FieldValue::text("not binary"), true), 0);
  // The length is given because the value begins with a zero byte, at which a plain C string would
  // end.
  EXPECT_EQ(t.setField(5, FieldValue::binary(std::string("\0\1\2", 3)), true), 1);
  std::vector<uint8_t> v;
  ASSERT_TRUE(t.getMemo(6, &v));
  EXPECT_EQ(v, (std::vector<uint8_t>{0, 1, 2}));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(t.setField(6, FieldValue::text("a"), true), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "SQLDBFFile::setField: datafield \"X\" wrong type !\n");
}

TEST(DbfWithMemo, MemoValuesAreReplacedAndRemoved) {
  TempDir dir;
  DBFwMemo t;
  makeTable(t, dir.file("m.dbf"));
  ASSERT_EQ(t.goTo(2), 1);
  std::vector<uint8_t> v;
  ASSERT_TRUE(t.getMemo(3, &v));
  // Record 2 was given 2 * 37 = 74 characters.
  EXPECT_EQ(v.size(), 74u);
  ASSERT_EQ(t.setField(2, FieldValue::text("short"), false), 1);
  ASSERT_TRUE(t.getMemo(3, &v));
  EXPECT_EQ(std::string(v.begin(), v.end()), "short");
  // A removal the memo file fails to write fails the field, which keeps
  // its value; once the disk takes writes again, the removal goes through.
  file_faults::arm(file_faults::kWrite, 1, true);
  EXPECT_EQ(t.setField(2, FieldValue::null(), false), 0);
  file_faults::disarm();
  EXPECT_NE(t.lastError().find("error writing"), std::string::npos) << t.lastError();
  ASSERT_TRUE(t.getMemo(3, &v));
  EXPECT_EQ(std::string(v.begin(), v.end()), "short");
  t.clearErrors();
  ASSERT_EQ(t.setField(2, FieldValue::null(), false), 1);
  // After a removal both signs of a missing memo must agree: the number in the record is 0 and
  // getMemo returns false.
  EXPECT_EQ(t.getMemoNum(3), 0u);
  EXPECT_FALSE(t.getMemo(3, &v));
}

TEST(DbfWithMemo, PackDropsDeletedRecordsAndKeepsBackups) {
  // The cast gives all three list elements one type, without which the list would not compile.
  // Each round has its own directory, which the file count at the end relies on.
  for (const char* enc : {static_cast<const char*>(nullptr), "AES", "XOR"}) {
    TempDir dir;
    std::string path = dir.file("p.dbf");
    {
      DBFwMemo t;
      makeTable(t, path, enc);
      // Record 3 has no memo while 4 and 10 have one, so both kinds are dropped. 20 - 3 leaves 17.
      for (uint32_t r : {3u, 4u, 10u}) {
        ASSERT_EQ(t.goTo(r), 1);
        ASSERT_EQ(t.deleteRecord(1), 1);
      }
    }
    auto before = liveRows(path, enc ? "pw" : nullptr);
    ASSERT_EQ(before.size(), 17u);
    // Taken before the rebuild, because the backups must equal the old files byte for byte,
    // deleted records included.
    auto oldData = readAll(path), oldMemo = readAll(dir.file("p.dbm"));
    DBFwMemo t;
    t.setName(path.c_str());
    if (enc != nullptr) t.setEncoder(createTableEncoder(enc, "pw"));
    ASSERT_EQ(t.pack(false), 1) << t.lastError();
    EXPECT_EQ(liveRows(path, enc ? "pw" : nullptr), before);
    EXPECT_EQ(readAll(dir.file("p.dbk")), oldData);
    EXPECT_EQ(readAll(dir.file("p.dkm")), oldMemo);
    DBFwMemo check;
    check.setName(path.c_str());
    ASSERT_EQ(check.open(enc ? "pw" : nullptr), 1);
    // liveRows skips deleted records and could not tell whether they are still in the file; the
    // count shows that they are gone.
    EXPECT_EQ(check.recordCount(), 17u);
    EXPECT_EQ(check.freeHead(), 0u);
    // nothing but the table, its memo and the two backups is left beside it
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4);
  }
}

TEST(DbfWithMemo, RestoreMakesEveryRecordLive) {
  TempDir dir;
  std::string path = dir.file("r.dbf");
  {
    DBFwMemo t;
    makeTable(t, path);
    ASSERT_EQ(t.goTo(5), 1);
    ASSERT_EQ(t.deleteRecord(1), 1);
  }
  DBFwMemo t;
  t.setName(path.c_str());
  // With true the deleted record 5 comes back, giving 20 rows where a plain pack would leave 19.
  ASSERT_EQ(t.pack(true), 1) << t.lastError();
  EXPECT_EQ(liveRows(path).size(), 20u);
}

TEST(DbfWithMemo, PackRefusesARecordFailingItsChecksumAndChangesNothing) {
  TempDir dir;
  std::string path = dir.file("c.dbf");
  {
    DBFwMemo t;
    makeTable(t, path);
  }
  auto bytes = readAll(path);
  // Both lengths are two-byte numbers with the low byte first: header length at offset 8, record
  // length at offset 10.
  const size_t headerLength = bytes[8] | (bytes[9] << 8), recordLength = bytes[10] | (bytes[11] << 8);
  // Records count from 1, so record 7 starts after the header and six whole records. Flipping one
  // bit leaves the file length and structure as they were, so only the checksum can tell.
  bytes[headerLength + 6 * recordLength + 6] ^= 0x01;  // a byte of record 7's NAME
  writeAll(path, bytes);
  auto memoBefore = readAll(dir.file("c.dbm"));
  DBFwMemo t;
  t.setName(path.c_str());
  EXPECT_EQ(t.pack(false), 0);
  EXPECT_NE(t.lastError().find("record 7"), std::string::npos) << t.lastError();
  EXPECT_EQ(readAll(path), bytes);
  EXPECT_EQ(readAll(dir.file("c.dbm")), memoBefore);
  // The same object is used again, so a refused pack must leave it fit for another call.
  EXPECT_EQ(t.pack(true), 1);  // restore keeps it
  EXPECT_EQ(liveRows(path).size(), 20u);
}

TEST(DbfWithMemo, PackIgnoresLeftoverTemporaryFiles) {
  TempDir dir;
  std::string path = dir.file("x.dbf");
  {
    DBFwMemo t;
    makeTable(t, path);
  }
  // The name is built like a rebuild's temporary file: the table's name followed by yyy. The
  // rebuild must neither write to it nor remove it.
  writeAll(dir.file("xyyy.dkr"), {1, 2, 3});
  DBFwMemo t;
  t.setName(path.c_str());
  ASSERT_EQ(t.pack(false), 1) << t.lastError();
  EXPECT_EQ(readAll(dir.file("xyyy.dkr")), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(DbfWithMemo, ChangeEncoderReencodesTheMemoFile) {
  TempDir dir;
  std::string path = dir.file("e.dbf");
  {
    DBFwMemo t;
    makeTable(t, path);
  }
  auto before = liveRows(path);
  // The data file's records stay plain here: only the memo file changes.
  DBFwMemo t;
  t.setName(path.c_str());
  auto aes = createTableEncoder("AES", "new");
  t.setEncoder(aes);
  // The table already holds the new encoder; nullptr goes with a memo file that was written plain.
  ASSERT_EQ(t.changeEncoder(nullptr), 1) << t.lastError();
  std::vector<uint8_t> v;
  ASSERT_EQ(t.goTo(4), 1);
  ASSERT_TRUE(t.getMemo(3, &v));
  EXPECT_EQ(v.size(), 4u * 37u);
  // Closed first, so that the check below opens the memo file by itself, without an encoder.
  t.close();
  DBFMemoFile raw;
  raw.setName(dir.file("e.dbm").c_str());
  EXPECT_EQ(raw.open(), 0);  // enciphered now
}

// Every write, flush, rename, copy and create of a rebuild may fail once, or
// the disk may fill up from any write on: the table must stay complete and
// readable each time, and no temporary file may stay behind.
constexpr uint32_t kSpace = file_faults::kWrite | file_faults::kFlush | file_faults::kCreate |
                            file_faults::kCopy;

TEST(DbfWithMemo, InjectedFailuresNeverLoseTheTable) {
  TempDir dir;
  std::string path = dir.file("f.dbf");
  {
    DBFwMemo t;
    makeTable(t, path);
    ASSERT_EQ(t.goTo(2), 1);
    ASSERT_EQ(t.deleteRecord(1), 1);
  }
  const auto data = readAll(path), memo = readAll(dir.file("f.dbm"));
  for (bool restore : {false, true}) {
    for (bool sticky : {false, true}) {
      // Operation number 0 never comes, so this run fails nowhere and only counts the operations.
      // The count sets the range of the loop below.
      file_faults::arm(sticky ? kSpace : file_faults::kAll, 0, false);
      {
        DBFwMemo t;
        t.setName(path.c_str());
        ASSERT_EQ(t.pack(restore), 1);
      }
      const int64_t ops = file_faults::count();
      file_faults::disarm();
      // Guards against an empty loop: if the counter stopped counting, the test would pass without
      // injecting anything.
      ASSERT_GT(ops, 10);
      for (int64_t k = 1; k <= ops; ++k) {
        // An earlier round may have packed the table, so each one starts from the same bytes.
        writeAll(path, data);
        writeAll(dir.file("f.dbm"), memo);
        // Without sticky only operation k fails; with it, k and all later ones do. The sticky runs
        // leave renames out, since those still work on a full disk.
        file_faults::arm(sticky ? kSpace : file_faults::kAll, k, sticky);
        DBFwMemo t;
        t.setName(path.c_str());
        const int32_t ok = t.pack(restore);
        // Faults must be off before the checks read the files.
        file_faults::disarm();
        auto after = liveRows(path);
        // A failure at operation k need not fail the pack, so both results are allowed: after 0
        // the files are untouched, after 1 the rebuild is complete.
        if (ok == 0) {
          EXPECT_EQ(readAll(path), data) << "op " << k;
          EXPECT_EQ(readAll(dir.file("f.dbm")), memo) << "op " << k;
        } else {
          EXPECT_EQ(after.size(), restore ? 20u : 19u) << "op " << k;
        }
        // The table object is still alive here, so the temporary files must be gone when pack
        // returns, not when the object is destroyed.
        for (auto& entry : std::filesystem::directory_iterator(dir.path())) {
          std::string name = entry.path().filename().string();
          EXPECT_TRUE(name.rfind("fyyy", 0) != 0) << "left behind: " << name << " at op " << k;
        }
      }
    }
  }
}

TEST(DbfWithMemo, InjectedFailuresWhileReencodingKeepTheMemoFile) {
  TempDir dir;
  std::string path = dir.file("e.dbf");
  {
    DBFwMemo t;
    makeTable(t, path);
  }
  const auto data = readAll(path), memo = readAll(dir.file("e.dbm"));
  const auto rows = liveRows(path);
  auto aes = createTableEncoder("AES", "new");
  file_faults::arm(file_faults::kAll, 0, false);
  {
    DBFwMemo t;
    t.setName(path.c_str());
    t.setEncoder(aes);
    ASSERT_EQ(t.changeEncoder(nullptr), 1);
  }
  const int64_t ops = file_faults::count();
  file_faults::disarm();
  ASSERT_GT(ops, 3);
  for (int64_t k = 1; k <= ops; ++k) {
    writeAll(path, data);
    writeAll(dir.file("e.dbm"), memo);
    file_faults::arm(file_faults::kAll, k, false);
    int32_t ok;
    {
      DBFwMemo t;
      t.setName(path.c_str());
      t.setEncoder(aes);
      ok = t.changeEncoder(nullptr);
    }
    file_faults::disarm();
    if (ok == 0) {
      EXPECT_EQ(readAll(dir.file("e.dbm")), memo) << "op " << k;
      EXPECT_EQ(liveRows(path), rows) << "op " << k;
    } else {
      // After a success the memo file can be read only with the new encoder. The data file is
      // still plain, so no passphrase is passed.
      EXPECT_EQ(liveRows(path, nullptr, aes), rows) << "op " << k;
    }
  }
}

TEST(DbfWithMemo, MemoReadersCopyTheLoadedValue) {
  TempDir dir;
  DBFMemoFile m;
  ASSERT_EQ(m.create(dir.file("r.dbm").c_str(), "R"), 1);
  uint32_t n = m.write(reinterpret_cast<const uint8_t*>("hello"), 5);
  ASSERT_EQ(m.read(n), 1);
  char text[8];
  // With the buffer full of 'x', the comparison holds only if readText writes the terminator
  // itself.
  std::memset(text, 'x', sizeof text);
  EXPECT_STREQ(m.readText(text), "hello");
  // Room for exactly the five bytes, so readInto must not add a terminator.
  uint8_t raw[5];
  EXPECT_EQ(std::memcmp(m.readInto(raw), "hello", 5), 0);
}

}  // namespace
}  // namespace lomasql
