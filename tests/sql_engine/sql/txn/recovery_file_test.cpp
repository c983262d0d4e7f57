// The recovery file: its name, its byte format (header, sum, length, blocks
// aligned to 16 bytes, null bitmaps, values by column type), reading a log
// back, damaged and incomplete logs, clearing, enciphered values and the
// file mode.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>

#include "sql_engine/foundation/store/file_faults.h"
#include "sql_engine/foundation/store/sql_encoder.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/text/vector.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/sql/txn/recovery_file.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"
#include "tests/sql_engine/sql/txn/txn_fixture.h"

namespace lomasql {
namespace {

using Bytes = std::string;

Bytes readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Truncating matters here: a damaged or shortened log replaces a longer file, and no old bytes may
// remain behind it.
void writeAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

Bytes bigEndian(uint32_t v) {
  return Bytes{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The log at the start of a recovery file: header and blocks, without the
// leftovers and the zeros of the preallocated room behind them.
Bytes logOf(const Bytes& file) {
  // A file shorter than the 32-byte header holds no length to read and comes back whole. Otherwise
  // the length stands big-endian in bytes 28 to 31. If it exceeds what the file holds, substr
  // stops at the end of the file.
  if (file.size() < 32) return file;
  const auto* p = reinterpret_cast<const unsigned char*>(file.data()) + 28;
  const uint32_t length = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  return file.substr(0, 32 + length);
}

uint32_t byteSum(const Bytes& b) {
  uint32_t s = 0;
  // The loop variable is unsigned so that a byte such as 0xFF adds 255 and not -1. The sum wraps
  // modulo 2^32.
  for (unsigned char c : b) s += c;
  return s;
}

// The table directory of a replay: tables by name with their columns.
class Tables : public ReplayTables {
 public:
  // The directory holds one reference to each column list and encoder given to add() and lets go
  // of them here. openTable() hands out the bare pointers, so they are valid only while this
  // object lives.
  ~Tables() override {
    for (auto& [name, t] : tables_) {
      SQLTerm::release(t.columns);
      SQLTerm::release(t.encoder);
    }
  }
  // Takes over the caller's references. Each name is to be added once, because a second add would
  // overwrite the pointers without releasing them.
  void add(const char* name, SQLTerms* columns, SQLEncoder* encoder = nullptr) { tables_[name] = {columns, encoder}; }
  bool openTable(const char* name, SQLTerms** columns, SQLEncoder** encoder) override {
    auto it = tables_.find(name);
    if (it == tables_.end()) return false;
    *columns = it->second.columns;
    *encoder = it->second.encoder;
    ++open_;
    return true;
  }
  void closeTable() override { --open_; }
  // Opens minus closes. A refused openTable() does not count, so the tests expect 0 after a read,
  // whether it succeeded or failed.
  int open_ = 0;

 private:
  struct Table {
    SQLTerms* columns;
    SQLEncoder* encoder;
  };
  std::map<std::string, Table> tables_;
};

class RecoveryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    txn_test::initialize();
    url_ = "JDBC:ODBC:LOMA:" + dir_.path();
    file_ = new SQLRecoveryFile(url_.c_str(), "JDBC:ODBC:LOMA", 1);
    id_ = txn_test::intColumn("ID", 0);
    name_ = txn_test::column("NAME", new SQLType(SQLType::kChar, 20, 0), 1);
  }
  void TearDown() override {
    for (SQLVirtualFile* b : loaded_) delete b;
    SQLTerm::release(file_);
    SQLTerm::release(id_);
    SQLTerm::release(name_);
  }
  // A buffer of table T (ID, NAME; 100 records) with one inserted row.
  SQLVirtualFile* oneInsert(const char* text) {
    auto* b = new SQLVirtualFile("T", 2, 100, 0);
    // The record goes in with number 0. As the table has 100 records, the log is expected to give
    // the row number 101.
    b->beginInsert(txn_test::columnList({id_, name_}));
    auto* r = new SQLRecord(0, 2);
    r->setValue(0, SQLIntConst::fromInt(5));
    r->setValue(1, SQLCharConst::create(text, std::strlen(text)));
    // This has to be EXPECT and not ASSERT, because a fatal assertion returns without a value and
    // the helper returns a pointer.
    EXPECT_EQ(b->addRecord(r), nullptr);
    b->endInsert();
    return b;
  }
  // Writes a log of the buffer's block, repeated that many times.
  SQLErr* write(SQLVirtualFile* b, int times = 1) {
    // The list does not own its items, so the same buffer can stand in it several times and the
    // caller still deletes it once.
    Vector list(keepObjects, 2);
    for (int i = 0; i < times; ++i) list.append(b);
    return file_->writeBuffers(&list);
  }
  SQLErr* readBack(Tables& tables) {
    Vector out(keepObjects, 4);
    SQLErr* err = file_->read(&out, &tables);
    // Buffers are collected even when the read reports an error. That frees them in TearDown and
    // lets the failure tests check that none was handed out.
    for (uint32_t i = 0; i < out.count(); ++i) loaded_.push_back(static_cast<SQLVirtualFile*>(out.at(i)));
    return err;
  }
  void addTableT(Tables& tables) { tables.add("T", txn_test::columnList({id_, name_})); }

  lomasql::testing::TempDir dir_;
  std::string url_;
  SQLRecoveryFile* file_;
  SQLColumn* id_;
  SQLColumn* name_;
  // Buffers from all reads of one test, deleted in TearDown. Nothing empties it between reads, so
  // a test that reads in a loop finds its latest buffer at back().
  std::vector<SQLVirtualFile*> loaded_;
};

TEST(RecoveryFileName, DirectoryOfTheUrlAndFiveDigits) {
  // The prefix is matched in any case, a trailing separator is not doubled, and backslashes become
  // slashes. Five digits are the minimum: 123456 keeps all six.
  EXPECT_EQ(SQLRecoveryFile::nameFor("JDBC:ODBC:LOMA:/data/Db", "JDBC:ODBC:LOMA", 1), "/data/Db/sql00001.rcv");
  EXPECT_EQ(SQLRecoveryFile::nameFor("jdbc:odbc:loma:/data/", "JDBC:ODBC:LOMA", 2), "/data/sql00002.rcv");
  EXPECT_EQ(SQLRecoveryFile::nameFor("JDBC:ODBC:LOMA:C:\\Data\\", "JDBC:ODBC:LOMA", 3), "C:/Data/sql00003.rcv");
  EXPECT_EQ(SQLRecoveryFile::nameFor("JDBC:ODBC:LOMA:db", "JDBC:ODBC:LOMA", 123456), "db/sql123456.rcv");
}

TEST_F(RecoveryFile, OneInsertedRowGivesTheDocumentedBytesAndReadsBack) {
  SQLVirtualFile* b = oneInsert("abc");
  ASSERT_EQ(write(b), nullptr);
  delete b;

  // Explicit lengths such as Bytes("T", 2) keep the terminating zero that ends each name and value
  // in the log. In the row, '*' marks an inserted record, 101 is its number, and the zero byte
  // before "(" is the null bitmap, with neither value null.
  Bytes block = Bytes("T", 2) + bigEndian(100) + bigEndian(0) + bigEndian(2) + bigEndian(2) + bigEndian(0) +
                bigEndian(0) + bigEndian(1) + Bytes(1, '\0') + "[" + Bytes("ID", 3) + Bytes("NAME", 5) + "]" +
                Bytes(1, '\0') + "[" + "]" + Bytes(1, '\0') + "[" + "*" + bigEndian(101) + Bytes(1, '\0') + "(" +
                Bytes("5", 2) + Bytes("abc", 4) + ")" + "]" + Bytes(1, '\0');
  // The parts above make 62 bytes, so two zeros bring the block to 64. The outer modulo keeps a
  // block that is already aligned from getting another 16.
  block += Bytes((16 - block.size() % 16) % 16, '\0');
  // The sum and the length cover the padded block but not the header. Here the length is 64 and
  // the whole log takes 32 + 64 = 96 bytes.
  Bytes expected = Bytes(24, '\xFF') + bigEndian(byteSum(block)) + bigEndian(static_cast<uint32_t>(block.size())) + block;
  Bytes onDisk = readAll(file_->fileName());
  EXPECT_EQ(logOf(onDisk), expected);
  EXPECT_EQ(onDisk.find_first_not_of('\0', expected.size()), Bytes::npos);  // room kept for the next logs
  EXPECT_EQ(block.size() % 16, 0u);
  EXPECT_EQ(file_->isClean(), 0);

  Tables tables;
  addTableT(tables);
  ASSERT_EQ(readBack(tables), nullptr);
  EXPECT_EQ(tables.open_, 0);
  ASSERT_EQ(loaded_.size(), 1u);
  SQLVirtualFile* back = loaded_[0];
  EXPECT_STREQ(back->tableName(), "T");
  ASSERT_EQ(back->changedCount(), 1u);
  EXPECT_EQ(back->appendedCount(), 1u);
  SQLRecord* r = back->changedAt(0);
  EXPECT_EQ(r->recNo(), 101u);
  EXPECT_EQ(r->isFlagged(), 1);
  EXPECT_EQ(r->value(0)->asInt(), 5);
  EXPECT_STREQ(r->value(1)->text(), "abc");
  EXPECT_EQ(back->slotOf(1), 1);
}

TEST_F(RecoveryFile, AFlippedByteGives808AndNothingIsTrusted) {
  SQLVirtualFile* b = oneInsert("abc");
  ASSERT_EQ(write(b), nullptr);
  delete b;
  Bytes bytes = logOf(readAll(file_->fileName()));
  // All four places lie behind the header, so the log still claims to be complete. In this 96-byte
  // log they hit the table name, the low byte of the record count (100 becomes 101), a zero byte
  // of a later number and a zero byte between two lists.
  for (size_t at : {size_t{32}, size_t{37}, size_t{47}, bytes.size() - 20}) {
    SCOPED_TRACE(at);
    Bytes damaged = bytes;
    // Flipping the lowest bit changes the byte sum by exactly one, which the stored sum must
    // reveal. Each round starts again from the undamaged bytes.
    damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
    writeAll(file_->fileName(), damaged);
    Tables tables;
    addTableT(tables);
    SQLErr* err = readBack(tables);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->code(), 808);
    EXPECT_EQ(std::string(err->detail()), " (" + std::string(file_->fileName()) + ", invalid length/checksum)");
    // Damage to a completed log must surface as an error. It may not pass as a log that was never
    // finished, which is dropped without one.
    EXPECT_EQ(file_->discardedIncomplete(), 0);
    EXPECT_EQ(tables.open_, 0);
    delete err;
  }
  EXPECT_TRUE(loaded_.empty());
}

TEST_F(RecoveryFile, ALogThatNeverBecameCompleteIsDiscardedUnread) {
  SQLVirtualFile* b = oneInsert("abc");
  ASSERT_EQ(write(b), nullptr);
  delete b;
  Bytes bytes = logOf(readAll(file_->fileName()));
  // The second case keeps a header that announces 64 bytes with only 48 behind it. The third has
  // the full size and a valid length, but only 8 of the 24 0xFF bytes arrived and the later block
  // bytes are foreign. None of them may be reported as 808.
  const Bytes cases[] = {
      bytes.substr(0, 20),                                  // a header cut short
      bytes.substr(0, bytes.size() - 16),                   // blocks behind the header missing
      Bytes(8, '\xFF') + Bytes(16, 'x') + bytes.substr(24, 8) + bytes.substr(32, 16) + Bytes(bytes.size() - 48, 'y'),
  };
  for (const Bytes& c : cases) {
    writeAll(file_->fileName(), c);
    Tables tables;
    addTableT(tables);
    EXPECT_EQ(file_->isClean(), 0);
    EXPECT_EQ(readBack(tables), nullptr);
    EXPECT_EQ(file_->discardedIncomplete(), 1);
    EXPECT_EQ(tables.open_, 0);
  }
  EXPECT_TRUE(loaded_.empty());
}

TEST_F(RecoveryFile, ClearMakesOnlyTheHeaderCleanAndKeepsTheLength) {
  SQLVirtualFile* b = oneInsert("abc");
  ASSERT_EQ(write(b), nullptr);
  delete b;
  size_t before = readAll(file_->fileName()).size();
  ASSERT_EQ(file_->clear(), nullptr);
  Bytes after = readAll(file_->fileName());
  EXPECT_EQ(after.size(), before);
  EXPECT_EQ(after.substr(0, 32), Bytes(32, '\0'));
  EXPECT_EQ(file_->isClean(), 1);
  // The directory is left empty on purpose: if the reader went past the zeroed header to the old
  // block, it would ask for table T and fail.
  Tables tables;
  EXPECT_EQ(readBack(tables), nullptr);
  EXPECT_TRUE(loaded_.empty());
}

TEST_F(RecoveryFile, NineColumnsGiveATwoByteBitmapWithTheFirstColumnHighest) {
  std::vector<SQLColumn*> columns;
  auto* list = new SQLTerms(deleteObjects, 9);
  auto* tableList = new SQLTerms(deleteObjects, 9);
  for (int i = 0; i < 9; ++i) {
    std::string name = "C" + std::to_string(i + 1);
    columns.push_back(txn_test::intColumn(name.c_str(), i));
    // Both lists delete their items, so each gets a reference of its own. The test keeps the
    // original one and releases it at the end.
    list->append(columns.back()->addRef());
    tableList->append(columns.back()->addRef());
  }
  auto* b = new SQLVirtualFile("NINE", 9, 10, 0);
  b->beginUpdate(list);
  // -1 stands for null in this helper, so only the first and the ninth column have values.
  SQLRecord* r = txn_test::intRow(3, {1, -1, -1, -1, -1, -1, -1, -1, 9});
  ASSERT_EQ(b->addRecord(r), nullptr);
  b->endUpdate();
  ASSERT_EQ(write(b), nullptr);
  delete b;
  Bytes bytes = readAll(file_->fileName());
  // An updated row starts with a blank where an inserted one has '*', followed by its record
  // number in four bytes. The bitmap therefore begins five bytes after the mark.
  size_t mark = bytes.find(Bytes(" ") + bigEndian(3));
  ASSERT_NE(mark, Bytes::npos);
  // A set bit means null. Column 1 has a value and clears the top bit, columns 2 to 8 set the
  // other seven, which gives 0x7F. Column 9 takes the top bit of the next byte and has a value, so
  // that byte is 0.
  EXPECT_EQ(static_cast<unsigned char>(bytes[mark + 5]), 0x7Fu);
  EXPECT_EQ(static_cast<unsigned char>(bytes[mark + 6]), 0x00u);
  Tables tables;
  tables.add("NINE", tableList);
  ASSERT_EQ(readBack(tables), nullptr);
  SQLRecord* back = loaded_.at(0)->changedAt(0);
  EXPECT_EQ(back->isFlagged(), 0);
  EXPECT_EQ(back->value(0)->asInt(), 1);
  EXPECT_EQ(back->value(1), nullptr);
  EXPECT_EQ(back->value(8)->asInt(), 9);
  for (SQLColumn* c : columns) SQLTerm::release(c);
}

TEST_F(RecoveryFile, ValuesReadBackByTheColumnTypeNamesMatchInAnyCase) {
  auto* small = txn_test::column("small", new SQLType(SQLType::kNumeric, 12, 0), 0);
  auto* text = txn_test::column("text", new SQLType(SQLType::kChar, 10, 0), 1);
  auto* count = txn_test::intColumn("count", 2);
  auto* b = new SQLVirtualFile("V", 3, 2, 0);
  b->beginUpdate(txn_test::columnList({small, text, count}));
  auto* r1 = new SQLRecord(1, 3);
  r1->setValue(0, SQLNumConst::fromString("12345", 0));
  r1->setValue(1, SQLConst::shared(SQLCharConst::empty()));
  r1->setValue(2, SQLConst::shared(SQLIntConst::nullValue()));
  ASSERT_EQ(b->addRecord(r1), nullptr);
  auto* r2 = new SQLRecord(2, 3);
  // Slots 1 and 2 stay unset in this row.
  r2->setValue(0, SQLNumConst::fromString("1234567890", 0));
  ASSERT_EQ(b->addRecord(r2), nullptr);
  b->endUpdate();
  ASSERT_EQ(write(b), nullptr);
  delete b;
  Tables tables;
  // The same three columns with upper-case names, while the log carries the lower-case ones.
  tables.add("V", txn_test::adoptColumns({txn_test::column("SMALL", new SQLType(SQLType::kNumeric, 12, 0), 0),
                                          txn_test::column("TEXT", new SQLType(SQLType::kChar, 10, 0), 1),
                                          txn_test::intColumn("COUNT", 2)}));
  ASSERT_EQ(readBack(tables), nullptr);
  SQLRecord* back = loaded_.at(0)->changedAt(0);
  EXPECT_NE(back->value(0)->asIntConst(), nullptr);  // five digits, scale 0: INTEGER
  EXPECT_STREQ(back->value(0)->text(), "12345");
  // This compares pointers: the reader has to return the shared empty constant, and an empty text
  // must stay distinct from the null in the next column.
  EXPECT_EQ(back->value(1), SQLCharConst::empty());
  EXPECT_TRUE(isNullConst(back->value(2)));
  SQLRecord* ten = loaded_.at(0)->changedAt(1);
  // 1234567890 would still fit a 32-bit integer, yet it comes back as NUMERIC.
  EXPECT_NE(ten->value(0)->asNumConst(), nullptr);   // ten digits: NUMERIC
  SQLTerm::release(small);
  SQLTerm::release(text);
  SQLTerm::release(count);
}

TEST_F(RecoveryFile, ATableWhoseColumnsChangedGives809) {
  SQLVirtualFile* b = oneInsert("abc");
  ASSERT_EQ(write(b), nullptr);
  delete b;
  Tables tables;
  // The log names ID and NAME, but the table now has only ID.
  tables.add("T", txn_test::columnList({id_}));
  SQLErr* err = readBack(tables);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->code(), 809);
  EXPECT_STREQ(err->detail(), "column mismatch for table T");
  delete err;
  // The failed read left the log in place, so this second read gets as far as the table lookup
  // again, this time with no table known.
  Tables none;
  err = readBack(none);
  ASSERT_NE(err, nullptr);
  EXPECT_STREQ(err->detail(), "cannot open table T");
  delete err;
}

