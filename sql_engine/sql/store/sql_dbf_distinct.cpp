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

// A set of fixed-width byte strings, kept and compared as 8-byte words
// (open addressing over their numbers). Reads the 8 bytes from each word's
// start, so up to 7 bytes past the last byte of a content: the caller's
// buffers keep that slack.
class ContentSet {
 public:
  static constexpr uint32_t kSlack = 8;

  explicit ContentSet(uint32_t width)
      : words_((width + 7) / 8),
        lastMask_(lastWordMask(width % 8)) {}

  // Adds the width bytes at content; true when they were not in the set.
  bool insert(const uint8_t* content) {
    uint64_t fewWords[4];
    std::vector<uint64_t> manyWords;
    uint64_t* w = fewWords;
    if (words_ > 4) {
      manyWords.resize(words_);
      w = manyWords.data();
    }
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (uint32_t j = 0; j < words_; ++j) {
      std::memcpy(&w[j], content + 8 * j, 8);
      if (j + 1 == words_) w[j] &= lastMask_;
      h = mix(h ^ w[j]);
    }
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const uint32_t e = slots_[i];
      if (e == kFree) {
        slots_[i] = count_++;
        hashes_.push_back(h);
        stored_.insert(stored_.end(), w, w + words_);
        return true;
      }
      if (hashes_[e] != h) continue;
      const uint64_t* kept = stored_.data() + size_t(e) * words_;
      uint32_t j = 0;
      while (j < words_ && kept[j] == w[j]) ++j;
      if (j == words_) return false;
    }
  }

 private:
  static constexpr uint32_t kFree = UINT32_MAX;

  // Every bit of the word moves every bit of the result: the contents
  // differ mostly in their last bytes (digits after blanks).
  static uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
  }

  // The bits of a word loaded from memory that hold its first bytes bytes
  // (all for 0: a full word).
  static uint64_t lastWordMask(uint32_t bytes) {
    if (bytes == 0) return ~uint64_t{0};
    const uint64_t low = (uint64_t{1} << (8 * bytes)) - 1;
    if constexpr (std::endian::native == std::endian::little) return low;
    return ~(~uint64_t{0} >> (8 * bytes));
  }

  void grow() {
    slots_.assign(slots_.empty() ? 1024 : slots_.size() * 2, kFree);
    const size_t mask = slots_.size() - 1;
    for (uint32_t e = 0; e < count_; ++e) {
      size_t i = hashes_[e] & mask;
      while (slots_[i] != kFree) i = (i + 1) & mask;
      slots_[i] = e;
    }
  }

  uint32_t words_;
  uint64_t lastMask_;              // the bytes of the last word that belong to a content
  uint32_t count_ = 0;
  std::vector<uint64_t> stored_;   // words_ words an entry
  std::vector<uint64_t> hashes_;   // an entry's hash
  std::vector<uint32_t> slots_;    // entry numbers; kFree: free
};

// Records read at once: enough to make each read cheap, little memory.
constexpr uint32_t kRunBytes = 64 * 1024;
// Below this many records the work is small whatever the contents.
constexpr uint32_t kSmallTable = 1024;

}  // namespace

bool SQLDBFFile::firstRecordsOfContents(const int32_t* indices, uint32_t count, std::vector<uint32_t>* records) {
  records->clear();
  if (!table_->isOpen() || indices == nullptr || count == 0) return false;
  // The transaction's own changes are not in the file.
  SQLVirtualFile* buffer = changeBuffer();
  if (buffer != nullptr && buffer->isEmpty() == 0) return false;
  const uint32_t length = table_->recordLength();
  struct Span {
    uint32_t offset;
    uint32_t length;
  };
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
  const uint32_t total = table_->recordCount();
  if (length == 0 || total == 0) return length != 0;
  const uint32_t perRun = kRunBytes / length > 0 ? kRunBytes / length : 1;
  std::vector<uint8_t> run(size_t(perRun) * length + ContentSet::kSlack);
  std::vector<uint8_t> joined(width + ContentSet::kSlack);
  ContentSet seen(width);
  for (uint32_t first = 1; first <= total;) {
    const uint32_t n = total - first + 1 < perRun ? total - first + 1 : perRun;
    if (table_->readRecords(first, n, run.data()) == 0) return false;
    for (uint32_t k = 0; k < n; ++k) {
      const uint8_t* record = run.data() + size_t(k) * length;
      if (record[0] == '*') continue;  // deleted
      const uint8_t* content = record + spans[0].offset;
      if (spans.size() > 1) {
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

}  // namespace lomasql
