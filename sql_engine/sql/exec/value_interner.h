// ValueInterner: the values of one execution of a query, so that equal
// values (same type, equal value) of the whole result share one constant.
// Unlike the engine's constant table it grows with the rows: a result of
// many distinct values keeps short probe runs.
//
// Contracts: it holds no references, so every constant it has handed out
// must stay alive (held by the result) while it is used, and nothing may
// compact the heap meanwhile: it lives within one execute(). Constants that
// can change (parameters) are never shared.
//
// SlotInterner interns the values of a stored row slot by slot and stops
// interning a slot whose values prove nearly all distinct (a key, a name):
// sharing saves nothing there, and the table of a million distinct values
// costs more than the values. Only the sharing changes, never a value, so
// it serves callers that compare values, not those that compare pointers
// (grouping by key identity keeps the plain ValueInterner).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/sql_const.h"

namespace lomasql {

// The first few distinct values sit in a short list searched in order (a
// result of a row or two makes no table); past them, open addressing over a
// power-of-two array, at most half full, each slot keeping the value's hash
// so that growing never asks a value again.
class ValueInterner {
 public:
  // Consumes c and gives a reference to the constant that stands for it.
  SQLConst* intern(SQLConst* c) {
    SQLConst* kept = findOrAdd(c);
    return kept != nullptr ? shared(kept, c) : c;
  }
  // Enters c, still held by whoever stored it, unless an equal value is
  // known; whether one was.
  bool enter(SQLConst* c) { return findOrAdd(c) != nullptr; }
  // Room for n values without the table growing (a run that knows how many
  // rows come).
  void reserve(size_t n) {
    size_t size = 64;
    while (size < 2 * (n + 1)) size *= 2;
    if (size > slots_.size()) grow(size);
  }

 private:
  // The known value equal to c, or null when there is none (c is then
  // known from now on, unless it is null or a parameter).
  SQLConst* findOrAdd(SQLConst* c) {
    if (c == nullptr || c->asPlaceHolder() != nullptr) return nullptr;  // a parameter changes: never shared
    const uint32_t h = c->hash();
    if (slots_.empty()) {
      for (size_t i = 0; i < fewCount_; ++i) {
        if (sameValue(few_[i], h, c)) return few_[i].value;
      }
      if (fewCount_ < kFew) {
        few_[fewCount_++] = {h, c};
        return nullptr;
      }
      grow(64);
    }
    if ((count_ + 1) * 2 > slots_.size()) grow(slots_.size() * 2);
    const size_t mask = slots_.size() - 1;
    for (size_t i = spread(h) & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.value == nullptr) {
        slot = {h, c};
        ++count_;
        return nullptr;
      }
      if (sameValue(slot, h, c)) return slot.value;
    }
  }

  struct Slot {
    uint32_t hash;
    SQLConst* value;  // no reference; null: free
  };
  static constexpr size_t kFew = 8;

  static bool sameValue(const Slot& slot, uint32_t h, SQLConst* c) {
    SQLConst* v = slot.value;
    return slot.hash == h && (v == c || (v->type() == c->type() && c->compareValue(v) == 0));
  }
  static SQLConst* shared(SQLConst* kept, SQLConst* c) {
    kept->addRef();
    SQLTerm::release(c);
    return kept;
  }
  // Hashes of near values are close together: the middle bits of a
  // multiplication spread them over the slots.
  static size_t spread(uint32_t h) { return static_cast<size_t>((uint64_t{h} * 0x9E3779B97F4A7C15ull) >> 32); }
  // A table of size slots (a power of two) with every known value.
  void grow(size_t size) {
    std::vector<Slot> old(size, Slot{0, nullptr});
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    auto place = [&](const Slot& s) {
      size_t i = spread(s.hash) & mask;
      while (slots_[i].value != nullptr) i = (i + 1) & mask;
      slots_[i] = s;
    };
    for (const Slot& s : old) {
      if (s.value != nullptr) place(s);
    }
    // The short list moves into the first table.
    for (size_t i = 0; i < fewCount_; ++i) place(few_[i]);
    count_ += fewCount_;
    fewCount_ = 0;
  }

  Slot few_[kFew];
  size_t fewCount_ = 0;
  std::vector<Slot> slots_;  // empty while the short list holds every value
  size_t count_ = 0;         // values in slots_
};

class SlotInterner {
 public:
  explicit SlotInterner(uint32_t slots) : slots_(slots) {}

