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

// The chain from root holds live nodes numbered last down to 0, each with the
// text it was made with.
void expectChainCountsDownFrom(Node* root, int last) {
  int expect = last;
  for (Node* n = root; n != nullptr; n = n->next(), --expect) {
    EXPECT_EQ(n->id(), expect);
    char text[16];
    std::snprintf(text, sizeof text, "node%d", expect);
    EXPECT_STREQ(n->text(), text);
    EXPECT_EQ(Heap::sizeWord(n) & (Heap::kInUseFlag | Heap::kObjectFlag), Heap::kInUseFlag | Heap::kObjectFlag);
  }
  EXPECT_EQ(expect, -1);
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
  expectChainCountsDownFrom(g_root, 399);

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

namespace lomasql {
namespace {

// Tidying: no live block moves, tiles with nothing live go back, the free
// lists come back in address order.
TEST(HeapTidy, GivesEmptyTilesBackAndHandsFreeBlocksOutInAddressOrder) {
  Heap::hpCompact();
  const uint32_t tilesAtStart = Heap::tileCount();
  constexpr int kBlocks = 3000;  // class 9: about 8 tiles
  std::vector<char*> blocks;
  for (int i = 0; i < kBlocks; ++i) {
    blocks.push_back(static_cast<char*>(Heap::hpNew(40)));
    std::memset(blocks.back(), i % 251, 40);
  }
  const int kept[] = {900, 905, 1700};  // two in one tile, one in another
  ASSERT_NE(Heap::tileOf(blocks[900]), Heap::tileOf(blocks[1700]));
  ASSERT_GT(Heap::tileCount(), tilesAtStart + 5);
  // Released in a scattered order, as the rows of a sorted result are.
  for (int i = 0; i < kBlocks; ++i) {
    const int k = static_cast<int>((static_cast<int64_t>(i) * 7919) % kBlocks);
    if (k != kept[0] && k != kept[1] && k != kept[2]) Heap::hpDelete(blocks[k]);
  }
  const uint32_t used = Heap::hpBytesUsed();
  const uint32_t freeBefore = Heap::hpBytesFree();

  Heap::hpTidy();

  EXPECT_EQ(Heap::hpBytesUsed(), used);
  EXPECT_LT(Heap::hpBytesFree(), freeBefore);
  // The two tiles with live blocks stay, and so may the tile allocation
  // started in and the one it goes on in.
  EXPECT_LE(Heap::tileCount(), tilesAtStart + 3);
  for (int k : kept) {
    EXPECT_NE(Heap::tileOf(blocks[k]), nullptr);
    for (int b = 0; b < 40; ++b) ASSERT_EQ(static_cast<unsigned char>(blocks[k][b]), k % 251);
    EXPECT_EQ(Heap::sizeWord(blocks[k]), 36u | Heap::kInUseFlag);
  }
  // What is free in the kept tiles comes back tile by tile, each tile from
  // its start on, before any new block; every byte free is handed out once.
  const uint32_t freeAfter = Heap::hpBytesFree();
  ASSERT_EQ(freeAfter % 48, 0u);  // only 40-byte blocks were freed
  EXPECT_GE(freeAfter / 48, uint32_t{2 * 365 - 3});  // at least the rest of the two kept tiles
  std::vector<char*> again;
  for (uint32_t n = freeAfter / 48; n > 0; --n) {
    char* p = static_cast<char*>(Heap::hpNew(40));
    if (!again.empty() && Heap::tileOf(again.back()) == Heap::tileOf(p)) {
      EXPECT_LT(again.back(), p);
    }
    again.push_back(p);
  }
  EXPECT_EQ(Heap::hpBytesFree(), 0u);
  for (char* p : again) Heap::hpDelete(p);
  for (int k : kept) Heap::hpDelete(blocks[k]);
  Heap::hpCompact();
  EXPECT_EQ(Heap::tileCount(), tilesAtStart);
}

// A live object keeps its address through a tidy and still relocates at a
// later compaction: the tiles' ends that the tidy read are kept right
// across tile changes and compactions.
Node* g_tidyRoot = nullptr;
void relocateTidyRoot() { Heap::hpRelocate(&g_tidyRoot); }

TEST(HeapTidy, LiveObjectsStayAndCompactionFollows) {
  static ClsInitializer hook(relocateTidyRoot);
  Heap::hpCompact();
  std::vector<void*> garbage;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 500; ++i) garbage.push_back(Heap::hpNew(8 + (i % 7) * 24));
    for (int i = 0; i < 50; ++i) g_tidyRoot = new Node(round * 50 + i, g_tidyRoot);
    if (round == 1) {  // a compaction between tile changes
      for (void* g : garbage) Heap::hpDelete(g);
      garbage.clear();
      Heap::hpCompact();
    }
  }
  for (void* g : garbage) Heap::hpDelete(g);
  std::vector<const void*> before;
  for (Node* n = g_tidyRoot; n != nullptr; n = n->next()) before.push_back(n);
  Heap::hpTidy();
  size_t i = 0;
  for (Node* n = g_tidyRoot; n != nullptr; n = n->next(), ++i) {
    ASSERT_LT(i, before.size());
    EXPECT_EQ(n, before[i]);
  }
  EXPECT_EQ(i, before.size());
  Heap::hpCompact();
  EXPECT_EQ(Heap::hpBytesFree(), 0u);
  expectChainCountsDownFrom(g_tidyRoot, 149);
  for (Node* n = g_tidyRoot; n != nullptr;) {
    Node* next = n->next();
    delete n;
    n = next;
  }
  g_tidyRoot = nullptr;
  Heap::hpCompact();
}

// The tidy is due after releases of a floor plus half of the tiles (the
// spare ones too), not before.
TEST(HeapTidy, IsDueOnlyAfterALargeRelease) {
  Heap::hpCompact();
  const uint32_t tilesAtStart = Heap::tileCount();
  struct Step {
    int blocks;  // 40-byte blocks made and released
    bool tidied;
  };
  const Step steps[] = {{20000, false}, {300000, true}};  // about 1 MB, about 14 MB
  for (const Step& s : steps) {
    SCOPED_TRACE(s.blocks);
    std::vector<void*> blocks;
    for (int i = 0; i < s.blocks; ++i) blocks.push_back(Heap::hpNew(40));
    const uint32_t tiles = Heap::tileCount();
    for (void* b : blocks) Heap::hpDelete(b);
    Heap::hpTidyWhenDue();
    if (s.tidied) {
      EXPECT_LE(Heap::tileCount(), tilesAtStart + 1);
    } else {
      EXPECT_EQ(Heap::tileCount(), tiles);
    }
  }
  Heap::hpCompact();
}

}  // namespace
}  // namespace lomasql

