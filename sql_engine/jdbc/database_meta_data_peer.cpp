// The database metadata peer: catalog queries and the function lists.
#include "sql_engine/jdbc/database_meta_data_peer.h"

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/jdbc/catalog_queries.h"
#include "sql_engine/jdbc/catalog_table.h"
#include "sql_engine/jdbc/result_set_peer.h"
#include "sql_engine/jdbc/sql_connection.h"
#include "sql_engine/sql/parser/function_catalogue.h"
#include "sql_engine/sql/store/table_directory.h"

namespace lomasql {
namespace {

// The type classes a function's prototype speaks of.
enum TypeClass : unsigned { kNoClass = 0, kNumeric = 1, kCharacter = 2, kDateTime = 4 };

// An interval belongs to no class, so a function that takes one fails the numeric and the string
// test. It can still be listed as a date function through its result or another argument.
unsigned argumentClass(ArgumentPrototype argument) {
  switch (argument) {
    case ArgumentPrototype::kCharacter: return kCharacter;
    case ArgumentPrototype::kInteger:
    case ArgumentPrototype::kNumeric:
    case ArgumentPrototype::kFloat: return kNumeric;
    case ArgumentPrototype::kDate: return kDateTime;
    case ArgumentPrototype::kInterval: return kNoClass;
  }
  return kNoClass;
}

unsigned resultClass(ResultType result) {
  switch (result) {
    case ResultType::kNone: return kNoClass;
    case ResultType::kChar255: return kCharacter;
    case ResultType::kInteger10:
    case ResultType::kNumeric15_4:
    case ResultType::kFloat: return kNumeric;
    case ResultType::kDate:
    case ResultType::kTime:
    case ResultType::kTimestamp: return kDateTime;
  }
  return kNoClass;
}

using Listed = bool (*)(unsigned result, const unsigned* args, unsigned count);

// With no arguments the loop has nothing to reject, so a function that merely returns a number is
// listed here.
bool numericFunction(unsigned result, const unsigned* args, unsigned count) {
  if (result != kNumeric) return false;
  for (unsigned i = 0; i < count; ++i) {
    if (args[i] != kNumeric) return false;
  }
  return true;
}

// At least one side has to be character and the rest may be numeric: character to number is
// listed, number to number is not. A date anywhere rules the function out, which keeps the three
// lists disjoint.
bool stringFunction(unsigned result, const unsigned* args, unsigned count) {
  if (result != kNumeric && result != kCharacter) return false;
  bool character = result == kCharacter;
  for (unsigned i = 0; i < count; ++i) {
    if (args[i] != kNumeric && args[i] != kCharacter) return false;
    character = character || args[i] == kCharacter;
  }
  return character;
}

bool timeDateFunction(unsigned result, const unsigned* args, unsigned count) {
  if (result == kDateTime) return true;
  for (unsigned i = 0; i < count; ++i) {
    if (args[i] == kDateTime) return true;
  }
  return false;
}

// The lower-case names of the catalogue's functions (second names left
// out) that the test lists, separated by commas.
int functionList(String& out, Listed listed) {
  // The comma test below goes by the length of out, so text left from an earlier use must not stay
  // in it.
  out.assignText(nullptr);
  for (uint32_t i = 0; i < functionCatalogueSize(); ++i) {
    const FunctionCatalogueRow& row = functionCatalogueRow(i);
    if (row.shape == FunctionShape::kSynonym) continue;
    unsigned args[4] = {};
    // Limited to the size of args: a row with more than four arguments is judged by its first
    // four.
    const unsigned count = row.argCount <= 4 ? row.argCount : 4;
    for (unsigned a = 0; a < count; ++a) args[a] = argumentClass(row.args[a]);
    if (!listed(resultClass(row.result), args, count)) continue;
    if (out.length() > 0) out.appendChar(',');
    for (const char* c = row.name; *c != 0; ++c) {
      // Only A to Z are changed, whatever the locale; digits and underscores pass as they are.
      out.appendChar(*c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c);
    }
  }
  return 1;
}

}  // namespace

// The connection is borrowed without a reference, so detachConnection() has to run before it goes
// away.
SQLDatabaseMetaData::SQLDatabaseMetaData(SQLConnection* connection)
    : SQLDatabaseMetaData(connection->tables(), connection->url()) {
  connection_ = connection;
}

SQLDatabaseMetaData::SQLDatabaseMetaData(SQLTables* tables, const char* url)
    : connection_(nullptr),
      tables_(tables != nullptr ? static_cast<SQLTables*>(tables->addRef()) : nullptr),
      url_(url != nullptr ? Heap::hpStrDup(url) : nullptr) {}

// The lock spans the test and the call, so a detach cannot come between them.
bool SQLDatabaseMetaData::isReadOnly() const {
  FastMutexLock link(connectionLock_);
  return connection_ != nullptr && connection_->isReadOnly() != 0;
}

void SQLDatabaseMetaData::detachConnection() {
  FastMutexLock link(connectionLock_);
  connection_ = nullptr;
}

SQLDatabaseMetaData::~SQLDatabaseMetaData() {
  dropHandle();
  Heap::hpDelete(url_);
  SQLTerm::release(tables_);
}

// Each pointer field into the heap has to be named here; one left out would keep its old address
// after a move.
void SQLDatabaseMetaData::relocate() {
  JNIObject::relocate();
  Heap::hpRelocate(&connection_);
  Heap::hpRelocate(&tables_);
  Heap::hpRelocate(&url_);
}

// Takes over the caller's reference to catalog: a failed prepare or execute releases it, a success
// passes it to the result set. Execute is not tried after a failed prepare.
SQLResultSet* SQLDatabaseMetaData::answer(SQLSysTable* catalog) {
  if (catalog == nullptr) return nullptr;
  if (catalog->prepare() == 0 || catalog->execute() == 0) {
    SQLTerm::release(catalog);
    return nullptr;
  }
  SQLResultSet* resultSet = new SQLResultSet();
  resultSet->open(catalog);
  return resultSet;
}

SQLResultSet* SQLDatabaseMetaData::getTables(const char* pattern, const char* types) {
  return answer(tableListCatalog(tables_, pattern, types));
}

SQLResultSet* SQLDatabaseMetaData::getTableTypes() { return answer(tableTypesCatalog()); }

// The catalog uses the connection while it is prepared, inside answer.
SQLResultSet* SQLDatabaseMetaData::getColumns(const char* table) {
  // Held until answer has returned, so detachConnection() waits for a running query.
  FastMutexLock link(connectionLock_);
  return answer(columnCatalog(tables_, connection_, table));
}

// Needs no lock: it uses tables_, on which this object holds a reference, and not the connection.
SQLResultSet* SQLDatabaseMetaData::getIndexInfo(const char* table) { return answer(indexCatalog(tables_, table)); }

SQLResultSet* SQLDatabaseMetaData::getTypeInfo() { return answer(typeCatalog()); }

int SQLDatabaseMetaData::numericFunctions(String& out) { return functionList(out, numericFunction); }
int SQLDatabaseMetaData::stringFunctions(String& out) { return functionList(out, stringFunction); }
int SQLDatabaseMetaData::timeDateFunctions(String& out) { return functionList(out, timeDateFunction); }

}  // namespace lomasql
