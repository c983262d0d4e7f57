// The dBASE table file: its columns from the field descriptors, creating its
// files from a column list, opening, closing and passphrases.
#include "sql_engine/sql/store/sql_dbf_file.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "sql_engine/foundation/store/dbf_layout.h"
#include "sql_engine/foundation/store/dbf_with_index.h"
#include "sql_engine/foundation/store/file_swap.h"
#include "sql_engine/foundation/store/path_names.h"
#include "sql_engine/foundation/store/sql_encoder.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/store/dbf_column_types.h"
#include "sql_engine/sql/store/dbf_search_state.h"
#include "sql_engine/sql/txn/sql_record.h"

namespace lomasql {
namespace {
constexpr const char* kRecordNumberName = "OBJECTID";

std::string upperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}
}  // namespace

SQLDBFFile::SQLDBFFile()
    : columns_(nullptr), currentBuffered_(nullptr), hitPosition_(0), hitCount_(0), deletedPosition_(0),
      changedPosition_(0), dataAtEnd_(0) {
  table_.emplace();
  search_.emplace();
  table_->setAccess(1);
}

SQLDBFFile::~SQLDBFFile() {
  forgetTags();
  releaseColumns();
  // The dBASE files close with their owner (SystemPtr).
}

void SQLDBFFile::relocate() {
  SQLFile::relocate();
  Heap::hpRelocate(&columns_);
  Heap::hpRelocate(&currentBuffered_);
}

void SQLDBFFile::setDataFileName(const char* path) {
  if (path != nullptr) table_->setName(path);
}

int SQLDBFFile::checkError() {
  if (!table_->anyError()) return 0;  // the usual answer: no text made to find it empty
  const std::string text = table_->lastError();
  if (text.empty()) return 0;
  setErrorObject(new SQLErr(812, text.c_str()));
  // The failure is the error object's now, for the statement that met it.
  // A text left behind would be found again by a later operation that went
  // well (the end of a scan, a search that finds nothing), of this or
  // another connection's statement, failing it with this failure.
  table_->clearErrors();
  return 1;
}

void SQLDBFFile::forgetTags() {
  search_->tags.clear();
  search_->stack.clear();
  search_->topUnsorted = false;
  search_->hits.clear();
  search_->walkingHits = false;
  search_->bufferedHits.clear();
  search_->hasBufferedHits = false;
  search_->pointIndex = -1;
  search_->walkPointIndex = -1;
  search_->walkCounted = false;
  search_->proof = DbfSearchState::HitCountProof{};
  hitCount_ = 0;
  hitPosition_ = 0;
}

void SQLDBFFile::forgetColumns() {
  forgetTags();
  releaseColumns();
  currentBuffered_ = nullptr;
}

void SQLDBFFile::releaseColumns() {
  // Statements may hold the list beyond this file's life (a kept statement
  // compares it to tell whether the table was redefined): its columns must
  // not keep pointing at this file.
  for (uint32_t i = 0; columns_ != nullptr && i < columns_->count(); ++i) {
    SQLColumn* c = columns_->at(i) != nullptr ? columns_->at(i)->asColumn() : nullptr;
    if (c != nullptr && c->table() == this) c->setTable(nullptr);
  }
  SQLTerm::release(columns_);
  columns_ = nullptr;
}

uint32_t SQLDBFFile::hiddenIndex() const { return table_->slotCount(); }