namespace lomasql {
namespace {

// Emptied tiles are kept a while and handed out again as they are, old
// blocks and all: no later walk of the tiles may take those for blocks.
TEST(HeapTidy, ReusedTilesKeepTheirOldBytesOutOfEveryWalk) {
  Heap::hpCompact();
  const uint32_t tilesAtStart = Heap::tileCount();
  std::vector<void*> old;
  for (int i = 0; i < 2000; ++i) {  // about 5 tiles, every byte 0xFF
    old.push_back(Heap::hpNew(40));
    std::memset(old.back(), 0xFF, 40);
  }
  for (void* p : old) Heap::hpDelete(p);
  Heap::hpTidy();  // the emptied tiles become spare
  ASSERT_LE(Heap::tileCount(), tilesAtStart + 1);
  const uint32_t freeKept = Heap::hpBytesFree();  // old blocks in a tile that stays

  // Blocks of another size over the old ones, across tile changes.
  std::vector<char*> fresh;
  for (int i = 0; i < 1500; ++i) {
    fresh.push_back(static_cast<char*>(Heap::hpNew(100)));
    std::memset(fresh.back(), i % 251, 100);
  }
  for (size_t i = 0; i < fresh.size(); i += 2) Heap::hpDelete(fresh[i]);
  const uint32_t used = Heap::hpBytesUsed();
  Heap::hpTidy();
  EXPECT_EQ(Heap::hpBytesUsed(), used);
  EXPECT_EQ(Heap::hpBytesFree(), freeKept + 750u * 108);  // and the freed half, 4 * 24 + 12 bytes each
  for (size_t i = 1; i < fresh.size(); i += 2) {
    for (int b = 0; b < 100; ++b) ASSERT_EQ(static_cast<unsigned char>(fresh[i][b]), i % 251);
  }
  for (size_t i = 1; i < fresh.size(); i += 2) Heap::hpDelete(fresh[i]);
  Heap::hpCompact();
  EXPECT_EQ(Heap::hpBytesFree(), 0u);
  EXPECT_EQ(Heap::tileCount(), tilesAtStart);
}

}  // namespace
}  // namespace lomasql

