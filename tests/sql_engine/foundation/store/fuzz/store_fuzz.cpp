// Fuzz target: arbitrary bytes opened as a data file, a memo file or an index
// file and walked through every read path (and a few writes), or a whole
// table (data, memo and index file, see table_input.h) driven through
// appends, rewrites, deletes, pack, reindex, re-encoding, reopening and
// searches. The first byte picks the kind. Any crash, overread or hang is a
// bug; so is, for a table whose files are consistent when opened, any answer
// that differs from the in-memory model of its rows. Every loop runs on a
// step budget: running out of it ends the run with abort(), never quietly.
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include <cstdlib>
#include <optional>
#include <set>

#include "sql_engine/foundation/store/byte_order.h"
#include "sql_engine/foundation/store/dbf_layout.h"
#include "sql_engine/foundation/store/dbf_with_index.h"
#include "sql_engine/foundation/store/memo_file.h"
#include "tests/sql_engine/foundation/store/fuzz/table_input.h"

namespace {

using namespace lomasql;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "store fuzz: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// Steps left for the loops of one input; running out is non-termination.
struct Budget {
  uint64_t left;
  void step(const char* where) {
    if (left == 0) fail(std::string("step budget exhausted in ") + where);
    --left;
  }
};

std::string scratchDir() {
  static std::string dir = [] {
    // Memory-backed when available: the rebuilds flush every file they write.
    char pattern[] = "/dev/shm/storefuzzXXXXXX";
    if (char* made = ::mkdtemp(pattern)) return std::string(made);
    char fallback[] = "/tmp/storefuzzXXXXXX";
    char* made = ::mkdtemp(fallback);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return dir;
}

void put(const std::string& path, const uint8_t* data, size_t size) {
  ::unlink(path.c_str());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void walkData(const std::string& path) {
  lomasql::DBFwIndex t;
  t.setName(path.c_str());
  if (t.open(nullptr) == 0) return;
  uint32_t steps = 0;
  Budget budget{uint64_t{t.recordCount()} + 2};
  for (int32_t ok = t.goTop(); ok != 0 && !t.isPhantom(); ++steps) {
    budget.step("file-order walk");
    for (uint32_t k = 1; k <= t.slotCount(); ++k) {
      std::vector<uint8_t> value;
      t.getMemo(k, &value);
      t.getLogicalField(k);
      (void)t.fieldName(k);
    }
    t.crcMatches();
    if (t.next() == 0) break;
  }
  if (t.indexFile() != nullptr) {
    for (uint32_t k = 1; k <= t.indexFile()->slotCount(); ++k) {
      auto cursor = t.findTag(t.indexFile()->slotName(k).c_str());
      if (!cursor) continue;
      std::unordered_set<uint32_t> found;
      t.seekKey(cursor.get(), "1", 1, "9", 1, &found);
    }
  }
}

void walkMemo(const std::string& path, const uint8_t* data, size_t size) {
  lomasql::DBFMemoFile m;
  m.setName(path.c_str());
  if (m.open() == 0) return;
  for (size_t i = 0; i + 4 <= size && i < 256; i += 4) {
    uint32_t number = uint32_t{data[i]} | (uint32_t{data[i + 1]} << 8) | (uint32_t{data[i + 2]} << 16) |
                      (uint32_t{data[i + 3]} << 24);
    for (uint32_t candidate : {number, number & 0xFFu, number & 0xFF00FFFFu}) {
      if (m.read(candidate) != 0) (void)m.readBlob();
    }
  }
  const uint8_t value[800] = {1, 2, 3};
  uint32_t a = m.write(value, 20);
  uint32_t b = m.write(value, 600);
  m.replace(a, value, 700);
  m.remove(b);
  m.replace(1, value, 10);
  m.remove(1);
}

void walkIndex(const std::string& path) {
  lomasql::DBFIndexfile f;
  f.setName(path.c_str());
  if (f.open() == 0) return;
  for (uint32_t k = 1; k <= f.slotCount(); ++k) {
    if (f.selectTag(k, 0) == 0) continue;
    // A tree holds at most one entry a 4 bytes of its file.
    Budget budget{uint64_t{f.nextUnusedBlock()} * 128 + 2};
    while (f.next() != 0) budget.step("tag walk");
    std::vector<uint8_t> entry(f.itemLength());
    if (f.builder() != nullptr && entry.size() >= 8) {
      f.builder()(entry.data(), f.itemLength(), 3, 0, 1, "123");
      f.insertKey(entry.data());
      f.deleteKey(entry.data());
      f.tree()->rangeSearch(entry.data(), entry.data(), [](uint32_t) { return true; });
    }
  }
}

// ---- Whole tables against a model -------------------------------------

uint64_t g_modelled = 0;  // tables found consistent and checked

// One row as the model holds it: the record bytes after the prefix with the
// memo fields blanked (their numbers may change), and the memo values.
struct Row {
  bool deleted = false;
  std::vector<uint8_t> plain;
  std::vector<std::optional<std::string>> memos;
};

class TableRun {
 public:
  TableRun(const std::string& path, const storefuzz::TableInput& in)
      : path_(path), ops_(in.ops), passphrase_((in.flags & storefuzz::kEnciphered) != 0 ? "secret" : nullptr),
        budget_{400000 + 4000 * uint64_t{in.ops.size()}} {}

  void run() {
    t_.setName(path_.c_str());
    if (t_.open(passphrase_) == 0) return;
    for (uint32_t k = 1; k <= t_.slotCount(); ++k) {
      if (dbf::isMemoType(t_.fieldType(k))) memoSlots_.push_back(k);
    }
    valid_ = loadModel() && tagsMatch();
    if (valid_) ++g_modelled;
    if (t_.indexFile() != nullptr && t_.indexFile()->slotCount() > 0) {
      firstTag_ = t_.indexFile()->slotName(1);
      cursor_ = t_.findTag(firstTag_.c_str());
    }
    uint32_t rebuilds = 0;
    for (size_t at = 0; at < ops_.size() && at < 96; at += 4) {
      budget_.step("operations");
      const uint8_t op = ops_[at];
      const uint32_t a = byteAt(at + 1), b = byteAt(at + 2), c = byteAt(at + 3);
      switch (op % 9) {
        case 0: append(a, b, c); break;
        case 1: rewrite(a, b, c); break;
        case 2: remove(a); break;
        case 3: if (rebuilds++ < 2) pack(); break;
        case 4: if (rebuilds++ < 2) reindex(); break;
        case 5: if (rebuilds++ < 2) reencode(); break;
        case 6: reopen(); break;
        case 7: seekOwnKeys(a); break;
        default: walkTags(); break;
      }
      if (!t_.isOpen()) return;  // a rebuild that failed on a damaged table
    }
    if (valid_) {
      checkRows();
      if (!tagsMatch()) fail("tags differ from the rows at the end");
      seekOwnKeys(0);
    }
    walkTags();
  }

 private:
  uint32_t byteAt(size_t i) const { return i < ops_.size() ? ops_[i] : 0; }
  uint32_t prefix() { return t_.dataOffset(); }

  Row rowFromBuffer(bool* ok) {
    Row row;
    row.deleted = t_.isDeleted();
    const uint8_t* r = t_.recordBuffer();
    row.plain.assign(r + prefix(), r + t_.recordLength());
    for (uint32_t k : memoSlots_) {
      std::memset(row.plain.data() + t_.fieldOffset(k) - prefix(), ' ', t_.fieldLength(k));
      std::vector<uint8_t> value;
      if (t_.getMemo(k, &value)) {
        row.memos.emplace_back(std::string(value.begin(), value.end()));
      } else {
        if (t_.getMemoNum(k) != 0) *ok = false;  // a memo number that reads nothing
        row.memos.emplace_back(std::nullopt);
      }
    }
    return row;
  }

  // Reads every record; false when the files are not consistent enough to
  // predict answers (a bad CRC, an unreadable or overlapping memo, a unique
  // tag, a tag whose key text names another field than its slot, or none).
  bool loadModel() {
    bool ok = true;
    for (uint32_t r = 1; r <= t_.recordCount(); ++r) {
      budget_.step("model load");
      if (t_.goTo(r) == 0) return false;
      if (!t_.isDeleted() && !t_.crcMatches()) ok = false;
      rows_.push_back(rowFromBuffer(&ok));
      // A value that reads but overlaps what the file takes for free space
      // is changed by the next write beside it.
      for (uint32_t k : memoSlots_) {
        const uint32_t number = t_.getMemoNum(k);
        if (number != 0 && t_.memoFile() != nullptr && !t_.memoFile()->placedSoundly(number)) ok = false;
      }
    }
    if (t_.indexFile() != nullptr) {
      DBFIndexfile* index = t_.indexFile();
      for (uint32_t k = 1; k <= index->slotCount(); ++k) {
        if (index->selectTag(k, 1) == 0 || index->tree()->unique()) {
          ok = false;
        } else {
          // The table keeps up a tag whose key text names a field; the
          // model keys each tag by the field its slot names: both the same.
          const uint32_t field = t_.findField(index->slotName(k).c_str());
          if (field == 0 || t_.findField(index->tagName().c_str()) != field) ok = false;
        }
        if (index->isLongNameSlot(k)) ++k;
      }
      index->releaseTag();
    }
    return ok;
  }

  bool sameRow(const Row& want, const Row& got) const {
    return want.deleted == got.deleted && want.plain == got.plain && want.memos == got.memos;
  }

  void checkRow(uint32_t r, const char* after) {
    if (r == 0 || r > rows_.size() || t_.recordCount() != rows_.size()) {
      fail(std::string("record count differs from the model after ") + after);
    }
    if (t_.goTo(r) == 0) fail(std::string("record unreadable after ") + after);
    bool ok = true;
    const Row got = rowFromBuffer(&ok);
    if (!ok || !sameRow(rows_[r - 1], got)) {
      fail("record " + std::to_string(r) + " differs from the model after " + after);
    }
  }

  void checkRows() {
    for (uint32_t r = 1; r <= rows_.size(); ++r) {
      budget_.step("row check");
      checkRow(r, "a rebuild");
    }
  }

  // Every tag: one entry a record, keyed by the record's field text.
  bool tagsMatch() {
    DBFIndexfile* index = t_.indexFile();
    if (index == nullptr) return true;
    bool ok = true;
    for (uint32_t k = 1; ok && k <= index->slotCount(); ++k) {
      const bool longName = index->isLongNameSlot(k);
      const uint32_t field = t_.findField(index->slotName(k).c_str());
      std::vector<std::vector<uint8_t>> entries;
      std::string problem;
      ok = field != 0 && index->selectTag(k, 0) != 0 && index->tree()->collectAll(&entries, &problem) != 0 &&
           entries.size() == rows_.size();
      std::set<uint32_t> recnos;
      for (size_t e = 0; ok && e < entries.size(); ++e) {
        budget_.step("tag check");
        const uint32_t recno = store::getU32(entries[e].data());
        ok = recno >= 1 && recno <= rows_.size() && recnos.insert(recno).second;
        if (!ok) break;
        std::vector<uint8_t> want(index->itemLength(), 0);
        const uint32_t length = t_.fieldLength(field);
        const std::string text(reinterpret_cast<const char*>(rows_[recno - 1].plain.data()) +
                                   t_.fieldOffset(field) - prefix(), length);
        index->builder()(want.data(), index->itemLength(), length, t_.fieldDecimals(field), recno, text.c_str());
        ok = std::memcmp(want.data() + 4, entries[e].data() + 4, index->keyLength()) == 0;
      }
      if (longName) ++k;
    }
    index->releaseTag();
    return ok;
  }

  std::string fieldText(const Row& row, uint32_t slot) {
    return std::string(reinterpret_cast<const char*>(row.plain.data()) + t_.fieldOffset(slot) - prefix(),
                       t_.fieldLength(slot));
  }

  // Sets field slot k of the record buffer from the bytes; memo values are
  // written at once (as the table does).
  void setField(uint32_t k, uint32_t a, uint32_t b) {
    const uint32_t length = t_.fieldLength(k);
    switch (t_.fieldType(k)) {
      case 'C': {
        std::string text(1 + a % (length == 0 ? 1 : length), static_cast<char>('A' + b % 26));
        if (text.size() > length) text.resize(length);
        t_.setField(k - 1, FieldValue::text(text), true);
        break;
      }
      case 'N':
        if (t_.fieldDecimals(k) == 0 && length > 0) {
          std::string digits = std::to_string(a * 256 + b);
          if (digits.size() > length) digits.resize(length);
          t_.setField(k - 1, FieldValue::text(digits), true);
        }
        break;
      case 'L': t_.setField(k - 1, FieldValue::bit((a & 1) != 0), true); break;
      case 'M': case 'O':
        t_.setField(k - 1, FieldValue::text(std::string(1 + (a * 7 + b) % 1100, static_cast<char>('a' + b % 26))), true);
        break;
      default: break;
    }
  }

  void append(uint32_t a, uint32_t b, uint32_t c) {
    t_.blankRecord();
    for (uint32_t k : memoSlots_) t_.setMemoNum(k, 0);
    for (uint32_t k = 1; k <= t_.slotCount(); ++k) {
      if (!t_.isContinuationSlot(k)) setField(k, a + k, b ^ c);
    }
    bool ok = true;
    const Row fresh = rowFromBuffer(&ok);
    if (t_.appendWithKeys(1) == 0) {
      if (valid_) fail("append to a valid table failed: " + t_.lastError());
      return;
    }
    if (!valid_) return;
    const uint32_t r = t_.currentRecno();
    if (r == rows_.size() + 1) {
      rows_.push_back(fresh);
    } else if (r >= 1 && r <= rows_.size() && rows_[r - 1].deleted) {
      rows_[r - 1] = fresh;
    } else {
      fail("append took record " + std::to_string(r) + ", neither new nor free");
    }
    rows_[r - 1].deleted = false;
    checkRow(r, "an append");
  }

  void rewrite(uint32_t a, uint32_t b, uint32_t c) {
    if (t_.recordCount() == 0) return;
    const uint32_t r = 1 + (a * 256 + b) % t_.recordCount();
    if (t_.goTo(r) == 0 || t_.isDeleted()) return;
    t_.saveRecord();
    const uint32_t k = 1 + c % t_.slotCount();
    if (t_.isContinuationSlot(k)) return;
    setField(k, b, c);
    bool ok = true;
    const Row changed = rowFromBuffer(&ok);
    if (t_.rewriteWithKeys() == 0) {
      if (valid_) fail("rewrite of a valid table failed: " + t_.lastError());
      return;
    }
    if (!valid_) return;
    rows_[r - 1] = changed;
    checkRow(r, "a rewrite");
  }

  void remove(uint32_t a) {
    if (t_.recordCount() == 0) return;
    const uint32_t r = 1 + a % t_.recordCount();
    if (t_.goTo(r) == 0) return;
    const bool was = t_.isDeleted();
    if (t_.deleteRecord(1) == 0) {
      if (valid_) fail("delete in a valid table failed: " + t_.lastError());
      return;
    }
    if (!valid_) return;
    rows_[r - 1].deleted = true;
    if (!was) checkRow(r, "a delete");
  }

  void reopenAfter(const char* what) {
    t_.close();
    if (t_.open(passphrase_) == 0) {
      if (valid_) fail(std::string("table does not open after ") + what + ": " + t_.lastError());
      return;
    }
    if (valid_) {
      checkRows();
      if (!tagsMatch()) fail(std::string("tags differ from the rows after ") + what);
    }
  }

  void pack() {
    t_.close();
    if (t_.pack(false) == 0) {
      if (valid_) fail("pack of a valid table failed: " + t_.lastError());
    } else if (valid_) {
      std::vector<Row> kept;
      for (Row& row : rows_) {
        if (!row.deleted) kept.push_back(std::move(row));
      }
      rows_ = std::move(kept);
    }
    reopenAfter("pack");
  }

  void reindex() {
    t_.close();
    if (t_.reindex() == 0 && valid_) fail("reindex of a valid table failed: " + t_.lastError());
    reopenAfter("reindex");
  }

  // The memo file under another encoder and back. Only for a plain table:
  // the data file is opened under the encoder too, and an enciphered one
  // would be read under the wrong cipher (a block cipher's record padding
  // then fails the layout check).
  void reencode() {
    if (memoSlots_.empty() || t_.isEncrypted()) return;
    const EncoderRef old = t_.encoder();
    const EncoderRef other = createTableEncoder("XOR", "other");
    t_.close();
    t_.setEncoder(other);
    bool ok = t_.changeEncoder(old) != 0;
    t_.close();
    t_.setEncoder(old);
    ok = ok && t_.changeEncoder(other) != 0;
    if (!ok && valid_) fail("re-encoding a valid memo file failed: " + t_.lastError());
    reopenAfter("re-encoding");
  }

  void reopen() { reopenAfter("reopening"); }

  // Every record is found by its own key in every tag; the cursor made at
  // open serves the first tag across reopening and rebuilds.
  void seekOwnKeys(uint32_t a) {
    DBFIndexfile* index = t_.indexFile();
    if (index == nullptr || t_.recordCount() == 0) return;
    for (uint32_t k = 1; k <= index->slotCount(); ++k) {
      const std::string name = index->slotName(k);
      if (index->isLongNameSlot(k)) ++k;
      std::unique_ptr<TagCursor> fresh;
      TagCursor* cursor = cursor_ && name == firstTag_ ? cursor_.get() : (fresh = t_.findTag(name.c_str())).get();
      if (cursor == nullptr) continue;
      const uint32_t field = t_.findField(name.c_str());
      for (uint32_t i = 0; i < 4 && field != 0; ++i) {
        budget_.step("seek");
        const uint32_t r = 1 + (a + i * 37) % t_.recordCount();
        if (t_.goTo(r) == 0) continue;
        const std::string text(reinterpret_cast<const char*>(t_.fieldPtr(field)), t_.fieldLength(field));
        std::unordered_set<uint32_t> found;
        const int32_t ok = t_.seekKey(cursor, text.c_str(), static_cast<uint32_t>(text.size()), text.c_str(),
                                      static_cast<uint32_t>(text.size()), &found);
        for (uint32_t recno : found) {
          if (recno == 0 || recno > t_.recordCount()) fail("seek gave a record number outside the table");
        }
        if (valid_ && (ok == 0 || found.count(r) == 0)) {
          fail("record " + std::to_string(r) + " not found by its own key in tag " + name);
        }
      }
    }
  }

  // Walks every tag; a valid table is visited whole, each record once.
  void walkTags() {
    DBFIndexfile* index = t_.indexFile();
    if (index == nullptr) return;
    for (uint32_t k = 1; k <= index->slotCount(); ++k) {
      const bool longName = index->isLongNameSlot(k);
      if (index->selectTag(k, 1) != 0) {
        std::set<uint32_t> seen;
        Budget walk{uint64_t{t_.recordCount()} + 2};
        for (int32_t ok = t_.goTop(); ok != 0 && !t_.isPhantom();) {
          walk.step("tag-order walk");
          budget_.step("tag-order walk");
          seen.insert(t_.currentRecno());
          if (t_.next() == 0) break;
        }
        if (valid_ && seen.size() != t_.recordCount()) {
          fail("tag walk of a valid table missed records: " + t_.lastError());
        }
      }
      if (longName) ++k;
    }
    index->releaseTag();
  }

  std::string path_;
  std::vector<uint8_t> ops_;
  const char* passphrase_;
  Budget budget_;
  DBFwIndex t_;
  std::vector<uint32_t> memoSlots_;
  std::vector<Row> rows_;
  bool valid_ = false;
  std::string firstTag_;
  std::unique_ptr<TagCursor> cursor_;
};

void runTable(const std::string& dir, const uint8_t* data, size_t size) {
  const storefuzz::TableInput in = storefuzz::decodeTableInput(data, size);
  for (const char* name : {"/t.dbf", "/t.dbm", "/t.mdx", "/t.mdk"}) ::unlink((dir + name).c_str());
  if (!in.dbf.empty()) put(dir + "/t.dbf", in.dbf.data(), in.dbf.size());
  if (!in.dbm.empty()) put(dir + "/t.dbm", in.dbm.data(), in.dbm.size());
  if (!in.mdx.empty()) put(dir + "/t.mdx", in.mdx.data(), in.mdx.size());
  TableRun(dir + "/t.dbf", in).run();
}

}  // namespace

uint64_t storefuzz::modelledTables() { return g_modelled; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string dir = scratchDir();
  const uint8_t kind = data[0] % 4;
  ++data;
  --size;
  if (kind == 0) {
    // A data file; its memo and index files are made of the same bytes.
    put(dir + "/t.dbf", data, size);
    put(dir + "/t.dbm", data + size / 2, size - size / 2);
    put(dir + "/t.mdx", data + size / 3, size - size / 3);
    walkData(dir + "/t.dbf");
  } else if (kind == 1) {
    put(dir + "/m.dbm", data, size);
    walkMemo(dir + "/m.dbm", data, size);
  } else if (kind == 2) {
    put(dir + "/i.mdx", data, size);
    walkIndex(dir + "/i.mdx");
  } else {
    runTable(dir, data, size);
  }
  return 0;
}
