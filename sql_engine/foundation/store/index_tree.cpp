// B+ tree of an index tag over the pages of a TreeStorage.
#include "sql_engine/foundation/store/index_tree.h"

#include <algorithm>
#include <cstring>

#include "sql_engine/foundation/platform/thread_end.h"
#include "sql_engine/foundation/store/byte_order.h"

namespace lomasql {

using store::getU16;
using store::getU32;
using store::putU32;

namespace {
// Page buffers of nodes let go, for the nodes loaded next on this thread: an
// insert of a row's keys walks a fresh tree of every index from its root,
// which would otherwise allocate and free a page a level.
struct SparePages {
  std::vector<std::vector<uint8_t>> pages;
};
std::vector<std::vector<uint8_t>>& sparePages() { return PerThread<SparePages>::get().pages; }
constexpr size_t kMostSparePages = 64;
}  // namespace

IndexTree::IndexTree(TreeStorage* storage, const uint8_t* tagHeader, KeyOrder order)
    : storage_(storage), order_(order) {
  std::memcpy(tagHeader_, tagHeader, sizeof tagHeader_);
  keyLength_ = getU16(tagHeader_ + 12);
  maxEntries_ = getU16(tagHeader_ + 14);
  itemLength_ = getU16(tagHeader_ + 18);
  valid_ = keyLength_ >= 1 && keyLength_ <= 100 && itemLength_ >= keyLength_ + 4 &&
           itemLength_ % 4 == 0 && maxEntries_ >= 4 &&
           maxEntries_ <= maxKeysFor(itemLength_, 2) ? 1 : 0;
}

IndexTree::~IndexTree() {
  recyclePath();
  path_.swap(keptPath_);
  recyclePath();
}

void IndexTree::recyclePath() {
  std::vector<std::vector<uint8_t>>& spare = sparePages();
  for (Node& n : path_) {
    if (n.page.size() == kPageSize && spare.size() < kMostSparePages) spare.push_back(std::move(n.page));
  }
  path_.clear();
  pathMark_ = 0;
}

uint32_t IndexTree::root() const { return getU32(tagHeader_); }
void IndexTree::setRoot(uint32_t block) { putU32(tagHeader_, block); }
uint32_t IndexTree::blocks() const { return getU32(tagHeader_ + 4); }
void IndexTree::addBlocks(int32_t delta) { putU32(tagHeader_ + 4, blocks() + static_cast<uint32_t>(delta)); }
uint32_t IndexTree::lastBlock() const { return getU32(tagHeader_ + 252); }
void IndexTree::setLastBlock(uint32_t block) { putU32(tagHeader_ + 252, block); }

uint32_t IndexTree::pointerAt(const Node& n, uint32_t i) const {
  return getU32(n.page.data() + 8 + (i - 1) * itemLength_);
}
void IndexTree::setPointer(Node& n, uint32_t i, uint32_t value) {
  putU32(n.page.data() + 8 + (i - 1) * itemLength_, value);
}
void IndexTree::setCount(Node& n, uint32_t count) {
  n.count = count;
  putU32(n.page.data(), count);
}

int32_t IndexTree::corrupt() {
  error_ = "corrupt file";
  return 0;
}

int32_t IndexTree::loadNode(uint32_t block, Node* node, bool checkChildren) {
  if (flushPending() == 0) return 0;
  const uint32_t limit = storage_->nextUnusedBlock();
  if (block == 0 || block % 2 != 0 || block + 2 > limit) return corrupt();
  // A successful read fills the whole page.
  if (node->page.size() != kPageSize) {
    std::vector<std::vector<uint8_t>>& spare = sparePages();
    if (!spare.empty()) {
      node->page = std::move(spare.back());
      spare.pop_back();
    } else {
      node->page.assign(kPageSize, 0);
    }
  }
  if (storage_->readPage(block, node->page.data()) == 0) {
    error_ = "error reading";
    return 0;
  }
  node->block = block;
  node->count = getU32(node->page.data());
  if (node->count > maxEntries_) return corrupt();
  node->leaf = pointerAt(*node, node->count + 1) == 0;
  node->checkedBelow = 0;
  node->hint = 0;
  if (!node->leaf && checkChildren) {
    if (!childBlocksValid(*node, limit)) return corrupt();
    node->checkedBelow = limit;
  }
  node->cur = node->count != 0 ? 1 : 0;
  return 1;
}

bool IndexTree::childBlocksValid(const Node& n, uint32_t limit) const {
  for (uint32_t i = 1; i <= n.count + 1; ++i) {
    const uint32_t child = pointerAt(n, i);
    if (child == 0 || child % 2 != 0 || child + 2 > limit) return false;
  }
  return true;
}

int32_t IndexTree::loadPathNode(size_t depth, uint32_t block, Node* node, bool checkChildren) {
  if (depth >= keptPath_.size() || keptPath_[depth].block != block || keptPath_[depth].page.size() != kPageSize) {
    return loadNode(block, node, checkChildren);
  }
  // The page was checked when it was read; its child blocks may not have
  // been, and the file may have shrunk since.
  Node& kept = keptPath_[depth];
  const uint32_t limit = storage_->nextUnusedBlock();
  if (block + 2 > limit) return loadNode(block, node, checkChildren);
  if (!kept.leaf && checkChildren && (kept.checkedBelow == 0 || kept.checkedBelow > limit)) {
    if (!childBlocksValid(kept, limit)) return loadNode(block, node, checkChildren);
    kept.checkedBelow = limit;
  }
  node->page.swap(kept.page);
  node->block = block;
  node->count = kept.count;
  node->leaf = kept.leaf;
  node->checkedBelow = kept.checkedBelow;
  node->hint = kept.cur;
  node->cur = node->count != 0 ? 1 : 0;
  kept.block = 0;
  return 1;
}

void IndexTree::keepPathAfterWrite(uint64_t before) {
  if (before != 0 && before == opMark_) pathMark_ = storage_->changeMark();
}

int32_t IndexTree::writeLeaf(const Node& n) {
  if (!deferLeafWrites_) return writeNode(n);
  if (pendingBlock_ != n.block && flushPending() == 0) return 0;
  pendingPage_.assign(n.page.begin(), n.page.end());
  pendingBlock_ = n.block;
  return 1;
}

int32_t IndexTree::flushPending() {
  if (pendingBlock_ == 0) return 1;
  const uint32_t block = pendingBlock_;
  pendingBlock_ = 0;
  // The operation's own write: the pages it read stay as the storage holds them.
  const uint64_t before = storage_->changeMark();
  if (storage_->writePage(block, pendingPage_.data()) == 0) {
    error_ = "error writing";
    return 0;
  }
  if (before != 0 && before == opMark_) opMark_ = storage_->changeMark();
  return 1;
}

// A page met twice in one traversal is a cycle or shared child in a
// corrupt file: walking it again could repeat entries without end.
bool IndexTree::Visited::insert(uint32_t block) {
  if (!met_.empty() || !far_.empty()) return insertMany(block);
  if (std::find(few_.begin(), few_.end(), block) != few_.end()) return false;
  if (few_.size() < kFew) {
    few_.push_back(block);
    return true;
  }
  for (const uint32_t b : few_) insertMany(b);
  few_.clear();
  return insertMany(block);
}

bool IndexTree::Visited::insertMany(uint32_t block) {
  if (block >= kMapped) return far_.insert(block).second;
  const size_t word = block / 64;
  if (word >= bits_.size()) bits_.resize(std::max(word + 1, bits_.size() * 2), 0);
  const uint64_t bit = uint64_t{1} << (block % 64);
  if ((bits_[word] & bit) != 0) return false;
  bits_[word] |= bit;
  met_.push_back(block);
  return true;
}

bool IndexTree::enter(uint32_t block) { return visited_.insert(block); }

int32_t IndexTree::loadRoot() {
  // Read before any page: a change after this point only makes the pages
  // read look older than they are.
  opMark_ = storage_->changeMark();
  const bool keep = pathMark_ != 0 && opMark_ == pathMark_;
  path_.swap(keptPath_);
  recyclePath();  // the path kept before: keptPath_ now holds the last one
  if (!keep) {
    path_.swap(keptPath_);
    recyclePath();
  }
  visited_.clear();
  if (valid_ == 0) return corrupt();
  Node n;
  if (loadPathNode(0, root(), &n, true) == 0) return 0;
  enter(n.block);
  path_.push_back(std::move(n));
  return 1;
}

int32_t IndexTree::writeNode(const Node& n) {
  if (storage_->writePage(n.block, n.page.data()) == 0) {
    error_ = "error writing";
    return 0;
  }
  return 1;
}

int32_t IndexTree::saveTagHeader() {
  if (storage_->writeTagHeader(getU32(tagHeader_ + 248), tagHeader_) == 0) {
    error_ = "error writing";
    return 0;
  }
  return 1;
}

void IndexTree::recomputeFlags() {
  atFirst_ = true;
  atLast_ = true;
  for (const Node& n : path_) {
    if (n.cur > 1) atFirst_ = false;
    if (n.leaf ? n.cur < n.count : n.cur != n.count + 1) atLast_ = false;
  }
}

int32_t IndexTree::descendFirst() {
  while (!path_.back().leaf) {
    if (path_.size() >= kMaxDepth) return corrupt();
    Node child;
    const uint32_t block = pointerAt(path_.back(), path_.back().cur);
    if (!enter(block)) return corrupt();
    if (loadNode(block, &child) == 0) return 0;
    if (!child.leaf) child.cur = 1;
    path_.push_back(std::move(child));
  }
  return 1;
}

int32_t IndexTree::goFirst() {
  error_.clear();
  if (loadRoot() == 0) return 0;
  if (!path_[0].leaf) path_[0].cur = 1;
  if (descendFirst() == 0) {
    path_.resize(1);
    return 0;
  }
  recomputeFlags();
  atFirst_ = true;
  // A hostile file may hold an empty leaf below the root: step past it.
  if (path_.back().count == 0 && path_.size() > 1) return next() != 0 || atLast_ ? 1 : 0;
  return 1;
}

int32_t IndexTree::next() {
  if (path_.empty() || atLast_) return 0;
  for (uint32_t guard = 0;; ++guard) {
    Node& leaf = path_.back();
    if (leaf.cur < leaf.count) {
      ++leaf.cur;
      break;
    }
    size_t d = path_.size() - 1;
    while (d > 0 && path_[d - 1].cur > path_[d - 1].count) --d;
    if (d == 0) {
      leaf.cur = leaf.count;
      recomputeFlags();
      atLast_ = true;
      return 0;
    }
    path_.resize(d);
    ++path_[d - 1].cur;
    if (descendFirst() == 0) {
      path_.resize(1);
      return 0;
    }
    if (path_.back().count > 0) break;
    if (guard > (1u << 24)) return corrupt();
  }
  recomputeFlags();
  return 1;
}

uint32_t IndexTree::currentRecno() const {
  if (path_.empty()) return 0;
  const Node& leaf = path_.back();
  if (!leaf.leaf || leaf.cur == 0 || leaf.cur > leaf.count) return 0;
  return pointerAt(leaf, leaf.cur);
}

bool IndexTree::onEntry() const {
  if (path_.empty()) return false;
  const Node& leaf = path_.back();
  return leaf.leaf && leaf.cur >= 1 && leaf.cur <= leaf.count;
}

int32_t IndexTree::findEntry(const uint8_t* entry) {
  if (loadRoot() == 0) return 0;
  // Only reads: the path is as the storage holds it under the mark read
  // as the search began (a page that failed to load is not on it).
  const int32_t found = locateEntry(entry);
  pathMark_ = opMark_;
  return found;
}

int32_t IndexTree::locateEntry(const uint8_t* entry) {
  const uint8_t* key = entry + 4;
  while (true) {
    Node& n = path_.back();
    // The first entry not below the key: where equal keys begin.
    n.cur = firstFromNear(n, key, true);
    if (n.leaf) break;
    const uint32_t block = pointerAt(n, n.cur);
    if (path_.size() >= kMaxDepth || !enter(block)) return corrupt();
    Node child;
    if (loadPathNode(path_.size(), block, &child, true) == 0) return 0;
    path_.push_back(std::move(child));
  }
  recomputeFlags();
  const uint32_t recno = getU32(entry);
  // Equal keys may continue in the following leaves (runs are kept together
  // across a split): step on until the key is passed.
  for (;;) {
    Node& leaf = path_.back();
    if (leaf.cur == 0 || leaf.cur > leaf.count) {
      leaf.cur = leaf.count;
      recomputeFlags();
      if (atLast_ || next() == 0) return 0;
      continue;
    }
    int c = compareKeys(keyAt(leaf, leaf.cur), key);
    if (c > 0) return 0;
    if (c == 0 && pointerAt(leaf, leaf.cur) == recno) return 1;
    if (atLast_ || next() == 0) return 0;
  }
}

int32_t IndexTree::findInsertPosition(const uint8_t* entry) {
  const uint8_t* key = entry + 4;
  while (!path_.back().leaf) {
    if (path_.size() >= kMaxDepth) return corrupt();
    Node& n = path_.back();
    uint32_t cur = firstFromNear(n, key, false);
    Node child;
    // Each child is checked as it is loaded: the insert follows no pointer
    // of a page it did not load (splits move pointers, never read them).
    if (loadPathNode(path_.size(), pointerAt(n, cur), &child, false) == 0) return 0;
    if (cur > 1 && compareKeys(keyAt(n, cur - 1), key) == 0 &&
        (child.count == 0 || compareKeys(keyAt(child, 1), key) != 0)) {
      // the run of equal keys ends in the previous child: continue it there
      --cur;
      if (loadPathNode(path_.size(), pointerAt(n, cur), &child, false) == 0) return 0;
    }
    n.cur = cur;
    if (!enter(child.block)) return corrupt();
    path_.push_back(std::move(child));
  }
  Node& leaf = path_.back();
  leaf.cur = firstFromNear(leaf, key, false);
  return 1;
}



void IndexTree::insertIntoNode(Node& n, uint32_t at, const uint8_t* entry) {
  uint8_t* p = entryAt(n, at);
  std::memmove(p + itemLength_, p, (n.count - at + 1) * itemLength_ + 4);
  std::memcpy(p, entry, itemLength_);
  setCount(n, n.count + 1);
  if (n.leaf) setPointer(n, n.count + 1, 0);
}

void IndexTree::insertSeparator(Node& n, const uint8_t* key, uint32_t child) {
  const uint32_t c = n.cur;
  uint8_t* p = entryAt(n, c);
  std::memmove(p + itemLength_, p, (n.count - c + 1) * itemLength_ + 4);
  std::memcpy(p + 4, key, itemLength_ - 4);
  setCount(n, n.count + 1);
  setPointer(n, c + 1, child);
}

void IndexTree::removeEntry(Node& n, uint32_t at) {
  if (at <= n.count) {
    uint8_t* p = entryAt(n, at);
    std::memmove(p, p + itemLength_, (n.count - at) * itemLength_ + 4);
  }
  setCount(n, n.count - 1);
}

uint32_t IndexTree::leafSplitPoint(const Node& n) const {
  const uint32_t m = n.count;
  uint32_t start = m / 2;
  if (compareKeys(keyAt(n, start), keyAt(n, m)) == 0) start = 2;
  if (start < 2) start = 2;
  for (uint32_t i = start; i <= m; ++i) {
    if (compareKeys(keyAt(n, i), keyAt(n, i - 1)) != 0) return i;
  }
  return m + 1;
}

uint32_t IndexTree::interiorSplitPoint(const Node& n) const {
  const uint32_t m = n.count;
  uint32_t start = m / 2;
  if (compareKeys(keyAt(n, start), keyAt(n, m)) == 0) start = 3;
  if (start < 3) start = 3;
  for (uint32_t i = start; i <= m; ++i) {
    if (compareKeys(keyAt(n, i), keyAt(n, i - 1)) != 0 &&
        compareKeys(keyAt(n, i - 1), keyAt(n, i - 2)) != 0) {
      return i < m ? i : m - 1;
    }
  }
  return m - 1;
}

uint32_t IndexTree::newPage(Node* node) {
  uint32_t block = storage_->allocPage();
  // A page of the tree in work handed out again would overwrite live entries.
  for (const Node& n : path_) {
    if (n.block == block) block = 0;
  }
  if (block == 0 || block == root()) {
    corrupt();
    block = 0;
  }
  node->page.assign(kPageSize, 0);
  node->block = block;
  node->count = 0;
  node->cur = 0;
  return block;
}

int32_t IndexTree::splitInterior(size_t d) {
  const uint32_t m = path_[d].count;
  const uint32_t p = path_[d].cur;
  const uint32_t s = interiorSplitPoint(path_[d]);
  std::vector<uint8_t> sepKey(keyAt(path_[d], s - 1), keyAt(path_[d], s - 1) + itemLength_ - 4);
  Node right;
  right.leaf = false;
  if (d == 0) {
    Node top;
    top.leaf = false;
    const uint32_t rb = newPage(&right);
    const uint32_t qb = newPage(&top);
    if (rb == 0 || qb == 0) return -1;
    putU32(top.page.data() + 4, lastBlock());
    putU32(right.page.data() + 4, qb);
    setLastBlock(rb);
    std::memcpy(right.page.data() + 8, entryAt(path_[0], s), (m - s + 1) * itemLength_ + 4);
    setCount(right, m - s + 1);
    setCount(path_[0], s - 2);
    setCount(top, 1);
    setPointer(top, 1, path_[0].block);
    std::memcpy(top.page.data() + 12, sepKey.data(), sepKey.size());
    setPointer(top, 2, rb);
    if (writeNode(path_[0]) == 0 || writeNode(right) == 0 || writeNode(top) == 0) return -1;
    setRoot(qb);
    addBlocks(4);
    if (saveTagHeader() == 0) return -1;
    if (p < s) {
      top.cur = 1;
      path_[0].cur = p;
    } else {
      top.cur = 2;
      right.cur = p - s + 1;
      path_[0] = std::move(right);
    }
    path_.insert(path_.begin(), std::move(top));
    return 1;
  }
  size_t pi = d - 1;
  if (path_[pi].count >= maxEntries_) {
    int32_t r = splitInterior(pi);
    if (r < 0) return -1;
    pi = static_cast<size_t>(r);
    d = pi + 1;
  }
  const uint32_t rb = newPage(&right);
  if (rb == 0) return -1;
  putU32(right.page.data() + 4, lastBlock());
  setLastBlock(rb);
  std::memcpy(right.page.data() + 8, entryAt(path_[d], s), (m - s + 1) * itemLength_ + 4);
  setCount(right, m - s + 1);
  setCount(path_[d], s - 2);
  insertSeparator(path_[pi], sepKey.data(), rb);
  if (writeNode(path_[d]) == 0 || writeNode(path_[pi]) == 0 || writeNode(right) == 0) return -1;
  addBlocks(2);
  if (saveTagHeader() == 0) return -1;
  if (p >= s) {
    ++path_[pi].cur;
    right.cur = p - s + 1;
    path_[d] = std::move(right);
  } else {
    path_[d].cur = p;
  }
  return static_cast<int32_t>(d);
}

int32_t IndexTree::splitLeafInsert(const uint8_t* entry) {
  size_t d = path_.size() - 1;
  const uint32_t m = path_[d].count;
  const uint32_t p = path_[d].cur;
  const uint32_t s = leafSplitPoint(path_[d]);
  std::vector<std::vector<uint8_t>> old;
  for (uint32_t i = 1; i <= m; ++i) old.emplace_back(entryAt(path_[d], i), entryAt(path_[d], i) + itemLength_);
  const std::vector<uint8_t> fresh(entry, entry + itemLength_);
  std::vector<const std::vector<uint8_t>*> left, rightEntries;
  std::vector<uint8_t> sepKey;
  bool rewriteLeaf = true, wentRight;
  uint32_t pos;
  if (s == m + 1 && p == 1) {
    sepKey.assign(entry + 4, entry + itemLength_);
    for (auto& e : old) rightEntries.push_back(&e);
    left.push_back(&fresh);
    wentRight = false;
    pos = 1;
  } else if (p > m && compareKeys(old[0].data() + 4, entry + 4) == 0) {
    sepKey.assign(entry + 4, entry + itemLength_);
    rightEntries.push_back(&fresh);
    rewriteLeaf = false;
    wentRight = true;
    pos = 1;
  } else {
    sepKey.assign(old[s - 2].begin() + 4, old[s - 2].end());
    for (uint32_t i = 1; i < s; ++i) left.push_back(&old[i - 1]);
    for (uint32_t i = s; i <= m; ++i) rightEntries.push_back(&old[i - 1]);
    if (p < s) {
      left.insert(left.begin() + (p - 1), &fresh);
      wentRight = false;
      pos = p;
    } else {
      rightEntries.insert(rightEntries.begin() + (p - s), &fresh);
      wentRight = true;
      pos = p - s + 1;
    }
  }
  auto fill = [&](Node& n, const std::vector<const std::vector<uint8_t>*>& entries) {
    const uint32_t link = getU32(n.page.data() + 4);
    std::fill(n.page.begin(), n.page.end(), 0);
    putU32(n.page.data() + 4, link);
    for (size_t i = 0; i < entries.size(); ++i) {
      std::memcpy(n.page.data() + 8 + i * itemLength_, entries[i]->data(), itemLength_);
    }
    setCount(n, static_cast<uint32_t>(entries.size()));
    n.leaf = true;
  };
  Node right;
  if (d == 0) {
    Node top;
    top.leaf = false;
    const uint32_t rb = newPage(&right);
    const uint32_t qb = newPage(&top);
    if (rb == 0 || qb == 0) return 0;
    putU32(top.page.data() + 4, lastBlock());
    putU32(right.page.data() + 4, qb);
    setLastBlock(rb);
    if (rewriteLeaf) fill(path_[0], left);
    fill(right, rightEntries);
    setCount(top, 1);
    setPointer(top, 1, path_[0].block);
    std::memcpy(top.page.data() + 12, sepKey.data(), sepKey.size());
    setPointer(top, 2, rb);
    if ((rewriteLeaf && writeNode(path_[0]) == 0) || writeNode(right) == 0 || writeNode(top) == 0) return 0;
    setRoot(qb);
    addBlocks(4);
    if (saveTagHeader() == 0) return 0;
    top.cur = wentRight ? 2 : 1;
    if (wentRight) {
      right.cur = pos;
      path_[0] = std::move(right);
    } else {
      path_[0].cur = pos;
    }
    path_.insert(path_.begin(), std::move(top));
    return 1;
  }
  size_t pi = d - 1;
  if (path_[pi].count >= maxEntries_) {
    int32_t r = splitInterior(pi);
    if (r < 0) return 0;
    pi = static_cast<size_t>(r);
    d = pi + 1;
  }
  const uint32_t rb = newPage(&right);
  if (rb == 0) return 0;
  putU32(right.page.data() + 4, lastBlock());
  setLastBlock(rb);
  if (rewriteLeaf) fill(path_[d], left);
  fill(right, rightEntries);
  insertSeparator(path_[pi], sepKey.data(), rb);
  if ((rewriteLeaf && writeNode(path_[d]) == 0) || writeNode(path_[pi]) == 0 || writeNode(right) == 0) return 0;
  addBlocks(2);
  if (saveTagHeader() == 0) return 0;
  if (wentRight) {
    ++path_[pi].cur;
    right.cur = pos;
    path_[d] = std::move(right);
  } else {
    path_[d].cur = pos;
  }
  return 1;
}

int32_t IndexTree::insertKey(const uint8_t* entry) {
  error_.clear();
  if (entry == nullptr || loadRoot() == 0 || findInsertPosition(entry) == 0) return 0;
  Node& leaf = path_.back();
  if (unique() && leaf.cur > 1 && compareKeys(keyAt(leaf, leaf.cur - 1), entry + 4) == 0) {
    error_ = "duplicate key in unique index";
    return 0;
  }
  int32_t ok;
  if (leaf.count >= maxEntries_) {
    ok = flushPending() != 0 ? splitLeafInsert(entry) : 0;
    if (storage_->writeFileHeader() == 0) ok = 0;
  } else {
    insertIntoNode(leaf, leaf.cur, entry);
    const uint64_t before = storage_->changeMark();
    ok = writeLeaf(leaf);
    if (ok != 0) keepPathAfterWrite(before);
  }
  recomputeFlags();
  return ok;
}

int32_t IndexTree::insertKeys(const uint8_t* entries, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (insertKey(entries + i * itemLength_) == 0) return 0;
  }
  return 1;
}

