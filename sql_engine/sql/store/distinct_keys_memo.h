// What the walk of an INTEGER column's tag found for a DISTINCT
// (SQLDBFFile::firstRecordsOfKeys), kept for the next DISTINCT over the same
// bytes: a table that has not changed gives the same records again, so the
// tag need not be walked, nor a record a key read, once more.
//
// Contracts: an outcome is found only under the very key it was kept with.
// The key names the bytes of the data and index files by their page-cache
// change marks, which move with every write through the cache and are never
// handed out twice (page_cache::changeMark): a file written since, through
// any connection, or closed by all and opened again, is never served an old
// outcome. The filler reads the marks before it reads the files, so a change
// made meanwhile only leaves an outcome that is never found. The rest of the
// key is what the walk took from the table object rather than the files.
// Outcomes are shared and never change once kept. Thread-safe. The kept
// outcomes take at most kBudgetBytes; the least recently used go first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sql_engine/sql/store/record_images.h"

namespace lomasql {

struct DistinctKeysKey {
  uint64_t dataMark = 0;   // the data file's change mark (never 0 for a cached file)
  uint64_t indexMark = 0;  // the index file's
  std::string tag;         // the tag walked
  uint32_t headerLength = 0;
  uint32_t recordLength = 0;
  uint32_t recordCount = 0;
  uint32_t fieldOffset = 0;
  uint32_t fieldLength = 0;
  bool pastCache = false;  // the data file was read past the page cache
  bool operator==(const DistinctKeysKey&) const = default;
};

struct DistinctKeysOutcome {
  std::vector<uint32_t> records;
  bool keyOrder = false;
  bool valuesDiffer = false;
  RecordImages images;  // may be empty
  // The memory the outcome holds.
  size_t bytes() const;
};

namespace distinct_keys_memo {

constexpr size_t kBudgetBytes = size_t{16} * 1024 * 1024;

// The outcome kept under key, or null.
std::shared_ptr<const DistinctKeysOutcome> find(const DistinctKeysKey& key);
// Keeps outcome under key (in place of any kept under it), unless it alone
// takes more than the budget.
void keep(const DistinctKeysKey& key, std::shared_ptr<const DistinctKeysOutcome> outcome);
// Drops every kept outcome.
void clear();
// Whether outcomes are kept and found at all (off by default: a rerun then
// walks the tag again). On is for tests and for measuring it: one run of the
// test suite under heavy load saw a rerun given an outcome from before
// another connection's delete, not yet explained.
void setEnabled(bool on);
bool enabled();

}  // namespace distinct_keys_memo
}  // namespace lomasql
