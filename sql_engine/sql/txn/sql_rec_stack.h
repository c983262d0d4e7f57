// SQLRecStack: the stack of record-number sets of a table file's index
// search: one set per index range, an empty item as a marker, the topmost
// set merged into the one below it and popped.
//
// Contracts: it works as a stack only while every change goes through push()
// and pop(), which keep the list's cursor on the last item. With the
// keep-items flag set (the usual state) popping leaves the item to the
// caller; with it clear, removing an item deletes it.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/text/list.h"

namespace lomasql {

class SQLRecStack : public List {
 public:
  explicit SQLRecStack(int keepItems);
  ~SQLRecStack() override;  // clears (each item through deleteItem)

  // With the keep-items flag set: 0. Else deletes the item, empties the slot, 1.
  int deleteItem(HeapObject** cell) override;

  void push(HeapObject* item) { append(item); }
  // The item under the cursor, none without one.
  HeapObject* top() const { return current(); }
  // Removes the item under the cursor; 0 when there is none.
  int pop();
};

}  // namespace lomasql
