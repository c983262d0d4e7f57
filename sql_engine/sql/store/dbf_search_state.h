// The index-search state of a dBASE table file, kept in system memory: the
// tag cursors by column index, the stack of record-number sets (a marker
// stands for all records), the sorted hit list of the walk, and the record
// numbers of buffered records found by a record-number search.
// Contracts: internal to the table file; holds no heap pointer. Every set
// on the stack ascends without repeats, except the top one while
// topUnsorted is set (key ranges united into it were appended as found):
// whatever reads the stack settles it first (settleTop).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "sql_engine/foundation/store/index_file.h"

namespace lomasql {

// Sorted, without duplicates.
using RecordSet = std::vector<uint32_t>;

struct DbfSearchState {
  std::map<int32_t, std::unique_ptr<TagCursor>> tags;  // null cursor: no tag
  std::vector<std::optional<RecordSet>> stack;         // nullopt: marker
  bool topUnsorted = false;                            // stack.back() may be out of order, with repeats
  RecordSet hits;
  RecordSet spare;             // the walk's last hit list, emptied: the next key search fills its memory
  bool walkingHits = false;
  RecordSet bufferedHits;
  bool hasBufferedHits = false;
  uint32_t hitsNext = 0;       // next position in hits
  uint32_t prefetchedTo = 0;   // the hits before it were prefetched
  uint32_t bufferedNext = 0;   // next position in the buffered records merged in
};

RecordSet uniteSets(const RecordSet& a, const RecordSet& b);
RecordSet intersectSets(const RecordSet& a, const RecordSet& b);
bool setContains(const RecordSet& s, uint32_t n);
// Sorts the top set and drops its repeats when topUnsorted says so.
void settleTop(DbfSearchState& s);

}  // namespace lomasql
