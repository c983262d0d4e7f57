// The frames of one cached file's pages by page number, for the page cache.
// Open addressing with linear probing in a power-of-two table kept at most
// half full: finding a page reads one slot (rarely a few in a row) of one
// array, instead of a bucket and then a list node elsewhere in memory, which
// on a reader jumping through a large file is a cache miss saved per page.
// Removal shifts the following entries back, so no tombstones pile up.
//
// Contracts: a page is inserted only when absent; frame numbers are below
// kNone. Not thread-safe (the page cache's mutex guards it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lomasql {

class PageTable {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // The frame of page, or kNone.
  uint32_t find(uint64_t page) const {
    if (used_ == 0) return kNone;
    for (size_t i = home(page);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.frame == kNone || s.page == page) return s.frame;
    }
  }

  void insert(uint64_t page, uint32_t frame) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    place(page, frame);
    ++used_;
  }

  void erase(uint64_t page) {
    if (used_ == 0) return;
    size_t i = home(page);
    while (slots_[i].frame != kNone && slots_[i].page != page) i = (i + 1) & mask_;
    if (slots_[i].frame == kNone) return;
    // Each later entry of the run moves into the hole when the hole lies
    // between its home slot and where it sits.
    for (size_t j = (i + 1) & mask_; slots_[j].frame != kNone; j = (j + 1) & mask_) {
      if (((j - home(slots_[j].page)) & mask_) >= ((j - i) & mask_)) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i].frame = kNone;
    --used_;
  }

  size_t size() const { return used_; }

  // Calls visit(page, frame) for every entry; the table must not change meanwhile.
  template <class Visit>
  void forEach(Visit&& visit) const {
    if (used_ == 0) return;
    for (const Slot& s : slots_) {
      if (s.frame != kNone) visit(s.page, s.frame);
    }
  }

 private:
  struct Slot {
    uint64_t page = 0;
    uint32_t frame = kNone;  // kNone: empty
  };

  // Fibonacci hashing: the top bits of the product spread runs of page numbers.
  size_t home(uint64_t page) const { return static_cast<size_t>((page * 0x9E3779B97F4A7C15ull) >> shift_); }

  void place(uint64_t page, uint32_t frame) {
    size_t i = home(page);
    while (slots_[i].frame != kNone) i = (i + 1) & mask_;
    slots_[i].page = page;
    slots_[i].frame = frame;
  }

  void grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    const size_t n = old.empty() ? 16 : 2 * old.size();
    slots_.assign(n, Slot{});
    mask_ = n - 1;
    shift_ = 64;
    for (size_t k = n; k > 1; k >>= 1) --shift_;
    for (const Slot& s : old) {
      if (s.frame != kNone) place(s.page, s.frame);
    }
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
  size_t mask_ = 0;
  unsigned shift_ = 64;  // 64 minus log2 of the table's size
};

}  // namespace lomasql
