// Counting the hits of a search for one INTEGER without reading their
// records: a join that only counts the records a key finds (a COUNT of the
// rows joined to each customer) needs no more of them than how many there
// are, as an index would answer it.
//
// Why the count is the rows a walk would give: each hit would be read,
// skipped when deleted, and tested by its field's number (the search's
// range is a superset). So the table must be shown to have no deleted
// record, a whole number in the searched field of every record, and a tag
// holding exactly one entry for each record, under the key of that number;
// then the entries of the key are the records whose field equals it. A
// COUNT of a field counts every row when the field holds a whole number in
// every record. Showing it reads the whole data file and walks the tag, so
// the answer is kept under the data stamp (every change of any table moves
// it), the file's layout and its record count, and it is looked for only
// once a later run asks under the same stamp: a table that changes between
// the runs never pays for the pass.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "sql_engine/foundation/store/byte_order.h"
#include "sql_engine/foundation/store/dbf_with_index.h"
#include "sql_engine/foundation/store/index_keys.h"
#include "sql_engine/foundation/store/page_cache.h"
#include "sql_engine/sql/expr/data_epoch.h"
#include "sql_engine/sql/store/dbf_search_state.h"
#include "sql_engine/sql/store/sql_dbf_file.h"
#include "sql_engine/sql/txn/virtual_file.h"

namespace lomasql {

namespace {
// One read of the pass takes about this many bytes of records.
constexpr uint32_t kPassBytes = 256 * 1024;
}  // namespace

int64_t SQLDBFFile::takeRestOfPointHits(int32_t keyIndex, int32_t value, const int32_t* counted, uint32_t count) {
  DbfSearchState& s = *search_;
  if (!table_->isOpen() || !s.walkingHits || s.hasBufferedHits || s.walkPointIndex != keyIndex ||
      s.walkPointValue != value) {
    return -1;
  }
  SQLVirtualFile* buffer = changeBuffer();
  if (buffer != nullptr && buffer->isEmpty() == 0) return -1;
  // A walk begun unread was shown countable for the same fields at its start.
  if (!s.walkCounted && !hitsCountable(keyIndex, counted, count)) return -1;
  const uint32_t records = table_->recordCount();
  int64_t rest = 0;
  for (size_t at = s.hitsNext; at < s.hits.size(); ++at) rest += s.hits[at] != 0 && s.hits[at] <= records ? 1 : 0;
  s.hitsNext = static_cast<uint32_t>(s.hits.size());
  hitPosition_ = static_cast<int32_t>(s.hitsNext);
  return rest;
}

int SQLDBFFile::takeFirstPointHitUnread(int32_t keyIndex, int32_t value, const int32_t* counted, uint32_t count) {
  settleSearch();
  DbfSearchState& s = *search_;
  if (!table_->isOpen() || s.pointIndex != keyIndex || s.pointValue != value || s.stack.size() != 1 || !s.stack.back() ||
      s.hasBufferedHits) {
    return -1;
  }
  SQLVirtualFile* buffer = changeBuffer();
  if (buffer != nullptr && buffer->isEmpty() == 0) return -1;
  if (!hitsCountable(keyIndex, counted, count)) return -1;
  beginHitWalk();
  const uint32_t records = table_->recordCount();
  while (s.hitsNext < s.hits.size() && (s.hits[s.hitsNext] == 0 || s.hits[s.hitsNext] > records)) ++s.hitsNext;
  if (s.hitsNext == s.hits.size()) {
    hitPosition_ = static_cast<int32_t>(s.hitsNext);
    return 0;
  }
  hitPosition_ = static_cast<int32_t>(s.hitsNext++);
  s.walkCounted = true;
  return 1;
}

bool SQLDBFFile::hitsCountable(int32_t keyIndex, const int32_t* counted, uint32_t count) {
  DbfSearchState::HitCountProof& proof = search_->proof;
  const data_epoch::Stamp now = data_epoch::current();
  const uint64_t layout = table_->layoutStamp();
  const uint32_t records = table_->recordCount();
  const bool sameFields = !proof.fields.empty() && proof.fields[0] == keyIndex && proof.fields.size() == count + 1 &&
                          std::equal(counted, counted + count, proof.fields.begin() + 1);
  if (proof.data == now.data && proof.layout == layout && proof.records == records && sameFields) {
    if (proof.answer >= 0) return proof.answer == 1;
    if (proof.askedRun == now.run) return false;
    proof.answer = provesHitCounts(keyIndex, counted, count) ? 1 : 0;
    return proof.answer == 1;
  }
  proof.data = now.data;
  proof.layout = layout;
  proof.records = records;
  proof.fields.assign(1, keyIndex);
  proof.fields.insert(proof.fields.end(), counted, counted + count);
  proof.askedRun = now.run;
  proof.answer = -1;
  return false;
}

bool SQLDBFFile::provesHitCounts(int32_t keyIndex, const int32_t* counted, uint32_t count) {
  StoredFieldPlace key;
  if (!fieldPlace(keyIndex, &key) || key.type != 'N' || key.decimals != 0) return false;
  std::vector<StoredFieldPlace> whole(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!fieldPlace(counted[i], &whole[i])) return false;
  }
  // A plain ascending tag of INTEGER keys on this very field: a unique tag
  // leaves records out.
  TagCursor* cursor = tagFor(keyIndex);
  if (cursor == nullptr || table_->indexFile() == nullptr || cursor->rebind(table_->indexFile()) == 0) return false;
  IndexTree& tree = cursor->tree();
  if (cursor->builder() != makeIntKey || tree.keyLength() != 4 || tree.unique() || tree.descending()) return false;
  if (table_->findField(cursor->keyText().c_str()) != static_cast<uint32_t>(keyIndex) + 1) return false;

