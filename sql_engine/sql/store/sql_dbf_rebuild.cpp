// Whole-table work of the dBASE table file: rebuilding it with another column
// list or encoder, pack, restore and reindex, removing its files, writing a
// committed transaction into it, and verifying its index and checksums.
//
// A rebuild never touches the table before the new files are complete: the
// new column list is checked first, the new data file (with a copy of the
// memo file and a fresh index) is written under temporary names beside the
// table, and the store's file swap puts them in place with backups that undo
// a failed rename. Any failure leaves the table as it was and removes what
// the rebuild had written.
#include <algorithm>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "sql_engine/foundation/store/dbf_layout.h"
#include "sql_engine/foundation/store/dbf_with_index.h"
#include "sql_engine/foundation/store/field_value_of.h"
#include "sql_engine/foundation/store/file_swap.h"
#include "sql_engine/foundation/store/path_names.h"
#include "sql_engine/foundation/store/sql_encoder.h"
#include "sql_engine/foundation/store/store_diag.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/foundation/values/binary_const.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/sql/expr/condition_fault.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/store/altered_value.h"
#include "sql_engine/sql/store/dbf_column_types.h"
#include "sql_engine/sql/store/dbf_search_state.h"
#include "sql_engine/sql/store/sql_dbf_file.h"
#include "sql_engine/sql/txn/sql_record.h"
#include "sql_engine/sql/txn/virtual_file.h"

