// List: cursor movement, insertion, removal and relocation of the nodes.
#include "sql_engine/foundation/text/list.h"

namespace lomasql {

// Keeps a doubly linked chain with one cursor, whose 1-based position is tracked beside it so that
// index() needs no walk. Insertion and removal work at the cursor and leave it on a neighbouring
// or new node. Stepping past either end does not move the cursor but sets atEnd_, which stepping
// back does not clear; first(), reset() and standOn() set it afresh. Items are disposed of through
// deleteItem() on removal, never by the destructor.
List::List(int32_t deleteMode)
    : count_(0), cursor_(nullptr), deleteMode_(deleteMode), cursorIndex_(0), head_(nullptr), tail_(nullptr),
      atEnd_(true) {}

List::~List() {
  for (Node* n = head_; n != nullptr;) {
    Node* next = n->next;
    Heap::hpDelete(n);
    n = next;
  }
  head_ = tail_ = cursor_ = nullptr;
  count_ = 0;
}

void List::relocate() {
  for (Node* n = head_; n != nullptr;) {
    Heap::hpRelocate(&n->item);
    Heap::hpRelocate(&n->prev);
    Node* next = n->next;  // old address: the nodes have not moved yet
    Heap::hpRelocate(&n->next);
    n = next;
  }
  Heap::hpRelocate(&cursor_);
  Heap::hpRelocate(&head_);
  Heap::hpRelocate(&tail_);
}

HeapObject* List::first() {
  cursor_ = head_;
  cursorIndex_ = head_ != nullptr ? 1 : 0;
  atEnd_ = count_ == 0;
  return head_ != nullptr ? head_->item : nullptr;
}

HeapObject* List::last() {
  // On an empty list this leaves the cursor null, which insert() accepts, so append() works there
  // too.
  if (count_ == 0) return nullptr;
  cursor_ = tail_;
  cursorIndex_ = count_;
  atEnd_ = false;
  return tail_->item;
}

HeapObject* List::next() {
  if (count_ == 0) {
    atEnd_ = true;
    return nullptr;
  }
  if (cursor_ == nullptr) {
    cursor_ = head_;
    cursorIndex_ = 1;
    return head_->item;
  }
  if (cursor_ == tail_) {
    atEnd_ = true;
    // The tail's item is returned again rather than null, so a loop must test atEnd() and not the
    // result.
    return tail_->item;
  }
  cursor_ = cursor_->next;
  ++cursorIndex_;
  return cursor_->item;
}

HeapObject* List::prev() {
  if (count_ == 0) return nullptr;
  if (cursor_ == nullptr) {
    cursor_ = tail_;
    cursorIndex_ = count_;
    return tail_->item;
  }
  if (cursor_ == head_) {
    atEnd_ = true;
    return head_->item;
  }
  cursor_ = cursor_->prev;
  --cursorIndex_;
  return cursor_->item;
}

int List::back() {
  if (count_ == 0 || cursor_ == nullptr) return 0;
  // From the head the cursor goes before the first node, and next() then returns the head. After
  // removing B from A, B, C the cursor is on C; back() and next() land on C again.
  if (cursor_ == head_) {
    cursor_ = nullptr;
    cursorIndex_ = 0;
  } else {
    cursor_ = cursor_->prev;
    --cursorIndex_;
  }
  return 1;
}

bool List::reset() {
  cursor_ = nullptr;
  cursorIndex_ = 0;
  atEnd_ = count_ == 0;
  return atEnd_;
}

int List::insert(HeapObject* item) {
  if (count_ != 0 && cursor_ == nullptr) return 0;
  Node* node = static_cast<Node*>(Heap::hpNew(sizeof(Node)));
  node->item = item;
  if (count_ == 0) {
    node->next = node->prev = nullptr;
    head_ = tail_ = cursor_ = node;
    cursorIndex_ = 1;
  } else {
    node->prev = cursor_;
    node->next = cursor_->next;
    if (cursor_->next != nullptr) cursor_->next->prev = node; else tail_ = node;
    cursor_->next = node;
    cursor_ = node;
    ++cursorIndex_;
  }
  ++count_;
  return 1;
}

// Moves the cursor to the new tail, so a running iteration loses its place.
int List::append(HeapObject* item) {
  last();
  return insert(item);
}

int List::removeCurrent() {
  if (count_ == 0 || cursor_ == nullptr) return 0;
  Node* node = cursor_;
  if (node->prev != nullptr) node->prev->next = node->next;
  if (node->next != nullptr) node->next->prev = node->prev;
  if (node == head_) {
    head_ = node->next;
    cursor_ = head_;
    cursorIndex_ = head_ != nullptr ? 1 : 0;
    // A sole node is head and tail at once; its prev is null, so both ends become null.
    if (node == tail_) tail_ = node->prev;
  } else if (node == tail_) {
    tail_ = node->prev;
    cursor_ = tail_;
    --cursorIndex_;
  } else {
    // The successor takes over the removed position, so cursorIndex_ stays right unchanged.
    cursor_ = node->next;
  }
  // The node is already off the chain when the subclass is called, but count_ still includes it.
  deleteItem(&node->item);
  Heap::hpDelete(node);
  if (--count_ == 0) atEnd_ = true;
  return 1;
}

void List::clear() {
  // Each removal of the head puts the cursor on the next head. Without a cursor removeCurrent()
  // would do nothing and the loop would not end.
  first();
  while (count_ != 0) removeCurrent();
}

List::Node** List::toArray() const {
  // The two extra slots are the null ends, so the node with 0-based index i is at array[i + 1];
  // three nodes take five slots.
  Node** array = static_cast<Node**>(Heap::hpNew(sizeof(Node*) * (uint64_t{static_cast<uint32_t>(count_)} + 2)));
  size_t i = 0;
  array[i++] = nullptr;
  for (Node* n = head_; n != nullptr; n = n->next) array[i++] = n;
  array[i] = nullptr;
  return array;
}

void List::standOn(Node* node, int32_t index) {
  cursor_ = node;
  cursorIndex_ = node != nullptr ? index + 1 : 0;
  atEnd_ = node == nullptr;
}

int List::setNodeItem(Node* node, HeapObject* item) {
  if (node == nullptr) return 0;
  // The previous item is overwritten without deleteItem(), so disposing of it is left to the
  // caller.
  node->item = item;
  return 1;
}

}  // namespace lomasql
