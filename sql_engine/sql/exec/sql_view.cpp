// Views: column mapping, merging, the CREATE VIEW statement and the view as
// a row source (see sql_view.h).
#include "sql_engine/sql/exec/sql_view.h"

#include <string>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/sql/exec/sql_query.h"
#include "sql_engine/sql/exec/sql_result.h"
#include "sql_engine/sql/expr/condition.h"
#include "sql_engine/sql/expr/sql_alias.h"
#include "sql_engine/sql/store/table_directory.h"
#include "sql_engine/sql/store/view_file.h"

namespace lomasql {

SQLView::SQLView(const char* name, SQLTerms* columns, SQLQuery* query, SQLTables* tables)
    : SQLIterator(name, columns, tables), query_(query) {
  mapColumns();
}

SQLView::~SQLView() { SQLTerm::release(query_); }

void SQLView::relocate() {
  SQLIterator::relocate();
  Heap::hpRelocate(&query_);
}

void SQLView::setQuery(SQLQuery* query) {
  if (query != query_) SQLTerm::release(query_);
  query_ = query;
  if (query_ != nullptr && progressCallback() != nullptr) passProgress();
  mapColumns();
}

void SQLView::passProgress() {
  // The query's run and the reading of its rows report into the view's
  // range one after the other, the run in the first half: both in the
  // whole range would report the run up to its end, then start again from
  // the first row read.
  const uint32_t low = progressRange() & 0xFF;
  const uint32_t high = progressRange() == 0 ? 100 : progressRange() >> 8;
  const uint32_t middle = scalePercent(50);
  query_->setProgress(progressCallback(), progressContext(), low, middle);
  query_->SQLStatement::setProgress(progressCallback(), progressContext(), middle, high);
}

namespace {

// Whether the query reads the table itself: a table of its FROM list or of
// a query in it, not a table of an enclosing query it is correlated to.
bool readsOwnTable(SQLQuery* query, SQLTerm* table, uint32_t depth) {
  SQLTerms* from = query != nullptr ? query->fromList() : nullptr;
  for (uint32_t i = 0; from != nullptr && i < from->count(); ++i) {
    SQLTerm* entry = from->at(i);
    SQLTable* own = entry != nullptr ? entry->asTable() : nullptr;
    if (own == nullptr) break;
    if (static_cast<SQLTerm*>(own) == table) return true;
    SQLView* view = own->asView();
    if (view != nullptr && depth < 64 && readsOwnTable(view->query(), table, depth + 1)) return true;
  }
  return false;
}

// Whether a condition of the query has a part, among those that must all
// hold, that reads none of the query's own tables (a constant, a subquery of
// its own, a value of an enclosing query's row; normalising may also fold a
// part into the constant FALSE or TRUE). Merged into an outer join such a
// part is tested before the join, on the rows of the tables before the view,
// and when false drops them instead of leaving the view's columns NULL.
bool hasTablelessPart(SQLQuery* query, SQLCondition* condition, int negate) {
  if (condition == nullptr) return false;
  const int negated = negate ^ (condition->asFalse() == nullptr ? condition->negated() : 0);
  SQLConnective* both = negated == 0 ? static_cast<SQLConnective*>(condition->asConjunction())
                                     : static_cast<SQLConnective*>(condition->asDisjunction());
  if (both != nullptr) {
    return hasTablelessPart(query, both->left(), negated) || hasTablelessPart(query, both->right(), negated);
  }
  auto* read = new SQLTerms(keepObjects, 4);
  bool tableless = condition->dependsOnly(read, 0) != 0;
  for (uint32_t i = 0; tableless && i < read->count(); ++i) tableless = !readsOwnTable(query, read->at(i), 0);
  SQLTerm::release(read);
  return tableless;
}

// The stored tables and stand-alone row sources a query reads, counting
// those of the views merged into it. Once merged, such a view stays in the
// FROM list behind its own tables and counts no more; before, it counts for
// its tables. Either way the count is the same, so whether a view can be
// merged does not change when its query merges its own views.
uint32_t tablesRead(SQLQuery* query, uint32_t depth) {
  SQLTerms* from = query != nullptr ? query->fromList() : nullptr;
  const bool merged = query != nullptr && (query->queryFlags() & SQLQuery::kViewsMerged) != 0;
  uint32_t count = 0;
  for (uint32_t i = 0; from != nullptr && i < from->count(); ++i) {
    SQLTerm* entry = from->at(i);
    SQLStatement* statement = entry != nullptr ? entry->asStatement() : nullptr;
    SQLTable* table = statement != nullptr ? statement->asTable() : nullptr;
    if (table == nullptr) break;
    SQLView* view = table->asView();
    if (view == nullptr || depth > 64 || view->isMergeable() == 0) {
      ++count;
    } else if (!merged) {
      count += tablesRead(view->query(), depth + 1);
    }
  }
  return count;
}

// Whether a select item of the query is computed rather than a column of
// its own tables (an alias counts as what it finally names). On the row of
// NULLs a computed item must read NULL too, which the same expression over
// the NULLs of merged tables need not give (NVL(c, 4) gives 4), nor does a
// column of an enclosing query's row, which merged is read as it stands.
bool hasComputedItem(SQLQuery* query) {
  SQLTerms* items = query != nullptr ? query->selectList() : nullptr;
  for (uint32_t i = 0; items != nullptr && i < items->count(); ++i) {
    SQLExpr* item = items->at(i) != nullptr ? items->at(i)->asExpr() : nullptr;
    if (item == nullptr) return true;
    if (SQLAlias* alias = item->asAlias()) {
      if (SQLExpr* named = SQLAlias::finalTarget(alias, 1)) item = named;
    }
    SQLColumn* column = item->asColumn();
    if (column == nullptr) return true;
    if (column->table() != nullptr && !readsOwnTable(query, column->table(), 0)) return true;
  }
  return false;
}

}  // namespace

int SQLView::isMergeable() {
  if (query_ == nullptr || makesOwnRows_ || query_->isSimple() == 0) return 0;
  const bool joins = (flags() & kParent) != 0 && tablesRead(query_, 0) > 1;
  return joins ? 0 : 1;
}

SQLIterator* SQLView::effectiveSource() {
  if (isMergeable() == 0) return this;
  SQLStatement* head = query_->iteratorChain();
  SQLIterator* first = head != nullptr ? head->asIterator() : nullptr;
  return first != nullptr ? first : this;
}

int SQLView::mapColumns() {
  if (query_ == nullptr) return 1;
  SQLTerms* items = query_->selectList();
  if (columns() == nullptr) {
    if (items == nullptr) return 1;
    auto* own = new SQLTerms(deleteObjects, items->count() + 1);
    for (uint32_t i = 0; i < items->count(); ++i) {
      SQLTerm* term = items->at(i);
      SQLExpr* item = term != nullptr ? term->asExpr() : nullptr;
      SQLColumn* column = item != nullptr ? item->asColumn() : nullptr;
      if (column == nullptr) {
        SQLTerm::release(own);
        return 0;
      }
      own->append(new SQLAlias(column->name(), nullptr, nullptr));
    }
    setColumns(own);
  }
  if (items == nullptr) return 1;
  SQLTerms* names = columns();
  if (names->count() != items->count()) return 0;
  const int merged = isMergeable();
  for (uint32_t i = 0; i < names->count(); ++i) {
    SQLTerm* nameTerm = names->at(i);
    SQLTerm* itemTerm = items->at(i);
    SQLExpr* name = nameTerm != nullptr ? nameTerm->asExpr() : nullptr;
    SQLExpr* item = itemTerm != nullptr ? itemTerm->asExpr() : nullptr;
    if (name == nullptr || item == nullptr) break;
    SQLAlias* alias = name->asAlias();
    if (alias == nullptr) continue;
    alias->setExpressionAlias(merged);
    item->addRef();
    alias->setTarget(item);
    alias->setTable(this);
    alias->setIndex(static_cast<int32_t>(i));
  }
  return 1;
}

// ---- statement ----

int SQLView::prepare() {
  if (isCreate() != 0) return SQLTable::prepare();  // the name must be free
  if ((flags() & kChangeTarget) == 0 && isMergeable() != 0) return 1;
  if (query_ == nullptr) {
    setError(new SQLErr(-131, "Invalid view", name()));
    return 0;
  }
  if (query_->prepare() == 0) {
    if (query_->pendingError() != nullptr) setError(new SQLErr(*query_->pendingError()));
    return 0;
  }
  if (mapColumns() == 0) {
    setError(new SQLErr(-131, "Invalid view", "its columns do not fit its query"));
    return 0;
  }
  return SQLIterator::prepare();
}

int SQLView::execute() {
  if (isCreate() == 0) return 1;
  return writeFile();
}

int SQLView::writeFile() {
  String path;
  if (directory() == nullptr || directory()->resolvePath(name(), path, 1, 0) < 0) {
    setError(new SQLErr(-250, "invalid table name", name()));
    return 0;
  }
  String text;
  const int full = isFullText();
  const int stored = isStoredText();
  setFullText(1);
  setStoredText(1);
  const int printed = toSQL(text);
  setStoredText(stored);
  setFullText(full);
  std::string reason;
  if (printed == 0 || !writeViewFile(path.data(), text.data(), &reason)) {
    String detail(name());
    detail.append(" (").append(path.data()).append(")");
    if (!reason.empty()) detail.append(": ").append(reason.c_str());
    setError(new SQLErr(800, "cannot create view", detail.data()));
    return 0;
  }
  return 1;
}

int SQLView::drop() {
  if (directory() == nullptr) return 0;
  return directory()->dropView(name());
}

int SQLView::isDerived() {
  return query_ != nullptr && isCreate() == 0 && SQLTable::name()[0] == '\0' && alias() != nullptr ? 1 : 0;
}

int SQLView::toSQL(String& out) {
  if (isFullText() == 0 && isCreate() == 0) {
    // In a FROM list of a text read back (a view's file) an item must be
    // the same item again: a query in FROM as its query and correlation
    // name, a stored view named apart as its name and correlation name.
    if (isStoredText() != 0 && textFlag3() != 0 && isDerived() != 0) {
      out.appendChar('(');
      if (query_->toSQL(out) == 0) return 0;
      out.append(") ").append(alias());
      return 1;
    }
    if (isStoredText() != 0 && textFlag3() != 0 && alias() != nullptr && SQLTable::name()[0] != '\0' &&
        compareNoCase(alias(), SQLTable::name()) != 0) {
      out.append(SQLTable::name()).appendChar(' ').append(alias());
      return 1;
    }
    out.append(name());
    return 1;
  }
  if (isCreate() != 0) out.append("CREATE ");
  out.append("VIEW ").append(name());
  if (columns() != nullptr && columns()->count() > 0) {
    out.append(" (");
    if (columns()->toSQL(out) == 0) return 0;
    out.append(")");
  }
  out.append(" AS (");
  if (query_ == nullptr || query_->toSQL(out) == 0) return 0;
  out.append(")");
  return 1;
}

int SQLView::equals(SQLTerm* other) {
  SQLStatement* statement = other != nullptr ? other->asStatement() : nullptr;
  SQLView* view = statement != nullptr ? statement->asView() : nullptr;
  if (view == nullptr || compareNoCase(view->name(), name()) != 0) return 0;
  if (query_ == nullptr || view->query_ == nullptr) return query_ == view->query_ ? 1 : 0;
  return query_->equals(view->query_);
}

void SQLView::collectTables(SQLTerms* tables, Vector* marks, int flag) {
  SQLIterator::collectTables(tables, marks, flag);
  if (query_ != nullptr) query_->collectTables(tables, marks, flag);
}

void SQLView::reset() {
  SQLIterator::reset();
  if (query_ == nullptr) return;
  query_->reset();
  // A query that makes its rows itself makes them anew on the next run of
  // the statement: its tables may have changed or gone since.
  if (isMergeable() == 0) SQLTerm::release(query_->takeResult());
}

int SQLView::setCancelled(int on) {
  SQLIterator::setCancelled(on);
  if (query_ != nullptr) query_->setCancelled(on);
  return 1;
}

int SQLView::setProgress(ProgressCallback callback, void* context, uint32_t low, uint32_t high) {
  SQLIterator::setProgress(callback, context, low, high);
  if (query_ != nullptr) passProgress();
  return 1;
}

int SQLView::closeFiles() {
  const int own = SQLIterator::closeFiles();
  const int inner = query_ != nullptr ? query_->closeFiles() : 1;
  return own != 0 && inner != 0 ? 1 : 0;
}

int SQLView::printViewPlan(String& out, int32_t level, int32_t options, int32_t* counter) {
  if (query_ == nullptr || isMergeable() != 0) return 1;
  return query_->printPlan(out, level + 1, options, counter);
}

int SQLView::refersTo(SQLTerm* term) {
  if (query_ != nullptr && query_->refersTo(term) != 0) return 1;
  return SQLIterator::refersTo(term);
}

int SQLView::totalCount() { return query_ != nullptr ? query_->totalCount() : 0; }

// ---- row source ----

// Asked once the query is prepared: its tables are known then.
bool SQLView::readsOuterRow() {
  if (readsOuterRow_ < 0) {
    auto* outer = new SQLTerms(keepObjects, 2);
    // A query that cannot tell reads as one that does: made anew, never stale.
    const int known = query_->dependsOnlyOn(outer, 0);
    readsOuterRow_ = known == 0 || outer->count() > 0 ? 1 : 0;
    SQLTerm::release(outer);
  }
  return readsOuterRow_ != 0;
}

int SQLView::firstOwnRow() {
  if (query_ == nullptr) return 0;
  query_->setError(nullptr);
  // Rows made for an earlier row of an enclosing query are not this row's.
  if (readsOuterRow()) SQLTerm::release(query_->takeResult());
  // The query's own row of NULLs is no row of it: the view, outer-joined,
  // stands on its null row itself where no row of the query joins. Read as
  // a row, the query's would join too (NULL equals NULL, lies below every
  // value) and show the missing partner beside the real one.
  if (query_->first() != 0) return query_->isOnNullRow() != 0 ? 0 : 1;
  // A query that could not run (a table it cannot open) fails the chain
  // instead of reading as one without rows.
  if (query_->pendingError() != nullptr) setError(new SQLErr(*query_->pendingError()));
  return 0;
}

int SQLView::nextOwnRow() {
  return query_ != nullptr && query_->next() != 0 && query_->isOnNullRow() == 0 ? 1 : 0;
}

double SQLView::estimatedRows() {
  if (query_ == nullptr) return 0;
  SQLResult* rows = query_->result();
  if (rows != nullptr && !readsOuterRow()) return static_cast<double>(rows->rowCount());
  return query_->estimatedRows();
}

bool SQLView::rowsGroupable() { return query_ != nullptr && isMergeable() == 0 && !readsOuterRow(); }

int64_t SQLView::rowsToGroup() {
  SQLResult* rows = query_ != nullptr ? query_->result() : nullptr;
  return rows != nullptr ? static_cast<int64_t>(rows->rowCount()) : -1;
}

int SQLView::groupingStamp(RowsStamp* stamp) {
  if (query_ == nullptr) return 0;
  // Not made yet: made as the start of a scan makes them.
  if (query_->result() == nullptr && firstOwnRow() == 0 && (pendingError() != nullptr || isCancelled() != 0)) {
    return -1;
  }
  SQLResult* rows = query_->result();
  if (rows == nullptr || rows->isArrayMode()) return 0;
  stamp->epoch = {rows->identity(), rows->changes()};
  stamp->layout = 0;
  stamp->count = rows->rowCount();
  return 1;
}

uint32_t SQLView::groupedRowNumber() { return query_->currentRowNumber(); }

int SQLView::standOnGroupedRow(uint32_t number) {
  SQLResult* rows = query_->result();
  if (rows == nullptr || number == 0 || rows->seekRow(static_cast<int32_t>(number - 1)) == 0) return 0;
  // The grouping's walk may have left the query on its row of NULLs, past
  // its last row.
  query_->setFlag2(0);
  return 1;
}

SQLConst* SQLView::columnValue(int32_t i) { return query_ != nullptr ? query_->columnValue(i) : nullptr; }
SQLConst* SQLView::rowValue(int32_t i) { return query_ != nullptr ? query_->rowValue(i) : nullptr; }

int32_t SQLView::columnIndex(const char* name) {
  SQLTerms* list = columns();
  if (list == nullptr || name == nullptr) return -1;
  for (uint32_t i = 0; i < list->count(); ++i) {
    SQLTerm* term = list->at(i);
    SQLColumn* column = term != nullptr ? term->asColumn() : nullptr;
    if (column != nullptr && column->matchesName(name) != 0) return static_cast<int32_t>(i);
  }
  return -1;
}

SQLIterator* SQLView::attachCondition(SQLCondition* condition) {
  if (isMergeable() == 0) return SQLIterator::attachCondition(condition);
  if (query_ == nullptr) {
    SQLTerm::release(condition);
    return nullptr;
  }
  return query_->attachCondition(condition);
}

int SQLView::sameTable(SQLTable* table) {
  if (SQLTable::sameTable(table) != 0) return 1;
  if (query_ == nullptr || query_->isSimple() == 0) return 0;
  SQLTerms* from = query_->fromList();
  SQLTerm* first = from != nullptr && from->count() > 0 ? from->at(0) : nullptr;
  SQLTable* base = first != nullptr ? first->asTable() : nullptr;
  return base != nullptr ? base->sameTable(table) : 0;
}

int SQLView::setParent(int outer, SQLTable* parent) {
  if (outer != 0 && query_ != nullptr && !makesOwnRows_) {
    makesOwnRows_ = hasComputedItem(query_);
    SQLCondition* where = query_->where();
    if (!makesOwnRows_ && where != nullptr) {
      // Also the normal form: a part over the view's tables may fold into
      // a constant there (an empty range, x <> x).
      SQLCondition* normal = where->normalize(0);
      makesOwnRows_ = hasTablelessPart(query_, where, 0) || hasTablelessPart(query_, normal, 0);
      SQLTerm::release(normal);
    }
    if (!makesOwnRows_ && where != nullptr) {
      // The WHERE of a query in this one's FROM joins this WHERE only once
      // both are merged, where the two may fold into a constant together
      // (x IS NULL inside, x = 4 outside): checked here they cannot be, so
      // such a view makes its rows itself.
      SQLTerms* from = query_->fromList();
      SQLTerm* only = from != nullptr && from->count() == 1 ? from->at(0) : nullptr;
      SQLTable* inner = only != nullptr ? only->asTable() : nullptr;
      SQLView* nested = inner != nullptr ? inner->asView() : nullptr;
      makesOwnRows_ = nested != nullptr && nested->query() != nullptr && nested->query()->where() != nullptr;
    }
  }
  if (SQLTable::setParent(outer, parent) == 0) return 0;
  // A view that makes its rows itself gives its row of NULLs as a whole;
  // nothing inside its query is outer-joined (a table of it that gave a row
  // of NULLs there would make a row of the view).
  if (query_ == nullptr || makesOwnRows_) return 1;
  SQLTerms* from = query_->fromList();
  SQLTerm* only = isMergeable() != 0 && from != nullptr && from->count() == 1 ? from->at(0) : nullptr;
  SQLTable* base = only != nullptr ? only->asTable() : nullptr;
  if (base != nullptr) {
    base->setParent(outer, parent);
  } else {
    query_->setParent(outer, parent);
  }
  // Over one table the query's WHERE joins the conditions with the mark:
  // it chooses the rows that join. Over more, the query makes its rows by
  // its own joins first, whose conditions keep their marks as written (a
  // condition without the mark on a table the query outer-joins is tested
  // on the rows it joins).
  if (query_->where() != nullptr && tablesRead(query_, 0) == 1) query_->where()->setOuterJoin(outer);
  return 1;
}

int SQLView::usesTable(SQLTable* table) { return query_ != nullptr ? query_->usesTable(table) : 0; }

int SQLView::isModifiable() { return query_ != nullptr ? query_->isModifiable() : 0; }

}  // namespace lomasql