namespace lomasql {
namespace {
enum RebuildMode { kAdd = 0, kDrop = 1, kAlter = 2, kDecode = 3, kReencode = 4 };

void removeQuietly(const std::string& path) {
  if (!path.empty()) File(path.c_str(), File::kReadWrite).remove();
}

// The files a rebuild writes beside the table, removed unless kept.
struct RebuildFiles {
  std::string data, memo, index;
  bool keep = false;
  ~RebuildFiles() {
    if (keep) return;
    removeQuietly(data);
    removeQuietly(memo);
    removeQuietly(index);
  }
};
}  // namespace

int32_t SQLDBFFile::columnPosition(int mode, SQLColumn* column, const char* name) {
  lock();
  int32_t result = -1;
  SQLTerms* list = columns();
  const char* wanted = mode == kDrop ? name : (column != nullptr ? column->name() : nullptr);
  if (list != nullptr && wanted != nullptr && (mode == kDrop || column != nullptr)) {
    int32_t at = -1;
    for (uint32_t i = 0; i < list->count(); ++i) {
      SQLColumn* c = list->at(i)->asColumn();
      if (c != nullptr && compareNoCase(c->name(), wanted) == 0) at = static_cast<int32_t>(i);
    }
    SQLColumn* old = at >= 0 ? list->at(static_cast<uint32_t>(at))->asColumn() : nullptr;
    // The record-number column is no field: it is never dropped or altered.
    if (old != nullptr && (old->flags() & SQLColumn::kRecordNumber) != 0) old = nullptr;
    // The list takes a copy of the statement's column, the file's own like
    // the others: statements kept with this list hold it beyond the
    // statement's end, and the statement's column names the statement's
    // table, which goes with the statement.
    auto ownCopy = [&](int32_t index) {
      column->setIndex(index);
      auto* copy = new SQLColumn(*column);
      copy->setTable(this);
      return copy;
    };
    if (mode == kAdd) {
      // A name that is a column already is refused, not rebuilt unchanged.
      if (at < 0) {
        result = static_cast<int32_t>(list->count());
        list->append(ownCopy(result));
      }
    } else if (old != nullptr && mode == kDrop) {
      result = old->index();
      list->removeAt(static_cast<uint32_t>(at));
    } else if (old != nullptr && mode == kAlter) {
      result = old->index();
      list->replaceAt(ownCopy(result), static_cast<uint32_t>(at));
    }
  }
  unlock();
  return result;
}

int SQLDBFFile::addColumn(SQLColumn* column) {
  if (column == nullptr) return 0;
  const int32_t position = columnPosition(kAdd, column, nullptr);
  return position < 0 ? 0 : restructure(kAdd, position, nullptr, nullptr);
}

int SQLDBFFile::alterColumn(SQLColumn* column, SQLExpr* value) {
  if (column == nullptr || value == nullptr) return 0;
  const int32_t position = columnPosition(kAlter, column, nullptr);
  return position < 0 ? 0 : restructure(kAlter, position, value, nullptr);
}

int SQLDBFFile::dropColumn(const char* name) {
  if (name == nullptr) return 0;
  const int32_t position = columnPosition(kDrop, nullptr, name);
  return position < 0 ? 0 : restructure(kDrop, position, nullptr, nullptr);
}

int SQLDBFFile::decode() { return restructure(kDecode, -1, nullptr, nullptr); }

int SQLDBFFile::changeEncoding(SQLEncoder* encoder) {
  if (encoder == nullptr) return 0;
  return restructure(kReencode, -1, nullptr, encoder);
}

int SQLDBFFile::rebuildFailed(const std::string& error) {
  // The table is untouched: read its columns from the file again.
  forgetColumns();
  if (!error.empty()) table_->setErrorText(error);
  checkError();
  // The failure is the statement's (the error object above): the table
  // itself is as it was, and later reads must not meet this text.
  table_->clearError();
  open(nullptr, 0);
  // A swap undone half-way, or a file object that opened the table while
  // the rebuild ran, may stand on files that are no longer the table's.
  reopenSharedFiles(true);
  return 0;
}

int SQLDBFFile::restructure(int mode, int32_t position, SQLExpr* value, SQLEncoder* encoder) {
  if (!table_->isOpen() && open(nullptr, 0) == 0) return 0;
  SQLTerms* list = columns();
  if (list == nullptr) return 0;
  // Check the new column list before any file is touched.
  std::vector<uint8_t> slots;
  uint32_t used = 0;
  std::string reason;
  if (!descriptorsFor(list, &slots, &used, &reason)) {
    return rebuildFailed("invalid column list for " + table_->name() + ": " + reason);
  }
  slots.resize(size_t{used} * dbf::kSlotSize);
  list->addRef();
  struct ListRef {
    SQLTerms* list;
    ~ListRef() { SQLTerm::release(list); }
  } keepList{list};

  const std::string table = table_->name();
  const EncoderRef oldEncoder = table_->encoder();
  EncoderRef newEncoder = oldEncoder;
  if (mode == kDecode) newEncoder = nullptr;
  else if (encoder != nullptr) newEncoder = encoder->cipher();
  const bool newMemo = DBFFile::hasMemoFields(slots.data(), used);
  const bool newIndex = DBFFile::hasTaggedField(slots.data(), used);

  // The old field a drop or alter concerns (1-based slot of the old file).
  uint32_t oldOffset = 0, oldLength = 0;
  const uint32_t oldSlot = position >= 0 ? static_cast<uint32_t>(position) + 1 : 0;
  if ((mode == kDrop || mode == kAlter) && oldSlot <= table_->slotCount()) {
    oldOffset = table_->fieldOffset(oldSlot);
    oldLength = table_->fieldLength(oldSlot);
  }
  SQLColumn* altered = nullptr;
  for (uint32_t i = 0; mode == kAlter && i < list->count(); ++i) {
    SQLColumn* c = list->at(i)->asColumn();
    if (c != nullptr && c->index() == position) altered = c;
  }

  closeSharedFiles();
  RebuildFiles fresh;
  std::string error;
  const uint32_t seed = siblingSeed();
  for (uint32_t attempt = 0; attempt < 100 && fresh.data.empty(); ++attempt) {
    // Not ".dbf": a file left behind by a crash must never be listed as a table.
    const std::string candidate = foldFileName(siblingName(table, "rst", seed + attempt, "dkr"));
    bool free = true;
    for (const char* ext : {"dkr", "dbm", "mdx", "rbd", "rbm", "rbx"}) {
      free = free && !fileExists(setExtension(candidate, ext).c_str());
    }
    if (free) fresh.data = candidate;
  }
  if (fresh.data.empty()) return rebuildFailed("no free temporary name beside " + table);

  // The old table: data and memo file under its own encoder.
  DBFwMemo old;
  old.setName(table.c_str());
  old.setEncoder(oldEncoder);
  if (old.open(nullptr) == 0) return rebuildFailed(old.lastError());
  if (old.access() == File::kReadOnly) return rebuildFailed("table is read-only: " + table);

  // The memo file of the new table: a copy (re-enciphered for a new
  // encoder), so that values written by the rebuild never reach the table's
  // memo file before the swap.
  if (newMemo && old.memoFile() != nullptr) {
    fresh.memo = setExtension(fresh.data, "dbm");
    int copied;
    if (mode == kDecode || mode == kReencode) copied = old.memoFile()->reencodeTo(fresh.memo.c_str(), newEncoder);
    else copied = File(old.memoPath().c_str(), File::kReadWrite).copyTo(fresh.memo.c_str());
    if (copied == 0) {
      error = old.memoFile()->hasError() ? old.memoFile()->lastErrorText() : "cannot write " + fresh.memo;
      old.close();
      return rebuildFailed(error);
    }
  }
  // The new file keeps the table's version (its record prefix and free-list
  // rules), the memo bit following the new columns: a dBASE III file stays
  // one that the program sharing it reads. An enciphered table takes the
  // engine's own, whose record checksums tell a wrong key at open.
  const uint8_t oldVersion = old.header()[0] & 0x7F;
  const uint8_t newVersion = oldVersion == 0x0A || newEncoder
                                 ? 0
                                 : static_cast<uint8_t>(oldVersion | (newMemo ? 0x80 : 0));
  DBFwMemo made;
  made.setEncoder(newEncoder);
  made.setCreateVersion(newVersion);
  int ok;
  if (!fresh.memo.empty()) {
    DBFFile plain;
    plain.setEncoder(newEncoder);
    plain.setCreateVersion(newVersion);
    ok = plain.create(fresh.data.c_str(), slots.data(), used, 0);
    if (ok != 0) ok = plain.flush();
    if (ok != 0) ok = plain.close();  // a close that fails counts as a failed write
    if (ok == 0) error = plain.lastError();
    plain.close();
    if (ok != 0) {
      made.setName(fresh.data.c_str());
      ok = made.open(nullptr);
      if (ok == 0) error = made.lastError();
    }
  } else {
    ok = made.create(fresh.data.c_str(), slots.data(), used, 0);
    if (ok != 0 && newMemo) fresh.memo = setExtension(fresh.data, "dbm");
    if (ok != 0 && made.memoFile() != nullptr && made.memoFile()->storeName(baseName(table).c_str()) == 0) ok = 0;
    if (ok == 0) error = made.lastError();
  }
  if (ok == 0) {
    made.close();
    old.close();
    return rebuildFailed(error.empty() ? "cannot create " + fresh.data : error);
  }

  // Copy the live records.
  const uint32_t oldPrefix = old.dataOffset();
  const uint32_t newPrefix = made.dataOffset();
  const uint32_t oldRecord = old.recordLength();
  const uint32_t newRecord = made.recordLength();
  uint32_t newSlot = 0, newLength = 0;
  if (altered != nullptr) {
    newSlot = made.findField(altered->name());
    newLength = newSlot != 0 ? made.fieldLength(newSlot) : 0;
  }
  // The altered column as its new field reads it back (an INTEGER of 10
  // places, a FLOAT of 20), which is what decides the values it holds.
  struct HeldColumn {
    SQLColumn* column = nullptr;
    ~HeldColumn() { SQLTerm::release(column); }
  } target;
  if (newSlot != 0) {
    target.column = new SQLColumn(nullptr, altered->name(), 0,
                                  sqlTypeOfField(made.fieldType(newSlot), newLength, made.fieldDecimals(newSlot)), -1);
  }
  const uint32_t total = old.recordCount();
  uint32_t written = 0;
  for (uint32_t n = 1; ok != 0 && n <= total; ++n) {
    if (old.goTo(n) == 0) {
      error = old.lastError().empty() ? "cannot read record " + std::to_string(n) + " of " + table : old.lastError();
      ok = 0;
      break;
    }
    if (old.isDeleted()) continue;
    const uint8_t* src = old.recordBuffer();
    uint8_t* dst = made.recordBuffer();
    made.blankRecord();
    if (mode == kAdd || mode == kDecode || mode == kReencode) {
      std::memcpy(dst + newPrefix, src + oldPrefix, std::min(oldRecord - oldPrefix, newRecord - newPrefix));
    } else {
      const uint32_t before = oldOffset - oldPrefix;
      const uint32_t after = oldRecord - (oldOffset + oldLength);
      const uint32_t keep = mode == kAlter ? newLength : 0;
      if (newPrefix + before <= newRecord) std::memcpy(dst + newPrefix, src + oldPrefix, before);
      const uint32_t at = newPrefix + before + keep;
      if (at < newRecord) std::memcpy(dst + at, src + oldOffset + oldLength, std::min(after, newRecord - at));
    }
    dst[0] = ' ';
    if (altered != nullptr && newSlot != 0) {
      // The expression reads the old record through this file.
      SQLConst* v = nullptr;
      {
        // Make this instance stand on the old record for column references.
        if (!table_->isOpen()) table_->DBFwMemo::open(nullptr, File::kOpenExisting);
        currentBuffered_ = nullptr;
        if (table_->goTo(n) != 0) {
          // A column of this table (MODIFY without SET) is its old value.
          SQLColumn* column = value->asColumn();
          clearConditionError();
          v = column != nullptr && column->table() == this ? getValue(column->index()) : value->evaluate();
        }
      }
      // A value the old record cannot give (a damaged memo) fails the
      // rebuild: copying on would drop it without a word.
      if (SQLErr* unreadable = takeConditionError()) {
        error = std::string(unreadable->text() != nullptr ? unreadable->text() : "") + " " +
                (unreadable->detail() != nullptr ? unreadable->detail() : "");
        delete unreadable;
        SQLTerm::release(v);
        ok = 0;
        break;
      }
      // No value (NULL, an empty text or binary) leaves the field blank:
      // stored, an empty binary made a BIT column FALSE.
      if (v != nullptr && v->isEmpty() != 0) {
        SQLTerm::release(v);
        v = nullptr;
      }
      // The value as the new column holds it. One it cannot hold (too
      // large, or an old value it would change: a wide INTEGER capped, a
      // fraction rounded) refuses the ALTER, which leaves the table as it was.
      SQLColumn* copied = value->asColumn();
      SQLConst* stored = nullptr;
      if (v != nullptr && !alteredValueForm(target.column, v, copied != nullptr && copied->table() == this, &stored)) {
        // An enciphered table's values stay out of the message, which
        // ends up in the application's logs as its warnings do.
        const std::string which = oldEncoder ? "a value" : "value " + shownValue(v);
        error = which + " of record " + std::to_string(n) + " does not fit the new definition of column " + altered->name();
        SQLTerm::release(v);
        ok = 0;
        break;
      }
      if (stored != nullptr) {
        SQLTerm::release(v);
        v = stored;
      }
      if (v != nullptr) {
        if (made.setField(newSlot - 1, v, true) == 0 && !made.lastError().empty()) ok = 0;
        SQLTerm::release(v);
      }
      if (ok == 0) {
        error = made.lastError();
        break;
      }
    }
    if (made.appendRecord(0, 1, written + 1) == 0) {
      error = made.lastError();
      ok = 0;
      break;
    }
    ++written;
    // The copy's own position: this file object stands on a record of the
    // old table only while an altered column's value is read.
    reportProgressOf(n, total);
  }
  // A dBASE III file stays one as the programs sharing it wrote it: its
  // date and its code page, by which they read its texts, stay too.
  if (ok != 0) made.keepSharedHeaderBytes(old.header());
  if (ok != 0 && (made.writeHeader() == 0 || made.flush() == 0 || made.close() == 0)) {
    // A close of the new files that fails counts as a failed write of them.
    error = made.lastError();
    ok = 0;
  }
  made.close();
  old.close();
  table_->close();
  if (ok != 0) reportProgressOf(total, total);
  if (ok == 0) return rebuildFailed(error.empty() ? "cannot write " + fresh.data : error);

  // The new index, built from the new records under the temporary name.
  if (newIndex) {
    DBFwIndex indexed;
    indexed.setName(fresh.data.c_str());
    indexed.setEncoder(newEncoder);
    fresh.index = indexed.indexPath();  // removed again should the build fail half-way
    if (indexed.recreateIndex(true, table) == 0) return rebuildFailed(indexed.lastError());
  }

  // Swap in data, memo and index; then the old files without successor go.
  // The swap's backups, which undo it, are the rebuild's own, under its
  // temporary name and extensions no table file has: the table's backup
  // names hold what a pack left (the records it dropped), which no rebuild
  // may overwrite or remove.
  std::vector<FileSwapItem> items;
  const std::string memoPath = setExtension(table, "dbm");
  const std::string indexPath = foldFileName(setExtension(table, "mdx"));
  items.push_back({fresh.data, table, setExtension(fresh.data, "rbd")});
  if (!fresh.memo.empty()) items.push_back({fresh.memo, memoPath, setExtension(fresh.data, "rbm")});
  if (!fresh.index.empty()) items.push_back({fresh.index, indexPath, setExtension(fresh.data, "rbx")});
  const auto removeOwnBackups = [&items] {
    for (const FileSwapItem& item : items) removeQuietly(item.backup);
  };
  if (!swapFiles(items, &error)) {
    // An unsettled swap needs its backups, to be undone in this process,
    // and its new files, which its marker may still name to be renamed
    // at the next open of the directory (only some of them in place would
    // leave files enciphered differently): both stay until it is settled.
    if (lomasql::swapUnsettled(table)) fresh.keep = true;
    else removeOwnBackups();
    return rebuildFailed(error);
  }
  fresh.keep = true;
  removeOwnBackups();
  if (!newMemo) removeQuietly(memoPath);
  if (!newIndex) removeQuietly(indexPath);

  table_->setEncoder(newEncoder);
  forgetColumns();
  const int reopened = open(nullptr, 0);
  reopenSharedFiles(true);
  return reopened;
}

int SQLDBFFile::reorganize(int pack, int restore) {
  // A rewrite the disk failed half-way is settled before this one reads
  // the files (the recovery's pack comes here without a statement).
  std::string unsettled;
  if (settleSwap(&unsettled) == 0) {
    table_->setErrorText(unsettled);
    checkError();
    return 0;
  }
  closeSharedFiles();
  table_->close();
  forgetColumns();
  int ok;
  if (pack != 0 || restore != 0) {
    // Pack keeps its backups: they hold the records it could not copy.
    ok = table_->pack(restore != 0);
  } else {
    ok = table_->reindex();
  }
  if (ok == 0) checkError();
  const int reopened = open(nullptr, 0);
  reopenSharedFiles(true);
  return ok != 0 && reopened != 0 ? 1 : 0;
}

bool SQLDBFFile::swapUnsettled() const { return anySwapUnsettled() && lomasql::swapUnsettled(table_->name()); }

int SQLDBFFile::settleSwap(std::string* error) {
  if (!swapUnsettled()) return 1;
  closeSharedFiles();
  table_->close();
  forgetColumns();
  const bool settled = lomasql::settleSwap(table_->name(), error);
  // Settled or not, no instance may stand on files the settling moved.
  open(nullptr, 0);
  reopenSharedFiles(true);
  return settled ? 1 : 0;
}

int SQLDBFFile::deleteFiles() {
  forgetColumns();
  // The data file goes first, then its memo and index: noted beforehand, so
  // that a crash in between leaves no files of a table that is gone once the
  // directory is opened again.
  const std::string data = table_->name();
  std::vector<std::string> companions;
  for (const std::string& path : {table_->memoPath(), table_->indexPath()}) {
    if (fileExists(path.c_str())) companions.push_back(path);
  }
  noteCompanions(data, companions);
  const int ok = table_->removeFiles() != 0 ? 1 : 0;
  settleCompanionNote(data, companions);
  if (ok == 0) checkError();
  return ok;
}

int SQLDBFFile::flush() {
  lock();
  const int ok = table_->flush() != 0 ? 1 : 0;
  checkError();
  unlock();
  return ok;
}

int32_t SQLDBFFile::flushTogether(SQLFile* const* files, uint32_t count) {
  // Each table under its own mutex, as flush() holds it; taken in address
  // order, so two such calls never wait for each other crosswise.
  std::vector<uint32_t> order;
  order.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (files[i] != nullptr) order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [files](uint32_t a, uint32_t b) { return std::less<SQLFile*>()(files[a], files[b]); });
  order.erase(std::unique(order.begin(), order.end(), [files](uint32_t a, uint32_t b) { return files[a] == files[b]; }),
              order.end());
  std::vector<SQLDBFFile*> tables;
  std::vector<File*> parts;
  std::vector<uint32_t> placeOf;  // per table: its place in files
  int32_t failed = -1;
  auto note = [&failed](uint32_t place) {
    if (failed < 0 || place < static_cast<uint32_t>(failed)) failed = static_cast<int32_t>(place);
  };
  for (uint32_t place : order) {
    SQLDBFFile* table = files[place]->asDbfFile();
    if (table == nullptr) {
      if (files[place]->flush() == 0) note(place);
      continue;
    }
    table->lock();
    tables.push_back(table);
    placeOf.push_back(place);
    File* own[DBFwIndex::kFlushedFiles];
    table->table_->filesToFlush(own);
    parts.insert(parts.end(), own, own + DBFwIndex::kFlushedFiles);
  }
  std::vector<int32_t> each(parts.size(), 1);
  if (!parts.empty()) File::flushTogether(parts.data(), static_cast<uint32_t>(parts.size()), each.data());
  for (size_t t = 0; t < tables.size(); ++t) {
    bool ok = true;
    for (uint32_t k = 0; k < DBFwIndex::kFlushedFiles; ++k) ok = ok && each[t * DBFwIndex::kFlushedFiles + k] != 0;
    tables[t]->checkError();
    if (!ok) note(placeOf[t]);
  }
  for (auto it = tables.rbegin(); it != tables.rend(); ++it) (*it)->unlock();
  return failed;
}

