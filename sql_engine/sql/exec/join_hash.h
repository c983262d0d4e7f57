// JoinHash: the records of a join's inner table grouped by the value of one
// join column, read once so that each row of the tables before it finds its
// partners without reading the whole table again.
//
// A key stands for the values the join's equality calls equal: values that
// compare equal always have the same key (different values may share one,
// so the equality is still tested on every record found). Keys are made
// only for value kinds whose equality is known to agree with them: numbers
// (INTEGER, NUMERIC and FLOAT compare by their value), texts (the
// collation's equality, trailing blanks and all), dates, timestamps, times
// and bits, each only against its own kind, and NULL, which equals NULL
// alone (a date without a day stands for NULL and shares its key). Any
// other value has no key: a table holding one is not grouped, and a probe
// with one reads the table as before.
//
// Contracts:
//  - The records of one key are handed out in ascending record number,
//    the order a scan of the table reads them in.
//  - The grouping describes the table as it was read: whoever keeps it
//    asks fresh() before each use (data_epoch, the file's layout and its
//    record count).
//  - It lives in system memory (owned through a SystemPtr by its
//    iterator) and holds no pointer to a heap block. Its size is bounded
//    by kMaxBytes; a larger table is not grouped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sql_engine/sql/expr/data_epoch.h"

namespace lomasql {

class SQLConst;

class JoinHash {
 public:
  // The kinds of values a key is made for; a probe is answered only for a
  // kind its table's keys agree with.
  enum class Kind : uint8_t { kNone, kNumber, kText, kDate, kTimeStamp, kTime, kBit };

  // Bytes one record of the table costs at most while it is grouped: its
  // record number and key as read (16), then grouped (12), and its share
  // of the bucket array (one to two starts of 4). Once grouped, 16 to 20.
  static constexpr size_t kBuildBytesPerRow = 16 + 12 + 8;
  // The largest grouping made: a table of more records than fit is read
  // per row as before.
  static constexpr size_t kMaxBytes = size_t{96} << 20;
  static constexpr uint32_t kMaxRows = static_cast<uint32_t>(kMaxBytes / kBuildBytesPerRow);
  // The most records a table may have to be grouped: kMaxRows, or fewer
  // while a test lowers the bound to reach it with a small table
  // (setMaxRows(0) gives kMaxRows back).
  static uint32_t maxRows();
  static void setMaxRows(uint32_t rows);

  // The key of value (borrowed; null: none) and its kind (kNone for NULL);
  // false when the value has no key.
  static bool keyOf(SQLConst* value, uint64_t* key, Kind* kind);
  // The key of a stored INTEGER field read in place.
  static uint64_t integerKey(int32_t value);

  // Starts a grouping for a table of about rows records.
  void begin(uint32_t rows);
  // Adds a record; false when its kind differs from the earlier records'
  // (the table is then not grouped).
  bool add(uint32_t recNo, uint64_t key, Kind kind);
  // Ends the grouping; stamps are what fresh() compares later.
  void finish(data_epoch::Stamp epoch, uint64_t layout, uint32_t recordCount);
  // Forgets the grouping (the memory is given back).
  void clear();
  bool fresh(data_epoch::Stamp epoch, uint64_t layout, uint32_t recordCount) const {
    return built_ && epoch == epoch_ && layout == layout_ && recordCount == recordCount_;
  }
  bool built() const { return built_; }
  // Whether a probe of this kind is answered (else the table is read).
  bool answers(Kind probe) const { return probe == Kind::kNone || kind_ == Kind::kNone || probe == kind_; }

  // Positions the walk on the records of key; next() gives them in
  // ascending order, 0 after the last.
  void seek(uint64_t key);
  uint32_t next();
  size_t records() const { return recNos_.size(); }
  size_t bytes() const;

 private:
  size_t bucketOf(uint64_t key) const { return static_cast<size_t>(mix(key) & mask_); }
  static uint64_t mix(uint64_t key);

  // While adding: pairs in record order; then grouped by bucket (a
  // counting sort, which keeps record order within a bucket).
  struct Entry {
    uint64_t key;
    uint32_t recNo;
  };
  std::vector<Entry> pending_;
  std::vector<uint32_t> starts_;   // bucket b holds positions starts_[b] .. starts_[b + 1]
  std::vector<uint32_t> recNos_;   // by bucket, ascending within each
  std::vector<uint64_t> keys_;     // parallel to recNos_
  uint64_t mask_ = 0;
  Kind kind_ = Kind::kNone;        // of the non-NULL keys added
  bool built_ = false;
  data_epoch::Stamp epoch_;
  uint64_t layout_ = 0;
  uint32_t recordCount_ = 0;
  uint64_t walkKey_ = 0;
  uint32_t walkAt_ = 0;
  uint32_t walkEnd_ = 0;
};

}  // namespace lomasql