SQLTerms* SQLDBFFile::columns() {
  if (columns_ != nullptr) return columns_;
  if (!table_->isOpen()) return nullptr;
  auto* list = new SQLTerms(deleteObjects, table_->slotCount() + 1);
  const bool hasIndex = table_->hasIndex();
  bool hasRecordNumber = false;
  const uint32_t slots = table_->slotCount();
  for (uint32_t slot = 1; slot <= slots; ++slot) {
    const uint8_t* d = table_->slots() + size_t{slot - 1} * dbf::kSlotSize;
    const std::string name = upperAscii(table_->fieldName(slot));
    SQLType* type = sqlTypeOfField(table_->fieldType(slot), table_->fieldLength(slot), table_->fieldDecimals(slot));
    const int32_t flags = d[31] != 0 && hasIndex ? SQLColumn::kIndexed : 0;
    list->append(new SQLColumn(this, name.c_str(), flags, type, static_cast<int32_t>(slot - 1)));
    if (name == kRecordNumberName) hasRecordNumber = true;
    if (table_->isLongNameSlot(slot)) ++slot;
  }
  if (!hasRecordNumber) {
    list->append(new SQLColumn(this, kRecordNumberName, SQLColumn::kRecordNumber,
                               static_cast<SQLType*>(SQLType::char28()->addRef()), static_cast<int32_t>(slots)));
  }
  columns_ = list;
  return columns_;
}

int32_t SQLDBFFile::fieldIndex(const char* name) {
  if (name == nullptr || std::strlen(name) > 30) return -1;
  const uint32_t slot = table_->findField(name);
  return slot == 0 ? -1 : static_cast<int32_t>(slot) - 1;
}

bool SQLDBFFile::isRecordNumberColumn(SQLColumn* column) {
  if (column == nullptr) return false;
  if ((column->flags() & (SQLColumn::kRecordNumber | SQLColumn::kReadOnlyKey)) == 0) return false;
  SQLType* t = column->type();
  return t != nullptr && t->code() == SQLType::kChar && t->length() == 28 &&
         std::strcmp(column->name(), kRecordNumberName) == 0;
}

SQLColumn* SQLDBFFile::columnAt(int32_t index) {
  SQLTerms* list = columns();
  for (uint32_t i = 0; list != nullptr && i < list->count(); ++i) {
    SQLColumn* c = list->at(i) != nullptr ? list->at(i)->asColumn() : nullptr;
    if (c != nullptr && c->index() == index) return c;
  }
  return nullptr;
}

SQLType* SQLDBFFile::columnTypeOf(int32_t index) {
  SQLColumn* c = columnAt(index);
  return c != nullptr ? c->type() : nullptr;
}

namespace {
// Why a field cannot hold a column of this type as it is written, or "":
// a number field holds at most 20 characters (sign, digits, point), so a
// NUMERIC(p, s) with decimals needs p + s + 1 of them; a text or number of
// no characters holds nothing. Such a definition was shrunk or failed on
// the file written for it.
std::string shapeRefusal(const SQLType* type) {
  if (type == nullptr) return "";
  const int32_t length = type->length(), scale = type->scale();
  switch (type->code()) {
    case SQLType::kNumeric:
      if (length < 1) return "invalid precision " + std::to_string(length) + " of NUMERIC (at least 1)";
      if (scale > 0 && length + scale + 1 > 20) {
        return "NUMERIC(" + std::to_string(length) + "," + std::to_string(scale) + ") needs " +
               std::to_string(length + scale + 1) +
               " characters, the most a number field holds is 20 (precision + scale + 1 at most 20)";
      }
      return "";
    case SQLType::kChar:
    case SQLType::kVarChar:
      if (length < 1) return "invalid length " + std::to_string(length) + " of " + (type->code() == SQLType::kChar ? "CHAR" : "VARCHAR") + " (at least 1)";
      return "";
    default: return "";
  }
}
}  // namespace