int SQLDBFFile::flushIndex() {
  if (DBFIndexfile* index = table_->indexFile()) index->releaseTag();
  search_->tags.clear();
  reopenSharedFiles();
  return 1;
}

int SQLDBFFile::collectFreeRecords(SQLVirtualFile* buffer) {
  if (buffer == nullptr || !table_->isOpen()) return 0;
  uint32_t head = table_->freeHead();
  const uint32_t count = table_->recordCount();
  // A free list longer than the file is a cycle: stop where it repeats.
  for (uint32_t steps = 0; head != 0 && head <= count && steps < count && buffer->appendedCount() > 0; ++steps) {
    if (table_->goTo(head) == 0) {
      checkError();
      return 0;
    }
    if (!table_->isDeleted()) break;  // never hand out a live record
    const uint32_t next = table_->readFreeLink();
    buffer->appendedValue(head);
    buffer->setFreeHead(next);
    head = next;
  }
  return 1;
}

namespace {

// The bytes a memo field stores for a value (0 for none).
uint64_t memoBytes(SQLConst* value) {
  if (value == nullptr || isNullConst(value)) return 0;
  if (SQLBinaryConst* b = value->asBinaryConst()) return static_cast<uint64_t>(b->size());
  if (value->asDateConst() != nullptr || value->asTimeConst() != nullptr) return fieldValueOf(value).bytes.size();
  return std::strlen(value->text());
}

// The memo blocks the values of row take as chains of their own, each value
// handed to taken (values of columns with no memo field are passed by).
template <typename Taken>
bool eachMemoValue(DBFwIndex& table, SQLRecord* row, SQLTerms* columns, Taken taken) {
  for (uint32_t k = 0; k < row->count() && k < columns->count(); ++k) {
    SQLColumn* c = columns->at(k) != nullptr ? columns->at(k)->asColumn() : nullptr;
    if (c == nullptr || c->index() < 0 || !dbf::isMemoType(table.fieldType(static_cast<uint32_t>(c->index()) + 1))) continue;
    const HeldValue value(row->valueAt(k));  // leaves a packed image packed
    const uint64_t blocks = DBFMemoFile::blocksForValue(memoBytes(value));
    if (blocks != 0 && !taken(blocks)) return false;
  }
  return true;
}

}  // namespace

