// The index search's stack of record-number sets.
#include "sql_engine/sql/txn/sql_rec_stack.h"

namespace lomasql {

SQLRecStack::SQLRecStack(int keepItems) : List(keepItems != 0 ? keepObjects : deleteObjects) {}

// Clearing here, not in the base destructor, still reaches this class's deleteItem.
SQLRecStack::~SQLRecStack() { clear(); }

int SQLRecStack::deleteItem(HeapObject** cell) {
  if (deleteMode() == keepObjects || cell == nullptr) return 0;
  // An empty marker is fine here, since deleting null does nothing.
  delete *cell;
  *cell = nullptr;
  return 1;
}

int SQLRecStack::pop() {
  if (currentNode() == nullptr) return 0;
  return removeCurrent();
}

}  // namespace lomasql