  // Every record live, each counted field and the key field a whole number.
  const uint32_t total = table_->recordCount();
  const uint32_t recordLength = table_->recordLength();
  if (recordLength == 0) return false;
  const uint64_t fileBytes = uint64_t{table_->headerLength()} + uint64_t{total} * recordLength;
  const bool once = fileBytes > uint64_t{page_cache::capacity()} * page_cache::kPageSize / 2;
  const uint32_t span = std::max<uint32_t>(1, kPassBytes / recordLength);
  std::vector<uint8_t> block(size_t{std::min(span, std::max<uint32_t>(total, 1))} * recordLength);
  std::vector<int32_t> numbers(total);
  for (uint32_t first = 1; first <= total;) {
    const uint32_t n = std::min(span, total - first + 1);
    if (table_->readRecords(first, n, block.data(), once) == 0) {
      table_->clearErrors();
      return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* record = block.data() + size_t{i} * recordLength;
      if (record[0] != ' ') return false;
      int32_t number = 0;
      for (const StoredFieldPlace& place : whole) {
        if (!recordFieldInteger(record, place, &number)) return false;
      }
      if (!recordFieldInteger(record, key, &numbers[first - 1 + i])) return false;
    }
    first += n;
  }

  // One entry a record, under its field's number.
  std::vector<uint64_t> seen((size_t{total} + 64) / 64, 0);
  uint64_t met = 0;
  bool differs = false;
  const uint32_t item = tree.itemLength();
  const int32_t walked = table_->walkTag(cursor, [&](const uint8_t* entries, uint32_t n) {
    const uint8_t* entry = entries;
    for (uint32_t i = 0; i < n; ++i, entry += item) {
      const uint32_t recno = store::getU32(entry);
      if (recno - 1 >= total) {  // 0 wraps
        differs = true;
        return false;
      }
      uint64_t& word = seen[recno / 64];
      const uint64_t bit = uint64_t{1} << (recno % 64);
      if ((word & bit) != 0 || static_cast<int32_t>(store::getU32(entry + 4)) != numbers[recno - 1]) {
        differs = true;
        return false;
      }
      word |= bit;
    }
    met += n;
    return true;
  });
  if (walked == 0) table_->clearErrors();
  return walked != 0 && !differs && met == total;
}

}  // namespace lomasql