SQLErr* SQLDBFFile::roomForRow(SQLVirtualFile* buffer, SQLRecord* row, SQLTerms* columns, uint32_t recNo) {
  if (buffer == nullptr || !table_->isOpen()) return nullptr;
  const uint32_t base = buffer->baseRecordCount();
  uint32_t n = row != nullptr ? row->recNo() : recNo;
  if (n > base) {
    // A new row takes the place of a deleted or a free record while the
    // commit finds one, else the next one at the end of the file.
    const uint64_t reusable = uint64_t{buffer->deletedCount()} + buffer->baseFreeCount();
    n -= static_cast<uint32_t>(std::min<uint64_t>(n - base, reusable));
  }
  if (n > table_->lastWritableRecord()) return new SQLErr(812, table_->fullText().c_str());
  DBFMemoFile* memo = table_->memoFile();
  if (row == nullptr || columns == nullptr || memo == nullptr || !memo->isOpen()) return nullptr;
  // Counted for the whole transaction, as if no value went into the free
  // tail of a block or into the blocks of the value it replaces; the commit
  // counts them again in the order it writes them.
  const uint64_t room = uint64_t{memo->blocksLeft()} + memo->freeBlockCount();
  const bool fits = eachMemoValue(*table_, row, columns, [&](uint64_t blocks) {
    buffer->addMemoBlocks(blocks);
    return buffer->memoBlocks() <= room;
  });
  return fits ? nullptr : new SQLErr(812, memo->fullText().c_str());
}