bool SQLDBFFile::descriptorsFor(SQLTerms* list, std::vector<uint8_t>* slots, uint32_t* used, std::string* reason) {
  const auto refuse = [&](std::string why) {
    if (reason != nullptr) *reason = std::move(why);
    return false;
  };
  if (list == nullptr || list->count() == 0) return refuse("no columns");
  // The column check: names and types present, no name twice, no unique
  // column but the record-number key, at most one record-number key.
  uint32_t slotCount = 0;
  bool recordNumberKey = false;
  for (uint32_t i = 0; i < list->count(); ++i) {
    SQLColumn* c = list->at(i) != nullptr ? list->at(i)->asColumn() : nullptr;
    if (c == nullptr || c->name()[0] == 0 || c->type() == nullptr) return refuse("a column without name or type");
    const std::string name = c->name();
    for (uint32_t j = 0; j < i; ++j) {
      if (compareNoCase(list->at(j)->asColumn()->name(), c->name()) == 0) return refuse("column " + name + " defined twice");
    }
    // A record-number key is unique by nature (its flags say so too).
    if (c->isUnique() && !isRecordNumberColumn(c) && !c->isReadOnlyKey()) {
      return refuse("UNIQUE and PRIMARY KEY not supported (column " + name + ")");
    }
    if ((c->flags() & SQLColumn::kRecordNumber) != 0) continue;
    if (name.size() > 30) return refuse("column name " + name + " longer than 30 characters");
    const std::string shape = shapeRefusal(c->type());
    if (!shape.empty()) return refuse("column " + name + ": " + shape);
    if ((c->flags() & SQLColumn::kReadOnlyKey) != 0) {
      if (recordNumberKey) return refuse("more than one record-number key");
      recordNumberKey = true;
    }
    slotCount += name.size() > 10 ? 2 : 1;
  }
  if (slotCount == 0) return refuse("no stored columns");
  // The header's 16-bit length holds 2046 field descriptors (a name longer
  // than 10 characters takes two).
  constexpr uint32_t kMostSlots = (0xFFFF - dbf::kHeaderSize - 1) / dbf::kSlotSize;
  if (slotCount > kMostSlots) {
    return refuse("too many columns (" + std::to_string(slotCount) + " fields, at most " + std::to_string(kMostSlots) +
                  ")");
  }
  // The record-number key first, the other columns in list order.
  slots->assign(size_t{slotCount} * dbf::kSlotSize, 0);
  *used = 0;
  auto place = [&](SQLColumn* c) {
    const FieldShape f = fieldOfColumnType(c->type(), c->isIndexed());
    *used += dbf::makeDescriptor(slots->data() + size_t{*used} * dbf::kSlotSize, c->name(), f.type, f.length,
                                 f.decimals, f.tagged);
  };
  for (uint32_t i = 0; i < list->count(); ++i) {
    SQLColumn* c = list->at(i)->asColumn();
    if ((c->flags() & (SQLColumn::kRecordNumber | SQLColumn::kReadOnlyKey)) == SQLColumn::kReadOnlyKey) place(c);
  }
  for (uint32_t i = 0; i < list->count(); ++i) {
    SQLColumn* c = list->at(i)->asColumn();
    if ((c->flags() & (SQLColumn::kRecordNumber | SQLColumn::kReadOnlyKey)) == 0) place(c);
  }
  return true;
}

