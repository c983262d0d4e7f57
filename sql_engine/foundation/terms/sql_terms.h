// SQLTerms: the ordered list of terms (argument, select, column and table
// lists). In mode deleteObjects (0) it holds one reference per non-null
// item: append and insert take over the caller's reference, and removing,
// replacing or clearing an item releases it. In mode keepObjects (1) it only
// points at its items.
//
// insertUnique keeps a list ordered by the terms' serial numbers (creation
// order), which compaction does not change, so the order and the uniqueness
// survive heap compaction between native calls.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/terms/sql_term.h"
#include "sql_engine/foundation/text/vector.h"

namespace lomasql {

class SQLTerms : public SQLTerm {
 public:
  using Compare = Vector::Compare;

  explicit SQLTerms(int32_t mode = deleteObjects, uint32_t capacity = 10);
  ~SQLTerms() override;  // clears (releasing in owning mode)
  void relocate() override;
  SQLTerms* asTerms() override { return this; }

  uint32_t count() const { return items_->count(); }
  SQLTerm* at(uint32_t i) const { return static_cast<SQLTerm*>(items_->at(i)); }
  SQLTerm* first() const { return static_cast<SQLTerm*>(items_->first()); }
  int32_t mode() const { return items_->deleteMode(); }

  void append(SQLTerm* term);                 // null is ignored
  int insertAt(SQLTerm* term, uint32_t i);    // 0 when i >= count
  // Keeps the list in ascending serial order; a term already present drops
  // the passed reference. Returns its index, -1 for null.
  int32_t insertUnique(SQLTerm* term);
  int contains(const SQLTerm* term) const;
  int32_t indexOf(const SQLTerm* term) const { return items_->indexOf(term); }
  // Appends every non-null item of other with a reference of its own, then
  // releases other: the call consumes it.
  SQLTerms* appendAll(SQLTerms* other);
  int removeAt(uint32_t i);
  // Removes the item at i without releasing it, whatever the mode: for an
  // item an owning list was lent without a reference (0 when i >= count).
  int forgetAt(uint32_t i);
  int remove(SQLTerm* term);
  int replaceAt(SQLTerm* term, uint32_t i);   // 0 when i >= count
  void clear();
  void sort(void* context, Compare compare) { items_->sort(context, compare); }

  int equals(SQLTerm* other) override;
  int prepare() override;
  int refersTo(SQLTerm* term) override;
  int totalCount() override;
  int execute() override;
  void collectTables(SQLTerms* tables, Vector* marks, int flag) override;
  void reset() override;
  int toSQL(String& out) override;  // items joined by ","

 private:
  // Releases the item at i in owning mode (the vector itself stays silent).
  void releaseItem(uint32_t i);

  Vector* items_;  // owned; its delete mode is the list's mode
};

}  // namespace lomasql