int32_t IndexTree::removeEmptyPage(size_t d) {
  Node& n = path_[d];
  if (n.leaf && d == 0) {
    setCount(n, 0);
    setPointer(n, 1, 0);
    n.cur = 0;
    return writeNode(n);
  }
  if (n.leaf) {
    Node& parent = path_[d - 1];
    if (parent.count > 1) {
      removeEntry(parent, parent.cur);
      if (parent.cur > parent.count + 1) parent.cur = parent.count + 1;
      if (writeNode(parent) == 0) return 0;
    } else if (parent.count == 1) {
      if (removeEmptyPage(d - 1) == 0) return 0;
    } else {
      return corrupt();
    }
  } else {
    const uint32_t keep = n.cur == 1 ? pointerAt(n, 2) : pointerAt(n, 1);
    if (d == 0) {
      setRoot(keep);
    } else {
      Node& parent = path_[d - 1];
      setPointer(parent, parent.cur, keep);
      if (writeNode(parent) == 0) return 0;
    }
  }
  addBlocks(-2);
  if (saveTagHeader() == 0) return 0;
  return storage_->freePage(n.block, n.page.data());
}

int32_t IndexTree::deleteKey(const uint8_t* entry) {
  if (removeKey(entry) == 0) return 0;
  return goFirst();
}

