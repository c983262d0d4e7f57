// Compaction at the heap level: planning across tiles, the relocate protocol
// of marked objects and raw buffers, static hooks, big blocks that stay.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/heap/heap_object.h"

namespace lomasql {
namespace {

// A chain node owning a raw text buffer and pointing at the next node.
class Node : public HeapObject {
 public:
  Node(int id, Node* next) : id_(id), next_(next), text_(static_cast<char*>(Heap::hpNew(12))) {
    std::snprintf(text_, 12, "node%d", id);
  }
  ~Node() override { Heap::hpDelete(text_); }
  void relocate() override {
    ++relocations;
    Heap::hpRelocate(&next_);
    Heap::hpRelocate(&text_);
  }
  int id() const { return id_; }
  Node* next() const { return next_; }
  const char* text() const { return text_; }
  static int relocations;

 private:
  int id_;
  Node* next_;
  char* text_;
};
int Node::relocations = 0;

// An object in a big block: asked to relocate, never moved.
class BigHolder : public HeapObject {
 public:
  explicit BigHolder(Node* n) : node_(n) { std::memset(pad_, 7, sizeof pad_); }
  void relocate() override {
    ++relocations;
    Heap::hpRelocate(&node_);
  }
  Node* node() const { return node_; }
  static int relocations;

 private:
  Node* node_;
  char pad_[400];
};
int BigHolder::relocations = 0;

Node* g_root = nullptr;  // a static kept current by a hook
BigHolder* g_big = nullptr;

void relocateRoots() {
  Heap::hpRelocate(&g_root);
  Heap::hpRelocate(&g_big);  // a big block: stays
}

TEST(HeapCompaction, MovesBlocksAcrossTilesAndRepointsEverything) {
  static ClsInitializer hook(relocateRoots);
  Heap::hpCompact();
  uint32_t tilesAtStart = Heap::tileCount();

  // Garbage first, then live objects behind it, over several tiles.
  std::vector<void*> garbage;
  for (int i = 0; i < 3000; ++i) garbage.push_back(Heap::hpNew(24 + (i % 5) * 8));
  Node* chain = nullptr;
  std::vector<const void*> before;
  for (int i = 0; i < 400; ++i) {
    chain = new Node(i, chain);
    before.push_back(chain);
    garbage.push_back(Heap::hpNew(40));
  }
  g_root = chain;
  g_big = new BigHolder(chain->next());
  for (void* g : garbage) Heap::hpDelete(g);
  EXPECT_GT(Heap::tileCount(), tilesAtStart + 2);

  uint32_t used = Heap::hpBytesUsed();
  uint32_t tiles = Heap::tileCount();
  BigHolder* bigBefore = g_big;
  Node::relocations = BigHolder::relocations = 0;
  Heap::hpCompact();

  EXPECT_EQ(Heap::hpBytesUsed(), used);
  EXPECT_EQ(Heap::hpBytesFree(), 0u);
  EXPECT_LT(Heap::tileCount(), tiles);
  EXPECT_EQ(Node::relocations, 400);
  EXPECT_EQ(BigHolder::relocations, 1);
  EXPECT_EQ(g_big, bigBefore);
  EXPECT_NE(static_cast<const void*>(g_root), before.back());  // really moved
  EXPECT_EQ(g_big->node(), g_root->next());
  int expect = 399;
  for (Node* n = g_root; n != nullptr; n = n->next(), --expect) {
    EXPECT_EQ(n->id(), expect);
    char text[12];
    std::snprintf(text, sizeof text, "node%d", expect);
    EXPECT_STREQ(n->text(), text);
    EXPECT_EQ(Heap::sizeWord(n) & (Heap::kInUseFlag | Heap::kObjectFlag), Heap::kInUseFlag | Heap::kObjectFlag);
  }
  EXPECT_EQ(expect, -1);

  // Allocation goes on behind the last packed block.
  size_t left = Heap::tileSpaceLeft();
  void* after = Heap::hpNew(8);
  EXPECT_EQ(Heap::tileSpaceLeft(), left - Heap::blockSpan(8));
  Heap::hpDelete(after);

  for (Node* n = g_root; n != nullptr;) {
    Node* next = n->next();
    delete n;
    n = next;
  }
  delete g_big;
  g_root = nullptr;
  g_big = nullptr;
  Heap::hpCompact();
  EXPECT_EQ(Heap::tileCount(), 1u);
}

TEST(HeapCompaction, PackedHeapMovesNothing) {
  Heap::hpCompact();
  std::vector<Node*> nodes;
  for (int i = 0; i < 10; ++i) nodes.push_back(new Node(i, nodes.empty() ? nullptr : nodes.back()));
  size_t left = Heap::tileSpaceLeft();
  Heap::hpCompact();  // nothing lies in front of any block: the pointers stay valid
  EXPECT_EQ(Heap::tileSpaceLeft(), left);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(nodes[i]->id(), i);
    EXPECT_EQ(nodes[i]->next(), i == 0 ? nullptr : nodes[i - 1]);
  }
  for (Node* n : nodes) delete n;
}

TEST(HeapCompaction, RelocateIsIdentityOutsideCompactionAndForNull) {
  void* p = Heap::hpNew(16);
  void* cell = p;
  EXPECT_EQ(Heap::hpRelocate(&cell), p);
  void* none = nullptr;
  EXPECT_EQ(Heap::hpRelocate(&none), nullptr);
  Heap::hpDelete(p);
}

}  // namespace
}  // namespace lomasql