TEST_F(RecoveryFile, AValueLongerThanTheStreamBufferGoesWhole) {
  std::string longText(25000, 'q');
  // One differing letter inside the run shows pieces that were shifted, repeated or swapped; equal
  // letters alone would hide that.
  longText[12345] = 'Z';
  auto* memo = txn_test::column("MEMO", new SQLType(SQLType::kText, 65535, 0), 1);
  auto* b = new SQLVirtualFile("M", 2, 0, 0);
  // Only MEMO is listed, so the record has a single slot: the value sits at index 0 although the
  // column is at position 1 in the table.
  b->beginInsert(txn_test::columnList({memo}));
  auto* r = new SQLRecord(0, 1);
  r->setValue(0, SQLCharConst::create(longText.data(), longText.size()));
  ASSERT_EQ(b->addRecord(r), nullptr);
  b->endInsert();
  ASSERT_EQ(write(b), nullptr);
  delete b;
  Tables tables;
  tables.add("M", txn_test::columnList({id_, memo}));
  ASSERT_EQ(readBack(tables), nullptr);
  EXPECT_EQ(std::string(loaded_.at(0)->changedAt(0)->value(0)->text()), longText);
  SQLTerm::release(memo);
}

TEST_F(RecoveryFile, AnEncipheredTablesValuesNeverStandInClear) {
  for (const char* algorithm : {"AES", "XOR"}) {
    SCOPED_TRACE(algorithm);
    SQLVirtualFile* b = oneInsert("Geheimnis-4711");
    // The encoder is set after the row was added in clear, and the buffer is written only then.
    // The replay below gets a separate encoder made from the same algorithm and phrase.
    b->setEncoder(createEncoder(algorithm, "pass phrase"));
    ASSERT_EQ(write(b), nullptr);
    delete b;
    // The whole file is searched, including any leftovers behind the log.
    Bytes bytes = readAll(file_->fileName());
    EXPECT_EQ(bytes.find("Geheimnis"), Bytes::npos);
    Tables tables;
    tables.add("T", txn_test::columnList({id_, name_}), createEncoder(algorithm, "pass phrase"));
    ASSERT_EQ(readBack(tables), nullptr);
    EXPECT_STREQ(loaded_.back()->changedAt(0)->value(1)->text(), "Geheimnis-4711");
    EXPECT_EQ(loaded_.back()->changedAt(0)->value(0)->asInt(), 5);
  }
}

