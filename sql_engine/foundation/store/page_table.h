// The frames of one cached file's pages by page number, for the page cache.
// Two levels: the page number's high bits pick a group of kGroupPages
// entries, its low bits the entry, which holds the frame (kNone: not held).
// A reader jumping through a file of a few thousand pages reads its entries
// from a few kilobytes that stay in the processor's near caches (four bytes
// a page, neighbours sharing a line), where a hash table spread them over
// tens of kilobytes and missed a line a page. The groups of the page
// numbers a file may have (below kNearGroups, the whole 2 GiB a table file
// can address) are found by index; groups beyond, only ever asked for with
// made-up numbers, through a map. A group is made by its first page and
// freed with its last, so a file's table costs at most four bytes a page of
// its size.
//
// Contracts: a page is inserted only when absent; frame numbers are below
// kNone. Not thread-safe (the page cache's mutex guards it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace lomasql {

class PageTable {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // The frame of page, or kNone.
  uint32_t find(uint64_t page) const {
    const Group* g = groupOf(page >> kGroupBits);
    return g != nullptr ? g->frames[page & kGroupMask] : kNone;
  }

  void insert(uint64_t page, uint32_t frame) {
    const uint64_t index = page >> kGroupBits;
    Group* g = groupOf(index);
    if (g == nullptr) g = makeGroup(index);
    g->frames[page & kGroupMask] = frame;
    ++g->used;
    ++used_;
  }

  void erase(uint64_t page) {
    const uint64_t index = page >> kGroupBits;
    Group* g = groupOf(index);
    if (g == nullptr || g->frames[page & kGroupMask] == kNone) return;
    g->frames[page & kGroupMask] = kNone;
    --used_;
    if (--g->used == 0) dropGroup(index);
  }

  size_t size() const { return used_; }

  // Calls visit(page, frame) for every entry; the table must not change meanwhile.
  template <class Visit>
  void forEach(Visit&& visit) const {
    if (used_ == 0) return;
    for (size_t i = 0; i < near_.size(); ++i) {
      if (near_[i]) visitGroup(i, *near_[i], visit);
    }
    for (const auto& [index, group] : far_) visitGroup(index, *group, visit);
  }

 private:
  static constexpr unsigned kGroupBits = 9;
  static constexpr uint64_t kGroupPages = uint64_t{1} << kGroupBits;
  static constexpr uint64_t kGroupMask = kGroupPages - 1;
  static constexpr uint64_t kNearGroups = (uint64_t{1} << 31) / 4096 / kGroupPages;

  struct Group {
    Group() {
      for (uint32_t& f : frames) f = kNone;
    }
    uint32_t frames[kGroupPages];
    uint32_t used = 0;  // entries that hold a frame
  };

  const Group* groupOf(uint64_t index) const {
    if (index < near_.size()) return near_[index].get();
    if (index < kNearGroups || far_.empty()) return nullptr;
    auto it = far_.find(index);
    return it != far_.end() ? it->second.get() : nullptr;
  }
  Group* groupOf(uint64_t index) { return const_cast<Group*>(static_cast<const PageTable*>(this)->groupOf(index)); }

  Group* makeGroup(uint64_t index) {
    auto group = std::make_unique<Group>();
    Group* g = group.get();
    if (index < kNearGroups) {
      if (index >= near_.size()) near_.resize(index + 1);
      near_[index] = std::move(group);
    } else {
      far_[index] = std::move(group);
    }
    return g;
  }

  void dropGroup(uint64_t index) {
    if (index < kNearGroups) {
      near_[index].reset();
    } else {
      far_.erase(index);
    }
  }

  template <class Visit>
  static void visitGroup(uint64_t index, const Group& g, Visit& visit) {
    for (uint64_t k = 0; k < kGroupPages; ++k) {
      if (g.frames[k] != kNone) visit((index << kGroupBits) | k, g.frames[k]);
    }
  }

  std::vector<std::unique_ptr<Group>> near_;  // groups by index below kNearGroups; null: none held
  std::map<uint64_t, std::unique_ptr<Group>> far_;
  size_t used_ = 0;
};

}  // namespace lomasql
