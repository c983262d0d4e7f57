// The computed flags of a model's variables as a bit set, and the operand
// check over it: a statement's operand list becomes one mask per 64
// variables, tested against the set in a few instructions.
// Contract: variables are numbered 0 .. Count-1; a list passed to all() is
// read only for the test (a caller builds its own message from the list).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

// The variables of an operand list as one bit each, built once (for a table
// of statements, at compile time).
template <int Count>
struct operand_mask {
  static constexpr int kWords = (Count + 63) / 64;
  uint64_t word[kWords] = {};
  // Most lists touch one or two words: those words' indexes and bits (zero
  // bits for an unused pair), so that the test reads two words whatever
  // Count is; `spread` when the list touches more and the test reads all.
  uint64_t near_bits[2] = {};
  uint8_t near_word[2] = {};
  bool spread = false;
  constexpr operand_mask() = default;
  template <typename Var>
  constexpr operand_mask(const Var* vars, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) word[vars[i] >> 6] |= uint64_t{1} << (vars[i] & 63);
    int touched = 0;
    for (int w = 0; w < kWords; ++w) {
      if (word[w] == 0) continue;
      if (touched < 2) {
        near_word[touched] = static_cast<uint8_t>(w);
        near_bits[touched] = word[w];
      }
      ++touched;
    }
    spread = touched > 2;
  }
};

template <int Count>
class computed_flags {
 public:
  static constexpr int kWords = (Count + 63) / 64;

  bool test(int v) const { return (word_[v >> 6] >> (v & 63) & 1u) != 0; }
  void mark(int v) { word_[v >> 6] |= bit(v); }
  void unmark(int v) { word_[v >> 6] &= ~bit(v); }
  void clear() {
    for (uint64_t& w : word_) w = 0;
  }

  // True when every listed variable is marked. Always inlined: for a list
  // of constants the compiler folds the masks, so the check is a load, an
  // and and a compare for each word the list touches.
  template <typename Var>
  [[gnu::always_inline]] bool all(std::initializer_list<Var> vars) const {
    return all(vars.begin(), vars.size());
  }
  template <typename Var>
  [[gnu::always_inline]] bool all(const Var* vars, std::size_t count) const {
    uint64_t mask[kWords] = {};
    for (std::size_t i = 0; i < count; ++i) mask[vars[i] >> 6] |= bit(vars[i]);
    uint64_t missing = 0;
    for (int w = 0; w < kWords; ++w) missing |= mask[w] & ~word_[w];
    return missing == 0;
  }
  [[gnu::always_inline]] bool all(const operand_mask<Count>& mask) const {
    uint64_t missing = 0;
    if (mask.spread) {
      for (int w = 0; w < kWords; ++w) missing |= mask.word[w] & ~word_[w];
    } else {
      missing = (mask.near_bits[0] & ~word_[mask.near_word[0]]) |
                (mask.near_bits[1] & ~word_[mask.near_word[1]]);
    }
    return missing == 0;
  }
  // Marks every variable of the mask at once.
  void mark_all(const operand_mask<Count>& mask) {
    for (int w = 0; w < kWords; ++w) word_[w] |= mask.word[w];
  }

 private:
  static constexpr uint64_t bit(int v) { return uint64_t{1} << (v & 63); }
  uint64_t word_[kWords] = {};
};