  // Consumes c (the value of slot i) and gives a reference to the constant
  // that stands for it.
  SQLConst* intern(uint32_t i, SQLConst* c) {
    SlotCount& n = slots_[i];
    if (n.seen >= kSample) {
      if (n.shared * kSharedPart < n.seen) return c;  // nearly all distinct: left alone
    } else if (c != nullptr) {
      ++n.seen;
    }
    SQLConst* kept = values_.intern(c);
    if (kept != c) ++n.shared;
    return kept;
  }
  // The INTEGER v as the value of slot i, interned: what intern gives for a
  // new INTEGER of v, without making one when the slot handed out an equal
  // value for v before (so a column of few distinct numbers makes no value
  // a row). A slot whose numbers so far lie within kIntegersMost
  // consecutive numbers (a foreign key, a code) keeps sharing them by number
  // even when its first values were nearly all distinct: each number's
  // value is then made once, at the cost of one table of bounded size.
  // Null when the value cannot be made (the fault is left).
  // With length bytes of v's "%d" text at digits, a new value copies that
  // text (length 0: the text is written).
  SQLConst* internInteger(uint32_t i, int32_t v, const char* digits = nullptr, uint32_t length = 0) {
    SlotCount& n = slots_[i];
    noteRange(n, v);
    const bool stillInterned = n.seen < kSample || n.shared * kSharedPart >= n.seen;
    const bool tabled = stillInterned || n.narrow;
    if (tabled && !n.integers.empty()) {
      const IntegerSeen& known = n.integers[integerPosition(n, v)];
      if (known.value != nullptr && known.number == v) {
        // As intern counts a value it finds already known; a slot kept for
        // its narrow range alone is past counting.
        if (stillInterned) {
          if (n.seen < kSample) ++n.seen;
          ++n.shared;
        }
        known.value->addRef();
        return known.value;
      }
    }
    SQLConst* made = length != 0 ? SQLIntConst::fromIntText(v, digits, length) : SQLIntConst::fromInt(v);
    SQLConst* kept = stillInterned ? intern(i, made) : made;
    if (kept != nullptr && tabled) remember(n, v, kept);
    return kept;
  }
  // Counts and enters c (the value of slot i, kept by a row stored before
  // interning began) as intern would have, leaving it where it is.
  void enter(uint32_t i, SQLConst* c) {
    if (c == nullptr) return;
    SlotCount& n = slots_[i];
    ++n.seen;
    if (values_.enter(c)) ++n.shared;
  }

 private:
  // After this many values of a slot, the slot stays interned only if at
  // least one value in kSharedPart was found already.
  static constexpr uint32_t kSample = 4096;
  static constexpr uint32_t kSharedPart = 8;
  // The last value handed out for a number, by the number's low bits: no
  // reference held (the result holds it, as for the interned values).
  struct IntegerSeen {
    int32_t number;
    SQLConst* value;  // null: none yet
  };
  // Numbers remembered a slot: first kIntegersFirst; while numbers keep
  // pushing out others the table doubles, up to kIntegersMost. Any
  // kIntegersMost consecutive numbers differ in their low bits, so a column
  // whose numbers lie in so narrow a range (a foreign key, a code) makes each
  // number's value once, and a wider column costs no more than that bound.
  static constexpr uint32_t kIntegersFirst = 1024;
  static constexpr uint32_t kIntegersMost = 16384;
  struct SlotCount {
    uint32_t seen = 0;
    uint32_t shared = 0;
    uint32_t pushedOut = 0;             // numbers that replaced another since the table last grew
    bool narrow = true;                 // every INTEGER so far within kIntegersMost consecutive numbers
    bool anyInteger = false;            // low and high hold the slot's INTEGERs so far
    int32_t low = 0;
    int32_t high = 0;
    std::vector<IntegerSeen> integers;  // empty until the slot's first INTEGER; a power of two
  };
  static size_t integerPosition(const SlotCount& n, int32_t v) {
    return static_cast<uint32_t>(v) & (n.integers.size() - 1);
  }
  static void noteRange(SlotCount& n, int32_t v) {
    if (!n.narrow) return;
    if (!n.anyInteger) {
      n.anyInteger = true;
      n.low = n.high = v;
      return;
    }
    if (v < n.low) n.low = v;
    if (v > n.high) n.high = v;
    n.narrow = int64_t{n.high} - n.low < int64_t{kIntegersMost};
  }
  // Remembers kept as the value of v. The table grows while numbers push
  // out others, and while a narrow slot's numbers span more positions than
  // it has (so that none of them pushes out another).
  static void remember(SlotCount& n, int32_t v, SQLConst* kept) {
    if (n.integers.empty()) n.integers.resize(kIntegersFirst, IntegerSeen{0, nullptr});
    IntegerSeen* at = &n.integers[integerPosition(n, v)];
    const bool crowded = at->value != nullptr && at->number != v &&
                         (++n.pushedOut >= n.integers.size() / 4 ||
                          (n.narrow && int64_t{n.high} - n.low >= static_cast<int64_t>(n.integers.size())));
    if (crowded && n.integers.size() < kIntegersMost) {
      // Entries of distinct positions keep distinct positions in a table
      // twice the size: nothing is lost in the move.
      std::vector<IntegerSeen> wider(n.integers.size() * 2, IntegerSeen{0, nullptr});
      for (const IntegerSeen& e : n.integers) {
        if (e.value != nullptr) wider[static_cast<uint32_t>(e.number) & (wider.size() - 1)] = e;
      }
      n.integers.swap(wider);
      n.pushedOut = 0;
      at = &n.integers[integerPosition(n, v)];
    }
    *at = IntegerSeen{v, kept};
  }

  ValueInterner values_;
  std::vector<SlotCount> slots_;
};

}  // namespace lomasql
