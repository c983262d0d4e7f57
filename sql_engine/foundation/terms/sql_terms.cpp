// SQLTerms: owning and non-owning term lists over Vector.
#include "sql_engine/foundation/terms/sql_terms.h"

#include "sql_engine/foundation/text/string.h"

namespace lomasql {

SQLTerms::SQLTerms(int32_t mode, uint32_t capacity) : items_(new Vector(mode, capacity)) {}

SQLTerms::~SQLTerms() {
  // The references must be dropped while the vector still exists, since releaseItem() reads both
  // the items and the mode from it.
  clear();
  delete items_;
  items_ = nullptr;
}

void SQLTerms::relocate() {
  // The vector re-points its own items (terms are heap objects).
  Heap::hpRelocate(&items_);
}

// The slot keeps its pointer, which may dangle after the release, so callers go on to remove or
// overwrite the slot.
void SQLTerms::releaseItem(uint32_t i) {
  if (items_->deleteMode() == deleteObjects) SQLTerm::release(at(i));
}

void SQLTerms::append(SQLTerm* term) {
  if (term == nullptr) return;
  items_->append(term);
}

// Unlike append(), this hands a null term on to the vector.
int SQLTerms::insertAt(SQLTerm* term, uint32_t i) { return items_->insertAt(term, i); }

int32_t SQLTerms::insertUnique(SQLTerm* term) {
  if (term == nullptr) return -1;
  int32_t present = items_->indexOf(term);
  if (present >= 0) {
    // The list already holds a reference to this term, so the one passed in is surplus; a
    // keepObjects list has none to give back.
    if (items_->deleteMode() == deleteObjects) SQLTerm::release(term);
    return present;
  }
  uint32_t n = count();
  // Finds the first item with a higher serial: with serials 3, 7, 9 and a new 8, the term goes in
  // at index 2, before the 9. This relies on the list already being in serial order.
  for (uint32_t i = 0; i < n; ++i) {
    SQLTerm* item = at(i);
    if (item != nullptr && term->serial() < item->serial()) {
      items_->insertAt(term, i);
      return static_cast<int32_t>(i);
    }
  }
  // No item has a higher serial, so the term goes last; n, counted before the append, is its
  // index.
  items_->append(term);
  return static_cast<int32_t>(n);
}

int SQLTerms::contains(const SQLTerm* term) const { return items_->indexOf(term) >= 0 ? 1 : 0; }

SQLTerms* SQLTerms::appendAll(SQLTerms* other) {
  if (other == nullptr) return this;
  // Appending a list to itself would raise count() on each pass, and the loop would not end.
  if (other != this) {
    for (uint32_t i = 0; i < other->count(); ++i) {
      SQLTerm* t = other->at(i);
      if (t != nullptr) append(t->addRef());
    }
  }
  SQLTerm::release(other);
  return this;
}

int SQLTerms::removeAt(uint32_t i) {
  if (i >= count()) return 0;
  releaseItem(i);
  int32_t mode = items_->deleteMode();
  // The reference is already dropped, so the vector must take out the slot without deleting the
  // term, which other holders may still use. The list's own mode is put back afterwards.
  items_->setDeleteMode(keepObjects);
  int r = items_->removeAt(i);
  items_->setDeleteMode(mode);
  return r;
}

int SQLTerms::forgetAt(uint32_t i) {
  if (i >= count()) return 0;
  int32_t mode = items_->deleteMode();
  items_->setDeleteMode(keepObjects);
  int r = items_->removeAt(i);
  items_->setDeleteMode(mode);
  return r;
}

// In an owning list this can destroy the term, so a caller that goes on using it needs a reference
// of its own.
int SQLTerms::remove(SQLTerm* term) {
  int32_t i = items_->indexOf(term);
  return i < 0 ? 0 : removeAt(static_cast<uint32_t>(i));
}

int SQLTerms::replaceAt(SQLTerm* term, uint32_t i) {
  if (i >= count()) return 0;
  // The old item goes before the new one is stored, so putting back the same term is sound only if
  // the caller brings a separate reference.
  releaseItem(i);
  int32_t mode = items_->deleteMode();
  items_->setDeleteMode(keepObjects);
  int r = items_->replaceAt(term, i);
  items_->setDeleteMode(mode);
  return r;
}

void SQLTerms::clear() {
  if (items_ == nullptr) return;
  // All references are dropped first; the vector is then emptied in keepObjects mode so that it
  // does not delete the terms itself.
  for (uint32_t i = 0; i < count(); ++i) releaseItem(i);
  int32_t mode = items_->deleteMode();
  items_->setDeleteMode(keepObjects);
  items_->clear();
  items_->setDeleteMode(mode);
}

int SQLTerms::equals(SQLTerm* other) {
  SQLTerms* list = other != nullptr ? other->asTerms() : nullptr;
  if (list == nullptr || list->count() != count()) return 0;
  for (uint32_t i = 0; i < count(); ++i) {
    SQLTerm* a = at(i);
    SQLTerm* b = list->at(i);
    // Also settles two nulls. A null b alone still reaches a->equals(), so overrides must accept
    // null.
    if (a == b) continue;
    if (a == nullptr || a->equals(b) == 0) return 0;
  }
  return 1;
}

// Stops at the first null or failing item, leaving the earlier ones prepared; an empty list
// succeeds.
int SQLTerms::prepare() {
  for (uint32_t i = 0; i < count(); ++i) {
    SQLTerm* t = at(i);
    if (t == nullptr || t->prepare() == 0) return 0;
  }
  return 1;
}

// Runs the items in list order; when one fails, the effects of those before it are not undone.
int SQLTerms::execute() {
  for (uint32_t i = 0; i < count(); ++i) {
    SQLTerm* t = at(i);
    if (t == nullptr || t->execute() == 0) return 0;
  }
  return 1;
}

int SQLTerms::refersTo(SQLTerm* term) {
  for (uint32_t i = 0; i < count(); ++i) {
    SQLTerm* t = at(i);
    // Only the exact value 1 counts as a hit.
    if (t != nullptr && t->refersTo(term) == 1) return 1;
  }
  return 0;
}

int SQLTerms::totalCount() {
  int total = 0;
  for (uint32_t i = 0; i < count(); ++i) {
    if (SQLTerm* t = at(i)) total += t->totalCount();
  }
  return total;
}

void SQLTerms::collectTables(SQLTerms* tables, Vector* marks, int flag) {
  for (uint32_t i = 0; i < count(); ++i) {
    if (SQLTerm* t = at(i)) t->collectTables(tables, marks, flag);
  }
}

void SQLTerms::reset() {
  for (uint32_t i = 0; i < count(); ++i) {
    if (SQLTerm* t = at(i)) t->reset();
  }
}

// Adds to what out already holds. A null item leaves its place empty, as in "a,,b"; on failure the
// text written so far stays in out.
int SQLTerms::toSQL(String& out) {
  for (uint32_t i = 0; i < count(); ++i) {
    if (i > 0) out.appendChar(',');
    SQLTerm* t = at(i);
    if (t != nullptr && t->toSQL(out) == 0) return 0;
  }
  return 1;
}

}  // namespace lomasql
