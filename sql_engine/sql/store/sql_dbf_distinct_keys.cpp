// The records a DISTINCT over one INTEGER column must read, found by walking
// the column's tag instead of reading the whole data file: one live record
// for each key that stands for exactly one value, every live record for a
// key that may stand for several.
//
// Why one record a key is enough: the tag's 4-byte keys are made from each
// record's field by the integer key builder, and the table writes its
// INTEGER fields as an optional "-" and digits, so two records with an
// equal key hold equal numbers. Two keys are exceptions and every record of
// them is read: the lowest (blank fields, which read as NULL, share it with
// numbers at or below the 32-bit minimum) and the highest (numbers at or
// above the 32-bit maximum, clamped). The record read for a key must spell
// the key's number as the table writes it; one that does not (a field
// written by some other program) makes every record of that key read, and
// the usual comparison of values decides.
//
// Deleted records keep their entries until the table is packed, so a key
// counts only through a live record: a deleted one is passed over for the
// key's next record. The walk proves the tag covers the table: one entry for
// each record, none for a record that is not there.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sql_engine/foundation/store/dbf_layout.h"
#include "sql_engine/foundation/store/dbf_with_index.h"
#include "sql_engine/foundation/store/byte_order.h"
#include "sql_engine/foundation/store/index_keys.h"
#include "sql_engine/foundation/store/page_cache.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/store/dbf_search_state.h"
#include "sql_engine/sql/store/sql_dbf_file.h"
#include "sql_engine/sql/txn/virtual_file.h"

namespace lomasql {

namespace {

// Below this many records the work is small whatever the keys.
constexpr uint32_t kSmallTable = 1024;
// The widest INTEGER field: every value written fits the 32-bit key, and a
// wider field reads as NUMERIC.
constexpr uint32_t kWidestField = 10;
// Past the page cache, records at most this far apart are read in one
// transfer, and one transfer reads at most kSpanBytes. A file the cache
// holds is read record by record (adjacent ones at once, up to
// kCachedSpanBytes): copying the bytes between them would cost more.
constexpr uint32_t kGapBytes = 16 * 1024;
constexpr uint32_t kSpanBytes = 1024 * 1024;
constexpr uint32_t kCachedSpanBytes = 64 * 1024;
// The most memory the bytes of the records found may take; past it the
// reader reads them again.
constexpr size_t kImageBudget = size_t{32} * 1024 * 1024;

// The entries of one key.
struct KeyRun {
  int32_t key;
  uint32_t first;  // the record of the key's first entry
  bool all;        // every live record of the key is wanted
  bool blank;      // a field of blanks of this key was taken already
  bool taken;      // a record of this key was taken
};

// Whether the field holds a whole number as the table writes one, and the
// number: blanks, an optional "-", then digits without a leading zero (or
// the one "0"), within 32 bits.
bool spelledKey(const uint8_t* field, uint32_t length, int32_t* key) {
  uint32_t i = 0;
  while (i < length && field[i] == ' ') ++i;
  const bool negative = i < length && field[i] == '-';
  if (negative) ++i;
  if (i == length || (field[i] == '0' && i + 1 != length)) return false;
  int64_t value = 0;
  for (; i < length; ++i) {
    if (field[i] < '0' || field[i] > '9') return false;
    value = value * 10 + (field[i] - '0');
  }
  if (negative && value == 0) return false;
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return false;
  *key = static_cast<int32_t>(value);
  return true;
}

// Whether the field holds key as the table writes a whole number.
bool spellsKey(const uint8_t* field, uint32_t length, int32_t key) {
  int32_t spelled = 0;
  return spelledKey(field, length, &spelled) && spelled == key;
}

bool isBlank(const uint8_t* field, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i)
    if (field[i] != ' ') return false;
  return true;
}

// A record to read for a run, with what deciding on it takes: the read pass
// meets the runs in record order, far apart in the list of runs, and
// fetching each from there costs a cache miss a record on a large table.
struct Wanted {
  uint32_t recno;
  uint32_t run;
  int32_t key;  // the run's key
  bool all;     // every live record of the run is wanted
};

// Items into ascending order of the 32 bits bitsOf gives for each: two
// counting passes of 16 bits each, linear where a comparison sort of the
// ~100k items of a large table is not. scratch: room the passes use.
template <class Item, class Bits>
void sortByBits(std::vector<Item>* items, std::vector<Item>* scratch, Bits bitsOf) {
  constexpr size_t kFew = size_t{1} << 16;  // below, the counts would cost more than they save
  if (items->size() < kFew) {
    std::sort(items->begin(), items->end(), [&](const Item& a, const Item& b) { return bitsOf(a) < bitsOf(b); });
    return;
  }
  scratch->resize(items->size());
  std::vector<uint32_t> counts(size_t{1} << 16);
  for (const uint32_t shift : {0u, 16u}) {
    std::fill(counts.begin(), counts.end(), 0);
    for (const Item& item : *items) ++counts[(bitsOf(item) >> shift) & 0xFFFF];
    uint32_t at = 0;
    for (uint32_t& c : counts) {
      const uint32_t n = c;
      c = at;
      at += n;
    }
    for (const Item& item : *items) (*scratch)[counts[(bitsOf(item) >> shift) & 0xFFFF]++] = item;
    items->swap(*scratch);
  }
}

// Wanted records into ascending record order.
void sortByRecord(std::vector<Wanted>* items, std::vector<Wanted>* scratch) {
  sortByBits(items, scratch, [](const Wanted& w) { return w.recno; });
}

}  // namespace