SQLErr* SQLDBFFile::roomForCommit(SQLVirtualFile* buffer) {
  if (buffer == nullptr || !table_->isOpen()) return nullptr;
  const uint32_t last = table_->lastWritableRecord();
  for (uint32_t i = 0; i < buffer->deletedCount(); ++i) {
    if (buffer->deletedAt(i) > last) return new SQLErr(812, table_->fullText().c_str());
  }
  for (uint32_t i = 0; i < buffer->changedCount(); ++i) {
    if (buffer->changedAt(i)->recNo() > last) return new SQLErr(812, table_->fullText().c_str());
  }
  DBFMemoFile* memo = table_->memoFile();
  SQLTerms* columns = buffer->bufferColumns();
  if (memo == nullptr || !memo->isOpen() || columns == nullptr) return nullptr;
  // Each value as the memo file places it: the blocks of its chain from the
  // free list when the list holds them all, else appended.
  uint64_t free = memo->firstFreeBlock() != 0 ? memo->freeBlockCount() : 0;
  uint64_t left = memo->blocksLeft();
  const auto place = [&](uint64_t blocks) {
    uint64_t& from = free >= blocks ? free : left;
    if (from < blocks) return false;
    from -= blocks;
    return true;
  };
  for (uint32_t i = 0; i < buffer->changedCount(); ++i) {
    if (!eachMemoValue(*table_, buffer->changedAt(i), columns, place)) return new SQLErr(812, memo->fullText().c_str());
  }
  return nullptr;
}