namespace {

// A new table's files, written and flushed under a temporary name beside
// it, then put in place with the data file last: a crash leaves either no
// table or the whole new one. A table of that name is never touched.
bool createBeside(const std::string& table, const EncoderRef& encoder, const uint8_t* slots, uint32_t used,
                  std::string* error) {
  if (fileExists(table.c_str())) {
    *error = table + " exists";
    return false;
  }
  std::string temp;
  const uint32_t seed = siblingSeed();
  for (uint32_t attempt = 0; attempt < 100 && temp.empty(); ++attempt) {
    const std::string candidate = foldFileName(siblingName(table, "new", seed + attempt, "dkr"));
    if (!fileExists(candidate.c_str()) && !fileExists(setExtension(candidate, "dbm").c_str()) &&
        !fileExists(foldFileName(setExtension(candidate, "mdx")).c_str()))
      temp = candidate;
  }
  if (temp.empty()) {
    *error = "no free temporary name beside " + table;
    return false;
  }
  DBFwIndex made;
  made.setEncoder(encoder);
  bool ok = made.create(temp.c_str(), slots, used, 0) != 0;
  const bool memo = ok && made.memoFile() != nullptr;
  const bool index = ok && made.indexFile() != nullptr;
  // The headers name the table, not the temporary file.
  if (ok && memo && made.memoFile()->storeName(baseName(table).c_str()) == 0) ok = false;
  if (ok && index && made.indexFile()->storeDataName(baseName(table).c_str()) == 0) ok = false;
  if (ok && made.flush() == 0) ok = false;
  if (!ok) *error = made.lastError().empty() ? "cannot create " + table : made.lastError();
  std::vector<FileSwapItem> items;
  if (memo) items.push_back({made.memoPath(), setExtension(table, "dbm"), ""});
  if (index) items.push_back({made.indexPath(), foldFileName(setExtension(table, "mdx")), ""});
  items.push_back({temp, table, ""});
  // A close of the new files that fails counts as a failed write of them.
  if (made.close() == 0 && ok) {
    ok = false;
    *error = made.lastError();
  }
  if (!ok) {
    discardFresh(items);
    return false;
  }
  return placeNewFiles(items, error);
}

}  // namespace

int SQLDBFFile::createFile(SQLTerms* list, SQLEncoder* encoder, const char* path) {
  std::vector<uint8_t> slots;
  uint32_t used = 0;
  std::string reason;
  if (!descriptorsFor(list, &slots, &used, &reason)) {
    setErrorObject(new SQLErr(800, reason.c_str()));
    return 0;
  }
  forgetColumns();
  if (encoder != nullptr) table_->setEncoder(encoder->cipher());
  int ok;
  if (path != nullptr) {
    DBFwMemo plain;
    plain.setEncoder(table_->encoder());
    ok = plain.create(path, slots.data(), used, DBFFile::hasTaggedField(slots.data(), used) ? 1 : 0);
    if (ok != 0 && plain.flush() == 0) {
      table_->setErrorText(plain.lastError());
      plain.removeFiles();
      ok = 0;
    } else if (ok == 0) {
      table_->setErrorText(plain.lastError());
    }
    // A close of the new files that fails counts as a failed write of them.
    if (plain.close() == 0 && ok != 0) {
      table_->setErrorText(plain.lastError());
      plain.removeFiles();
      ok = 0;
    }
  } else {
    table_->clearError();
    table_->close();
    std::string error;
    ok = createBeside(table_->name(), table_->encoder(), slots.data(), used, &error) ? 1 : 0;
    if (ok == 0) table_->setErrorText(error);
  }
  if (ok == 0) checkError();
  return ok != 0 ? 1 : 0;
}

int SQLDBFFile::createTable(SQLTerms* list, SQLEncoder* encoder) { return createFile(list, encoder, nullptr); }

int SQLDBFFile::open(const char* passphrase, int withoutIndex) {
  // Under the file's mutex from the first look: a commit on another thread
  // may be reading this file object's headers again (reopenAs).
  lock();
  if (table_->isOpen()) {
    if (withoutIndex == 0) {
      unlock();
      return 1;
    }
    close();
  }
  forgetColumns();
  table_->clearError();
  const int32_t opened = withoutIndex != 0 ? table_->DBFwMemo::open(passphrase, File::kOpenExisting)
                                           : table_->open(passphrase, File::kOpenExisting);
  const int ok = opened != 0 && columns() != nullptr && columns_->count() > 0 ? 1 : 0;
  if (ok == 0) checkError();
  unlock();
  return ok;
}

int SQLDBFFile::close() {
  lock();
  forgetColumns();
  const int ok = table_->close() != 0 ? 1 : 0;
  unlock();
  return ok;
}

