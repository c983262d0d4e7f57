// Base bodies of the expression protocol and the term-list functions (see
// sql_expr.h).
#include "sql_engine/foundation/values/sql_expr.h"

#include "sql_engine/foundation/values/sql_type.h"

namespace lomasql {

// Supplies the default behaviour of expression nodes and the walks over lists of them. The walks
// fetch elements through exprAt, which turns a null list, a missing position or an entry that is
// no expression into null, and that null ends the walk. The work on an element goes to its own
// virtual methods, so a node class changes the outcome by overriding them. References are counted:
// exprAt lends its result, while bind hands out a new reference.
SQLExpr* exprAt(SQLTerms* list, uint32_t i) {
  SQLTerm* t = list != nullptr ? list->at(i) : nullptr;
  return t != nullptr ? t->asExpr() : nullptr;
}

namespace {

// Sort predicate: 1 when a belongs after b (nulls last).
int belongsAfter(void*, void* a, void* b) {
  SQLTerm* ta = static_cast<SQLTerm*>(a);
  SQLTerm* tb = static_cast<SQLTerm*>(b);
  SQLExpr* ea = ta != nullptr ? ta->asExpr() : nullptr;
  SQLExpr* eb = tb != nullptr ? tb->asExpr() : nullptr;
  // Two entries that are no expressions tie with 0; a lone one on the left gives 1 and so moves
  // behind the real expressions.
  if (ea == nullptr) return eb != nullptr ? 1 : 0;
  if (eb == nullptr) return 0;
  return ea->compare(eb) > 0 ? 1 : 0;
}

}  // namespace

SQLExpr::~SQLExpr() { SQLTerm::release(type_); }

void SQLExpr::relocate() {
  SQLTerm::relocate();
  Heap::hpRelocate(&type_);
}

int SQLExpr::equals(SQLTerm* other) {
  SQLExpr* e = other != nullptr ? other->asExpr() : nullptr;
  return e != nullptr && compare(e) == 0 ? 1 : 0;
}

SQLExpr* SQLExpr::bind(SQLTerms*, SQLTerms*, int) {
  // The node serves as its own bound form, but the caller is owed a new reference, so one is
  // added; otherwise releasing the bound node would use up the original's reference.
  addRef();
  return this;
}

int32_t SQLExpr::displaySize() {
  SQLType* t = type();
  return t != nullptr ? t->length() : 255;
}

void SQLExpr::setType(SQLType* type) {
  SQLType* old = type_;
  // Stored before the old reference is dropped, so type_ does not point at a released type while
  // release runs.
  type_ = type;
  SQLTerm::release(old);
}

int compareTermLists(SQLTerms* a, SQLTerms* b) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
  // Length decides before content: a list of 2 against one of 5 gives -3 with no element compared.
  if (a->count() != b->count()) return static_cast<int>(a->count()) - static_cast<int>(b->count());
  for (uint32_t i = 0; i < a->count(); ++i) {
    SQLExpr* x = exprAt(a, i);
    SQLExpr* y = exprAt(b, i);
    if (x == nullptr || y == nullptr) {
      if (x == y) return 0;
      return x == nullptr ? -1 : 1;
    }
    int c = x->compare(y);
    if (c != 0) return c;
  }
  return 0;
}

int anyTermHasAggregate(SQLTerms* list) {
  if (list == nullptr) return 0;
  for (uint32_t i = 0; i < list->count(); ++i) {
    SQLExpr* e = exprAt(list, i);
    if (e == nullptr) return 0;
    if (e->containsAggregate()) return 1;
  }
  return 0;
}

SQLTerms* bindTermList(SQLTerms* list, SQLTerms* variables, SQLTerms* tables, int flag) {
  if (list == nullptr) return nullptr;
  SQLTerms* bound = new SQLTerms(deleteObjects, 10);
  for (uint32_t i = 0; i < list->count(); ++i) {
    SQLExpr* e = exprAt(list, i);
    if (e == nullptr) break;
    SQLExpr* b = e->bind(variables, tables, flag);
    // A skipped null moves later elements up, so positions in the bound list can differ from those
    // in the source.
    if (b != nullptr) bound->append(b);
  }
  return bound;
}

int registerTermAggregates(SQLTerms* list, SQLTerm* query) {
  if (list == nullptr) return 1;
  for (uint32_t i = 0; i < list->count(); ++i) {
    SQLExpr* e = exprAt(list, i);
    if (e == nullptr) break;
    e->registerAggregates(query);
  }
  return 1;
}

int allTermsDependOnly(SQLTerms* list, SQLTerms* tables, int mode) {
  if (list == nullptr) return 1;
  for (uint32_t i = 0; i < list->count(); ++i) {
    SQLExpr* e = exprAt(list, i);
    if (e == nullptr) break;
    // One failing element settles the answer; an empty list gives 1.
    if (!e->dependsOnly(tables, mode)) return 0;
  }
  return 1;
}

int rebindTermList(SQLTerms* list, SQLTerms* tables, SQLTable* newTable) {
  if (list == nullptr) return 1;
  for (uint32_t i = 0; i < list->count(); ++i) {
    SQLExpr* e = exprAt(list, i);
    if (e == nullptr) break;
    e->rebind(tables, newTable);
  }
  return 1;
}

int sortTermList(SQLTerms* list) {
  if (list != nullptr) list->sort(nullptr, belongsAfter);
  return 1;
}

int anyTermUsesTable(SQLTerms* list, SQLTable* table) {
  if (list == nullptr) return 0;
  for (uint32_t i = 0; i < list->count(); ++i) {
    SQLExpr* e = exprAt(list, i);
    if (e == nullptr) return 0;
    if (e->usesTable(table)) return 1;
  }
  return 0;
}

}  // namespace lomasql
