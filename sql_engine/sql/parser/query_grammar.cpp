// The query grammar: SELECT with its select list, FROM, WHERE, GROUP BY,
// HAVING and ORDER BY; parenthesised queries; UNION [ALL], INTERSECT and
// MINUS; queries in FROM; subqueries of conditions; the body of CREATE
// VIEW. A SELECT is read in two passes: its select list is copied as text,
// the FROM clause puts the tables in scope, then the copy is parsed.
//
// Contracts:
//  - Every production leaves a new reference in its out argument or
//    nothing; a query built after a hard syntax error is destroyed.
//  - The state a SELECT changes (query scope, query mode, aggregate context,
//    selection query, the input of the select-list pass, and around WHERE
//    the condition context and pending parentheses) is restored when it
//    ends, so a subquery cannot disturb the query around it.
//  - An ORDER BY written after the last operand of a set operation orders
//    the combined rows; one on any other operand is refused with an error.
#include <cstring>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/sql/exec/sql_bi_query.h"
#include "sql_engine/sql/exec/sql_iterator.h"
#include "sql_engine/sql/exec/query_rows.h"
#include "sql_engine/sql/exec/sql_query.h"
#include "sql_engine/sql/exec/sql_view.h"
#include "sql_engine/sql/expr/condition.h"
#include "sql_engine/sql/expr/sql_alias.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/parser/sql_parser.h"
#include "sql_engine/sql/store/table_directory.h"