int SQLDBFFile::reopenAs(SQLFile* other, int filesReplaced) {
  // Under the file's mutex, as every other change of the object's search
  // state: a connection may be opening this object meanwhile (a reading,
  // or a kept statement's reopening), which forgets the tags itself.
  if (other == this || other == nullptr || other->asDbfFile() == nullptr) {
    lock();
    forgetTags();
    unlock();
    return 1;
  }
  // After a commit only the headers are to be read again: the descriptors
  // stay open. After a swap the names lead to new files: a descriptor kept
  // would go on reading (and the next commit through this object writing)
  // the old ones, which the swap unlinks. The file's mutex is held
  // throughout, so a connection opening this object meanwhile finds it open
  // before or after, never half read.
  std::optional<File::ReopenScope> sameFiles;
  if (filesReplaced == 0) sameFiles.emplace();
  lock();
  forgetTags();
  // A commit leaves the fields as they were: the column list stays when the
  // field descriptors read again are the same, so that statements kept with
  // it (a prepared INSERT compares it to know the table unchanged) need not
  // read their text again after every commit made through another file
  // object of the table.
  SQLTerms* keptColumns = nullptr;
  std::vector<uint8_t> keptSlots;
  bool keptIndex = false;
  if (filesReplaced == 0 && columns_ != nullptr && table_->isOpen()) {
    keptColumns = columns_;
    columns_ = nullptr;
    keptSlots.assign(table_->slots(), table_->slots() + size_t{table_->slotCount()} * dbf::kSlotSize);
    keptIndex = table_->hasIndex();
  }
  close();
  // The table may be enciphered anew or deciphered: its cipher is the one
  // the other object rebuilt it with. Read with the old one, the headers
  // and the records written later were garbled, and the next commit failed
  // (the directory needing recovery).
  table_->setEncoder(other->asDbfFile()->dbf().encoder());
  const int ok = open(nullptr, 0);
  if (keptColumns != nullptr) {
    const bool same = ok != 0 && table_->isOpen() && table_->hasIndex() == keptIndex &&
                      size_t{table_->slotCount()} * dbf::kSlotSize == keptSlots.size() &&
                      std::memcmp(table_->slots(), keptSlots.data(), keptSlots.size()) == 0;
    SQLTerms* made = columns_;
    columns_ = same ? keptColumns : made;
    SQLTerms* dropped = same ? made : keptColumns;
    // The list let go stops naming this file, as releaseColumns does.
    SQLTerms* current = columns_;
    columns_ = dropped;
    releaseColumns();
    columns_ = current;
  }
  unlock();
  return ok;
}

int SQLDBFFile::needsPassphrase() {
  if (table_->isOpen()) return table_->needsPassphrase() ? 1 : 0;
  // After a failed open the header was not kept: read its encryption flag.
  if (table_->encoder()) return 0;
  File data(table_->name().c_str(), File::kReadOnly);
  uint8_t header[dbf::kHeaderSize];
  if (data.open(File::kOpenExisting) == 0 || data.readAt(0, header, sizeof header) == 0) return 0;
  return header[15] != 0 ? 1 : 0;
}
int SQLDBFFile::isEncrypted() { return table_->isEncrypted() ? 1 : 0; }
int SQLDBFFile::isClosed() { return table_->access() == File::kReadOnly ? 1 : 0; }

int SQLDBFFile::isOpen() {
  lock();
  const int open = table_->isOpen() ? 1 : 0;
  unlock();
  return open;
}

int SQLDBFFile::checkPassphrase(const char* passphrase) {
  // Whether the passphrase makes the key the table is enciphered with (an
  // empty one standing for the default passphrase, as when opening).
  const EncoderRef& key = table_->encoder();
  if (!table_->isEncrypted() || !key) return 0;
  const EncoderRef made = createTableEncoder(key->name(), passphrase);
  if (!made) return 0;
  return constantTimeEqual(made->key().data(), made->key().size(), key->key().data(), key->key().size()) ? 1 : 0;
}

}  // namespace lomasql
