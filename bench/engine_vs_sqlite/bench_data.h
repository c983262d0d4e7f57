// The data both engines hold and the checksums both compute, so that a case
// whose results differ between the engines is seen at once.
//
// Three tables: ORDERS (N rows), CUSTOMERS (N/10, at least 100) and REGIONS
// (20). Every value is chosen so that the two engines mean the same thing
// by it: amounts end in .50 (exact in binary floating point, so SQLite's
// REAL sums equal the engine's NUMERIC sums), names are ASCII letters,
// digits and one blank (a trailing-blank-padded CHAR sorts and compares as
// the unpadded text), and no stored value is NULL (NULLs appear only as the
// missing side of the outer join, read as "null" in both).
//
// Contracts: rows(i) for i in [0, N) is a permutation of the ids; a
// checksum adds each row's hash (a multiset, for results in no defined
// order) or chains them (a sequence, for ORDER BY).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lomasql::bench {

struct Sizes {
  uint32_t orders;
  uint32_t customers;
  uint32_t regions;
  uint32_t activeCustomers;  // customers 0..activeCustomers-1 have orders, the rest none

  explicit Sizes(uint32_t rows)
      : orders(rows), customers(rows / 10 < 100 ? 100 : rows / 10), regions(20), activeCustomers(customers * 9 / 10) {}
};

struct Order {
  int32_t id;     // unique, in a scrambled order as order numbers arrive
  std::string name;
  int32_t cents;  // AMOUNT * 100, always ..50
  int32_t grp;    // 0..99
  int32_t cid;    // a customer with orders
};

inline Order orderAt(uint32_t i, const Sizes& s) {
  // 7919 is prime and no factor of the row counts used: a permutation.
  const int32_t id = static_cast<int32_t>((uint64_t{i} * 7919u) % s.orders);
  return {id, "Order " + std::to_string(id), (id % 1000) * 100 + 50, id % 100,
          static_cast<int32_t>((static_cast<uint32_t>(id) / 7u) % s.activeCustomers)};
}

inline std::string customerName(int32_t cid) { return "Customer " + std::to_string(cid); }
inline std::string regionName(int32_t rid) { return "Region " + std::to_string(rid); }
inline int32_t regionOf(int32_t cid, const Sizes& s) { return cid % static_cast<int32_t>(s.regions); }

// The amount as exact decimal text (cents -> "123.50").
inline std::string amountText(int32_t cents) {
  return std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") + std::to_string(cents % 100);
}

// A fixed pseudo-random sequence of count values in [0, bound): the same in
// both engines.
inline std::vector<int32_t> probeValues(uint32_t count, uint32_t bound) {
  std::vector<int32_t> values;
  uint64_t x = 12345;
  for (uint32_t i = 0; i < count; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    values.push_back(static_cast<int32_t>((x >> 33) % bound));
  }
  return values;
}

// A statement parameter, bound the same way in both engines.
struct Param {
  enum Kind { kInt, kDecimal, kText } kind;
  int64_t number;    // kInt
  std::string text;  // kDecimal (exact decimal text) and kText

  static Param integer(int64_t v) { return {kInt, v, {}}; }
  static Param decimal(std::string v) { return {kDecimal, 0, std::move(v)}; }
  static Param string(std::string v) { return {kText, 0, std::move(v)}; }
};

// How a result column is read: 'i' an integer (getInt), 'n' an amount
// (getDouble, compared in cents), 's' a text (getString, trailing blanks
// dropped).
using ColumnKinds = const char*;

constexpr int64_t kNullMark = -987654321;  // a NULL column's part of a row hash

class RowHash {
 public:
  void add(int64_t v) { h_ = (h_ ^ static_cast<uint64_t>(v)) * 1099511628211ull; }
  void addText(const char* text, size_t length) {
    while (length > 0 && text[length - 1] == ' ') --length;
    for (size_t i = 0; i < length; ++i) add(static_cast<unsigned char>(text[i]));
    add(static_cast<int64_t>(length));
  }
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 14695981039346656037ull;
};

class Checksum {
 public:
  explicit Checksum(bool ordered) : ordered_(ordered) {}
  void addRow(const RowHash& row) {
    ++rows_;
    sum_ = ordered_ ? sum_ * 1000003u + row.value() : sum_ + row.value();
  }
  // Rows and hash folded into one number.
  uint64_t value() const { return sum_ ^ (rows_ << 1); }
  uint64_t rows() const { return rows_; }

 private:
  bool ordered_;
  uint64_t sum_ = 0;
  uint64_t rows_ = 0;
};

// What a case whose rows differ between the engines reports: both row
// counts and checksums.
inline std::string differentRows(const std::string& name, const Checksum& engine, const Checksum& sqlite) {
  return name + ": the engine gives " + std::to_string(engine.rows()) + " rows (checksum " +
         std::to_string(engine.value()) + "), SQLite " + std::to_string(sqlite.rows()) + " (checksum " +
         std::to_string(sqlite.value()) + ")";
}

}  // namespace lomasql::bench