int32_t IndexTree::removeKey(const uint8_t* entry) {
  error_.clear();
  if (entry == nullptr || findEntry(entry) == 0) return 0;
  pathMark_ = 0;  // the path changes below
  Node& leaf = path_.back();
  int32_t ok;
  if (leaf.count == 1) {
    ok = flushPending() != 0 ? removeEmptyPage(path_.size() - 1) : 0;
    if (storage_->writeFileHeader() == 0) ok = 0;
  } else {
    removeEntry(leaf, leaf.cur);
    const uint64_t before = storage_->changeMark();
    ok = writeLeaf(leaf);
    if (ok != 0) keepPathAfterWrite(before);
  }
  return ok;
}

int32_t IndexTree::replaceKey(const uint8_t* oldEntry, const uint8_t* newEntry) {
  if (oldEntry == nullptr || newEntry == nullptr || getU32(oldEntry) != getU32(newEntry)) return 0;
  if (compareKeys(oldEntry + 4, newEntry + 4) == 0) {
    findEntry(oldEntry);
    return 1;
  }
  // An old entry that is missing is tolerated (the new one is entered all
  // the same); a removal that failed on the file, or a failed insertion, is
  // a failure: the caller must not take a lost entry for a moved one.
  const int32_t removed = removeKey(oldEntry);
  if (removed == 0 && !error_.empty()) return 0;
  return insertKey(newEntry);
}