bool SQLDBFFile::leaveOutUnstorableMemo(uint32_t recNo) {
  // A log written before commits were refused at the memo file's limit
  // may hold a value no memo file of this format can take: its replay
  // leaves the field empty, so that the directory serves again, and says so.
  DBFMemoFile* memo = table_->memoFile();
  if (memo == nullptr || memo->lastErrorText() != memo->fullText()) return false;
  store_diag::warning("recovery of " + table_->name() + ": a memo of record " + std::to_string(recNo) +
                      " left out (the memo file is full)");
  table_->clearErrors();
  return true;
}

int SQLDBFFile::applyTransaction(SQLVirtualFile* buffer, int replay) {
  if (buffer == nullptr || !table_->isOpen()) return 0;
  DbfSearchState& s = *search_;
  s.bufferedHits.clear();
  s.hasBufferedHits = false;
  currentBuffered_ = nullptr;
  const uint32_t headBefore = replay != 0 ? 0 : table_->freeHead();
  if (replay != 0) table_->setFreeHead(0);
  bool ok = true;
  for (uint32_t i = 0; ok && i < buffer->deletedCount(); ++i) {
    const uint32_t n = buffer->deletedAt(i);
    if (table_->goTo(n) == 0 || table_->currentRecno() != n) {
      ok = false;
      break;
    }
    if (table_->isDeleted()) continue;
    ok = table_->deleteRecord(0) != 0;
    if (ok && table_->keepsFreeList()) buffer->setFreeHead(n);
  }
  table_->setFreeHead(0);
  SQLTerms* columns = buffer->bufferColumns();
  const uint32_t changed = buffer->changedCount();
  const uint32_t appended = buffer->appendedCount();
  // The key moves of the records rewritten are made a tag at a time, before
  // the first appended record enters its keys.
  table_->beginKeyMoves();
  bool moving = true;
  const auto endMoves = [&] {
    if (moving && table_->endKeyMoves() == 0) ok = false;
    moving = false;
  };
  // The appended records' keys go into each tag in key order, many to a leaf.
  DBFwIndex::DeferredKeys keys;
  std::vector<SQLConst*> values;
  for (uint32_t i = 0; ok && i < changed; ++i) {
    SQLRecord* record = buffer->changedAt(i);
    const bool inFile = i < changed - appended;
    if (!inFile) endMoves();
    if (!ok) break;
    if (inFile) {
      if (table_->goTo(record->recNo()) == 0 || table_->currentRecno() != record->recNo() ||
          table_->saveRecord() == 0) {
        ok = false;
        break;
      }
      if (record->isFlagged() != 0) {
        table_->blankRecord();
        table_->clearMemoNums();
      }
    } else {
      table_->previousContentBuffer().clear();
      table_->blankRecord();
      table_->clearMemoNums();
    }
    // The record's values, unpacked in one walk; each released as it is used.
    values.resize(record->count());
    record->valuesAt(values.data());
    struct Release {
      std::vector<SQLConst*>& values;
      uint32_t from = 0;
      ~Release() {
        for (uint32_t k = from; k < values.size(); ++k) SQLTerm::release(values[k]);
      }
    } release{values};
    for (uint32_t k = 0; ok && columns != nullptr && k < record->count() && k < columns->count(); ++k) {
      release.from = k + 1;
      HeldValue v(values[k]);
      if (v == nullptr) continue;
      SQLColumn* c = columns->at(k) != nullptr ? columns->at(k)->asColumn() : nullptr;
      if (c == nullptr || c->index() < 0 || static_cast<uint32_t>(c->index()) >= table_->slotCount()) {
        table_->setErrorText("no column for a buffered value in " + table_->name());
        ok = false;
        break;
      }
      // A value cut to its field is stored all the same (with a warning).
      if (table_->setField(static_cast<uint32_t>(c->index()), v, replay != 0) == 0 && !table_->lastError().empty())
        ok = replay != 0 && leaveOutUnstorableMemo(record->recNo());
    }
    if (!ok) break;
    if (inFile) ok = table_->rewriteWithKeys() != 0;
    else if (replay != 0) ok = table_->DBFFile::appendRecord(0, 1, record->recNo()) != 0;
    else ok = table_->appendDeferringKeys(0, &keys) != 0;
  }
  endMoves();
  if (ok) ok = table_->insertDeferredKeys(&keys) != 0;
  if (ok) {
    uint8_t* header = const_cast<uint8_t*>(table_->header());
    dbf::setRecordCount(header, buffer->baseRecordCount() + appended);
    table_->setFreeCount(buffer->baseFreeCount() - std::min(buffer->baseFreeCount(), buffer->reusedFreeCount()) +
                         buffer->deletedCount());
    // The buffer's head counts only when this commit deleted records or took
    // free ones; otherwise the table keeps the head it had.
    const bool listChanged =
        buffer->freeHeadSet() != 0 || (buffer->deletedCount() != 0 && table_->keepsFreeList());
    table_->setFreeHead(listChanged ? buffer->freeHead() : headBefore);
    ok = table_->writeHeader() != 0;
  }
  s.tags.clear();
  if (ok) flushIndex();
  checkError();
  return ok ? 1 : 0;
}

