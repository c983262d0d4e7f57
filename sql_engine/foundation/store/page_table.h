// The frames of one cached file's pages by page number, for the page cache.
// Two levels: the page number's high bits pick a group of kGroupPages
// entries, its low bits the entry, which holds the frame (kNone: not held).
// A reader jumping through a file of a few thousand pages reads its entries
// from a few kilobytes that stay in the processor's near caches (four bytes
// a page, neighbours sharing a line), where a hash table spread them over
// tens of kilobytes and missed a line a page. The groups of the page
// numbers a file may have (below kNearGroups, the whole 2 GiB a table file
// can address) are found by index; groups beyond, only ever asked for with
// made-up numbers, through a map.
//
// Contracts: a page is inserted only when absent; frame numbers are below
// kNone. insert, erase, find and forEach need the page cache's mutex (one
// changer at a time). findShared may run on any thread at any time, also
// while the table changes: it answers the frame an entry held at some
// moment during the call, or kNone, and never touches freed memory, since a
// group found by index stays until the table is destroyed (at most four
// bytes a page of the file's size) and a directory outgrown stays with it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace lomasql {

class PageTable {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  PageTable() = default;
  PageTable(const PageTable&) = delete;
  PageTable& operator=(const PageTable&) = delete;

  // The frame of page, or kNone.
  uint32_t find(uint64_t page) const {
    const Group* g = groupOf(page >> kGroupBits);
    return g != nullptr ? g->frames[page & kGroupMask].load(std::memory_order_relaxed) : kNone;
  }

  // find() without the cache's mutex; kNone also for a page past the groups
  // found by index (the caller then asks under the mutex). The acquire pairs
  // with insert's release: the frame's contents, made before it was
  // entered, are seen by the caller.
  uint32_t findShared(uint64_t page) const {
    const uint64_t index = page >> kGroupBits;
    const Directory* d = near_.load(std::memory_order_acquire);
    if (d == nullptr || index >= d->count) return kNone;
    const Group* g = d->groups[index].load(std::memory_order_acquire);
    return g != nullptr ? g->frames[page & kGroupMask].load(std::memory_order_acquire) : kNone;
  }

  void insert(uint64_t page, uint32_t frame) {
    const uint64_t index = page >> kGroupBits;
    Group* g = groupOf(index);
    if (g == nullptr) g = makeGroup(index);
    g->frames[page & kGroupMask].store(frame, std::memory_order_release);
    ++g->used;
    ++used_;
  }

  void erase(uint64_t page) {
    const uint64_t index = page >> kGroupBits;
    Group* g = groupOf(index);
    if (g == nullptr || g->frames[page & kGroupMask].load(std::memory_order_relaxed) == kNone) return;
    g->frames[page & kGroupMask].store(kNone, std::memory_order_release);
    --used_;
    // A group found by index stays: a reader without the mutex may be in it.
    if (--g->used == 0 && index >= kNearGroups) far_.erase(index);
  }

  size_t size() const { return used_; }

  // Calls visit(page, frame) for every entry; the table must not change meanwhile.
  template <class Visit>
  void forEach(Visit&& visit) const {
    if (used_ == 0) return;
    const Directory* d = near_.load(std::memory_order_relaxed);
    for (size_t i = 0; d != nullptr && i < d->count; ++i) {
      if (const Group* g = d->groups[i].load(std::memory_order_relaxed)) visitGroup(i, *g, visit);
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
      for (auto& f : frames) f.store(kNone, std::memory_order_relaxed);
    }
    std::atomic<uint32_t> frames[kGroupPages];
    uint32_t used = 0;  // entries that hold a frame; the mutex's holder only
  };

  // The groups found by index: a reader may hold a directory while a larger
  // one replaces it, so an outgrown one is kept (with its groups' pointers,
  // which the new one copied) until the table goes.
  struct Directory {
    explicit Directory(size_t n) : count(n), groups(new std::atomic<Group*>[n]) {
      for (size_t i = 0; i < n; ++i) groups[i].store(nullptr, std::memory_order_relaxed);
    }
    size_t count;
    std::unique_ptr<std::atomic<Group*>[]> groups;
  };

  const Group* groupOf(uint64_t index) const {
    const Directory* d = near_.load(std::memory_order_relaxed);
    if (d != nullptr && index < d->count) return d->groups[index].load(std::memory_order_relaxed);
    if (index < kNearGroups || far_.empty()) return nullptr;
    auto it = far_.find(index);
    return it != far_.end() ? it->second.get() : nullptr;
  }
  Group* groupOf(uint64_t index) { return const_cast<Group*>(static_cast<const PageTable*>(this)->groupOf(index)); }

  Group* makeGroup(uint64_t index) {
    auto group = std::make_unique<Group>();
    Group* g = group.get();
    if (index >= kNearGroups) {
      far_[index] = std::move(group);
      return g;
    }
    Directory* d = near_.load(std::memory_order_relaxed);
    if (d == nullptr || index >= d->count) {
      size_t n = d != nullptr ? d->count : 1;
      while (n <= index) n *= 2;
      auto grown = std::make_unique<Directory>(static_cast<size_t>(std::min<uint64_t>(n, kNearGroups)));
      for (size_t i = 0; d != nullptr && i < d->count; ++i)
        grown->groups[i].store(d->groups[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
      near_.store(grown.get(), std::memory_order_release);
      directories_.push_back(std::move(grown));
      d = directories_.back().get();
    }
    d->groups[index].store(g, std::memory_order_release);
    groups_.push_back(std::move(group));
    return g;
  }

  template <class Visit>
  static void visitGroup(uint64_t index, const Group& g, Visit& visit) {
    for (uint64_t k = 0; k < kGroupPages; ++k) {
      const uint32_t frame = g.frames[k].load(std::memory_order_relaxed);
      if (frame != kNone) visit((index << kGroupBits) | k, frame);
    }
  }

  std::atomic<Directory*> near_{nullptr};  // the newest of directories_
  std::vector<std::unique_ptr<Directory>> directories_;  // every directory made, the newest last
  std::vector<std::unique_ptr<Group>> groups_;  // the groups found by index
  std::map<uint64_t, std::unique_ptr<Group>> far_;
  size_t used_ = 0;
};

}  // namespace lomasql
