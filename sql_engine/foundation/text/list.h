// List: the engine's doubly linked list of heap objects with one built-in
// cursor. Nodes are raw heap blocks owned by the list; items are always
// re-pointed after compaction, so a list holds only heap objects or null.
//
// deleteItem() is the subclass's: it disposes of an item whose node is being
// removed (in mode deleteObjects) and returns 1, else 0. A subclass's
// destructor must clear() the list, because the base destructor only frees
// the nodes.
// Iteration: first(); while (!atEnd()) { use item; next(); }
#pragma once

#include <cstdint>

#include "sql_engine/foundation/heap/heap_object.h"
#include "sql_engine/foundation/text/vector.h"

namespace lomasql {

class List : public HeapObject {
 public:
  struct Node {
    Node* next;
    Node* prev;
    HeapObject* item;
  };

  explicit List(int32_t deleteMode);
  ~List() override;  // frees the nodes without calling deleteItem
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  void relocate() override;

  virtual int deleteItem(HeapObject** cell) = 0;

  HeapObject* first();
  HeapObject* last();
  HeapObject* next();
  HeapObject* prev();
  int back();
  bool reset();
  // Inserts after the cursor and moves the cursor onto the new node. A
  // non-empty list needs a cursor; returns 0 without one (or when the node
  // cannot be allocated).
  int insert(HeapObject* item);
  int append(HeapObject* item);
  int removeCurrent();
  void clear();

  int32_t index() const { return cursorIndex_ - 1; }  // 0-based; -1 without a cursor
  bool atEnd() const { return atEnd_; }
  int32_t count() const { return count_; }
  HeapObject* current() const { return cursor_ != nullptr ? cursor_->item : nullptr; }
  Node* currentNode() const { return cursor_; }
  // count + 2 node pointers: null, head..tail, null. The caller frees it
  // with Heap::hpDelete.
  Node** toArray() const;
  static HeapObject* nodeItem(const Node* node) { return node != nullptr ? node->item : nullptr; }
  // Puts the cursor on node, which the caller knows to be the index-th
  // (0-based) of this list: an entry of its toArray() while the list has
  // not changed since.
  void standOn(Node* node, int32_t index);
  static int setNodeItem(Node* node, HeapObject* item);

  int32_t deleteMode() const { return deleteMode_; }
  void setDeleteMode(int32_t mode) { deleteMode_ = mode; }
  // Whether removals dispose of the items (deleteObjects).
  void setOwnsItems(bool owns) { deleteMode_ = owns ? deleteObjects : keepObjects; }

 private:
  int32_t count_;
  Node* cursor_;         // current node, or null
  int32_t deleteMode_;
  int32_t cursorIndex_;  // 1-based position of the cursor; 0 without one
  Node* head_;
  Node* tail_;
  bool atEnd_;
};

}  // namespace lomasql
