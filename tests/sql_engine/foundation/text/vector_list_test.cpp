// Vector and List: growth, index results, the delete-mode warning, Shell-sort
// gaps, binary search, the list cursor and removal.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sql_engine/foundation/text/list.h"
#include "sql_engine/foundation/text/vector.h"

namespace lomasql {
namespace {

// Exercises the two containers by their visible results. Vector holds small integers cast to
// pointers, which must not be dereferenced, and compareNumbers orders them by that integer. List
// needs real objects, so OwningList and Item supply a list that deletes its items and counts the
// deletions. Within a test, state carries on from call to call: an expectation depends on the
// contents and cursor left by the calls before it, so a call added in the middle shifts the later
// numbers.
void* num(uintptr_t n) { return reinterpret_cast<void*>(n); }
uintptr_t val(void* p) { return reinterpret_cast<uintptr_t>(p); }

// The context is optional: sort passes a counter, binarySearch passes null. Two comparisons are
// used instead of a subtraction because unsigned values would wrap, 1 - 2 coming out huge.
int compareNumbers(void* context, void* a, void* b) {
  if (context != nullptr) ++*static_cast<int*>(context);
  return val(a) < val(b) ? -1 : val(a) > val(b) ? 1 : 0;
}

TEST(Vector, GrowthAndIndexResults) {
  Vector v(keepObjects, 0);
  v.setRelocateItems(0);
  // A requested capacity of 0 still gives room for one item, and a full vector doubles: 1, 2, then
  // 4 at the third append.
  EXPECT_EQ(v.capacity(), 1u);
  v.append(num(1));
  v.append(num(2));
  EXPECT_EQ(v.capacity(), 2u);
  v.append(num(3));
  EXPECT_EQ(v.capacity(), 4u);
  // Inserting at count() is refused, so only append adds at the end; inserting 10 at index 0 then
  // gives 10, 1, 2, 3.
  EXPECT_EQ(v.insertAt(num(9), v.count()), 0);
  EXPECT_EQ(v.insertAt(num(10), 0), 1);
  EXPECT_EQ(v.at(0), num(10));
  EXPECT_EQ(v.at(4), nullptr);
  EXPECT_EQ(v.indexOf(num(3)), 3);
  EXPECT_EQ(v.indexOf(num(7)), -1);
  EXPECT_EQ(v.truncate(v.count()), 1);
  EXPECT_EQ(v.truncate(v.count() + 1), 0);
  // remove() searches by value and takes out one match, leaving 10, 1, 3; replaceAt(5, 1) makes
  // that 10, 5, 3, and index 3 is then out of range.
  EXPECT_EQ(v.remove(num(2)), 1);
  EXPECT_EQ(v.remove(num(2)), 0);
  EXPECT_EQ(v.replaceAt(num(5), 1), 1);
  EXPECT_EQ(v.replaceAt(num(5), 3), 0);
  v.append(nullptr);
  v.append(num(6));
  // compact() closes the gap left by the null item and keeps the order: 10, 5, 3, null, 6 becomes
  // 10, 5, 3, 6.
  v.compact();
  ASSERT_EQ(v.count(), 4u);
  EXPECT_EQ(v.at(1), num(5));
  EXPECT_EQ(v.last(), num(6));
  Vector w(keepObjects, 2);
  w.appendAll(&v);
  // Appending a vector to itself has to stop at the four items present at the start; following its
  // own growing count would not end.
  w.appendAll(&w);
  EXPECT_EQ(w.count(), 8u);
  EXPECT_EQ(w.at(7), num(6));
}

TEST(Vector, DeleteObjectsModeWarnsOncePerRemovedItem) {
  Vector v(deleteObjects, 4);
  v.setRelocateItems(0);
  v.append(num(1));
  v.append(num(2));
  v.append(num(3));
  testing::internal::CaptureStderr();
  EXPECT_EQ(v.removeAt(0), 1);
  EXPECT_EQ(v.count(), 2u);
  // Drops the two items left after removeAt(0), so together three warning lines are expected, and
  // the vector is empty before capturing ends.
  v.truncate(0);
  std::string out = testing::internal::GetCapturedStderr();
  std::string line = "Vector::deleteObject: called with DeleteMode == deleteObjects!\n";
  EXPECT_EQ(out, line + line + line);
}

TEST(Vector, ShellSortGapsAndBinarySearch) {
  struct GapCase {
    uint32_t n, gap;
  };
  // Gaps follow h -> 3h + 1 (1, 4, 13, 40, 121), and the next gap is taken once n reaches 9h: 9
  // gives 4, 36 gives 13, 117 gives 40. For 1000 the gap 121 stays, since 9 * 121 = 1089.
  for (GapCase c : {GapCase{0, 1}, {8, 1}, {9, 4}, {35, 4}, {36, 13}, {116, 13}, {117, 40}, {1000, 121}}) {
    EXPECT_EQ(Vector::firstSortGap(c.n), c.gap) << c.n;
  }
  for (uint32_t n : {0u, 1u, 9u, 36u, 500u}) {
    Vector v(keepObjects, n);
    v.setRelocateItems(0);
    // 1009 is prime and n stays below it, so the items are distinct; the + 1 keeps null out, and
    // the largest possible item, 1009, lies below the 5000 searched for in vain.
    for (uint32_t i = 0; i < n; ++i) v.append(num((i * 7919u) % 1009u + 1));
    int comparisons = 0;
    v.sort(&comparisons, compareNumbers);
    for (uint32_t i = 1; i < n; ++i) ASSERT_LE(val(v.at(i - 1)), val(v.at(i)));
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(v.binarySearch(nullptr, v.at(i), compareNumbers), v.at(i));
    EXPECT_EQ(v.binarySearch(nullptr, num(5000), compareNumbers), nullptr);
  }
}

// The subclass shape of the engine's lists: disposes in deleteObjects mode.
class OwningList : public List {
 public:
  explicit OwningList(int32_t mode) : List(mode) {}
  // Clearing must happen in this destructor: once ~List runs, virtual calls no longer reach this
  // class's deleteItem.
  ~OwningList() override { clear(); }
  int deleteItem(HeapObject** cell) override {
    if (deleteMode() != deleteObjects) return 0;
    delete *cell;
    *cell = nullptr;
    ++disposed;
    return 1;
  }
  int disposed = 0;
};

class Item : public HeapObject {
 public:
  explicit Item(int v) : value(v) {}
  int value;
};

// A missing item maps to -1, a value no test item has, so a null shows up as a plain mismatch.
int valueOf(HeapObject* o) { return o != nullptr ? static_cast<Item*>(o)->value : -1; }

TEST(List, CursorWalksAndStopsAtBothEnds) {
  OwningList l(deleteObjects);
  EXPECT_TRUE(l.atEnd());
  EXPECT_EQ(l.next(), nullptr);
  for (int i = 1; i <= 3; ++i) l.append(new Item(i));
  EXPECT_EQ(valueOf(l.first()), 1);
  EXPECT_FALSE(l.atEnd());
  EXPECT_EQ(valueOf(l.next()), 2);
  EXPECT_EQ(valueOf(l.next()), 3);
  // Standing on the tail is not yet the end; atEnd() turns true only when a further step finds no
  // node. The loop in the next test relies on this to visit the tail exactly once.
  EXPECT_FALSE(l.atEnd());
  EXPECT_EQ(valueOf(l.next()), 3);  // past the tail: the tail again
  EXPECT_TRUE(l.atEnd());
  EXPECT_EQ(valueOf(l.last()), 3);
  EXPECT_EQ(l.index(), 2);
  EXPECT_EQ(valueOf(l.prev()), 2);
  EXPECT_EQ(valueOf(l.prev()), 1);
  EXPECT_EQ(valueOf(l.prev()), 1);
  EXPECT_TRUE(l.atEnd());
  EXPECT_EQ(l.back(), 1);  // from the head: no cursor
  EXPECT_EQ(l.index(), -1);
  EXPECT_EQ(valueOf(l.next()), 1);  // no cursor: the head
  l.reset();
  EXPECT_EQ(l.index(), -1);
  EXPECT_EQ(valueOf(l.prev()), 3);  // no cursor: the tail

  // The array has a null on both sides of the nodes, so three items sit at 1 to 3 with nulls at 0
  // and 4. The caller frees it.
  List::Node** nodes = l.toArray();
  EXPECT_EQ(nodes[0], nullptr);
  EXPECT_EQ(valueOf(List::nodeItem(nodes[2])), 2);
  EXPECT_EQ(nodes[4], nullptr);
  Heap::hpDelete(nodes);
}

TEST(List, InsertAfterCursorAndRemoveCurrent) {
  OwningList l(deleteObjects);
  l.insert(new Item(1));
  l.append(new Item(3));
  l.first();
  l.insert(new Item(2));  // after the cursor, cursor on it
  EXPECT_EQ(l.index(), 1);
  std::vector<int> seen;
  for (HeapObject* o = l.first(); !l.atEnd(); o = l.next()) seen.push_back(valueOf(o));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));

  l.first();
  l.next();  // on 2: removal moves on to 3, index stays
  EXPECT_EQ(l.removeCurrent(), 1);
  EXPECT_EQ(valueOf(l.current()), 3);
  EXPECT_EQ(l.index(), 1);
  EXPECT_EQ(l.removeCurrent(), 1);  // the tail: cursor back on 1
  EXPECT_EQ(valueOf(l.current()), 1);
  EXPECT_EQ(l.index(), 0);
  EXPECT_EQ(l.removeCurrent(), 1);  // the only node
  EXPECT_EQ(l.count(), 0);
  EXPECT_EQ(l.index(), -1);
  EXPECT_TRUE(l.atEnd());
  EXPECT_EQ(l.removeCurrent(), 0);
  EXPECT_EQ(l.disposed, 3);

  OwningList keep(keepObjects);
  // Lives on the stack, so a list that deleted it in keepObjects mode would corrupt memory.
  Item kept(7);
  keep.append(&kept);
  keep.clear();
  EXPECT_EQ(keep.disposed, 0);
  EXPECT_EQ(List::setNodeItem(nullptr, &kept), 0);
}

}  // namespace
}  // namespace lomasql