bool SQLDBFFile::storedWholeNumberField(SQLColumn* column, uint32_t* slot, uint32_t* offset, uint32_t* length) {
  if (!table_->isOpen() || column == nullptr) return false;
  SQLVirtualFile* buffer = changeBuffer();
  if (buffer != nullptr && buffer->isEmpty() == 0) return false;
  const int32_t index = column->index();
  if (index < 0 || static_cast<uint32_t>(index) >= hiddenIndex()) return false;
  if (table_->isLongNameSlot(static_cast<uint32_t>(index))) return false;
  *slot = static_cast<uint32_t>(index) + 1;
  *length = table_->fieldLength(*slot);
  if (table_->fieldType(*slot) != 'N' || table_->fieldDecimals(*slot) != 0 || *length == 0 || *length > kWidestField)
    return false;
  *offset = table_->fieldOffset(*slot);
  return *offset != 0 && *offset + *length <= table_->recordLength();
}

bool SQLDBFFile::firstRecordsOfKeys(SQLColumn* column, std::vector<uint32_t>* records, bool* keyOrder,
                                    RecordImages* images, bool* valuesDiffer, std::vector<int32_t>* keys) {
  records->clear();
  if (keys != nullptr) keys->clear();
  if (valuesDiffer != nullptr) *valuesDiffer = false;
  if (images != nullptr) images->clear();
  *keyOrder = false;
  // The transaction's own changes are neither in the file nor in the tag.
  uint32_t slot = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
  if (!storedWholeNumberField(column, &slot, &offset, &length)) return false;
  const int32_t index = column->index();
  const uint32_t recordLength = table_->recordLength();
  if (openIndexFor(column) == 0) return false;
  auto found = search_->tags.find(index);
  if (found == search_->tags.end() || !found->second) return false;
  TagCursor* cursor = found->second.get();
  // The tag as the index holds it now (the cursor may be older).
  if (table_->indexFile() == nullptr || cursor->rebind(table_->indexFile()) == 0) return false;
  // A plain ascending tag of integer keys on this very field: a unique tag
  // leaves records out, a descending one walks the other way.
  IndexTree& tree = cursor->tree();
  if (cursor->builder() != makeIntKey || tree.keyLength() != 4 || tree.unique() || tree.descending()) return false;
  if (table_->findField(cursor->keyText().c_str()) != slot) return false;

  const uint32_t total = table_->recordCount();
  // A data file larger than half the cache is read past it: the pass would
  // push the tag's pages out for records read once.
  const uint64_t fileBytes = uint64_t{table_->headerLength()} + uint64_t{total} * recordLength;
  const bool once = fileBytes > uint64_t{page_cache::capacity()} * page_cache::kPageSize / 2;
  std::vector<KeyRun> runs;
  std::vector<uint64_t> seen((size_t{total} + 64) / 64, 0);
  uint32_t met = 0;
  bool foreign = false;
  const uint32_t item = tree.itemLength();
  // Mostly distinct: a row for nearly every record of a large table gains
  // nothing over reading the rows.
  const size_t mostRuns = total >= kSmallTable ? total / 2 : SIZE_MAX;
  uint64_t* const seenWords = seen.data();
  int64_t lastKey = INT64_MIN;  // no key of 32 bits
  bool rising = true;           // each key above the one before
  const int32_t walked = table_->walkTag(cursor, [&](const uint8_t* entries, uint32_t count) {
    const uint8_t* entry = entries;
    for (uint32_t i = 0; i < count; ++i, entry += item) {
      const uint32_t recno = store::getU32(entry);
      if (recno - 1 >= total) {  // 0 wraps
        foreign = true;
        return false;
      }
      uint64_t& word = seenWords[recno / 64];
      const uint64_t bit = uint64_t{1} << (recno % 64);
      if ((word & bit) != 0) {
        foreign = true;
        return false;
      }
      word |= bit;
      const auto key = static_cast<int32_t>(store::getU32(entry + 4));
      if (key != lastKey) {
        rising = rising && key > lastKey;
        lastKey = key;
        runs.push_back(KeyRun{key, recno, key == INT32_MIN || key == INT32_MAX, false, false});
        if (runs.size() > mostRuns) return false;
      }
    }
    met += count;
    return true;
  });
  if (walked == 0 || foreign || met != total) return false;

  // Rounds of reads. A deleted record or a misspelt key makes every record
  // of its key read next round.
  std::vector<Wanted> pending;
  std::vector<Wanted> later;
  std::vector<Wanted> scratch;
  std::vector<uint8_t> keyEntries(item, 0);
  // Whether every record taken is the one record of its key and spells
  // it (for the lowest key: holds blanks, NULL): the keys differ, so do
  // their values. A key whose first record is deleted keeps it when just
  // one of its other records is live.
  bool oneEach = rising;
  auto readAllOf = [&](uint32_t r, std::vector<Wanted>* into) {
    runs[r].all = true;
    uint8_t* entry = keyEntries.data();
    store::putU32(entry + 4, static_cast<uint32_t>(runs[r].key));
    return tree.rangeSearch(entry, entry, [&](uint32_t recno) {
      if (recno == 0 || recno > total) return false;
      into->push_back(Wanted{recno, r, runs[r].key, true});
      return true;
    }) != 0;
  };
  for (uint32_t r = 0; r < runs.size(); ++r) {
    if (runs[r].all) {
      // The clamped highest numbers may be several. The lowest key is a
      // field of blanks, as no whole number of up to 10 characters reaches
      // it: one of them is taken, the rest are the same NULL.
      if (runs[r].key == INT32_MAX) oneEach = false;
      if (!readAllOf(r, &pending)) return false;
    } else {
      pending.push_back(Wanted{runs[r].first, r, runs[r].key, false});
    }
  }
  // The records taken, in the order taken, and their bytes (the same
  // order) while they fit the budget.
  struct Taken {
    uint32_t run;
    uint32_t recno;
  };
  std::vector<Taken> taken;
  bool keep = images != nullptr && size_t{recordLength} * pending.size() <= kImageBudget;
  std::vector<uint8_t> imageBytes;
  if (keep) RecordImages::reserve(&imageBytes, recordLength, pending.size());
  std::vector<uint64_t> isTaken(seen.size(), 0);
  auto take = [&](uint32_t recno, uint32_t r, const uint8_t* bytes) {
    const uint64_t bit = uint64_t{1} << (recno % 64);
    if ((isTaken[recno / 64] & bit) != 0) return;
    isTaken[recno / 64] |= bit;
    taken.push_back(Taken{r, recno});
    if (runs[r].taken) oneEach = false;
    runs[r].taken = true;
    if (!keep) return;
    if (imageBytes.size() + recordLength > kImageBudget) {
      keep = false;
      imageBytes = std::vector<uint8_t>();
      return;
    }
    imageBytes.insert(imageBytes.end(), bytes, bytes + recordLength);
  };
  // Records in file order, those close together in one read.
  const uint32_t gap = once ? std::max<uint32_t>(1, kGapBytes / recordLength) : 1;
  const uint32_t span = std::max<uint32_t>(1, (once ? kSpanBytes : kCachedSpanBytes) / recordLength);
  std::vector<uint8_t> block(size_t{std::min(span, total)} * recordLength);
  while (!pending.empty()) {
    sortByRecord(&pending, &scratch);
    later.clear();
    for (size_t i = 0; i < pending.size();) {
      const uint32_t first = pending[i].recno;
      size_t end = i + 1;
      while (end < pending.size() && pending[end].recno - pending[end - 1].recno <= gap &&
             pending[end].recno - first < span)
        ++end;
      const uint32_t count = pending[end - 1].recno - first + 1;
      if (table_->readRecords(first, count, block.data(), once) == 0) return false;
      for (; i < end; ++i) {
        const Wanted& want = pending[i];
        const uint32_t recno = want.recno;
        const uint8_t* record = block.data() + size_t{recno - first} * recordLength;
        const uint8_t* field = record + offset;
        const bool deleted = record[0] == '*';
        if (want.all) {
          if (deleted) continue;
          // Blank fields all read as NULL: one of them does.
          if (isBlank(field, length)) {
            KeyRun& run = runs[want.run];
            if (run.blank) continue;
            run.blank = true;
          }
          take(recno, want.run, record);
          if (want.key == INT32_MIN ? !isBlank(field, length) : !spellsKey(field, length, want.key)) oneEach = false;
          continue;
        }
        const bool spelt = !deleted && spellsKey(field, length, want.key);
        if (!deleted) take(recno, want.run, record);
        if (!deleted && !spelt) oneEach = false;
        if (deleted || !spelt) {
          if (!readAllOf(want.run, &later)) return false;
        }
      }
    }
    pending.swap(later);
  }
  // Key order (a run's records after those of the runs before) when the
  // records' bytes are at hand or the cache holds the file; else file order,
  // each page read once.
  *keyOrder = keep || !once;
  if (valuesDiffer != nullptr) *valuesDiffer = oneEach;
  if (!*keyOrder) {
    records->reserve(taken.size());
    for (const Taken& t : taken) records->push_back(t.recno);
    std::sort(records->begin(), records->end());
    return true;
  }
  // Placed by counting the records of each run (stable: a run's records in
  // the order taken).
  std::vector<uint32_t> placeOf(runs.size() + 1, 0);
  for (const Taken& t : taken) ++placeOf[t.run + 1];
  for (size_t r = 1; r < placeOf.size(); ++r) placeOf[r] += placeOf[r - 1];
  records->resize(taken.size());
  std::vector<uint32_t> order(keep ? taken.size() : 0);
  const bool keyed = keys != nullptr && oneEach;
  if (keyed) keys->resize(taken.size());
  for (size_t i = 0; i < taken.size(); ++i) {
    const uint32_t place = placeOf[taken[i].run]++;
    (*records)[place] = taken[i].recno;
    if (keep) order[place] = static_cast<uint32_t>(i);
    if (keyed) (*keys)[place] = runs[taken[i].run].key;
  }
  if (keep) {
    images->length = recordLength;
    images->bytes = std::make_shared<const std::vector<uint8_t>>(std::move(imageBytes));
    images->order = std::make_shared<const std::vector<uint32_t>>(std::move(order));
  }
  return true;
}