namespace lomasql {

namespace {

// Items of one FROM list, select list, GROUP BY or ORDER BY list.
constexpr uint32_t kMaxListItems = 3000000;

// Query modes.
constexpr uint32_t kModeAliasRequired = 0x1;  // view without column list, query in FROM
constexpr uint32_t kModeSubquery = 0x2;       // ORDER BY refused
constexpr uint32_t kModeStatement = 0x4;      // statement level, INSERT ... SELECT

template <typename T>
T* ref(T* term) {
  if (term != nullptr) term->addRef();
  return term;
}

// The select list a set operation's next operand must match: that of its
// rightmost plain query, whose width the combined rows have (a set query's
// own list keeps only the named columns).
SQLTerms* widestSelectList(SQLQuery* query) {
  while (query != nullptr && query->asBiQuery() != nullptr) query = query->asBiQuery()->right();
  return query != nullptr ? query->selectList() : nullptr;
}

// A name of a view's column list: an alias of no expression, carrying no
// type an item could be matched against.
bool isColumnName(SQLTerm* term) {
  SQLExpr* e = term != nullptr ? term->asExpr() : nullptr;
  SQLAlias* alias = e != nullptr ? e->asAlias() : nullptr;
  return alias != nullptr && alias->target() == nullptr;
}

// The input a select-list pass replaces: parked while the copy is read.
struct ParkedInput {
  SQLTokenizer* tokenizer;
  char* text;
  uint32_t offset;
  char* endName;
  uint32_t token;
};

}  // namespace

// ---- entries ----

SQLParser& SQLParser::parseQueryStatement(SQLStatement*& out) {
  out = nullptr;
  if (!isAt(tok::kSelect) && !isAt(tok::kOpenParen)) {
    if (!hardError()) status_ = kAbsent;
    return *this;
  }
  SQLQuery* query = nullptr;
  parseQuery(query, false, kModeStatement, nullptr);
  out = query;
  return *this;
}

SQLParser& SQLParser::readSubquery(SQLParser& parser, SQLSubquery*& out, SQLTerms* leftList, bool optional) {
  SQLQuery* query = nullptr;
  parser.parseQuery(query, optional, kModeSubquery, ref(leftList));
  out = query != nullptr ? new SQLQueryRows(query) : nullptr;
  return parser;
}

SQLParser& SQLParser::readViewDefinition(SQLParser& parser, SQLStatement*& out) {
  return parser.parseViewDefinition(out);
}

void SQLParser::installQueryGrammar() {
  setSubqueryReader(&SQLParser::readSubquery);
  setViewDefinitionReader(&SQLParser::readViewDefinition);
}

// ---- query expressions ----

SQLParser& SQLParser::parseQueryTerm(SQLQuery*& out, bool optional, uint32_t mode, SQLTerms* leftList,
                                     bool& parenthesised) {
  out = nullptr;
  parenthesised = false;
  if (hardError()) {
    SQLTerm::release(leftList);
    return *this;
  }
  if (isAt(tok::kOpenParen)) {
    advance();
    parseQuery(out, false, mode, leftList);
    expect(tok::kCloseParen);
    parenthesised = true;
  } else {
    parseSelect(out, optional, mode, leftList);
  }
  if (hardError()) {
    SQLTerm::release(out);
    out = nullptr;
  }
  return *this;
}

SQLParser& SQLParser::parseQuery(SQLQuery*& out, bool optional, uint32_t mode, SQLTerms* leftList) {
  out = nullptr;
  bool parenthesised = false;
  SQLQuery* left = nullptr;
  parseQueryTerm(left, optional, mode, ref(leftList), parenthesised);
  SQLQuery* lastOperand = left;
  ChainLinks links(*this);
  while (left != nullptr && !hardError()) {
    int32_t op;
    if (isAt(tok::kUnion)) {
      op = SQLBiQuery::kUnion;
    } else if (isAt(tok::kIntersect)) {
      op = SQLBiQuery::kIntersect;
    } else if (isAt(tok::kMinusSet)) {
      op = SQLBiQuery::kMinus;
    } else {
      break;
    }
    if (!links.add(kSetLinkWeight)) break;
    const SourcePosition opAt = position();
    advance();
    bool all = false;
    if (op == SQLBiQuery::kUnion && isAt(tok::kAll)) {
      advance();
      all = true;
    }
    // Only an ORDER BY after the last operand can order the combined rows.
    if (lastOperand->orderBy() != nullptr) {
      reportError(-131, "ORDER BY not supported", "in a set operand", opAt);
    }
    // The operands of a view's query match each other's items, whether
    // the view names its columns or not.
    const bool names = leftList != nullptr && leftList->count() > 0 && isColumnName(leftList->at(0));
    SQLTerms* rightList = leftList != nullptr && !names ? ref(leftList) : ref(widestSelectList(left));
    SQLQuery* right = nullptr;
    parseQueryTerm(right, false, mode, rightList, parenthesised);
    clearStatus(kSoftBits);
    if (right == nullptr) {
      SQLTerm::release(left);
      left = nullptr;
      break;
    }
    lastOperand = right;
    left = new SQLBiQuery(op, left, all ? 1 : 0, right);
  }
  // Without a set operator at this level the query is one parenthesised
  // query, "(A UNION B ORDER BY 1)" as a view's file holds it: its ORDER BY
  // orders its own rows, in no set operand.
  SQLBiQuery* set = left != nullptr && left != lastOperand ? left->asBiQuery() : nullptr;
  if (set != nullptr && lastOperand != nullptr && lastOperand->orderBy() != nullptr) {
    if (parenthesised) {
      reportError(-131, "ORDER BY not supported", "in a set operand", position());
    } else {
      set->takeOrderFromLastOperand();
    }
  }
  if (hardError()) {
    SQLTerm::release(left);
    left = nullptr;
  }
  SQLTerm::release(leftList);
  out = left;
  return *this;
}

// ---- one SELECT ----

SQLParser& SQLParser::parseSelect(SQLQuery*& out, bool optional, uint32_t mode, SQLTerms* leftList) {
  out = nullptr;
  if (hardError() || !isAt(tok::kSelect)) {
    if (!hardError()) {
      if (optional) {
        status_ = kAbsent;
      } else {
        reportExpected("Query");
      }
    }
    SQLTerm::release(leftList);
    return *this;
  }
  advance();
  const int32_t ownScope = pushScope();
  int distinct = 0;
  if (isAt(tok::kDistinct)) {
    advance();
    distinct = 1;
  } else if (isAt(tok::kAll)) {
    advance();
  }

  // First pass: the select list as text, then FROM.
  const SourcePosition listAt = position();
  String selectText;
  copySelectList(selectText);
  expect(tok::kFrom);
  SQLIdInfo* enclosingScope = queryScope_;
  queryScope_ = nullptr;
  {
    auto* scope = new SQLIdInfo(0x40001, nullptr, nullptr);
    scope->inheritScopes(enclosingScope);
    queryScope_ = scope;
  }
  const int32_t inheritedScopes = queryScope_->scopeCount();
  auto* fromList = new SQLTerms(deleteObjects, 4);
  for (uint32_t n = 0; n < kMaxListItems && !hardError(); ++n) {
    SQLTerm* item = nullptr;
    parseFromItem(item, false, enclosingScope);
    fromList->append(item);
    if (!isAt(tok::kComma)) break;
    advance();
  }
  // The select list declares its aliases in the scope at the front of the
  // query scope: that of the last FROM table. A FROM that failed before its
  // first table leaves there a scope of the query around this one, where a
  // name read later would find the aliases after this failed query and
  // they are gone. They go into the query's own scope then; with none left
  // to open (the statement is refused for its nesting) the list is not read.
  // Past the depth of views inside views the list is not read either: its
  // names would only be reported undefined, once for every view around.
  bool readList = !viewsTooDeep_;
  if (readList && queryScope_->scopeCount() == inheritedScopes) {
    if (ownScope != 0) {
      queryScope_->addScope(ownScope);
    } else {
      readList = false;
    }
  }

  // Second pass: the select list over the FROM tables.
  const uint32_t savedMode = queryMode_;
  queryMode_ = mode;
  ParkedInput parked{tokenizer_, inputText_, inputOffset_, endOfInputName_, token_};
  const uint32_t fromStatus = status_;
  tokenizer_ = nullptr;
  inputText_ = nullptr;
  endOfInputName_ = nullptr;
  setText(selectText.data(), listAt.line, listAt.column, false, "end of select list");
  SQLTerms* selectList = nullptr;
  uint32_t listStatus = kHardError;
  if (readList) {
    readSelectList(selectList, leftList);
    clearStatus(kSoftBits);
    expectEnd("FROM");
    listStatus = status_;
  }
  queryMode_ &= ~kModeAliasRequired;
  wipeInput();
  Heap::hpDelete(inputText_);
  Heap::hpDelete(endOfInputName_);
  delete tokenizer_;
  tokenizer_ = parked.tokenizer;
  inputText_ = parked.text;
  inputOffset_ = parked.offset;
  endOfInputName_ = parked.endName;
  token_ = parked.token;
  status_ = (fromStatus | listStatus) & kHardError;
  SQLTerm::release(leftList);
  const uint32_t savedAggregates = aggregateContext_;
  aggregateContext_ = kAggRefused;

  // WHERE, read with fresh condition state.
  SQLCondition* where = nullptr;
  if (isAt(tok::kWhere)) {
    advance();
    const uint32_t savedCondition = conditionContext_;
    const uint32_t savedParens = openParens_;
    queryMode_ |= kWhereOfSelect;
    conditionContext_ = 0;
    openParens_ = 0;
    parseSearchCondition(where, false);
    conditionContext_ = savedCondition;
    for (; openParens_ > 0; --openParens_) expect(tok::kCloseParen);
    queryMode_ &= ~kWhereOfSelect;
    openParens_ = savedParens;
  }

  // GROUP BY and ORDER BY name select items of this provisional query.
  SQLTerm* enclosingSelection = selectionQuery_;
  auto* selection = new SQLQuery(distinct, ref(selectList), ref(fromList), nullptr, nullptr, nullptr, nullptr);
  selection->expandStar();
  selectionQuery_ = selection;

  SQLTerms* groupBy = nullptr;
  if (isAt(tok::kGroup)) {
    advance();
    expect(tok::kBy);
    groupBy = new SQLTerms(deleteObjects, 4);
    readOrderList(groupBy, false);
    selection->setGroupBy(ref(groupBy));
  }
  SQLCondition* having = nullptr;
  if (isAt(tok::kHaving)) {
    advance();
    aggregateContext_ = kAggHaving;
    parseSearchCondition(having, false);
  }
  aggregateContext_ = kAggRefused;
  const SourcePosition orderAt = position();
  SQLTerms* orderBy = nullptr;
  if (isAt(tok::kOrder)) {
    advance();
    expect(tok::kBy);
    orderBy = new SQLTerms(deleteObjects, 4);
    readOrderList(orderBy, true);
    if ((mode & kModeSubquery) != 0) reportError(-131, "ORDER BY not supported", "in subquery", orderAt);
  }

  selectionQuery_ = enclosingSelection;
  SQLTerm::release(selection);
  delete queryScope_;
  queryScope_ = enclosingScope;
  aggregateContext_ = savedAggregates;
  queryMode_ = savedMode;
  currentTable_ = nullptr;
  clearStatus(kAbsent);
  popScope();

  auto* query = new SQLQuery(distinct, selectList, fromList, where, groupBy, having, orderBy);
  if (hardError()) {
    SQLTerm::release(query);
    return *this;
  }
  query->clearPending();
  out = query;
  return *this;
}

SQLParser& SQLParser::readSelectList(SQLTerms*& out, SQLTerms* leftList) {
  out = nullptr;
  if (leftList != nullptr) {
    auto* items = new SQLTerms(deleteObjects, leftList->count() + 1);
    const uint32_t n = leftList->count();
    for (uint32_t i = 0; i < n && !hardError(); ++i) {
      const SourcePosition at = position();
      SQLExpr* item = nullptr;
      parseSelectItem(item, false);
      if (item == nullptr) break;
      items->append(item);
      // A name of a view's column list has no type to match: the item
      // keeps its own, as the same query read without the list does (a
      // bare NULL among them stays without one).
      SQLTerm* match = leftList->at(i);
      if (!isColumnName(match)) unifyTypes(match != nullptr ? match->asExpr() : nullptr, item, at);
      clearStatus(kSoftBits);
      if (i + 1 < n) expect(tok::kComma);
    }
    out = items;
    return *this;
  }
  if ((queryMode_ & kModeAliasRequired) == 0 && isAt(tok::kStar)) {
    advance();
    return *this;  // all columns: no select list
  }
  auto* items = new SQLTerms(deleteObjects, 8);
  for (uint32_t n = 0; n < kMaxListItems && !hardError(); ++n) {
    SQLExpr* item = nullptr;
    parseSelectItem(item, n > 0 ? false : true);
    if (item == nullptr) break;
    items->append(item);
    if (!isAt(tok::kComma)) break;
    advance();
  }
  out = items;
  return *this;
}

SQLParser& SQLParser::readOrderList(SQLTerms* list, bool orderItems) {
  for (uint32_t n = 0; n < kMaxListItems && !hardError(); ++n) {
    SQLOrder* item = nullptr;
    if (orderItems) {
      parseOrderItem(item);
    } else {
      selectionReference(item);
    }
    if (item == nullptr) break;
    list->append(item);
    clearStatus(kSoftBits);
    if (!isAt(tok::kComma)) break;
    advance();
  }
  return *this;
}

// ---- items ----

SQLParser& SQLParser::parseFromItem(SQLTerm*& out, bool optional, const SQLIdInfo* enclosing) {
  out = nullptr;
  if (hardError()) return *this;
  if (!isAt(tok::kOpenParen)) {
    SQLTable* table = nullptr;
    parseTableWithAlias(table, optional, true, false);
    out = table;
    return *this;
  }
  // A query in FROM recurses as a subquery does: bounded by the same nesting.
  const Nesting nested(*this);
  if (!nested.ok()) return *this;
  advance();
  ++rowSourcesRead_;
  // A query in FROM is a scope of its own for unqualified names: they are
  // looked up in it (and what encloses the query whose FROM this is) first,
  // and among the tables and queries beside it only when nothing there
  // has them, so the same table read unaliased both in it and beside it
  // leaves no name ambiguous. A name qualified by a table beside it reads
  // that table's row as before.
  SQLIdInfo* siblings = queryScope_;
  SQLIdInfo* savedBeside = besideScope_;
  besideScope_ = siblings;
  queryScope_ = nullptr;
  if (enclosing != nullptr) {
    queryScope_ = new SQLIdInfo(0x40001, nullptr, nullptr);
    queryScope_->inheritScopes(enclosing);
  }
  SQLQuery* query = nullptr;
  parseQuery(query, false, kModeAliasRequired, nullptr);
  delete queryScope_;
  queryScope_ = siblings;
  besideScope_ = savedBeside;
  expect(tok::kCloseParen);
  if (hardError()) {
    SQLTerm::release(query);
    return *this;
  }
  auto* view = new SQLView("", nullptr, query, static_cast<SQLTables*>(ref(tables_)));
  SQLIdInfo* info = nullptr;
  registerTable(view, "", view->columns(), true, false, &info);
  if (info != nullptr && info->owner() == view && info->name() != nullptr && info->name()[0] != '\0') {
    view->setAlias(info->name());
  }
  out = view;
  return *this;
}

SQLParser& SQLParser::parseSelectItem(SQLExpr*& out, bool optional) {
  out = nullptr;
  if (hardError()) return *this;
  const uint32_t savedAggregates = aggregateContext_;
  aggregateContext_ = kAggSelectItem;
  SQLExpr* item = nullptr;
  parseExpression(item, optional, true, false);
  const bool absent = status_ == kAbsent;
  bool withAs = false;
  if (!hardError() && !absent) {
    withAs = isAt(tok::kAs);
    if (withAs) advance();
  }
  const bool plainColumn = item != nullptr && item->asColumn() != nullptr;
  // A missing item needs no alias: what stands there is reported instead.
  const bool required = withAs || ((queryMode_ & kModeAliasRequired) != 0 && item != nullptr && !plainColumn);
  if (!hardError() && (!absent || required)) {
    clearStatus(kAbsent);
    SQLIdInfo* info = nullptr;
    resolveName(info, 0x10002, !required);
    if (info != nullptr && !hardError()) {
      auto* alias = new SQLAlias(info->name(), item, nullptr);
      info->setOwner(alias);
      item = alias;
    }
  }
  clearStatus(kSoftBits);
  aggregateContext_ = savedAggregates;
  if (hardError()) {
    SQLTerm::release(item);
    return *this;
  }
  out = item;
  return *this;
}

SQLParser& SQLParser::parseOrderItem(SQLOrder*& out) {
  selectionReference(out);
  if (out != nullptr && !hardError()) {
    if (isAt(tok::kAsc)) {
      advance();
    } else if (isAt(tok::kDesc)) {
      advance();
      out->setAscending(0);
    }
  }
  clearStatus(kAbsent);
  return *this;
}

SQLParser& SQLParser::selectionReference(SQLOrder*& out) {
  out = nullptr;
  if (hardError()) return *this;
  const SourcePosition at = position();
  SQLExpr* column = nullptr;
  int32_t selected = 0;
  if (isAt(tok::kIntegerConstant)) {
    parseIntegerConstant(selected, false);
  } else {
    columnReference(column, false);
  }
  if (hardError()) {
    SQLTerm::release(column);
    return *this;
  }
  auto* order = new SQLOrder(column, selected, 1);
  SQLStatement* statement = selectionQuery_ != nullptr ? selectionQuery_->asStatement() : nullptr;
  SQLQuery* selection = statement != nullptr ? statement->asQuery() : nullptr;
  if (selection != nullptr && selection->resolveSelection(order) == 0) {
    reportError(-152, "Invalid selection reference", nullptr, at);
  }
  out = order;
  return *this;
}

SQLParser& SQLParser::declareAlias(SQLAlias*& out, bool optional) {
  out = nullptr;
  SQLIdInfo* info = nullptr;
  resolveName(info, 0x10002, optional);
  if (!ok() && !(status_ & kNameError)) return *this;
  if (hardError()) return *this;
  auto* alias = new SQLAlias(info != nullptr && info->name() != nullptr ? info->name() : "???", nullptr, nullptr);
  if (info != nullptr) info->setOwner(alias);
  out = alias;
  return *this;
}

// ---- CREATE VIEW ----

namespace {

// The first name of the list that an earlier item already has, or null.
const char* repeatedName(SQLTerms* names) {
  for (uint32_t i = 1; names != nullptr && i < names->count(); ++i) {
    SQLExpr* later = names->at(i) != nullptr ? names->at(i)->asExpr() : nullptr;
    SQLAlias* alias = later != nullptr ? later->asAlias() : nullptr;
    if (alias == nullptr || alias->name() == nullptr) continue;
    for (uint32_t j = 0; j < i; ++j) {
      SQLExpr* earlier = names->at(j) != nullptr ? names->at(j)->asExpr() : nullptr;
      SQLAlias* other = earlier != nullptr ? earlier->asAlias() : nullptr;
      if (other != nullptr && other->name() != nullptr && compareNoCase(other->name(), alias->name()) == 0) {
        return alias->name();
      }
    }
  }
  return nullptr;
}

}  // namespace

SQLParser& SQLParser::parseViewDefinition(SQLStatement*& out) {
  out = nullptr;
  String name;
  parseTableName(name, false);
  if (hardError()) return *this;
  auto* view = new SQLView(name.data(), nullptr, nullptr, static_cast<SQLTables*>(ref(tables_)));
  // The view's own scope, where its column names are declared.
  auto* entry = new SQLIdInfo(0x40001, nullptr, view);
  entry->addScope(nextScopeNumber());
  SQLIdInfo* savedCurrent = currentTable_;
  currentTable_ = entry;
  pushScope();
  SQLTerms* names = nullptr;
  if (isAt(tok::kOpenParen)) {
    advance();
    names = new SQLTerms(deleteObjects, 8);
    for (uint32_t n = 0; n < kMaxListItems && !hardError(); ++n) {
      SQLAlias* alias = nullptr;
      declareAlias(alias, false);
      names->append(alias);
      if (!isAt(tok::kComma)) break;
      advance();
    }
    clearStatus(kSoftBits);
    expect(tok::kCloseParen);
  }
  currentTable_ = savedCurrent;
  popScope();
  delete entry;
  expect(tok::kAs);
  SQLQuery* query = nullptr;
  if (names != nullptr) {
    parseQuery(query, false, 0, ref(names));
  } else {
    parseQuery(query, false, kModeAliasRequired, nullptr);
  }
  if (hardError()) {
    SQLTerm::release(names);
    SQLTerm::release(query);
    SQLTerm::release(view);
    return *this;
  }
  view->setColumns(names);
  view->setOption0(1);
  view->setQuery(query);
  // The columns taken from the select list (SELECT C0, C0) may name one
  // column twice. The view's file would then hold a column list that no
  // statement can read back, so the view could neither be used nor dropped.
  if (const char* twice = repeatedName(view->columns())) {
    String detail(twice);
    detail.append(" defined twice");
    report(-110, "column name", detail.data(), position(), kNameError | kHardError);
    SQLTerm::release(view);
    return *this;
  }
  out = view;
  return *this;
}

}  // namespace lomasql
