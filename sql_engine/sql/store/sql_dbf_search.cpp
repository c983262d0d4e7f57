// Index searches of the dBASE table file: a stack of record-number sets that
// the iterator unites and intersects for OR and AND of conditions, and the
// walk over the final set merged with the transaction's buffered records.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "sql_engine/foundation/store/byte_order.h"
#include "sql_engine/foundation/store/char_key_ranges.h"
#include "sql_engine/foundation/store/dbf_with_index.h"
#include "sql_engine/foundation/store/index_keys.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/store/dbf_search_state.h"
#include "sql_engine/sql/store/sql_dbf_file.h"
#include "sql_engine/sql/txn/sql_record.h"
#include "sql_engine/sql/txn/virtual_file.h"

namespace lomasql {

RecordSet uniteSets(const RecordSet& a, const RecordSet& b) {
  RecordSet out;
  out.reserve(a.size() + b.size());
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

RecordSet intersectSets(const RecordSet& a, const RecordSet& b) {
  RecordSet out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

bool setContains(const RecordSet& s, uint32_t n) { return std::binary_search(s.begin(), s.end(), n); }

void settleTop(DbfSearchState& s) {
  if (!s.topUnsorted) return;
  s.topUnsorted = false;
  if (s.stack.empty() || !s.stack.back()) return;
  RecordSet& top = *s.stack.back();
  std::sort(top.begin(), top.end());
  top.erase(std::unique(top.begin(), top.end()), top.end());
}

namespace {
constexpr uint32_t kMaxKeyBytes = 101;

void keyOf(SQLConst* value, char* buffer, uint32_t* length) {
  uint32_t room = kMaxKeyBytes - 1;
  if (value == nullptr || value->keyBytes(buffer, room) == 0) room = 0;
  buffer[room] = 0;
  *length = room;
}

bool keysTimestamps(SQLType* columnType) { return columnType != nullptr && columnType->code() == SQLType::kTimeStamp; }

bool isDateAlone(SQLConst* value) {
  return value != nullptr && value->asDateConst() != nullptr && value->asTimeStampConst() == nullptr;
}

// A TIMESTAMP compares with a DATE as with that day's midnight: a day's key
// (YYYYMMDD, as keyOf made it for value) searched in a TIMESTAMP column's
// index becomes that of its midnight. A DATE without a day keeps the empty
// key, which is the key of a NULL timestamp too.
void keyAsTimestamp(SQLConst* value, char* buffer, uint32_t* length) {
  if (!isDateAlone(value) || *length != 8) return;
  std::memcpy(buffer + 8, "000000", 7);
  *length = 14;
}

// Character values compare by the German collation, character keys by
// byte: a search with such bounds reads every key range a qualifying text
// may be stored in.
bool collatedBounds(TagCursor* cursor, SQLConst* low, SQLConst* high) {
  if (cursor->builder() != makeCharKey) return false;
  if (low == nullptr && high == nullptr) return false;
  return (low == nullptr || low->asCharConst() != nullptr) && (high == nullptr || high->asCharConst() != nullptr);
}

// A decimal key holds 20 significant digits: the key of a stored number
// with more whole digits than that is the key of zero. Whether the field
// is wide enough for such a number.
bool mayHoldUnkeyedNumbers(DBFwIndex& table, TagCursor* cursor) {
  if (cursor->builder() != makeDecimalKey) return false;
  const uint32_t field = table.findField(cursor->keyText().c_str());
  if (field == 0) return false;
  const uint32_t decimals = table.fieldDecimals(field);
  const uint32_t length = table.fieldLength(field);
  const uint32_t fraction = decimals > 0 ? decimals + 1 : 0;
  return length >= fraction + 20;
}

// The union of the searches of every range; over the limit as soon as the
// records found so far exceed it.
int seekCollated(DBFwIndex& table, TagCursor* cursor, const char* low, uint32_t lowLength, const char* high,
                 uint32_t highLength, RecordSet* out, const RecordSet* within, const KeySearchReach& reach) {
  const std::vector<CharKeyRange> ranges =
      collationKeyRanges(reach.openLow ? nullptr : low, lowLength, reach.openHigh ? nullptr : high, highLength,
                         cursor->tree().keyLength());
  out->clear();
  RecordSet part;
  for (const CharKeyRange& r : ranges) {
    bool overLimit = false;
    KeySearchReach partReach = reach;
    partReach.openLow = r.openLow;
    partReach.openHigh = r.openHigh;
    partReach.overLimit = &overLimit;
    partReach.limit = reach.limit == UINT32_MAX || out->size() >= reach.limit
                          ? reach.limit
                          : reach.limit - static_cast<uint32_t>(out->size());
    const char* partHigh = r.openHigh ? nullptr : r.high.data();
    if (table.seekKeySorted(cursor, r.low.data(), static_cast<uint32_t>(r.low.size()), partHigh,
                             static_cast<uint32_t>(r.high.size()), &part, within, partReach) == 0) {
      return 0;
    }
    if (overLimit || (reach.limit != UINT32_MAX && out->size() + part.size() > reach.limit)) {
      out->clear();
      if (reach.overLimit != nullptr) *reach.overLimit = true;
      return 1;
    }
    *out = out->empty() ? std::move(part) : uniteSets(*out, part);
  }
  return 1;
}
}  // namespace

int SQLDBFFile::indexSearch(int32_t index, SQLConst* low, SQLConst* high, int mode) {
  return searchIndex(index, low, high, mode, UINT32_MAX);
}

int SQLDBFFile::indexSearchUpTo(int32_t index, SQLConst* low, SQLConst* high, int mode, uint32_t limit) {
  return searchIndex(index, low, high, mode, limit);
}

// The bounds of one search as the index reads them: key bytes, which ends
// are open, the low bound as a record number (for the record-number
// column), whether the bounds are texts a CHAR key compares by the
// collation, and whether the search is for the one INTEGER lowNumber (its
// key made from the number; the key bytes are then not written).
struct SearchKeys {
  char low[kMaxKeyBytes];
  char high[kMaxKeyBytes];
  uint32_t lowLength = 0;
  uint32_t highLength = 0;
  bool openLow = true;
  bool openHigh = true;
  bool collated = false;
  bool integerPoint = false;
  int32_t lowNumber = 0;
};

int SQLDBFFile::searchIndex(int32_t index, SQLConst* low, SQLConst* high, int mode, uint32_t limit) {
  struct Release {
    SQLConst*& a;
    SQLConst*& b;
    ~Release() {
      SQLTerm::release(a);
      SQLTerm::release(b);
    }
  } release{low, high};
  if (!table_->isOpen()) return 0;
  // An absent bound leaves its end of the range open: the search runs from
  // the first key or to the last, whatever keys NULL and the extreme values
  // of the type have.
  SearchKeys keys;
  keyOf(low, keys.low, &keys.lowLength);
  keyOf(high, keys.high, &keys.highLength);
  if ((isDateAlone(low) || isDateAlone(high)) && keysTimestamps(columnTypeOf(index))) {
    keyAsTimestamp(low, keys.low, &keys.lowLength);
    keyAsTimestamp(high, keys.high, &keys.highLength);
  }
  keys.openLow = low == nullptr;
  keys.openHigh = high == nullptr;
  if (index >= 0 && static_cast<uint32_t>(index) == hiddenIndex()) {
    if (low != nullptr) keys.lowNumber = low->asInt();
  } else {
    TagCursor* cursor = tagFor(index);
    keys.collated = cursor != nullptr && collatedBounds(cursor, low, high);
  }
  return searchKeys(index, keys, mode, limit);
}

int SQLDBFFile::indexSearchInteger(int32_t index, int32_t value, int mode) {
  if (!table_->isOpen()) return 0;
  SearchKeys keys;
  keys.openLow = keys.openHigh = false;
  keys.integerPoint = true;
  keys.lowNumber = value;
  return searchKeys(index, keys, mode, UINT32_MAX);
}

int SQLDBFFile::searchKeys(int32_t index, const SearchKeys& keys, int mode, uint32_t limit) {
  const bool recordNumber = index >= 0 && static_cast<uint32_t>(index) == hiddenIndex();
  DbfSearchState& s = *search_;
  s.pointIndex = -1;
  // Only a key range united into the top set may leave it unsorted (many
  // point ranges, as an IN over a long list gives, would otherwise merge the
  // growing set once each); every other step reads it settled.
  if (mode != 1 || recordNumber) settleSearch();
  const bool previousUnsorted = s.topUnsorted;
  bool resultUnsorted = false;
  TagCursor* cursor = nullptr;
  if (!recordNumber) {
    cursor = tagFor(index);
    if (cursor == nullptr) return 0;
  }
  hitPosition_ = 0;
  hitCount_ = 0;
  s.walkingHits = false;
  bool hasPrevious = false;
  std::optional<RecordSet> previous;  // nullopt: a marker (all records)
  if (mode == 0 || mode == 4) {
    s.stack.clear();
    s.searchedBuffered = false;
  }
  if (!recordNumber) {
    SQLVirtualFile* buffer = changeBuffer();
    if (buffer != nullptr && buffer->columnUpdated(index)) s.searchedBuffered = true;
  }
  if ((mode == 1 || mode == 2) && !s.stack.empty()) {
    hasPrevious = true;
    previous = std::move(s.stack.back());
    s.stack.pop_back();
  }
  if (mode == 0 || mode == 1 || mode == 2 || mode == 4 || !recordNumber) {
    s.bufferedHits.clear();
    s.hasBufferedHits = false;
  }
  if (mode == 4 || (mode != 0 && mode != 1 && mode != 2 && mode != 3)) {
    s.stack.emplace_back(RecordSet{});
    return 1;
  }
  if (mode == 2 && hasPrevious && previous && previous->size() <= static_cast<size_t>(std::max(0, smallSetLimit()))) {
    hitCount_ = static_cast<uint32_t>(previous->size());
    s.stack.push_back(std::move(previous));
    return 1;
  }
  std::optional<RecordSet> result = RecordSet{};
  if (recordNumber) {
    if (keys.openLow) {
      if (hasPrevious) s.stack.push_back(std::move(previous));
      return 0;
    }
    const int32_t n = keys.lowNumber;
    const RecordSet single = n > 0 ? RecordSet{static_cast<uint32_t>(n)} : RecordSet{};
    if (mode == 1 && hasPrevious) result = previous ? std::optional<RecordSet>(uniteSets(*previous, single)) : std::nullopt;
    else if (mode == 2 && hasPrevious && previous) result = n > 0 && setContains(*previous, static_cast<uint32_t>(n)) ? single : RecordSet{};
    else result = single;
    SQLVirtualFile* buffer = changeBuffer();
    if (n > 0 && buffer != nullptr && buffer->changedRecord(static_cast<uint32_t>(n)) != nullptr) {
      if (!setContains(s.bufferedHits, static_cast<uint32_t>(n))) s.bufferedHits = uniteSets(s.bufferedHits, single);
      s.hasBufferedHits = true;
    }
  } else {
    bool overLimit = false;
    KeySearchReach reach;
    reach.openLow = keys.openLow;
    reach.openHigh = keys.openHigh;
    reach.limit = limit;
    reach.overLimit = &overLimit;
    // The sets on the stack ascend, and so does what the search gives.
    const bool intersect = mode == 2 && hasPrevious && previous;
    // A repeated point search makes no new list: it fills the memory of the
    // hit list the walk before it gave up.
    RecordSet range = std::move(s.spare);
    s.spare = RecordSet{};
    range.clear();
    int found;
    if (keys.collated) {
      found = seekCollated(dbf(), cursor, keys.low, keys.lowLength, keys.high, keys.highLength, &range,
                           intersect ? &*previous : nullptr, reach);
    } else {
      found = keys.integerPoint
                  ? table_->seekIntegerSorted(cursor, keys.lowNumber, &range, intersect ? &*previous : nullptr)
                  : table_->seekKeySorted(cursor, keys.low, keys.lowLength, keys.high, keys.highLength, &range,
                                          intersect ? &*previous : nullptr, reach);
      if (found != 0 && !overLimit && mayHoldUnkeyedNumbers(dbf(), cursor)) {
        // Numbers of 20 and more whole digits are stored under the key of
        // zero: a range that leaves zero out still holds them.
        RecordSet zeros;
        KeySearchReach all;
        found = table_->seekKeySorted(cursor, "0", 1, "0", 1, &zeros, intersect ? &*previous : nullptr, all);
        if (!zeros.empty()) range = uniteSets(range, zeros);
      }
    }
    if (found == 0) {
      if (hasPrevious) s.stack.push_back(std::move(previous));
      if (checkError() == 0) setErrorObject(nullptr);
      return 0;
    }
    if (overLimit) {
      // Too wide to be worth the index: it stands for every record, which
      // leaves an intersection as it was and makes a union all records.
      if (mode == 2 && hasPrevious) result = std::move(previous);
      else result = std::nullopt;
    } else if (mode == 1 && hasPrevious) {
      if (previous) {
        resultUnsorted = previousUnsorted || (!previous->empty() && !range.empty() && range.front() <= previous->back());
        previous->insert(previous->end(), range.begin(), range.end());
        result = std::move(previous);
      } else {
        result = std::nullopt;
      }
    } else {
      result = std::move(range);
    }
  }
  // Of an unsorted set, an upper bound until it is settled (rowCount settles it).
  hitCount_ = result ? static_cast<uint32_t>(result->size()) : 0;
  s.stack.push_back(std::move(result));
  s.topUnsorted = resultUnsorted;
  // The one set of the search, all of it the key of that number.
  if (keys.integerPoint && !recordNumber && mode == 3 && !hasPrevious && s.stack.size() == 1 && s.stack.back()) {
    s.pointIndex = index;
    s.pointValue = keys.lowNumber;
  }
  checkError();
  return 1;
}

void SQLDBFFile::settleSearch() {
  DbfSearchState& s = *search_;
  if (!s.topUnsorted) return;
  settleTop(s);
  if (!s.stack.empty() && s.stack.back()) hitCount_ = static_cast<uint32_t>(s.stack.back()->size());
}

int SQLDBFFile::combineResults(int operation) {
  settleSearch();
  DbfSearchState& s = *search_;
  s.bufferedHits.clear();
  s.hasBufferedHits = false;
  s.walkingHits = false;
  s.pointIndex = -1;
  if (operation == 0) {
    s.stack.clear();
    s.searchedBuffered = false;
    return 1;
  }
  if (operation == 3) {
    s.stack.emplace_back(std::nullopt);
    return 0;
  }
  if (operation == 4) {
    s.stack.emplace_back(RecordSet{});
    return 1;
  }
  if (s.stack.size() < 2) return 1;
  std::optional<RecordSet> top = std::move(s.stack.back());
  s.stack.pop_back();
  std::optional<RecordSet>& below = s.stack.back();
  if (operation == 1) {
    if (!top) below = std::nullopt;
    else if (below) *below = uniteSets(*below, *top);
    return 1;
  }
  if (operation == 2) {
    if (!top) return 1;
    if (!below) below = std::move(top);
    else *below = intersectSets(*below, *top);
    return 1;
  }
  return 0;
}

int SQLDBFFile::firstHit() {
  settleSearch();
  DbfSearchState& s = *search_;
  if (s.stack.empty() || !s.stack.back()) {
    s.pointIndex = -1;
    s.walkPointIndex = -1;
    s.stack.clear();
    return firstRecord();
  }
  beginHitWalk();
  return settleHits(true);
}

void SQLDBFFile::beginHitWalk() {
  DbfSearchState& s = *search_;
  s.walkPointIndex = s.pointIndex;
  s.walkPointValue = s.pointValue;
  s.walkCounted = false;
  s.pointIndex = -1;
  // A small list is kept for the next search; a large one is let go.
  constexpr size_t kSpareLimit = 4096;
  s.spare = s.hits.capacity() <= kSpareLimit ? std::move(s.hits) : RecordSet{};
  s.spare.clear();
  s.hits = std::move(*s.stack.back());
  s.stack.clear();
  s.walkingHits = true;
  s.hitsNext = 0;
  s.prefetchedTo = 0;
  s.bufferedNext = 0;
  hitCount_ = static_cast<uint32_t>(s.hits.size());
  hitPosition_ = -1;
  currentBuffered_ = nullptr;
}

int SQLDBFFile::nextHit() {
  if (!search_->walkingHits) return nextRecord();
  return settleHits(false);
}

int SQLDBFFile::settleHits(bool) {
  DbfSearchState& s = *search_;
  SQLVirtualFile* buffer = changeBuffer();
  const uint32_t count = table_->recordCount();
  // Where no UPDATE of the transaction changed a column the search read, the
  // index's hits are right for every stored record the transaction changed:
  // a hit takes its buffered image, found by its number, and only the new
  // rows (the last images) are merged in. Else every buffered record is,
  // since a changed one may match where its stored key does not.
  const bool hitsOnly = buffer != nullptr && !s.hasBufferedHits && !s.searchedBuffered &&
                        buffer->newInPlaceCount() == 0;
  if (hitsOnly) s.bufferedNext = std::max(s.bufferedNext, buffer->changedCount() - buffer->appendedCount());
  for (;;) {
    // The next buffered record: those a record-number search found, else
    // every buffered record of the transaction.
    SQLRecord* buffered = nullptr;
    if (buffer != nullptr) {
      if (s.hasBufferedHits) {
        while (s.bufferedNext < s.bufferedHits.size() &&
               (buffered = buffer->changedRecord(s.bufferedHits[s.bufferedNext])) == nullptr)
          ++s.bufferedNext;
      } else {
        buffered = buffer->changedAt(s.bufferedNext);
      }
    }
    const bool hitLeft = s.hitsNext < s.hits.size();
    if (!hitLeft && buffered == nullptr) {
      currentBuffered_ = nullptr;
      return 0;
    }
    const uint32_t hit = hitLeft ? s.hits[s.hitsNext] : 0;
    if (buffered != nullptr && (!hitLeft || buffered->recNo() <= hit)) {
      if (hitLeft && buffered->recNo() == hit) ++s.hitsNext;
      ++s.bufferedNext;
      // A buffered change of a stored record reads its unchanged columns there.
      if (buffered->isFlagged() == 0 && buffered->recNo() <= count && gotoRecord(buffered->recNo()) == 0) return 0;
      currentBuffered_ = buffered;
      hitPosition_ = static_cast<int32_t>(s.hitsNext);
      return 1;
    }
    ++s.hitsNext;
    hitPosition_ = static_cast<int32_t>(s.hitsNext) - 1;
    if (hit == 0 || hit > count || (buffer != nullptr && buffer->isDeleted(hit) != 0)) continue;
    if (hitsOnly) {
      if (SQLRecord* image = buffer->findRecord(hit)) {
        // A buffered change of a stored record reads its unchanged columns there.
        if (gotoRecord(hit) == 0) return 0;
        currentBuffered_ = image;
        hitPosition_ = static_cast<int32_t>(s.hitsNext);
        return 1;
      }
    }
    // Where the next hits lie close behind this one (a range of keys stored
    // in key order), reading ahead copies the stretch of the file that holds
    // them, and they are read from there: that copy costs about what
    // reading kDenseHits records one by one costs. Else the next hits'
    // bytes travel from memory while this one is read and tested.
    constexpr size_t kDenseHits = 8;
    constexpr size_t kAheadHits = 8;
    const size_t last = s.hitsNext + kDenseHits - 1;
    const bool dense = last < s.hits.size() && s.hits[last] > hit &&
                       uint64_t{s.hits[last] - hit + 1} * table_->recordLength() <= File::kWindowBytes;
    if (!dense && s.prefetchedTo < s.hitsNext + kAheadHits / 2) {
      // The records of one search lie apart (the orders of a customer
      // spread over the file): their bytes are asked for up to kAheadHits
      // hits ahead, a batch at a time, so that their trips from memory
      // overlap instead of each hit waiting for its own.
      const size_t from = std::max<size_t>(s.prefetchedTo, s.hitsNext);
      const size_t to = std::min(s.hits.size(), s.hitsNext + kAheadHits);
      if (from < to) table_->prefetchRecords(s.hits.data() + from, to - from);
      s.prefetchedTo = static_cast<uint32_t>(s.hitsNext + kAheadHits);
    }
    if (table_->goTo(hit, dense) == 0) {
      checkError();
      return 0;
    }
    if (table_->isDeleted()) continue;
    currentBuffered_ = nullptr;
    return 1;
  }
}

TagCursor* SQLDBFFile::tagFor(int32_t index) {
  auto found = search_->tags.find(index);
  if (found == search_->tags.end()) {
    // A statement opens the tags it searches when it is read; a close and
    // open of this object since (every commit to the table reads its
    // headers again) forgot them, while the column list it was read with
    // may have stayed, and the statement with it.
    if (openIndexFor(columnAt(index)) == 0) return nullptr;
    found = search_->tags.find(index);
    if (found == search_->tags.end()) return nullptr;
  }
  return found->second.get();
}

int SQLDBFFile::openIndexFor(SQLColumn* column) {
  if (column == nullptr) return 0;
  if (isRecordNumberColumn(column) || (column->index() >= 0 && static_cast<uint32_t>(column->index()) == hiddenIndex()))
    return 1;
  const int32_t index = column->index();
  if (index < 0 || static_cast<uint32_t>(index) >= 2 * columnCount()) return 0;
  auto found = search_->tags.find(index);
  if (found == search_->tags.end()) {
    found = search_->tags.emplace(index, table_->isOpen() ? table_->findTag(column->name()) : nullptr).first;
  }
  return found->second ? 1 : 0;
}

int SQLDBFFile::indexCost(SQLColumn* column, uint32_t* pages, uint32_t* minimalPages) {
  if (openIndexFor(column) == 0 || column == nullptr) return 0;
  auto found = search_->tags.find(column->index());
  if (found == search_->tags.end() || !found->second) return 0;
  IndexTree& tree = found->second->tree();
  const uint8_t* header = tree.tagHeader();
  const uint32_t perPage = tree.maxEntries();
  if (header == nullptr || perPage == 0) return 0;
  const uint32_t count = recordCount();
  const uint32_t minimal = (count + perPage - 1) / perPage;
  const uint32_t used = store::getU32(header + 4);
  uint32_t estimate = used / 2 >= 2 ? used / 2 - 2 : 0;
  if (estimate < minimal) estimate = minimal;
  if (pages != nullptr) *pages = estimate;
  if (minimalPages != nullptr) *minimalPages = minimal;
  return 1;
}

double SQLDBFFile::indexRangeShare(SQLColumn* column, SQLConst* low, SQLConst* high) {
  if (column == nullptr || !table_->isOpen() || openIndexFor(column) == 0) return -1;
  auto found = search_->tags.find(column->index());
  if (found == search_->tags.end() || !found->second) return -1;
  TagCursor* cursor = found->second.get();
  // Texts a CHAR key compares by the collation, and the numbers stored
  // under the key of zero, are left to the caller's guess.
  if (collatedBounds(cursor, low, high) || mayHoldUnkeyedNumbers(dbf(), cursor)) return -1;
  char lowKey[kMaxKeyBytes];
  char highKey[kMaxKeyBytes];
  uint32_t lowLength = 0, highLength = 0;
  keyOf(low, lowKey, &lowLength);
  keyOf(high, highKey, &highLength);
  if (keysTimestamps(column->type())) {
    keyAsTimestamp(low, lowKey, &lowLength);
    keyAsTimestamp(high, highKey, &highLength);
  }
  const double share = dbf().estimateKeyShare(cursor, low != nullptr ? lowKey : nullptr, lowLength,
                                              high != nullptr ? highKey : nullptr, highLength);
  return cursor->tree().error().empty() ? share : -1;
}

double SQLDBFFile::indexDistinctKeys(SQLColumn* column, double* together) {
  if (together != nullptr) *together = 0;
  if (column == nullptr || openIndexFor(column) == 0) return 0;
  auto found = search_->tags.find(column->index());
  if (found == search_->tags.end() || !found->second) return 0;
  double nearShare = 0;
  const double distinct = found->second->tree().estimateDistinctKeys(recordCount(), kDistinctSamples, &nearShare);
  // A page that cannot be read leaves the estimate to the caller's guess;
  // the search that reads it reports the fault.
  if (!found->second->tree().error().empty()) return 0;
  if (together != nullptr) *together = nearShare;
  return distinct;
}

}  // namespace lomasql
