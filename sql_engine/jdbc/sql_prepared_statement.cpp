// The prepared statement peer: cells, binding, readying a run.
#include "sql_engine/jdbc/sql_prepared_statement.h"

#include <cstring>
#include <vector>

#include "sql_engine/foundation/store/secret_bytes.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/binary_const.h"
#include "sql_engine/foundation/values/bit_const.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/time_const.h"
#include "sql_engine/foundation/values/timestamp_const.h"
#include "sql_engine/jdbc/jdbc_errors.h"
#include "sql_engine/jdbc/sql_connection.h"
#include "sql_engine/sql/exec/sql_statement.h"
#include "sql_engine/sql/expr/data_epoch.h"
#include "sql_engine/sql/expr/placeholder.h"
#include "sql_engine/sql/store/table_directory.h"

namespace lomasql {
namespace {

constexpr int32_t kIllegalColumn = -159;
constexpr int32_t kTypeMismatch = -157;
constexpr int32_t kMissingValue = -188;

SQLConst* withRef(SQLConst* shared) { return shared != nullptr ? static_cast<SQLConst*>(shared->addRef()) : nullptr; }

void appendTypeText(String& out, SQLType* type) {
  String text;
  if (type != nullptr && type->toSQL(text) != 0) {
    out.append(text.data());
  } else {
    out.append("? ");
  }
}

}  // namespace

SQLPreparedStatement::SQLPreparedStatement(SQLConnection* connection, const char* text)
    : SQLStmt(connection, false),
      count_(0),
      cells_(nullptr),
      fresh_(0),
      text_(Heap::hpStrDup(text != nullptr ? text : "")) {
  // Once listed, a close of the connection on another thread may reach the
  // peer: it waits for the run lock, so it finds the cells made in full.
  FastMutexLock run(runMutex());
  joinConnection();
  prepareRun();
  fresh_ = 1;
  SQLStatement* statement = this->statement();
  query_ = statement != nullptr && statement->asQuery() != nullptr;
  if (statement != nullptr && statement->parameterCount() != 0) {
    count_ = statement->parameterCount();
    cells_ = static_cast<SQLPlaceHolder**>(Heap::hpNew(sizeof(SQLPlaceHolder*) * count_));
    for (uint32_t i = 0; i < count_; ++i) {
      SQLPlaceHolder* p = statement->parameter(i);
      cells_[i] = p != nullptr ? static_cast<SQLPlaceHolder*>(p->addRef()) : nullptr;
    }
  }
}

SQLPreparedStatement::~SQLPreparedStatement() {
  releaseCells();
  releaseText();
}

void SQLPreparedStatement::releaseText() {
  // The text may hold a passphrase: it does not outlive the statement.
  if (text_ != nullptr) secureWipe(text_, std::strlen(text_));
  Heap::hpDelete(text_);
  text_ = nullptr;
}

void SQLPreparedStatement::relocate() {
  SQLStmt::relocate();
  for (uint32_t i = 0; i < count_; ++i) Heap::hpRelocate(&cells_[i]);
  Heap::hpRelocate(&cells_);
  Heap::hpRelocate(&text_);
}

void SQLPreparedStatement::releaseCells() {
  rewritable_ = 0;
  for (uint32_t i = 0; i < count_; ++i) SQLTerm::release(cells_[i]);
  Heap::hpDelete(cells_);
  cells_ = nullptr;
  count_ = 0;
}

int SQLPreparedStatement::setParameter(uint32_t index, SQLConst* value) {
  FastMutexLock run(runMutex());  // a run or close of another thread ends first
  if (isClosed() != 0) {
    SQLTerm::release(value);
    addError(SQLErr(888, "statement is closed"));
    return 0;
  }
  if (index >= count_ || cells_[index] == nullptr) {
    SQLTerm::release(value);
    String text("illegal column number ");
    text.appendInt(static_cast<int32_t>(index + 1));
    SQLErr err(kIllegalColumn, text.data());
    addError(err);
    return 0;
  }
  SQLPlaceHolder* cell = cells_[index];
  SQLType* expected = cell->type();
  if (value != nullptr && expected != nullptr) {
    SQLType* actual = value->type();
    if (actual == nullptr || expected->hasClass(actual) == 0) {
      String text("type mismatch at index ");
      text.appendInt(static_cast<int32_t>(index + 1)).append(", expected ");
      appendTypeText(text, expected);
      text.append(", got ");
      appendTypeText(text, actual);
      SQLTerm::release(value);
      SQLErr err(kTypeMismatch, text.data());
      addError(err);
      return 0;
    }
  }
  cell->setValue(value);
  if (index < 64) rewritable_ &= ~(uint64_t{1} << index);
  return 1;
}

std::vector<int32_t> SQLPreparedStatement::parameterJavaTypes() {
  FastMutexLock run(runMutex());  // a close of another thread releases the cells
  std::vector<int32_t> codes(count_, 0);
  for (uint32_t i = 0; i < count_; ++i) {
    SQLType* type = cells_[i] != nullptr ? cells_[i]->type() : nullptr;
    if (type != nullptr) codes[i] = type->javaType(nullptr, nullptr);
  }
  return codes;
}

int SQLPreparedStatement::setIntParameter(uint32_t index, int32_t value) {
  FastMutexLock run(runMutex());  // a run or close of another thread ends first
  const uint64_t bit = index < 64 ? uint64_t{1} << index : 0;
  if ((rewritable_ & bit) != 0 && isClosed() == 0 && index < count_ && cells_[index] != nullptr) {
    // No run holds the value now (the run lock is held) and no statement
    // read again holds it: nothing but the cell can see it change.
    SQLConst* held = cells_[index]->value();
    SQLIntConst* bound = held != nullptr ? held->asIntConst() : nullptr;
    if (bound != nullptr && bound->extraRefs() == 0) {
      bound->rewrite(value);
      data_epoch::advanceRun();  // as a new value's binding does
      return 1;
    }
  }
  const int ok = setParameter(index, SQLIntConst::fromIntRewritable(value));
  if (ok != 0) rewritable_ |= bit;
  return ok;
}

int SQLPreparedStatement::setNullParameter(uint32_t index, int32_t sqlType) {
  int32_t type = sqlType;
  {
    FastMutexLock run(runMutex());  // the cells stay as they are meanwhile
    // A NULL has no type of its own to keep: whatever the caller named
    // (Types.NULL, or a type of another class), it is the column's NULL.
    SQLType* expected = isClosed() == 0 && index < count_ && cells_[index] != nullptr ? cells_[index]->type() : nullptr;
    if (expected != nullptr && expected->hasJavaType() != 0) type = expected->javaType(nullptr, nullptr);
  }
  return setParameter(index, nullForSqlType(type));
}

SQLConst* SQLPreparedStatement::nullForSqlType(int32_t sqlType) {
  switch (sqlType) {
    case 1: case 12: case -1: case 2005: return withRef(SQLCharConst::empty());
    case 2: case 3: case 6: case 7: case 8: case -5: return withRef(SQLNumConst::nullValue());
    case 4: case 5: case -6: return withRef(SQLIntConst::nullValue());
    case 91: return withRef(SQLDateConst::nullValue());
    case 92: return withRef(SQLTimeConst::nullValue());
    case 93: return withRef(SQLTimeStampConst::nullValue());
    case -2: case -3: case -4: case 2004: return withRef(SQLBinaryConst::empty());
    case -7: case 16: return withRef(SQLBitConst::nullValue());
    default: return withRef(SQLNullConst::defaultNull());
  }
}

void SQLPreparedStatement::clearParameters() {
  FastMutexLock run(runMutex());
  for (uint32_t i = 0; i < count_; ++i) {
    if (cells_[i] != nullptr) cells_[i]->setValue(nullptr);
  }
  rewritable_ = 0;
}

int SQLPreparedStatement::checkBound() {
  int all = 1;
  for (uint32_t i = 0; i < count_; ++i) {
    if (cells_[i] != nullptr && cells_[i]->value() != nullptr) continue;
    String text("missing placeholder value for index ");
    text.appendInt(static_cast<int32_t>(i + 1));
    SQLErr err(kMissingValue, text.data());
    addError(err);
    all = 0;
  }
  return all;
}

int SQLPreparedStatement::prepareRun() {
  if (checkBound() == 0) return 0;
  // Before the statement read when prepared: a close of the connection
  // lets it go, and a first run after that would fail without a reason.
  if (isClosed() != 0 || connection() == nullptr) {
    SQLErr err(jdbcerr::kStatementClosed, "statement is closed");
    addError(err);
    return 0;
  }
  if (fresh_ != 0) {
    fresh_ = 0;
    if (statement() == nullptr) return 0;
    // A table or view dropped since the text was read may have come back
    // with other columns, a table rewritten have them at other places: the
    // text is read again below.
    if (SQLTables::definitionMark() == readMark_) return 1;
  }
  // Parse errors of this text belong to the run that follows: the errors
  // still pending from the run before go first.
  clearErrors();
  // A kept statement that ran well and whose tables are as they were when
  // the text was read is what reading the text again would give.
  SQLStatement* kept = statement();
  const uint64_t mark = SQLTables::definitionMark();
  if (kept != nullptr && lastRunSucceeded() != 0 && kept->readyToRunAgain() != 0) {
    readMark_ = mark;
    bindValues(kept);
    return 1;
  }
  connection()->settleUnsettledTables();
  readMark_ = SQLTables::definitionMark();
  SQLStatement* statement = connection()->parse(text_, &SQLStmt::parseError, this, true);
  setStatement(statement);
  if (statement == nullptr) return 0;
  bindValues(statement);
  return 1;
}

bool SQLPreparedStatement::readAgain(const char*, SQLStatement** statement) {
  readMark_ = SQLTables::definitionMark();
  *statement = connection()->parse(text_, &SQLStmt::parseError, this, true);
  if (*statement != nullptr) bindValues(*statement);
  return true;
}

void SQLPreparedStatement::bindValues(SQLStatement* statement) {
  // The usual few parameters are gathered on the stack: a run binds without
  // a heap allocation.
  constexpr uint32_t kFew = 16;
  SQLConst* few[kFew];
  std::vector<SQLConst*> many;
  SQLConst** values = few;
  if (count_ > kFew) {
    many.resize(count_);
    values = many.data();
  }
  for (uint32_t i = 0; i < count_; ++i) values[i] = cells_[i] != nullptr ? cells_[i]->value() : nullptr;
  statement->setParameterValues(count_, values);
}

bool SQLPreparedStatement::keepsAfterRun(SQLStatement* statement, int result) {
  return result != 0 && statement != nullptr && statement->mayRunAgain() != 0;
}

// Readying and running under one hold of the run lock: a close of another
// thread never frees the cells or the text a run is binding.
int SQLPreparedStatement::execute() {
  FastMutexLock run(runMutex());
  return prepareRun() != 0 ? executeText(nullptr) : 0;
}

int32_t SQLPreparedStatement::executeUpdate() {
  FastMutexLock run(runMutex());
  return prepareRun() != 0 ? SQLStmt::executeUpdate(nullptr) : 0;
}

int SQLPreparedStatement::executeQuery() {
  FastMutexLock run(runMutex());
  return prepareRun() != 0 ? SQLStmt::executeQuery(nullptr) : 0;
}

int SQLPreparedStatement::close() {
  cancel();  // a run of another thread stops before the lock is waited for
  FastMutexLock run(runMutex());
  SQLStmt::close();
  releaseCells();
  releaseText();
  text_ = Heap::hpStrDup("");
  return 1;
}

}  // namespace lomasql
