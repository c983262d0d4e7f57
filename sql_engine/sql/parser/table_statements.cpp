// Productions of the statements about whole tables: the table or view a
// statement names (opened while it is read; a name without a table file is
// read as a view from its view file by a nested parser), CREATE TABLE,
// ALTER TABLE, DROP, PASSPHRASE and VERIFY TABLE.
//
// Each statement production answers absent, consuming nothing, when its
// first keyword is not the current token. Soft errors (names, types, the
// column checks) leave the statement built; the failure mark makes the
// entry discard it. No passphrase read here outlives the parse in clear.
#include <cstring>
#include <string>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/store/file.h"
#include "sql_engine/foundation/store/secret_bytes.h"
#include "sql_engine/foundation/store/sql_encoder.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/sql/exec/sql_iterator.h"
#include "sql_engine/sql/exec/sql_view.h"
#include "sql_engine/sql/exec/table_definition.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/parser/sql_parser.h"
#include "sql_engine/sql/store/sql_table.h"
#include "sql_engine/sql/store/table_directory.h"
#include "sql_engine/sql/store/verify_table.h"
#include "sql_engine/sql/store/view_file.h"

namespace lomasql {

namespace {

SQLParser::ViewDefinitionReader g_viewReader = nullptr;

constexpr uint32_t kMaxItems = 3000000;
constexpr int32_t kWrongPassphrase = -103;  // the code of a table's wrong-passphrase error

// Whether a view file's text begins with CREATE VIEW and the name (any case,
// any white space between): the file is that view's, whatever its query.
bool beginsViewDefinition(const char* text, const char* name) {
  const char* p = text;
  const auto blanks = [&p] {
    const char* start = p;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    return p != start;
  };
  const auto word = [&p](const char* w) {
    const auto n = static_cast<int32_t>(std::strlen(w));
    if (compareNoCaseN(p, w, n) != 0) return false;
    p += n;
    return true;
  };
  blanks();
  if (!word("CREATE") || !blanks() || !word("VIEW") || !blanks() || !word(name)) return false;
  return *p == 0 || *p == '(' || blanks();
}

// A new scope list holding one scope number.
int32_t* scopeOf(int32_t number) {
  auto* list = static_cast<int32_t*>(Heap::hpNew(sizeof(int32_t) * 2));
  list[0] = number;
  list[1] = 0;
  return list;
}

// The connection's directory the parser was made with, as a new reference.
SQLTables* directoryOf(SQLTerm* tables) {
  if (tables == nullptr) return nullptr;
  tables->addRef();
  return static_cast<SQLTables*>(tables);
}

void upperName(String& name) { toUpperInPlace(name.text()); }

// Columns of the list apart from the hidden record-number column.
uint32_t visibleColumns(SQLTerms* list) {
  uint32_t n = 0;
  for (uint32_t i = 0; list != nullptr && i < list->count(); ++i) {
    SQLColumn* c = list->at(i) != nullptr ? list->at(i)->asColumn() : nullptr;
    if (c != nullptr && !c->isRecordNumber()) ++n;
  }
  return n;
}

}  // namespace

void SQLParser::setViewDefinitionReader(ViewDefinitionReader reader) { g_viewReader = reader; }

bool SQLParser::beginStatement(uint32_t keyword) {
  if (!isAt(keyword)) {
    if (!hardError()) status_ = kAbsent;
    return false;
  }
  advance();
  return true;
}

SQLParser& SQLParser::finishStatement(SQLStatement* statement, SQLStatement*& out) {
  if (hardError()) {
    SQLTerm::release(statement);
  } else {
    out = statement;
  }
  return *this;
}

SQLColumn* SQLParser::parseNewColumn(SQLTerm* table) {
  SQLIdInfo* info = nullptr;
  SQLType* type = nullptr;
  int32_t flags = 0;
  parseColumnDefinition(info, type, flags, false);
  if (info == nullptr || type == nullptr) {
    SQLTerm::release(type);
    return nullptr;
  }
  auto* column = new SQLColumn(table, info->name(), flags, type, -1);
  info->setOwner(column);
  return column;
}

// ---- table references ----

SQLParser& SQLParser::parseTableReference(SQLTable*& out, bool optional) {
  out = nullptr;
  if (hardError()) return *this;
  const SourcePosition at = position();
  if (token_ != tok::kIdentifier) {
    if (!optional) reportExpected("table name");
    return *this;
  }
  String name(tokenText());
  upperName(name);
  ++rowSourcesRead_;
  if (name.length() > SQLTables::kMaxNameLength) {
    reportError(-250, "invalid table name", name.data(), at);
    clearStatus(kSoftBits);
    advance();
    return *this;
  }
  SQLTables* directory = directoryOf(tables_);
  if (directory == nullptr) {
    // Without a directory no name can be opened.
    reportError(-141, "cannot open table", name.data(), at);
    clearStatus(kSoftBits);
    advance();
    return *this;
  }
  auto* table = new SQLTable(name.data(), nullptr, static_cast<SQLTables*>(directory->addRef()), 1, 0);
  if (table->pendingError() == nullptr && table->takeFile(0) != nullptr) {
    SQLTerm::release(directory);
    out = table;
    advance();
    return *this;
  }
  // A table file that refused the passphrase is no view: its error stands.
  const bool wrongPassphrase = table->pendingError() != nullptr && table->pendingError()->code() == kWrongPassphrase;
  String viewPath;
  String viewText;
  std::string unread;
  const bool hasViewFile = !wrongPassphrase && directory->resolvePath(name.data(), viewPath, 1, 0) >= 0 &&
                           readViewFile(viewPath.data(), viewText, &unread);
  if (!hasViewFile) {
    SQLErr* err = table->takeError();
    if (!unread.empty() && fileExists(viewPath.data())) {
      // A view file that is there but cannot be read (too large, a read
      // error) is an invalid view, not a missing table.
      delete err;
      err = nullptr;
      String detail(name.data());
      detail.append(" (").append(unread.c_str()).append(")");
      reportError(-131, "Invalid view", detail.data(), at);
    } else if (err != nullptr) {
      reportError(err->code(), err->text(), err->detail(), at);
      delete err;
    } else {
      reportError(-141, "cannot open table", name.data(), at);
    }
    clearStatus(kSoftBits);
    SQLTerm::release(table);
    SQLTerm::release(directory);
    advance();
    return *this;
  }
  SQLTerm::release(table);
  if (droppingView_ && beginsViewDefinition(viewText.data(), name.data())) {
    // Dropping takes only the name: a view whose query no longer reads
    // (its table or a column of it dropped, its file cut short) could
    // otherwise be neither used nor dropped.
    auto* dropped = new SQLView(name.data(), nullptr, nullptr, directory);
    dropped->setOption0(0);  // the view exists already
    out = dropped;
    advance();
    return *this;
  }
  SQLStatement* view = nullptr;
  ViewReadGuard guard(name.data());
  if (guard.ok()) {
    // The view's own errors go to the same handler, at positions in its file.
    auto* nested = new SQLParser(static_cast<SQLTables*>(directory->addRef()), errorHandler_, errorUserData_);
    nested->readsViewFile_ = true;
    nested->setText(viewText.data(), 1, 1, true, "end of input");
    nested->parseCreate(view, false);
    const bool accepted = nested->ok() && nested->failed() == 0 &&
                          nested->expectEnd("end of view definition").ok() && view != nullptr &&
                          view->asView() != nullptr && compareNoCase(view->asTable()->name(), name.data()) == 0;
    if (!accepted) {
      SQLTerm::release(view);
      view = nullptr;
    }
    if (nested->viewsTooDeep_) viewsTooDeep_ = true;
    SQLTerm::release(nested);
  }
  SQLTerm::release(directory);
  if (guard.tooDeep() || (view == nullptr && viewsTooDeep_)) {
    // A bound of the statement's nesting, not a fault of any view: said once,
    // where the statement names the view it reads them through, and no view
    // on the way is called invalid for it.
    viewsTooDeep_ = true;
    failed_ = 1;
    status_ |= kHardError;
    if (!readsViewFile_) {
      String detail("(views inside views from ");
      detail.append(name.data()).append(": more than ");
      detail.appendInt(static_cast<int32_t>(kMaxViewDepth)).append(" levels)");
      report(814, "Statement nested too deeply", detail.data(), at, kHardError);
    }
    return *this;
  }
  if (view == nullptr) {
    String detail(name.data());
    detail.append(" (").append(viewPath.data()).append(")");
    reportError(-131, "Invalid view", detail.data(), at);
    clearStatus(kSoftBits);
    advance();
    return *this;
  }
  SQLTable* viewTable = view->asTable();
  viewTable->setOption0(0);  // the view exists already
  out = viewTable;
  advance();
  return *this;
}

SQLParser& SQLParser::parseTableWithAlias(SQLTable*& out, bool optional, bool aliasAllowed, bool keepScope) {
  out = nullptr;
  SQLTable* table = nullptr;
  parseTableReference(table, optional);
  if (table == nullptr) return *this;
  // A stored table is read through an iterator of its own, whose column
  // copies the statement's names resolve to; a view is its own row source.
  SQLIterator* source = table->asView() != nullptr ? table->asIterator() : new SQLIterator(table, 1);
  const String tableName(source->name());
  SQLIdInfo* info = nullptr;
  registerTable(source, tableName.data(), source->columns(), aliasAllowed, keepScope, &info);
  if (info != nullptr && info->name() != nullptr && std::strcmp(info->name(), tableName.data()) != 0) {
    source->setAlias(info->name());
  }
  out = source;
  return *this;
}

// ---- CREATE ----

SQLParser& SQLParser::parseCreate(SQLStatement*& out, bool tablesAllowed) {
  out = nullptr;
  if (!beginStatement(tok::kCreate)) return *this;
  SQLEncoder* encoder = nullptr;
  int kind = 0;  // 0 view, 1 dBASE table, 2 LKT table
  if (!tablesAllowed || isAt(tok::kView)) {
    if (g_viewReader == nullptr) {
      reportExpected(tablesAllowed ? "TABLE" : "VIEW");
      return *this;
    }
    expect(tok::kView);
    if (hardError()) return *this;
    if (!tablesAllowed) return g_viewReader(*this, out);
    // The view being defined is a level of views inside views, as it will
    // be when a statement reads it.
    ViewReadGuard defining("");
    return g_viewReader(*this, out);
  }
  parseEncoding(encoder);
  clearStatus(kAbsent);
  if (isAt(tok::kLkt)) {
    advance();
    kind = 2;
  } else {
    accept(tok::kDbase);
    clearStatus(kAbsent);
    kind = 1;
  }
  expect(tok::kTable);
  String name;
  parseTableName(name, false);
  if (hardError()) {
    SQLTerm::release(encoder);
    return *this;
  }
  upperName(name);
  auto* table = new SQLTable(name.data(), nullptr, directoryOf(tables_), 0, kind == 2 ? 1 : 0);
  // The new table's own scope: its column names are declared there, so a
  // name given twice is reported.
  auto* scope = new SQLIdInfo(idkind::kTable | idkind::kTables, scopeOf(nextScopeNumber()), table);
  SQLIdInfo* savedTable = currentTable_;
  currentTable_ = scope;
  pushScope();
  auto* columns = new SQLTerms(deleteObjects, 10);
  expect(tok::kOpenParen);
  for (uint32_t n = 0; n < kMaxItems && !hardError(); ++n) {
    columns->append(parseNewColumn(table));
    if (!accept(tok::kComma).ok()) break;
  }
  clearStatus(kSoftBits);
  expect(tok::kCloseParen);
  currentTable_ = savedTable;
  popScope();
  delete scope;
  table->setEncoder(encoder);
  table->setColumns(columns);
  table->setOption0(1);
  return finishStatement(table, out);
}

// ---- ALTER TABLE ----

SQLParser& SQLParser::parseAlter(SQLStatement*& out) {
  out = nullptr;
  if (!beginStatement(tok::kAlter)) return *this;
  expect(tok::kTable);
  if (hardError()) return *this;
  pushScope();
  SQLTable* table = nullptr;
  parseTableWithAlias(table, false, false, true);
  const SourcePosition at = position();
  int32_t action = SQLAlterTable::kReindex;
  SQLColumn* column = nullptr;
  SQLExpr* source = nullptr;
  SQLEncoder* encoder = nullptr;
  if (isAt(tok::kAdd)) {
    advance();
    accept(tok::kColumn);
    clearStatus(kAbsent);
    column = parseNewColumn(nullptr);
    action = SQLAlterTable::kAdd;
  } else if (isAt(tok::kDrop)) {
    if (table != nullptr && visibleColumns(table->columns()) < 2) {
      reportError(803, "Cannot drop last column of table", table->name(), at);
      clearStatus(kSoftBits);
    }
    advance();
    accept(tok::kColumn);
    clearStatus(kAbsent);
    SQLExpr* reference = nullptr;
    columnReference(reference, false);
    column = reference != nullptr ? reference->asColumn() : nullptr;
    if (column == nullptr) SQLTerm::release(reference);
    action = SQLAlterTable::kDrop;
  } else if (isAt(tok::kAlter) || isAt(tok::kModify)) {
    advance();
    accept(tok::kColumn);
    clearStatus(kAbsent);
    SQLExpr* reference = nullptr;
    columnReference(reference, false);
    SQLColumn* old = reference != nullptr ? reference->asColumn() : nullptr;
    const SourcePosition typeAt = position();
    SQLType* type = nullptr;
    parseTypeSpec(type, true);
    clearStatus(kAbsent);
    refuseUnsupportedType(type, typeAt);
    int32_t constraint = 0;
    if (isAt(tok::kIndex)) {
      advance();
      constraint = 1;
    } else if (isAt(tok::kUnique)) {
      advance();
      constraint = 2;
    } else if (isAt(tok::kPrimary)) {
      advance();
      expect(tok::kKey);
      constraint = 4;
    }
    if (old != nullptr && !hardError()) {
      const bool newType = type != nullptr;
      SQLType* definitionType = type;
      if (definitionType == nullptr && old->type() != nullptr) {
        definitionType = static_cast<SQLType*>(old->type()->addRef());
      }
      type = nullptr;
      column = new SQLColumn(old->table(), old->name(), constraint, definitionType, -1);
      if (isAt(tok::kSet)) {
        advance();
        const SourcePosition valueAt = position();
        parseExpression(source, false, true, false);
        if (source != nullptr) unifyTypes(column, source, valueAt);
      } else if (newType) {
        unifyTypes(old, column, typeAt);
      }
    }
    SQLTerm::release(type);
    SQLTerm::release(reference);
    action = SQLAlterTable::kAlter;
  } else if (isAt(tok::kEncoded)) {
    parseEncoding(encoder);
    action = SQLAlterTable::kEncoded;
  } else if (isAt(tok::kDecoded)) {
    advance();
    action = SQLAlterTable::kDecoded;
  } else if (isAt(tok::kReindex)) {
    advance();
  } else if (isAt(tok::kRestore)) {
    advance();
    action = SQLAlterTable::kRestore;
  } else if (isAt(tok::kPack)) {
    advance();
    action = SQLAlterTable::kPack;
  }
  if (table != nullptr) popScope();  // the table's scope
  clearStatus(kAbsent);
  currentTable_ = nullptr;
  popScope();
  auto* statement = new SQLAlterTable(table, action, column, source, encoder);
  return finishStatement(statement, out);
}

// ---- DROP ----

SQLParser& SQLParser::parseDrop(SQLStatement*& out) {
  out = nullptr;
  if (!beginStatement(tok::kDrop)) return *this;
  const bool viewNamed = accept(tok::kView).ok();
  if (!viewNamed) {
    clearStatus(kAbsent);
    expect(tok::kTable);
  }
  if (hardError()) return *this;
  pushScope();
  SQLTable* table = nullptr;
  droppingView_ = viewNamed;
  parseTableWithAlias(table, false, true, false);
  droppingView_ = false;
  clearStatus(kAbsent);
  currentTable_ = nullptr;
  popScope();
  auto* statement = new SQLDropTable(table, viewNamed);
  return finishStatement(statement, out);
}

// ---- PASSPHRASE ----

SQLParser& SQLParser::parsePassphrase(SQLStatement*& out) {
  out = nullptr;
  if (!beginStatement(tok::kPassphrase)) return *this;
  String passphrase;
  parseStringConstant(passphrase);
  SQLTable* table = nullptr;
  if (!hardError() && accept(tok::kFor).ok()) {
    // The table opens with the passphrase given here, even when one of its
    // own is registered (the statement is how a wrong one is replaced), so
    // a wrong one fails the statement. What was registered for the table
    // stays until the statement runs: a statement that fails to parse
    // changes nothing.
    SQLTables* directory = directoryOf(tables_);
    String name;
    String saved;
    bool hadOwn = false;
    if (directory != nullptr && token_ == tok::kIdentifier) {
      name.assignText(tokenText());
      hadOwn = directory->ownPassphrase(name.data(), saved);
      directory->setPassphrase(passphrase.data(), name.data());
    }
    parseTableWithAlias(table, false, true, false);
    if (name.length() > 0) directory->setPassphrase(hadOwn ? saved.data() : nullptr, name.data());
    secureWipe(saved.text(), saved.length());
    SQLTerm::release(directory);
  }
  clearStatus(kAbsent);
  auto* statement = new SQLPassword(passphrase.data(), table, directoryOf(tables_));
  secureWipe(passphrase.text(), passphrase.length());
  return finishStatement(statement, out);
}

// ---- VERIFY TABLE ----

SQLParser& SQLParser::parseVerify(SQLStatement*& out) {
  out = nullptr;
  if (!beginStatement(tok::kVerify)) return *this;
  expect(tok::kTable);
  if (hardError()) return *this;
  pushScope();
  SQLTable* table = nullptr;
  parseTableWithAlias(table, false, false, true);
  const int indexOnly = isAt(tok::kIndex) ? 1 : 0;
  if (indexOnly != 0) advance();
  if (table != nullptr) popScope();  // the table's scope
  clearStatus(kAbsent);
  currentTable_ = nullptr;
  popScope();
  auto* statement = new SQLVerifyTable(table, indexOnly);
  return finishStatement(statement, out);
}

}  // namespace lomasql