char* SQLDBFFile::verify(int indexOnly) {
  if (!table_->isOpen() && open(nullptr, 0) == 0) return Heap::hpStrDup("corrupt index");
  SQLTerms* list = columns();
  combineResults(0);
  const int32_t limit = smallSetLimit();
  setSmallSetLimit(-1);
  bool searched = false, sound = true;
  for (uint32_t i = 0; sound && list != nullptr && i < list->count(); ++i) {
    SQLColumn* c = list->at(i)->asColumn();
    if (c == nullptr || !c->isIndexed() || isRecordNumberColumn(c) || c->type() == nullptr) continue;
    if (openIndexFor(c) == 0) continue;
    if (indexSearch(c->index(), nullptr, nullptr, searched ? 2 : 0) == 0) sound = false;
    searched = true;
  }
  setSmallSetLimit(limit);
  if (sound && searched) sound = search_->stack.empty() || !search_->stack.back() ||
                                 search_->stack.back()->size() >= table_->recordCount();
  combineResults(0);
  if (!sound) return Heap::hpStrDup("corrupt index");
  if (indexOnly != 0) return nullptr;
  if (table_->dataOffset() == 5) {
    const uint32_t count = table_->recordCount();
    for (uint32_t n = 1; n <= count; ++n) {
      if (table_->goTo(n) == 0) {
        checkError();
        break;
      }
      if (table_->isDeleted()) continue;
      if (!table_->crcMatches()) {
        const std::string text = "corrupt entry, OBJECT_ID = '" + std::to_string(n) + "'";
        return Heap::hpStrDup(text.c_str());
      }
    }
  }
  // The records are sound: each must stand in every tag under the key its
  // fields make now. An index made by an older key builder finds every
  // record over the whole key range and still keeps one from the searches
  // for its value (an INTEGER stored as '+7' under the key 0).
  uint32_t stale = 0;
  if (table_->findStaleKey(&stale) == 0) {
    checkError();
    return nullptr;
  }
  if (stale != 0) return Heap::hpStrDup("corrupt index");
  return nullptr;
}

}  // namespace lomasql
