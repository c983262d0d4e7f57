// Name declaration and resolution while a statement is read: tables of a
// FROM clause, their columns, aliases and qualified column references.
#include <cstring>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/parser/sql_parser.h"

namespace lomasql {

// Returns 0 when no scope could be opened. Callers must then not pop one, or they would close a
// scope that belongs to someone else.
int32_t SQLParser::pushScope() {
  const int32_t scope = idTable_->pushScope(0);
  if (scope == 0 && !hardError()) report(814, "Statement nested too deeply", nullptr, position(), kHardError);
  return scope;
}

namespace {

// Makes the 0-terminated heap list that an SQLIdInfo adopts and frees.
int32_t* scopeList(int32_t number) {
  auto* list = static_cast<int32_t*>(Heap::hpNew(sizeof(int32_t) * 2));
  list[0] = number;
  list[1] = 0;
  return list;
}

}  // namespace

// Reads one name and either looks it up (kLookUp) or declares it. The low byte of kindFlags is the
// item kind, the high half the namespaces, and the bits between steer the search. An absent
// optional name sets kAbsent and leaves the token unread.
SQLParser& SQLParser::resolveName(SQLIdInfo*& out, uint32_t kindFlags, bool optional) {
  if (hardError()) return *this;
  // The keywords the keyword table marks as names (BEGIN, KEY, TEXT, TIME)
  // stand for columns and aliases; INSERT and CHAR for functions.
  const bool nameLike = token_ == tok::kIdentifier || tok::isNameKeyword(token_) ||
                        ((token_ == tok::kInsert || token_ == tok::kChar) && (kindFlags & idkind::kFunction) != 0);
  if (!nameLike) {
    if (optional) {
      status_ = kAbsent;
    } else {
      reportExpected(kindName(kindFlags));
    }
    return *this;
  }
  // The query scope goes before the current table. With neither set, scopes is null and lookup()
  // falls back to the open scopes.
  const int32_t* scopes = queryScope_ != nullptr ? queryScope_->scopes()
                          : currentTable_ != nullptr ? currentTable_->scopes()
                                                     : nullptr;
  const char* name = tokenText();
  const uint32_t namespaces = kindFlags & idkind::kNamespaces;
  if ((kindFlags & kLookUp) != 0) {
    SQLIdInfo* info = idTable_->lookup(name, scopes, namespaces, false);
    if (info == nullptr && queryScope_ != nullptr && besideScope_ != nullptr) {
      // An unqualified name of a query in FROM that nothing nearer has: the
      // tables beside that query in its FROM.
      scopes = besideScope_->scopes();
      info = idTable_->lookup(name, scopes, namespaces, false);
    }
    // The second lookup continues behind the first find, so it succeeds only if another visible
    // entry has the same name. The first find is still handed out after the report.
    if (info != nullptr && (kindFlags & kFindSecond) != 0 &&
        idTable_->lookup(name, scopes, namespaces, true) != nullptr) {
      reportAmbiguous(kindName(kindFlags));
      out = info;
      advance();
      return *this;
    }
    // Makes the table found the current one, so that a following column name is searched in that
    // table's scopes.
    if (info != nullptr && (kindFlags & kTableScope) != 0) currentTable_ = info;
    if (info == nullptr && (kindFlags & kQuiet) != 0) {
      status_ = kNameError;
      return *this;
    }
    if (info == nullptr) {
      reportUndefined(kindName(kindFlags));
      // An entry without an owner stands in for the undefined name. It gives the caller a non-null
      // info, and later lookups that see this scope find it instead of reporting again.
      info = new SQLIdInfo(kindFlags, nullptr, nullptr);
      idTable_->insert(name, info, nullptr);
    }
    out = info;
    advance();
    return *this;
  }
  const bool ownScope = (kindFlags & kTableScope) != 0;
  // A table's info lists the scope its columns will be put in, which is not open yet. If 4 was the
  // last number given, the list is {5, 0}, and the next new scope must be the one for its columns.
  auto* info = new SQLIdInfo(kindFlags, ownScope ? scopeList(nextScopeNumber()) : nullptr, nullptr);
  if (idTable_->insert(name, info, ownScope ? nullptr : scopes) != nullptr) {
    reportDefinedTwice(kindName(kindFlags));
  }
  out = info;
  advance();
  return *this;
}

// Declares a table under its alias or, failing that, its own name, then declares its columns in a
// scope of their own. No other new scope may be opened between nextScopeNumber() and pushScope()
// here, or the info would list the wrong number.
SQLParser& SQLParser::registerTable(SQLTerm* iterator, const char* name, SQLTerms* columns, bool withAlias,
                                    bool keepCurrent, SQLIdInfo** infoOut) {
  SQLIdInfo* info = nullptr;
  if (withAlias) {
    resolveName(info, 0x42001, true);
    if (!ok()) info = nullptr;
    clearStatus(kAbsent);
    if (info != nullptr) info->setOwner(iterator);
  }
  if (info == nullptr) {
    info = new SQLIdInfo(0x40001, scopeList(nextScopeNumber()), iterator);
    idTable_->insert(name != nullptr ? name : "", info, nullptr);
  }
  // Lets unqualified names of the query reach this table's columns, even after the table's scope
  // has been popped below.
  if (queryScope_ != nullptr) queryScope_->inheritScopes(info);
  const int32_t scope = pushScope();
  clearStatus(kAbsent);
  const uint32_t count = columns != nullptr ? columns->count() : 0;
  const int32_t ownScope[2] = {scope, 0};
  for (uint32_t i = 0; i < count; ++i) {
    SQLTerm* term = columns->at(i);
    SQLColumn* column = term != nullptr ? term->asColumn() : nullptr;
    if (column == nullptr) break;
    // The count includes this table and any scopes inherited from outer queries. In a top-level
    // FROM with two tables, the first sees a count of 1 and the second a count of 2, so only the
    // second has its columns flagged here.
    if (queryScope_ != nullptr && queryScope_->scopeCount() > 1) {
      column->setFlags(column->flags() | SQLColumn::kQualified);
    }
    // With every scope open the statement is refused already; its columns
    // then land in the innermost open one.
    idTable_->insert(column->name(), new SQLIdInfo(0x10002, nullptr, column), scope != 0 ? ownScope : nullptr);
  }
  if (keepCurrent) {
    // The column scope stays open in this case, and closing it falls to the caller.
    currentTable_ = info;
  } else {
    currentTable_ = nullptr;
    if (scope != 0) idTable_->popScope();
  }
  if (infoOut != nullptr) *infoOut = info;
  return *this;
}

// Starts from a copy of the outer query's scopes, so tables added inside do not show outside. The
// caller must save queryScope_ first and hand it to endQueryScope(). This info is never put in the
// name table, so it is deleted there.
void SQLParser::beginQueryScope() {
  auto* scope = new SQLIdInfo(0x40001, nullptr, nullptr);
  scope->inheritScopes(queryScope_);
  queryScope_ = scope;
}

void SQLParser::endQueryScope(SQLIdInfo* saved) {
  delete queryScope_;
  queryScope_ = saved;
}

// Tries the name as a table qualifier first and, if that fails softly, as a plain column.
SQLParser& SQLParser::columnReference(SQLExpr*& out, bool optional) {
  if (hardError()) return *this;
  if (token_ == tok::kIdentifier && SQLColumn::isDummyName(tokenText())) {
    auto* dummy = new SQLColumn(nullptr, tokenText(), SQLColumn::kDummy, nullptr, -1);
    out = dummy;
    advance();
    return *this;
  }
  SQLIdInfo* savedScope = queryScope_;
  SQLIdInfo* savedTable = currentTable_;
  // With both cleared, the qualifier is searched in the open scopes. The column after the dot is
  // then searched in the scopes of the table that became current.
  queryScope_ = nullptr;
  currentTable_ = nullptr;
  const SourcePosition at = position();
  SQLIdInfo* info = nullptr;
  resolveName(info, 0x4E001, optional);
  bool qualified = false;
  if (ok() && info != nullptr) {
    qualified = true;
    info = nullptr;
    expect(tok::kDot);
    resolveName(info, 0x14802, false);
    currentTable_ = savedTable;
  } else if (!hardError()) {
    // The failed attempt as a qualifier left only soft status bits; they are dropped and the same
    // token is tried again with the saved scopes.
    clearStatus(kSoftBits);
    queryScope_ = savedScope;
    currentTable_ = savedTable;
    resolveName(info, 0x14802, optional);
  }
  queryScope_ = savedScope;
  if (hardError() && qualified) currentTable_ = savedTable;
  SQLTerm* owner = info != nullptr ? info->owner() : nullptr;
  SQLColumn* column = owner != nullptr ? owner->asColumn() : nullptr;
  if (column == nullptr) {
    out = nullptr;
    return *this;
  }
  if (qualified) column->setFlags(column->flags() | SQLColumn::kQualified);
  // The name table does not count its owners, so the expression takes its own reference.
  column->addRef();
  out = column;
  if ((aggregateContext_ & kAggRefused) != 0 && column->containsAggregate() != 0) {
    reportError(-150, "Aggregate function not allowed", nullptr, at);
    clearStatus(kNameError);
  }
  if ((aggregateContext_ & kAggHaving) != 0) {
    reportError(-134, "Column reference outside aggregate function", "not supported", at);
  }
  return *this;
}

}  // namespace lomasql