namespace lomasql {
namespace {

// Tiles emptied beyond the floor stay as a reserve while allocation draws
// on it and go back to the system in the measure that it lay unused.
class HeapReserve : public ::testing::Test {
 protected:
  static constexpr int kBlocks = 250000;  // 40-byte blocks: about 12 MB, far beyond the floor

  void SetUp() override {
    Heap::hpSetReserveTime(3600 * 1000);
    Heap::hpCompact();
  }
  void TearDown() override {
    for (void* b : blocks_) Heap::hpDelete(b);
    blocks_.clear();
    Heap::hpCompact();
    Heap::hpSetReserveTime(10000);
  }
  void makeBlocks() {
    for (int i = 0; i < kBlocks; ++i) blocks_.push_back(Heap::hpNew(40));
  }
  void dropBlocksAndTidy() {
    for (void* b : blocks_) Heap::hpDelete(b);
    blocks_.clear();
    Heap::hpTidy();
  }
  std::vector<void*> blocks_;
};

TEST_F(HeapReserve, IsDrawnOnByTheNextLargeAllocationAndReturnedWhenIdle) {
  const uint32_t floor = Heap::spareTileFloor();
  makeBlocks();
  const uint32_t tilesMade = Heap::tileCount();
  dropBlocksAndTidy();
  const uint32_t spares = Heap::spareTileCount();
  EXPECT_GT(spares, floor + 300);
  EXPECT_LE(Heap::tileCount(), 2u);

  // Made again, the blocks fill the kept tiles: the system is asked for
  // no more than the reserve lacks.
  makeBlocks();
  EXPECT_LE(Heap::spareTileCount(), 1u);
  EXPECT_LE(Heap::tileCount(), tilesMade + 1);
  dropBlocksAndTidy();
  EXPECT_GT(Heap::spareTileCount(), floor + 300);

  // A small part is drawn and returned within the period.
  for (int i = 0; i < 20000; ++i) blocks_.push_back(Heap::hpNew(40));  // about 47 tiles
  dropBlocksAndTidy();

  // Not due while its time runs.
  Heap::hpReleaseReserveWhenDue();
  EXPECT_GT(Heap::spareTileCount(), floor + 300);
  // Due: what lay unused all through the period goes back, the part drawn
  // on stays for the next period, and goes back when that passes unused.
  Heap::hpSetReserveTime(0);
  Heap::hpReleaseReserveWhenDue();
  EXPECT_GE(Heap::spareTileCount(), floor + 40);
  EXPECT_LE(Heap::spareTileCount(), floor + 60);
  EXPECT_TRUE(Heap::hpHoldsReserve());
  Heap::hpReleaseReserveWhenDue();
  EXPECT_EQ(Heap::spareTileCount(), floor);
  EXPECT_FALSE(Heap::hpHoldsReserve());
}

TEST_F(HeapReserve, WithoutReserveTimeTheTidyReturnsAllButTheFloor) {
  Heap::hpSetReserveTime(0);
  makeBlocks();
  dropBlocksAndTidy();
  EXPECT_LE(Heap::spareTileCount(), Heap::spareTileFloor());
  EXPECT_FALSE(Heap::hpHoldsReserve());
}

TEST_F(HeapReserve, GoesBackWhenTheSystemRefusesABigBlock) {
  makeBlocks();
  dropBlocksAndTidy();
  ASSERT_TRUE(Heap::hpHoldsReserve());
  Heap::failBigRequestsForTesting(1);
  void* big = Heap::hpNew(4000);  // refused once, asked again with the spares given back
  ASSERT_NE(big, nullptr);
  std::memset(big, 0x5A, 4000);
  EXPECT_EQ(Heap::spareTileCount(), 0u);
  EXPECT_FALSE(Heap::hpHoldsReserve());
  Heap::hpDelete(big);
  Heap::failBigRequestsForTesting(0);
}

TEST_F(HeapReserve, CompactionReturnsIt) {
  makeBlocks();
  dropBlocksAndTidy();
  ASSERT_TRUE(Heap::hpHoldsReserve());
  Heap::hpCompact();
  EXPECT_EQ(Heap::spareTileCount(), Heap::spareTileFloor());
  EXPECT_FALSE(Heap::hpHoldsReserve());
}

}  // namespace
}  // namespace lomasql