int32_t IndexTree::replaceKeys(const uint8_t* olds, const uint8_t* news, uint32_t count) {
  // Leaves wait to be written while the moves stay on them; whatever the
  // way out, the last one is written before the call returns.
  struct Deferring {
    IndexTree& tree;
    explicit Deferring(IndexTree& t) : tree(t) { tree.deferLeafWrites_ = true; }
    ~Deferring() {
      tree.deferLeafWrites_ = false;
      tree.flushPending();
    }
  } deferring(*this);
  if (moveKeys(olds, news, count) == 0) return 0;
  deferLeafWrites_ = false;
  return flushPending();
}

int32_t IndexTree::moveKeys(const uint8_t* olds, const uint8_t* news, uint32_t count) {
  const size_t item = itemLength_;
  const auto oldAt = [&](uint32_t i) { return olds + i * item; };
  const auto newAt = [&](uint32_t i) { return news + i * item; };
  std::vector<uint32_t> moved;
  moved.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (getU32(oldAt(i)) != getU32(newAt(i))) return 0;
    if (unique()) {
      if (replaceKey(oldAt(i), newAt(i)) == 0) return 0;
    } else if (compareKeys(oldAt(i) + 4, newAt(i) + 4) != 0) {
      moved.push_back(i);
    }
  }
  if (moved.empty()) return 1;
  // A record moved twice needs its moves in their order: one by one then.
  std::vector<uint32_t> order(moved.size());
  for (size_t j = 0; j < moved.size(); ++j) order[j] = getU32(oldAt(moved[j]));
  std::sort(order.begin(), order.end());
  if (std::adjacent_find(order.begin(), order.end()) != order.end()) {
    for (const uint32_t i : moved) {
      if (replaceKey(oldAt(i), newAt(i)) == 0) return 0;
    }
    return 1;
  }
  order = moved;
  sortByKey(&order, olds);
  for (const uint32_t i : order) {
    // A missing old entry is tolerated, a removal that failed on the file is not.
    if (removeKey(oldAt(i)) == 0 && !error_.empty()) return 0;
  }
  order = std::move(moved);
  sortByKey(&order, news);
  for (const uint32_t i : order) {
    if (insertKey(newAt(i)) == 0) return 0;
  }
  return 1;
}

