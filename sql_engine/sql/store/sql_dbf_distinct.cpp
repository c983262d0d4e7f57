// The first live record of each distinct content of some fields, found by
// reading the data file in large runs of records instead of row by row: a
// DISTINCT over stored columns then decodes one record a distinct content
// instead of every record. A field's value is decoded from its bytes and
// its descriptor alone, so records with equal field bytes have equal values;
// records with different bytes may still have equal values (blanks, leading
// zeros, collation), which the caller settles by comparing the values.
#include <bit>
#include <cstring>
#include <vector>

#include "sql_engine/foundation/store/dbf_layout.h"
#include "sql_engine/foundation/store/dbf_with_index.h"
#include "sql_engine/sql/store/sql_dbf_file.h"
#include "sql_engine/sql/txn/virtual_file.h"

namespace lomasql {

namespace {

// Every bit of the word moves every bit of the result: the contents differ
// mostly in their last bytes (digits after blanks).
inline uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

// The bits of a word loaded from memory that hold its first bytes bytes
// (all for 0: a full word).
inline uint64_t lastWordMask(uint32_t bytes) {
  if (bytes == 0) return ~uint64_t{0};
  const uint64_t low = (uint64_t{1} << (8 * bytes)) - 1;
  if constexpr (std::endian::native == std::endian::little) return low;
  return ~(~uint64_t{0} >> (8 * bytes));
}

// A set of fixed-width byte strings, kept and compared as 8-byte words
// (open addressing; a slot holds an entry's number and part of its hash).
// Reads the 8 bytes from each word's start, so up to 7 bytes past the last
// byte of a content: the caller's buffers keep that slack. Fixed is the
// number of words when known when compiled (the common short contents),
// else 0.
template <uint32_t Fixed>
class ContentSet {
 public:
  explicit ContentSet(uint32_t width) : words_(Fixed != 0 ? Fixed : (width + 7) / 8), lastMask_(lastWordMask(width % 8)) {}

  // Adds the width bytes at content; true when they were not in the set.
  bool insert(const uint8_t* content) {
    const uint32_t words = Fixed != 0 ? Fixed : words_;
    uint64_t fewWords[Fixed != 0 ? Fixed : 4];
    std::vector<uint64_t> manyWords;
    uint64_t* w = fewWords;
    if (Fixed == 0 && words > 4) {
      manyWords.resize(words);
      w = manyWords.data();
    }
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (uint32_t j = 0; j < words; ++j) {
      std::memcpy(&w[j], content + 8 * j, 8);
      if (j + 1 == words) w[j] &= lastMask_;
      h = mix(h ^ w[j]);
    }
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    const auto tag = static_cast<uint32_t>(h >> 32);
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const Slot slot = slots_[i];
      if (slot.entry == kFree) {
        slots_[i] = Slot{count_++, tag};
        stored_.insert(stored_.end(), w, w + words);
        return true;
      }
      if (slot.tag != tag) continue;
      const uint64_t* kept = stored_.data() + size_t(slot.entry) * words;
      uint32_t j = 0;
      while (j < words && kept[j] == w[j]) ++j;
      if (j == words) return false;
    }
  }

 private:
  static constexpr uint32_t kFree = UINT32_MAX;
  struct Slot {
    uint32_t entry;  // kFree: free
    uint32_t tag;    // the entry's hash, high half
  };

  void grow() {
    slots_.assign(slots_.empty() ? 1024 : slots_.size() * 2, Slot{kFree, 0});
    const size_t mask = slots_.size() - 1;
    const uint32_t words = Fixed != 0 ? Fixed : words_;
    for (uint32_t e = 0; e < count_; ++e) {
      uint64_t h = 0x9E3779B97F4A7C15ull;
      for (uint32_t j = 0; j < words; ++j) h = mix(h ^ stored_[size_t(e) * words + j]);
      size_t i = h & mask;
      while (slots_[i].entry != kFree) i = (i + 1) & mask;
      slots_[i] = Slot{e, static_cast<uint32_t>(h >> 32)};
    }
  }

