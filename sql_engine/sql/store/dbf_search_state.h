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
  // A key search of the sets on the stack read a column that an UPDATE of
  // the transaction changed: a changed record may match where the index
  // says it does not, so the walk visits every buffered record.
  bool searchedBuffered = false;
  uint32_t hitsNext = 0;       // next position in hits
  uint32_t prefetchedTo = 0;   // the hits before it were prefetched
  uint32_t bufferedNext = 0;   // next position in the buffered records merged in
  // The top set when one INTEGER point of a tag gave it: that column's
  // index (else -1) and the number; firstHit hands both to the walk.
  int32_t pointIndex = -1;
  int32_t pointValue = 0;
  int32_t walkPointIndex = -1;
  int32_t walkPointValue = 0;
  bool walkCounted = false;  // the walk began unread: its hits are known to be counted
  // What is known of the records for counting a walk's hits without them
  // (SQLDBFFile::takeRestOfPointHits), and under which data stamp, layout
  // and record count it was found.
  struct HitCountProof {
    uint64_t data = 0;
    uint64_t layout = 0;
    uint32_t records = 0;
    std::vector<int32_t> fields;  // the tag's field, then the counted fields
    uint64_t askedRun = 0;        // the run that first asked under this stamp
    int8_t answer = -1;           // -1 not looked at yet, 0 refused, 1 proven
  } proof;
};

RecordSet uniteSets(const RecordSet& a, const RecordSet& b);
RecordSet intersectSets(const RecordSet& a, const RecordSet& b);
bool setContains(const RecordSet& s, uint32_t n);
// Sorts the top set and drops its repeats when topUnsorted says so.
void settleTop(DbfSearchState& s);

}  // namespace lomasql