void IndexTree::sortByKey(std::vector<uint32_t>* order, const uint8_t* entries) const {
  const size_t item = itemLength_;
  if (order_.compare == compareIntKeys && !order_.descending) {
    // Ascending integer keys: each key (sign bit flipped, so that the
    // unsigned order is the signed one) above its place, one plain sort.
    std::vector<uint64_t> ranked(order->size());
    for (size_t j = 0; j < order->size(); ++j) {
      const uint32_t key = getU32(entries + (*order)[j] * item + 4) ^ 0x80000000u;
      ranked[j] = uint64_t{key} << 32 | (*order)[j];
    }
    std::sort(ranked.begin(), ranked.end());
    for (size_t j = 0; j < ranked.size(); ++j) (*order)[j] = static_cast<uint32_t>(ranked[j]);
    return;
  }
  std::stable_sort(order->begin(), order->end(), [&](uint32_t a, uint32_t b) {
    return compareKeys(entries + a * item + 4, entries + b * item + 4) < 0;
  });
}

uint32_t IndexTree::firstFromNear(const Node& n, const uint8_t* key, bool orEqual) const {
  // The moves of a sorted batch mostly stop where the one before did, or
  // one entry on: two comparisons tell, where halving takes a page's log.
  if (n.hint != 0) {
    const auto below = [&](uint32_t i) {
      const int c = compareKeys(keyAt(n, i), key);
      return c < 0 || (c == 0 && !orEqual);
    };
    for (const uint32_t at : {n.hint, n.hint + 1}) {
      if (at <= n.count + 1 && (at == 1 || below(at - 1)) && (at > n.count || !below(at))) return at;
    }
  }
  return firstFrom(n, key, orEqual);
}