namespace {

// A number met in the scan and its first record, while they are gathered;
// the set finds a number by its bits (open addressing, at most half full).
struct NumberRecord {
  int32_t number;
  uint32_t recno;  // 0: a free slot
};

class NumberSet {
 public:
  // Adds number with its record unless it is in the set.
  void add(int32_t number, uint32_t recno) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = spread(number) & mask;; i = (i + 1) & mask) {
      NumberRecord& slot = slots_[i];
      if (slot.recno == 0) {
        slot = NumberRecord{number, recno};
        ++count_;
        return;
      }
      if (slot.number == number) return;
    }
  }
  // The numbers with their records, in no order.
  std::vector<NumberRecord> take() {
    std::vector<NumberRecord> all;
    all.reserve(count_);
    for (const NumberRecord& slot : slots_)
      if (slot.recno != 0) all.push_back(slot);
    slots_.clear();
    slots_.shrink_to_fit();
    count_ = 0;
    return all;
  }

 private:
  static size_t spread(int32_t number) {
    return static_cast<size_t>((uint64_t{static_cast<uint32_t>(number)} * 0x9E3779B97F4A7C15ull) >> 32);
  }
  void grow() {
    std::vector<NumberRecord> old(slots_.empty() ? 1024 : slots_.size() * 2, NumberRecord{0, 0});
    old.swap(slots_);
    count_ = 0;
    for (const NumberRecord& slot : old)
      if (slot.recno != 0) add(slot.number, slot.recno);
  }

  std::vector<NumberRecord> slots_;
  size_t count_ = 0;
};