TEST_F(RecoveryFile, TheFileIsPrivateToItsOwner) {
  ASSERT_EQ(file_->clear(), nullptr);
  struct stat st;
  ASSERT_EQ(::stat(file_->fileName(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves only the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RecoveryFile, AFailedWriteIsReportedAndLeavesNoLog) {
  // A log of one sector and one of several, each failing at each write and
  // flush it makes in turn.
  SQLVirtualFile* b = oneInsert("abc");
  // One block makes a log of 96 bytes, twenty make 32 + 20 * 64 = 1312.
  for (int blocks : {1, 20}) {
    ASSERT_EQ(file_->clear(), nullptr);
    // With 0 as the failing operation nothing fails and the run only counts its writes and
    // flushes. The count is read before disarming, and the file is cleared before and after so
    // that the failing runs start from the same state.
    file_faults::arm(file_faults::kWrite | file_faults::kFlush, 0, false);
    delete write(b, blocks);
    const int64_t operations = file_faults::count();
    file_faults::disarm();
    ASSERT_EQ(file_->clear(), nullptr);
    for (int64_t failAt = 1; failAt <= operations; ++failAt) {
      SCOPED_TRACE(std::to_string(blocks) + " blocks, failing operation " + std::to_string(failAt));
      file_faults::arm(file_faults::kWrite | file_faults::kFlush, failAt, false);
      SQLErr* err = write(b, blocks);
      file_faults::disarm();
      ASSERT_NE(err, nullptr);
      EXPECT_EQ(err->code(), 808);
      EXPECT_STREQ(err->text(), "error writing recovery file");
      delete err;
      // The file must read as clean after each failure, which is also why the next round can start
      // without clearing it.
      EXPECT_EQ(file_->isClean(), 1);
    }
  }
  delete b;
}

}  // namespace
}  // namespace lomasql