uint32_t IndexTree::firstFrom(const Node& n, const uint8_t* key, bool orEqual) const {
  // The keys of a page ascend: halving finds where a walk from the first
  // entry would stop.
  uint32_t lo = 1, hi = n.count + 1;  // the answer lies in [lo, hi]
  if (order_.compare == compareIntKeys && !order_.descending && key != nullptr) {
    // Ascending four-byte integer keys, the usual key of a point search:
    // the same comparison as compareIntKeys, made in place instead of called.
    // Without a branch a step: the key searched for is random, so a branch
    // on each comparison would be mispredicted every other step. The walk
    // goes on past an entry below the bound: below wanted, or up to it when
    // an equal key is passed too.
    const int64_t bound = static_cast<int64_t>(static_cast<int32_t>(getU32(key))) + (orEqual ? 0 : 1);
    uint32_t len = n.count;  // the answer lies in [lo, lo + len]
    while (len > 1) {
      const uint32_t half = len / 2;
      const int64_t stored = static_cast<int32_t>(getU32(keyAt(n, lo + half - 1)));
      lo = stored < bound ? lo + half : lo;
      len -= half;
    }
    if (len == 1 && static_cast<int32_t>(getU32(keyAt(n, lo))) < bound) ++lo;
    return lo;
  }
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const int c = compareKeys(keyAt(n, mid), key);
    if (c < 0 || (c == 0 && !orEqual)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

const IndexTree::Node* IndexTree::walkPage(uint32_t block, uint32_t depth) {
  // One page buffer a level (sized by beginWalk), kept between searches:
  // the walk holds one node of each level at a time. An upper interior page
  // read under the current mark is used as kept.
  KeptPage* kept = nullptr;
  if (walkMark_ != 0 && depth < kKeptLevels) {
    if (kept_.empty()) kept_.resize(kKeptLevels * kKeptPerLevel);
    KeptPage* set = &kept_[depth * kKeptPerLevel + ((block / 2) % kKeptSets) * kKeptWays];
    for (uint32_t way = 0; way < kKeptWays; ++way) {
      if (set[way].mark == walkMark_ && set[way].node.block == block) return &set[way].node;
    }
    // The page goes to a slot not read under the current mark, else to the
    // next one in turn: no page of this level is in use at this point.
    for (uint32_t way = 0; way < kKeptWays && kept == nullptr; ++way) {
      if (set[way].mark != walkMark_) kept = &set[way];
    }
    if (kept == nullptr) kept = &set[keptTurn_++ % kKeptWays];
  }
  Node& loaded = walkNodes_[depth];
  // The level's page as the search before left it, read under the current
  // mark: a point search for a key next to the one before (the keys of a
  // join's inner table, searched in the order the outer rows give them)
  // mostly ends in the leaf that search read.
  if (walkMark_ != 0 && walkMarks_[depth] == walkMark_ && loaded.block == block) return &loaded;
  walkMarks_[depth] = 0;
  if (loadNode(block, &loaded, false) == 0) return nullptr;
  walkMarks_[depth] = walkMark_;
  if (kept != nullptr && !loaded.leaf) {
    kept->node.page = loaded.page;
    kept->node.block = loaded.block;
    kept->node.count = loaded.count;
    kept->node.leaf = false;
    kept->mark = walkMark_;
  }
  return &loaded;
}

int32_t IndexTree::searchOneLeaf(const uint8_t* low, const uint8_t* high, const std::function<bool(uint32_t)>& collect,
                                 bool* done) {
  *done = false;
  uint32_t block = root();
  // The walk's own first path: at each level the child of the first entry
  // not below the key (the last child when there is none). No page is met
  // twice on one path of at most kMaxDepth pages, so no cycle can hide.
  for (uint32_t depth = 0; depth < kMaxDepth; ++depth) {
    const Node* page = walkPage(block, depth);
    if (page == nullptr) return 0;
    const Node& n = *page;
    const uint32_t from = firstFrom(n, low, true);
    if (!n.leaf) {
      block = pointerAt(n, from <= n.count ? from : n.count + 1);
      continue;
    }
    // The walk collects from there up to the first key beyond the key and
    // stops; with no such key in this leaf it would go on to the next one.
    uint32_t end = from;
    while (end <= n.count && compareKeys(keyAt(n, end), high) <= 0) ++end;
    if (end > n.count) return 1;
    *done = true;
    for (uint32_t i = from; i < end; ++i) {
      if (!collect(pointerAt(n, i))) break;
    }
    return 1;
  }
  return corrupt();
}

int32_t IndexTree::walkRange(uint32_t block, uint32_t depth, const uint8_t* low, const uint8_t* high,
                             const std::function<bool(uint32_t)>& collect, bool* stop, const LeafVisit* visitLeaf) {
  if (depth >= kMaxDepth || !enter(block)) return corrupt();
  const Node* page = walkPage(block, depth);
  if (page == nullptr) return 0;
  const Node& n = *page;
  // The keys of a page ascend: the entries below low are a prefix of it.
  const uint32_t from = low != nullptr ? firstFrom(n, low, true) : 1;
  const auto beyondHigh = [&](uint32_t i) { return high != nullptr && compareKeys(keyAt(n, i), high) > 0; };
  if (n.leaf && visitLeaf != nullptr) {
    if (n.count != 0 && !(*visitLeaf)(entryAt(n, 1), n.count)) *stop = true;
    return 1;
  }
  if (n.leaf) {
    for (uint32_t i = from; i <= n.count; ++i) {
      if (beyondHigh(i) || !collect(pointerAt(n, i))) {
        *stop = true;
        return 1;
      }
    }
    return 1;
  }
  for (uint32_t i = from; i <= n.count; ++i) {
    if (walkRange(pointerAt(n, i), depth + 1, low, high, collect, stop, visitLeaf) == 0) return 0;
    if (*stop) return 1;
    if (beyondHigh(i)) {
      *stop = true;
      return 1;
    }
  }
  return walkRange(pointerAt(n, n.count + 1), depth + 1, low, high, collect, stop, visitLeaf);
}

int32_t IndexTree::rangeSearch(const uint8_t* low, const uint8_t* high,
                               const std::function<bool(uint32_t)>& collect) {
  error_.clear();
  if (valid_ == 0) return 0;
  // One entry as both bounds (a point search) equals itself in every order.
  const int order = low == nullptr || high == nullptr ? -1 : low == high ? 0 : order_(keyLength_, low + 4, high + 4);
  if (order > 0) return 1;
  beginWalk();
  if (order == 0) {
    bool done = false;
    if (searchOneLeaf(low + 4, high + 4, collect, &done) == 0) return 0;
    if (done) return 1;
  }
  bool stop = false;
  return walkRange(root(), 0, low != nullptr ? low + 4 : nullptr, high != nullptr ? high + 4 : nullptr, collect,
                   &stop);
}

int32_t IndexTree::walkLeaves(const LeafVisit& visit) {
  error_.clear();
  if (valid_ == 0) return 0;
  beginWalk();
  bool stop = false;
  const std::function<bool(uint32_t)> none;
  return walkRange(root(), 0, nullptr, nullptr, none, &stop, &visit);
}

double IndexTree::estimateDistinctKeys(uint32_t entries, uint32_t samples, double* together) {
  error_.clear();
  if (together != nullptr) *together = 0;
  if (valid_ == 0 || entries == 0 || samples == 0) return 0;
  const uint64_t mark = storage_->changeMark();
  if (mark != 0 && mark == distinctMark_ && entries == distinctEntries_) {
    if (together != nullptr) *together = nearKept_;
    return distinctKept_;
  }
  // Neighbouring entries of the leaves read, and neighbouring separators of
  // the pages right above them, counted with those whose keys differ.
  uint64_t pairs = 0, changes = 0, leafEntries = 0, nearPairs = 0;
  uint64_t separatorPairs = 0, separatorChanges = 0;
  std::vector<uint32_t> leaves, parents, records;
  const auto countPairs = [this](const Node& n, uint32_t last, uint64_t* all, uint64_t* differ) {
    for (uint32_t i = 2; i <= last; ++i) {
      ++*all;
      if (compareKeys(keyAt(n, i - 1), keyAt(n, i)) != 0) ++*differ;
    }
  };
  Node n, upper;  // the page read last and the interior page above it
  for (uint32_t j = 0; j < samples; ++j) {
    // The place of the sample in the key order, 0..1, narrowed at each level
    // to the child that holds it.
    double place = (j + 0.5) / samples;
    uint32_t block = root();
    bool under = false;  // upper holds the page above n
    for (uint32_t depth = 0;; ++depth) {
      if (depth >= kMaxDepth) return corrupt();
      if (loadNode(block, &n) == 0) return 0;
      if (n.leaf) break;
      const uint32_t children = n.count + 1;
      const double at = place * children;
      const uint32_t child = std::min(children - 1, static_cast<uint32_t>(at));
      place = std::min(1.0, std::max(0.0, at - child));
      block = pointerAt(n, child + 1);
      std::swap(n, upper);
      under = true;
    }
    if (under && std::find(parents.begin(), parents.end(), upper.block) == parents.end()) {
      parents.push_back(upper.block);
      countPairs(upper, upper.count, &separatorPairs, &separatorChanges);
    }
    if (std::find(leaves.begin(), leaves.end(), n.block) != leaves.end()) continue;
    leaves.push_back(n.block);
    leafEntries += n.count;
    countPairs(n, n.count, &pairs, &changes);
    // The leaf's records in record order (the entries of one key need not
    // ascend): how many lie close behind another.
    records.clear();
    for (uint32_t i = 1; i <= n.count; ++i) records.push_back(pointerAt(n, i));
    std::sort(records.begin(), records.end());
    for (size_t i = 1; i < records.size(); ++i) {
      if (records[i] - records[i - 1] <= kNearRecords) ++nearPairs;
    }
  }
  double distinct;
  if (pairs == 0) {
    distinct = entries;  // leaves of one entry each: nothing repeats
  } else if (changes >= kEnoughChanges || separatorPairs == 0) {
    distinct = changes != 0 ? 1 + static_cast<double>(entries - 1) * static_cast<double>(changes) / static_cast<double>(pairs)
                            : static_cast<double>(entries) / (2.0 * static_cast<double>(pairs));
  } else {
    // Keys spanning many entries end rarely inside a leaf; how often the
    // last keys of neighbouring leaves differ tells their number instead.
    const double perLeaf = static_cast<double>(leafEntries) / static_cast<double>(leaves.size());
    const double leafCount = std::max(1.0, static_cast<double>(entries) / std::max(1.0, perLeaf));
    distinct = separatorChanges != 0
                   ? 1 + (leafCount - 1) * static_cast<double>(separatorChanges) / static_cast<double>(separatorPairs)
                   : leafCount / (2.0 * static_cast<double>(separatorPairs));
  }
  distinct = std::min(std::max(distinct, 1.0), static_cast<double>(entries));
  distinctKept_ = distinct;
  nearKept_ = pairs != 0 ? static_cast<double>(nearPairs) / static_cast<double>(pairs) : 0;
  if (together != nullptr) *together = nearKept_;
  distinctMark_ = mark;
  distinctEntries_ = entries;
  return distinct;
}

double IndexTree::placeOf(const uint8_t* key, bool orEqual) {
  double place = 0, width = 1;
  Node n, child;
  uint32_t block = root();
  for (uint32_t depth = 0;; ++depth) {
    if (depth >= kMaxDepth) {
      corrupt();
      return -1;
    }
    if (loadNode(block, &n) == 0) return -1;
    // In a leaf the entries below key; in an interior page the child that
    // holds key (separator i bounds child i from above).
    const uint32_t at = firstFrom(n, key, orEqual);
    if (n.leaf) return place + (n.count != 0 ? width * (at - 1) / n.count : 0);
    const uint32_t children = n.count + 1;
    block = pointerAt(n, at);
    if (children > kWeighedChildren) {
      place += width * (at - 1) / children;
      width /= children;
      continue;
    }
    // Few children (near the root, where pages are least evenly filled):
    // each weighs by the entries or children its own page holds.
    double before = 0, mine = 0, all = 0;
    for (uint32_t i = 1; i <= children; ++i) {
      if (loadNode(pointerAt(n, i), &child) == 0) return -1;
      const double weight = child.leaf ? child.count : child.count + 1.0;
      if (i < at) before += weight;
      if (i == at) mine = weight;
      all += weight;
    }
    if (all <= 0) return place;
    place += width * before / all;
    width *= mine / all;
  }
}

double IndexTree::estimateShare(const uint8_t* low, const uint8_t* high) {
  error_.clear();
  if (valid_ == 0) return -1;
  const uint64_t mark = storage_->changeMark();
  std::vector<uint8_t> bounds{static_cast<uint8_t>(low == nullptr), static_cast<uint8_t>(high == nullptr)};
  if (low != nullptr) bounds.insert(bounds.end(), low + 4, low + 4 + keyLength_);
  if (high != nullptr) bounds.insert(bounds.end(), high + 4, high + 4 + keyLength_);
  for (const KeptShare& kept : shares_) {
    if (mark != 0 && kept.mark == mark && kept.bounds == bounds) return kept.share;
  }
  const double from = low != nullptr ? placeOf(low + 4, true) : 0;
  const double to = high != nullptr ? placeOf(high + 4, false) : 1;
  if (from < 0 || to < 0) return -1;
  const double share = std::min(1.0, std::max(0.0, to - from));
  if (mark != 0) {
    if (shares_.size() < kKeptShares) {
      shares_.push_back({mark, std::move(bounds), share});
    } else {
      shares_[sharesTurn_] = {mark, std::move(bounds), share};
      sharesTurn_ = (sharesTurn_ + 1) % kKeptShares;
    }
  }
  return share;
}

void IndexTree::beginWalk() {
  visited_.clear();
  if (walkNodes_.size() < kMaxDepth) {
    walkNodes_.resize(kMaxDepth);
    walkMarks_.assign(kMaxDepth, 0);
  }
  // Read before any page: a change after this point only makes a kept page
  // look older than it is.
  walkMark_ = storage_->changeMark();
}

int32_t IndexTree::build(const std::vector<const uint8_t*>& sorted, uint32_t linkBlock) {
  if (valid_ == 0) return 0;
  const uint32_t m = maxEntries_;
  std::vector<Node> levels(1);
  levels[0].page.assign(kPageSize, 0);
  putU32(levels[0].page.data() + 4, linkBlock);
  uint32_t lastWritten = 0;
  bool ok = true;
  auto emit = [&](Node& n) -> uint32_t {
    uint32_t b = storage_->allocPage();
    if (b == 0 || storage_->writePage(b, n.page.data()) == 0) {
      ok = false;
      return 0;
    }
    addBlocks(2);
    lastWritten = b;
    return b;
  };
  auto clear = [&](Node& n, uint32_t link) {
    std::fill(n.page.begin(), n.page.end(), 0);
    putU32(n.page.data() + 4, link);
    n.count = 0;
  };
  std::vector<uint8_t> carry(itemLength_);
  for (const uint8_t* e : sorted) {
    if (!ok) break;
    Node& leaf = levels[0];
    if (leaf.count == m) {
      uint32_t b = emit(leaf);
      std::memcpy(carry.data(), entryAt(leaf, m), itemLength_);
      clear(leaf, b);
      uint32_t child = b;
      for (size_t lv = 1; ok; ++lv) {
        if (lv == levels.size()) {
          levels.emplace_back();
          levels[lv].page.assign(kPageSize, 0);
          levels[lv].leaf = false;
        }
        Node& n = levels[lv];
        putU32(carry.data(), child);
        if (n.count < m) {
          std::memcpy(entryAt(n, n.count + 1), carry.data(), itemLength_);
          setCount(n, n.count + 1);
          break;
        }
        setPointer(n, m + 1, child);
        putU32(n.page.data() + 4, child);
        child = emit(n);
        clear(n, 0);
      }
    }
    Node& target = levels[0];
    std::memcpy(entryAt(target, target.count + 1), e, itemLength_);
    setCount(target, target.count + 1);
  }
  for (size_t lv = 0; ok && lv < levels.size(); ++lv) {
    Node& n = levels[lv];
    if (n.count == 0 && !(lv == 0 && sorted.empty())) continue;
    if (lv > 0) {
      setPointer(n, n.count + 1, lastWritten);
      putU32(n.page.data() + 4, lastWritten);
    }
    emit(n);
  }
  if (!ok) {
    error_ = "error writing";
    return 0;
  }
  setRoot(lastWritten);
  setLastBlock(lastWritten);
  return 1;
}

int32_t IndexTree::walkCheck(uint32_t block, uint32_t depth, const uint8_t* upper,
                             std::vector<std::vector<uint8_t>>* entries, std::string* problem,
                             uint32_t* leafDepth) {
  if (depth >= kMaxDepth) { *problem = "too deep"; return 0; }
  if (!enter(block)) { *problem = "page " + std::to_string(block) + " reached twice"; return corrupt(); }
  Node n;
  if (loadNode(block, &n) == 0) { *problem = "unreadable page " + std::to_string(block); return 0; }
  for (uint32_t i = 2; i <= n.count; ++i) {
    if (compareKeys(keyAt(n, i - 1), keyAt(n, i)) > 0) { *problem = "keys out of order in page " + std::to_string(block); return 0; }
  }
  if (n.leaf) {
    if (n.count == 0 && depth > 0) { *problem = "empty leaf " + std::to_string(block); return 0; }
    for (uint32_t i = 1; i <= n.count; ++i) {
      if (upper != nullptr && compareKeys(keyAt(n, i), upper) > 0) { *problem = "key above separator in page " + std::to_string(block); return 0; }
      if (!entries->empty() && compareKeys(entries->back().data() + 4, keyAt(n, i)) > 0) { *problem = "leaf order broken at page " + std::to_string(block); return 0; }
      entries->emplace_back(entryAt(n, i), entryAt(n, i) + itemLength_);
    }
    *leafDepth = depth;
    return 1;
  }
  for (uint32_t i = 1; i <= n.count + 1; ++i) {
    const uint8_t* bound = i <= n.count ? keyAt(n, i) : upper;
    std::vector<uint8_t> copy;
    if (bound != nullptr) { copy.assign(bound, bound + itemLength_ - 4); bound = copy.data(); }
    if (walkCheck(pointerAt(n, i), depth + 1, bound, entries, problem, leafDepth) == 0) return 0;
  }
  return 1;
}

int32_t IndexTree::collectAll(std::vector<std::vector<uint8_t>>* entries, std::string* problem) {
  entries->clear();
  visited_.clear();
  uint32_t leafDepth = 0;
  return walkCheck(root(), 0, nullptr, entries, problem, &leafDepth);
}

}  // namespace lomasql