// The numbers ascending: their bits with the sign turned, so that the
// unsigned order is the signed one.
void sortByNumber(std::vector<NumberRecord>* items, std::vector<NumberRecord>* scratch) {
  sortByBits(items, scratch, [](const NumberRecord& r) { return static_cast<uint32_t>(r.number) ^ 0x80000000u; });
}

// Records read at once by the scan of firstRecordsOfNumbers.
constexpr uint32_t kScanRunBytes = 64 * 1024;

}  // namespace

bool SQLDBFFile::firstRecordsOfNumbers(SQLColumn* column, std::vector<uint32_t>* records, std::vector<int32_t>* keys) {
  records->clear();
  keys->clear();
  uint32_t slot = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
  if (!storedWholeNumberField(column, &slot, &offset, &length)) return false;
  const uint32_t recordLength = table_->recordLength();
  const uint32_t total = table_->recordCount();
  if (total == 0) return false;

  const uint32_t perRun = kScanRunBytes / recordLength > 0 ? kScanRunBytes / recordLength : 1;
  std::vector<uint8_t> run(size_t(perRun) * recordLength);
  NumberSet seen;
  uint32_t blankAt = 0;  // the first live record of blanks (NULL), or 0
  for (uint32_t first = 1; first <= total;) {
    const uint32_t n = total - first + 1 < perRun ? total - first + 1 : perRun;
    if (table_->readRecords(first, n, run.data()) == 0) return false;
    const uint8_t* record = run.data();
    for (uint32_t k = 0; k < n; ++k, record += recordLength) {
      if (record[0] == '*') continue;  // deleted
      const uint8_t* field = record + offset;
      int32_t number = 0;
      if (spelledKey(field, length, &number)) {
        seen.add(number, first + k);
      } else if (isBlank(field, length)) {
        if (blankAt == 0) blankAt = first + k;
      } else {
        return false;  // another spelling: the values decide
      }
    }
    first += n;
  }
  std::vector<NumberRecord> found = seen.take();
  std::vector<NumberRecord> scratch;
  sortByNumber(&found, &scratch);
  scratch = std::vector<NumberRecord>();
  // No field of up to 10 characters spells the lowest number: it stands
  // for the blanks, the lowest value.
  const size_t count = found.size() + (blankAt != 0 ? 1 : 0);
  records->reserve(count);
  keys->reserve(count);
  if (blankAt != 0) {
    records->push_back(blankAt);
    keys->push_back(INT32_MIN);
  }
  for (const NumberRecord& r : found) {
    records->push_back(r.recno);
    keys->push_back(r.number);
  }
  return !records->empty();
}

}  // namespace lomasql
