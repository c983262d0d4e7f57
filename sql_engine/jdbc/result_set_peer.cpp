// The ResultSet peer: cursor, positioning, column values and pending errors.
#include "sql_engine/jdbc/result_set_peer.h"

#include <cstdio>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/java_exceptions.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/values/record_items.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/jdbc/result_set_meta_data_peer.h"
#include "sql_engine/jdbc/select_list.h"
#include "sql_engine/sql/exec/sql_result.h"
#include "sql_engine/sql/exec/sql_statement.h"

namespace lomasql {
namespace {

constexpr int32_t kInvalidColumnNumber = -159;
constexpr int32_t kNullExpression = -134;
constexpr int32_t kInvalidColumnName = -143;

}  // namespace

SQLResultSet::SQLResultSet()
    : errors_(nullptr), metaData_(new SQLResultSetMetaData()), query_(nullptr), result_(nullptr),
      state_(kClosed), wasNull_(0) {}

SQLResultSet::~SQLResultSet() {
  dropHandle();
  // The handle is gone: a native of another thread that found the peer
  // before ends its call first.
  jniAwaitUnpinned(this);
  close();
  // Java may still hold the metadata peer's handle: it answers "invalid
  // object" from now on, and Java's reference goes with the handle (Java
  // never lets go of a metadata object itself).
  if (const jint handle = metaData_->currentHandle(); handle != 0) JNIObject::release(handle);
  SQLTerm::release(metaData_);
}

void SQLResultSet::relocate() {
  JNIObject::relocate();
  Heap::hpRelocate(&errors_);
  Heap::hpRelocate(&metaData_);
  Heap::hpRelocate(&query_);
  Heap::hpRelocate(&result_);
}

void SQLResultSet::reset() {
  if (query_ != nullptr) query_->reset();
}

int SQLResultSet::open(SQLStatement* query) {
  FastMutexLock change(callLock_);
  SQLTerm::release(result_);
  result_ = nullptr;
  SQLTerm::release(query_);
  query_ = query;
  if (query_ != nullptr) {
    SQLResult* rows = query_->result();
    if (rows != nullptr) result_ = static_cast<SQLResult*>(static_cast<SQLConst*>(rows->addRef()));
  }
  state_ = kBeforeFirst;
  metaData_->setQuery(query_ != nullptr ? static_cast<SQLStatement*>(query_->addRef()) : nullptr);
  return 1;
}

int SQLResultSet::close() {
  FastMutexLock change(callLock_);
  SQLTerm::release(result_);
  result_ = nullptr;
  SQLTerm::release(query_);
  query_ = nullptr;
  metaData_->setQuery(nullptr);
  delete errors_;
  errors_ = nullptr;
  state_ = kClosed;
  return 1;
}

int SQLResultSet::next() {
  if (result_ == nullptr || result_->isArrayMode()) return 0;
  if (state_ == kBeforeFirst) {
    result_->firstRow();
  } else if (state_ == kOnRow) {
    // Dropping a row of values is pure heap work: one hold for its blocks.
    HeapHold hold;
    result_->removeCurrent();
  } else {
    return 0;
  }
  if (result_->atEnd()) {
    state_ = kAfterLast;
    return 0;
  }
  result_->prefetchAhead();
  state_ = kOnRow;
  return 1;
}

int SQLResultSet::setCurrent(int32_t row) {
  if (result_ == nullptr) return 0;
  const int found = result_->absolute(row);
  state_ = found != 0 ? kOnRow : kAfterLast;
  return found;
}

namespace {

SQLConst* slotValue(DBSQLItem* row, uint32_t n) {
  SQLTerm* slot = row->slot(n - 1);
  SQLExpr* expr = slot != nullptr ? slot->asExpr() : nullptr;
  return expr != nullptr ? expr->asConst() : nullptr;
}

}  // namespace

uint32_t SQLResultSet::peekValues(uint32_t first, SQLConst** values, uint32_t room) const {
  DBSQLItem* row = (result_ != nullptr && state_ == kOnRow) ? result_->currentRow() : nullptr;
  return peekRow(row, first, values, room);
}

uint32_t SQLResultSet::peekFirstValues(uint32_t first, SQLConst** values, uint32_t room) {
  if (result_ == nullptr || state_ != kBeforeFirst || result_->isArrayMode()) return 0;
  // next() from before the first row puts the list on its first row as well:
  // the list's own cursor is of no other reader's concern before then.
  return peekRow(result_->firstRow(), first, values, room);
}

bool SQLResultSet::firstRowIsLast() const {
  return state_ == kBeforeFirst && result_ != nullptr && !result_->isArrayMode() && result_->rowCount() == 1;
}

bool SQLResultSet::emptyBeforeFirst() const {
  return state_ == kBeforeFirst && result_ != nullptr && !result_->isArrayMode() && result_->rowCount() == 0;
}

uint32_t SQLResultSet::peekRow(DBSQLItem* row, uint32_t first, SQLConst** values, uint32_t room) const {
  if (row == nullptr || first == 0) return 0;
  const uint32_t columns = row->count() < result_->columnCount() ? row->count() : result_->columnCount();
  uint32_t n = 0;
  for (uint32_t column = first; column <= columns && n < room; ++column) values[n++] = slotValue(row, column);
  return n;
}

SQLConst* SQLResultSet::columnValue(int32_t column) {
  wasNull_ = 0;
  const uint32_t n = static_cast<uint32_t>(column);
  DBSQLItem* row = (result_ != nullptr && state_ == kOnRow) ? result_->currentRow() : nullptr;
  if (n == 0 || result_ == nullptr || n > result_->columnCount() || row == nullptr || n > row->count()) {
    char text[64];
    std::snprintf(text, sizeof text, "invalid column number %d", column);
    addError(kInvalidColumnNumber, text, nullptr);
    return nullptr;
  }
  SQLConst* value = slotValue(row, n);  // within the row's count, tested above
  if (value == nullptr) {
    char text[80];
    std::snprintf(text, sizeof text, "expression evaluates to NULL, column number %d", column);
    addError(kNullExpression, text, nullptr);
    wasNull_ = 1;
    return nullptr;
  }
  wasNull_ = value->isEmpty() != 0 ? 1 : 0;
  return value;
}

// The forward cursor deletes every row it leaves, so the row it stands on
// is the first the result keeps: the last when it is the only one. In array
// mode (positioned) next() answers 0 on every row.
bool SQLResultSet::onLastRow() const {
  return state_ == kOnRow && result_ != nullptr && (result_->isArrayMode() || result_->rowCount() == 1);
}

// A label that is no column name (COUNT(*), an expression, a constant)
// finds its column as well: a getter takes every label the metadata gives.
int32_t SQLResultSet::findColumn(const char* name, const char* label) {
  int32_t position = query_ != nullptr ? columnIndexOf(query_, name) : -1;
  if (position < 0 && query_ != nullptr) position = labelIndexOf(query_, label != nullptr ? label : name);
  if (position >= 0) return position + 1;
  addError(kInvalidColumnName, "invalid column name", name);
  return 0;
}

uint32_t SQLResultSet::rowCount() const { return result_ != nullptr ? result_->rowCount() : 0; }

void SQLResultSet::keepError(SQLErr* error) {
  if (errors_ == nullptr) {
    errors_ = error;
  } else {
    errors_->setNext(error);  // the later error it replaces is deleted
  }
}

void SQLResultSet::addError(const SQLErr& error) { keepError(new SQLErr(error)); }

void SQLResultSet::addError(int32_t code, const char* text, const char* detail) {
  keepError(new SQLErr(code, text, detail));
}

int SQLResultSet::throwPending(JNIEnv* env) {
  if (env->ExceptionCheck()) return 0;
  if (errors_ == nullptr) return 1;
  jthrowable chain = throwableFromErrors(env, errors_);
  if (chain != nullptr) {
    env->Throw(chain);
    // Reported once: a getter after a failed one answers for itself.
    delete errors_;
    errors_ = nullptr;
  }
  return 0;
}

}  // namespace lomasql
