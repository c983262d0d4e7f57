// A TreeStorage in memory for tree tests: pages by block number, a free list
// and a next-unused block, as the index file keeps them. With marking set,
// every page write moves the change mark, as the page cache does.
#pragma once

#include <cstring>
#include <map>
#include <vector>

#include "sql_engine/foundation/store/byte_order.h"
#include "sql_engine/foundation/store/index_tree.h"

namespace lomasql::testing {

class MemoryPages : public TreeStorage {
 public:
  explicit MemoryPages(uint32_t nextUnused) : next_(nextUnused) {}
  int32_t readPage(uint32_t block, uint8_t* page) override {
    auto it = pages_.find(block);
    if (it == pages_.end()) return 0;
    ++reads;
    std::memcpy(page, it->second.data(), 1024);
    return 1;
  }
  int32_t writePage(uint32_t block, const uint8_t* page) override {
    ++writes;
    ++mark_;
    pages_[block].assign(page, page + 1024);
    return 1;
  }
  uint32_t allocPage() override {
    if (!free_.empty()) {
      uint32_t b = free_.back();
      free_.pop_back();
      return b;
    }
    uint32_t b = next_;
    next_ += 2;
    return b;
  }
  int32_t freePage(uint32_t block, uint8_t* page) override {
    store::putU32(page, 0);
    store::putU32(page + 8, 0);
    free_.push_back(block);
    return writePage(block, page);
  }
  int32_t writeFileHeader() override { return 1; }
  int32_t writeTagHeader(uint32_t, const uint8_t* header) override {
    tagHeader.assign(header, header + 256);
    return 1;
  }
  uint32_t nextUnusedBlock() const override { return next_; }
  uint64_t changeMark() const override { return marking ? mark_ : 0; }
  size_t freePages() const { return free_.size(); }

  std::vector<uint8_t> tagHeader;
  int writes = 0;
  int reads = 0;
  bool marking = false;

 private:
  std::map<uint32_t, std::vector<uint8_t>> pages_;
  std::vector<uint32_t> free_;
  uint32_t next_;
  uint64_t mark_ = 1;
};

// A tag header of key length keyLength with an empty root leaf at block 6.
inline std::vector<uint8_t> emptyTag(MemoryPages& pages, uint32_t keyLength, bool unique = false) {
  std::vector<uint8_t> h(256, 0);
  const uint32_t item = itemSizeFor(keyLength);
  store::putU32(h.data(), 6);
  store::putU32(h.data() + 4, 4);
  h[8] = static_cast<uint8_t>(2 | (unique ? 0x40 : 0));
  h[9] = 'C';
  store::putU16(h.data() + 12, static_cast<uint16_t>(keyLength));
  store::putU16(h.data() + 14, static_cast<uint16_t>(maxKeysFor(item, 2)));
  store::putU16(h.data() + 18, static_cast<uint16_t>(item));
  store::putU32(h.data() + 248, 4);
  store::putU32(h.data() + 252, 6);
  std::vector<uint8_t> root(1024, 0);
  store::putU32(root.data() + 4, 4);
  pages.writePage(6, root.data());
  return h;
}

}  // namespace lomasql::testing