  uint32_t words_;
  uint64_t lastMask_;             // the bytes of the last word that belong to a content
  uint32_t count_ = 0;
  std::vector<uint64_t> stored_;  // words_ words an entry
  std::vector<Slot> slots_;
};

// Room past the last byte of a content that the set may read.
constexpr uint32_t kSlack = 8;
// Records read at once: enough to make each read cheap, little memory.
constexpr uint32_t kRunBytes = 64 * 1024;
// Below this many records the work is small whatever the contents.
constexpr uint32_t kSmallTable = 1024;

struct Span {
  uint32_t offset;
  uint32_t length;
};

// The scan of firstRecordsOfContents over the records of table; false when
// a read fails or the contents prove mostly distinct.
template <uint32_t Fixed>
bool firstRecordsOf(DBFwIndex& table, const std::vector<Span>& spans, uint32_t width, std::vector<uint32_t>* records) {
  const uint32_t total = table.recordCount();
  const uint32_t length = table.recordLength();
  const uint32_t perRun = kRunBytes / length > 0 ? kRunBytes / length : 1;
  std::vector<uint8_t> run(size_t(perRun) * length + kSlack);
  std::vector<uint8_t> joined(width + kSlack);
  ContentSet<Fixed> seen(width);
  const uint32_t offset = spans[0].offset;
  const bool single = spans.size() == 1;
  for (uint32_t first = 1; first <= total;) {
    const uint32_t n = total - first + 1 < perRun ? total - first + 1 : perRun;
    if (table.readRecords(first, n, run.data()) == 0) return false;
    const uint8_t* record = run.data();
    for (uint32_t k = 0; k < n; ++k, record += length) {
      if (record[0] == '*') continue;  // deleted
      const uint8_t* content = record + offset;
      if (!single) {
        uint8_t* to = joined.data();
        for (const Span& s : spans) {
          std::memcpy(to, record + s.offset, s.length);
          to += s.length;
        }
        content = joined.data();
      }
      if (seen.insert(content)) records->push_back(first + k);
    }
    // Mostly distinct: a row for nearly every record of a large table
    // gains nothing over reading the rows.
    if (total >= kSmallTable && records->size() > total / 2) return false;
    first += n;
  }
  return true;
}

}  // namespace

bool SQLDBFFile::firstRecordsOfContents(const int32_t* indices, uint32_t count, std::vector<uint32_t>* records) {
  records->clear();
  if (!table_->isOpen() || indices == nullptr || count == 0) return false;
  // The transaction's own changes are not in the file.
  SQLVirtualFile* buffer = changeBuffer();
  if (buffer != nullptr && buffer->isEmpty() == 0) return false;
  const uint32_t length = table_->recordLength();
  std::vector<Span> spans;
  uint32_t width = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t index = indices[i];
    if (index < 0 || static_cast<uint32_t>(index) >= hiddenIndex()) return false;
    if (table_->isLongNameSlot(static_cast<uint32_t>(index))) return false;
    const uint8_t* field = table_->fieldSlot(static_cast<uint32_t>(index) + 1);
    if (field == nullptr) return false;
    // A memo field's value lies in the memo file, not in its bytes here.
    const uint8_t type = dbf::fieldType(field);
    if (type == 0 || type == 'M' || type == 'O') return false;
    const Span span{dbf::fieldOffset(field), dbf::fieldLength(field)};
    if (span.length == 0 || span.offset + span.length > length) return false;
    spans.push_back(span);
    width += span.length;
  }
  if (length == 0) return false;
  if (table_->recordCount() == 0) return true;
  switch ((width + 7) / 8) {
    case 1: return firstRecordsOf<1>(*table_, spans, width, records);
    case 2: return firstRecordsOf<2>(*table_, spans, width, records);
    default: return firstRecordsOf<0>(*table_, spans, width, records);
  }
}

}  // namespace lomasql
