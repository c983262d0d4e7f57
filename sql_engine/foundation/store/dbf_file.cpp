// Data file: open with checks and repair, create, cursor, append with reuse
// of free records, delete, and enciphered record transfer.
#include "sql_engine/foundation/store/dbf_file.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include "sql_engine/foundation/platform/os_file.h"

#include "sql_engine/foundation/store/byte_order.h"
#include "sql_engine/foundation/text/crc32.h"
#include "sql_engine/foundation/store/dbf_layout.h"
#include "sql_engine/foundation/store/path_names.h"
#include "sql_engine/foundation/values/calendar_date.h"
#include "sql_engine/foundation/store/store_diag.h"

namespace lomasql {

namespace {
// A new layout stamp; never 0.
uint64_t nextLayoutStamp() {
  // Relaxed order is enough, since the number only has to be unique and orders no other memory.
  // The first stamp handed out is 1.
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace

// The flags start in the state that close() restores: no current record, first and last both set,
// phantom_ off.
DBFFile::DBFFile()
    : atLast_(1), phantom_(0), current_(0), slotCount_(0), recordLength_(0), atFirst_(1) {
  access_ = kReadWriteOrRead;
  usePageCache();
}

DBFFile::~DBFFile() { close(); }

int32_t DBFFile::setName(const char* path) {
  if (path == nullptr) return File::setName(nullptr);
  return File::setName(foldFileName(path).c_str());
}

void DBFFile::corrupt() {
  lastError_ = "corrupt file " + name_;
}

// An empty header_ means that no table is loaded: count and header length then read 0, and the
// data offset 1.
uint32_t DBFFile::recordCount() const { return header_.empty() ? 0 : dbf::recordCount(header_.data()); }
uint32_t DBFFile::headerLength() const { return header_.empty() ? 0 : dbf::headerLength(header_.data()); }
uint32_t DBFFile::dataOffset() const { return header_.empty() ? 1 : dbf::prefixLength(header_[0]); }

// Record numbers start at 1: with a header of 97 bytes and records of 20, record 1 lies at 97 and
// record 3 at 137. The sum is made in 64 bits because tables may be read beyond the 32-bit
// positions.
int64_t DBFFile::recordOffset(uint32_t n) const {
  return int64_t{headerLength()} + (int64_t{n} - 1) * recordLength_;
}

namespace {
// The 32-bit position mirror of an offset; offsets past it stay readable by
// their 64-bit offset, never written (see positionForWrite).
int32_t clampedPosition(int64_t offset) {
  return static_cast<int32_t>(offset > File::kMaxPosition ? File::kMaxPosition : offset);
}
}  // namespace

uint32_t DBFFile::lastWritableRecord() const {
  if (header_.empty() || recordLength_ == 0 || int64_t{headerLength()} > kMaxPosition + 1) return 0;
  // Positions 0 to kMaxPosition make kMaxPosition + 1 bytes; what the header leaves of them,
  // divided by the record length, is the number of whole records that can be written.
  const int64_t last = (kMaxPosition + 1 - headerLength()) / recordLength_;
  return last > int64_t{UINT32_MAX} ? UINT32_MAX : static_cast<uint32_t>(last);
}

std::string DBFFile::fullText() const { return "table " + name_ + " full: a record beyond 2 GiB cannot be written"; }

// Sets position_ for a following writeRecord(). Record 0 and a record whose last byte would pass
// kMaxPosition are refused before position_ changes, so the cast below cannot cut the offset.
int32_t DBFFile::positionForWrite(uint32_t n) {
  const int64_t offset = recordOffset(n);
  if (n == 0 || offset + recordLength_ - 1 > kMaxPosition) {
    lastError_ = fullText();
    return 0;
  }
  position_ = static_cast<int32_t>(offset);
  return 1;
}

bool DBFFile::checkPassphrase(const char* text) const {
  return isEncrypted() && encoder_ && encoder_->keyEquals(text);
}

// Checks go from the version over the key and the field layout to the record count, and a failed
// one closes the file again. On success the cursor stands on record 1, or on no record in an empty
// table. Opening an open table changes nothing and returns 1.
int32_t DBFFile::open(const char* passphrase, int32_t /*openType*/) {
  if (isOpen()) return 1;
  setAccess(kReadWriteOrRead);
  if (File::open(kOpenExisting) == 0) return 0;
  uint8_t h[dbf::kHeaderSize];
  if (readAt(0, h, sizeof h) == 0) {
    corrupt();
    File::close();
    return 0;
  }
  if (!dbf::isAcceptedVersion(h[0])) {
    // A table of another dBASE dialect is intact, only not ours to read.
    if (dbf::isForeignVersion(h[0])) {
      char version[8];
      std::snprintf(version, sizeof version, "0x%02X", h[0]);
      lastError_ = "table version " + std::string(version) + " not supported: " + name_;
    } else {
      corrupt();
    }
    File::close();
    return 0;
  }
  bool keyMadeHere = false;
  // A nonzero byte 15 marks an enciphered table, with the cipher's name in bytes 16 to 18. An
  // encoder that is already set is used as it is, which lets create() reopen its file without a
  // passphrase.
  if (h[15] != 0 && !encoder_) {
    char encName[4] = {static_cast<char>(h[16]), static_cast<char>(h[17]),
                       static_cast<char>(h[18]), 0};
    EncoderRef made = createTableEncoder(encName, passphrase);
    if (!made) {
      corrupt();
      File::close();
      return 0;
    }
    uint8_t check[dbf::kCheckTextSize];
    std::memcpy(check, dbf::kCheckText, sizeof check);
    made->encrypt(check, sizeof check);
    // The known text, enciphered with the new key, must match the copy in the header. Only 9 bytes
    // of it are stored there (19 to 27), which is why recordsProveKey() asks further below.
    if (!constantTimeEqual(check, 9, h + 19, 9)) {
      lastError_ = "invalid passphrase for " + name_;
      File::close();
      return 0;
    }
    encoder_ = made;
    keyMadeHere = true;
  }
  const uint32_t hl = dbf::headerLength(h);
  const uint32_t rl = dbf::recordLength(h);
  const uint32_t prefix = dbf::prefixLength(h[0]);
  // A header is 32 bytes, 32 for each slot and a terminator: length 97 gives (97 - 32) / 32 = 2
  // slots and needs 32 * 2 + 33 = 97. Length 96 also gives 2 slots but fails that test. Below 64
  // there is no room for a slot.
  const uint32_t nslots = hl >= 64 ? (hl - 32) / 32 : 0;
  bool ok = nslots > 0 && rl > prefix && hl >= 32 * nslots + 33;
  std::vector<uint8_t> slots(size_t{nslots} * dbf::kSlotSize);
  if (ok && readAt(32, slots.data(), static_cast<int32_t>(slots.size())) == 0) ok = false;
  uint32_t offset = prefix;
  for (uint32_t k = 0; ok && k < nslots; ++k) {
    uint8_t* s = slots.data() + size_t{k} * 32;
    if (dbf::isLongNameHead(s)) {
      const uint8_t* name = s + 32;
      // The slot after a long-name head is its name: it must exist, not be empty, and hold a zero
      // within its first 31 bytes, so a name has at most 30 characters.
      ok = k + 1 < nslots && name[0] != 0 && std::memchr(name, 0, 31) != nullptr;
    }
    if (!ok) break;
    // The offset in the descriptor is replaced by the running sum, so the value from the file
    // plays no part. With a prefix of 1 and fields of 10 and 8 bytes the offsets are 1 and 11, and
    // the record length must be 19.
    store::putU32(s + 12, offset);
    offset += dbf::fieldLength(s);
    if (dbf::isLongNameHead(s)) ++k;
  }
  // The fields fill the record exactly, up to the cipher's block padding: a
  // damaged descriptor must not shift every later field unnoticed.
  const uint32_t blockSize = encoder_ && h[15] != 0 ? encoder_->blockSize() : 1;
  // For a block size of 16, a prefix of 5 and fields ending at 25, a record length of 37 passes:
  // the padding of 12 is less than a block, and 37 - 5 is a multiple of 16.
  if (ok) ok = offset == rl || (blockSize > 1 && offset < rl && rl - offset < blockSize);
  if (ok && (rl - prefix) % blockSize != 0) ok = false;
  uint8_t term = 0;
  if (ok && (readAt(32 + int64_t{nslots} * 32, &term, 1) == 0 || term != dbf::kTerminator)) ok = false;
  if (!ok) {
    corrupt();
    File::close();
    return 0;
  }
  // The members describe the table from here on, so later failures go through close(), which
  // clears them, and not through File::close() alone.
  header_.assign(h, h + sizeof h);
  slots_ = std::move(slots);
  slotCount_ = nslots;
  layoutStamp_ = nextLayoutStamp();
  recordLength_ = rl;
  // The whole 64-bit size: a size cut to 32 bits would shorten a big table.
  const uint64_t fileSize = size64();
  // Counts the records that are wholly in the file: 197 bytes with a header of 97 and records of
  // 40 hold 2. Bytes beyond the stored count are accepted and ignored.
  const uint64_t whole = fileSize > hl ? (fileSize - hl) / rl : 0;
  if (whole < dbf::recordCount(h)) {
    // A record cut short at the end (a write the process or the power cut
    // off): the table holds the whole records before it. The count is put
    // right on the disk at once, not only in the header kept here, which a
    // process that ends before it closes the table would never write.
    store_diag::repair("***** LOMA SQL internal error: record count " + std::to_string(dbf::recordCount(h)) +
                       " beyond the end of " + name_ + ", cut to " + std::to_string(whole) + "\n");
    dbf::setRecordCount(header_.data(), static_cast<uint32_t>(whole));
    if (lock() == 0 || writeHeader() == 0 || File::flush() == 0) {
      close();
      return 0;
    }
    unlock();
  }
  record_.assign(rl, ' ');
  previous_.clear();
  // Has to wait until here, because it reads records through record_, recordLength_ and the
  // header. An encoder that was set before this call is not tested again.
  if (keyMadeHere && !recordsProveKey()) {
    close();
    encoder_.reset();  // so the table reads as wanting its passphrase
    lastError_ = "invalid passphrase for " + name_;
    return 0;
  }
  const uint32_t count = recordCount();
  atLast_ = count > 1 ? 0 : 1;
  atFirst_ = 1;
  if (count > 0) {
    // recordsProveKey() may have left another record in record_, so the first one is read here in
    // any case.
    if (readAtRecord(1) == 0) {
      close();
      return 0;
    }
    current_ = 1;
    phantom_ = 0;
  } else {
    position_ = static_cast<int32_t>(hl);
    current_ = 0;
    phantom_ = 1;
  }
  return 1;
}

// Builds header and slots in memory, writes them as one image, closes the file and opens it again
// through open(). slots holds slotCount descriptors of 32 bytes, where a long name takes two. Bad
// arguments are refused before the table that is open now gets closed.
int32_t DBFFile::create(const char* fileName, const uint8_t* slots, uint32_t slotCount,
                        int32_t indexFlag) {
  if (fileName == nullptr || slots == nullptr || slotCount == 0) return 0;
  close();
  setName(fileName);
  setAccess(kReadWrite);
  std::vector<uint8_t> h(dbf::kHeaderSize, 0);
  std::vector<uint8_t> s(slots, slots + size_t{slotCount} * dbf::kSlotSize);
  h[0] = createVersion_ != 0 ? createVersion_ : 0x0A;
  const uint32_t prefix = dbf::prefixLength(h[0]);
  uint32_t rl = prefix;
  for (uint32_t k = 0; k < slotCount; ++k) {
    uint8_t* d = s.data() + size_t{k} * 32;
    // Without a version chosen by setCreateVersion() the file starts as 0x0A and becomes 0x8A as
    // soon as one memo field is found.
    if (createVersion_ == 0 && dbf::isMemoType(dbf::fieldType(d))) h[0] = 0x8A;
    store::putU32(d + 12, rl);
    rl += dbf::fieldLength(d);
    // The slot after a long-name head holds name bytes; read as a descriptor it would add a false
    // length to the record.
    if (dbf::isLongNameHead(d)) ++k;
  }
  const uint32_t hl = 32 * slotCount + 33;
  if (encoder_) {
    const char* encName = encoder_->name();
    size_t n = std::strlen(encName);
    // At most three bytes of the cipher's name are stored; a shorter name leaves zeros behind it.
    std::memcpy(h.data() + 16, encName, n < 3 ? n : 3);
    uint8_t check[dbf::kCheckTextSize];
    std::memcpy(check, dbf::kCheckText, sizeof check);
    encoder_->encrypt(check, sizeof check);
    std::memcpy(h.data() + 19, check, 9);
    const uint32_t bs = encoder_->blockSize();
    // Pads the enciphered part to whole blocks. With blocks of 16, 20 bytes get 12 more, and the
    // outer remainder keeps 32 bytes at 32 instead of adding a full block.
    if (bs > 1) rl += (bs - (rl - prefix) % bs) % bs;
    h[15] = 1;
  }
  // Lengths that do not fit the header's 16-bit fields would make a file
  // that reads back differently: refuse it.
  if (rl > 0xFFFF || hl > 0xFFFF) {
    lastError_ = "record or header too long for " + name_;
    return 0;
  }
  dbf::setRecordCount(h.data(), 0);
  dbf::setHeaderLength(h.data(), static_cast<uint16_t>(hl));
  dbf::setRecordLength(h.data(), static_cast<uint16_t>(rl));
  h[28] = indexFlag != 0 ? 1 : 0;
  if (File::open(kCreateNew) == 0) {
    lastError_ = "cannot create " + name_;
    return 0;
  }
  std::vector<uint8_t> image = h;
  image.insert(image.end(), s.begin(), s.end());
  image.push_back(dbf::kTerminator);
  bool ok = writeAt(0, image.data(), static_cast<int32_t>(image.size())) != 0 && File::flush() != 0;
  // A close that fails counts as a failed write: the file is not made.
  if (File::close() == 0) ok = false;
  if (!ok) {
    os::remove(name_);  // our own half-written file
    return 0;
  }
  setAccess(kReadWriteOrRead);
  // The new file has to pass the same checks as any other table, and this open also loads the
  // header, the slots and the cursor. The encoder is still set, so no passphrase is needed.
  if (DBFFile::open(nullptr) != 0) return 1;
  // A file its own reader refuses (a field of length 0) is no table: it
  // goes again, so that the name stays free and no unopenable file is left.
  const std::string error = lastError_;
  close();
  os::remove(name_);
  lastError_ = error;
  return 0;
}

// Copies these bytes into the header kept here, so that a later writeHeader() does not put the old
// ones back. The record count and the lengths are not among them. Nothing happens unless both
// headers are of the dBase III kind.
void DBFFile::keepSharedHeaderBytes(const uint8_t* rewritten) {
  if (header_.empty() || rewritten == nullptr || !dbf::isDBase3(header_[0]) || !dbf::isDBase3(rewritten[0])) return;
  for (const uint32_t at : {1u, 2u, 3u, 12u, 13u, 14u, 29u, 30u, 31u}) header_[at] = rewritten[at];
}

// A version that is not accepted counts as 0, which leaves the choice to create().
void DBFFile::setCreateVersion(uint8_t version) {
  createVersion_ = version != 0 && dbf::isAcceptedVersion(version) ? version : 0;
}

// Also clears the members when the file is not open, and then returns 1. The encoder is kept, so a
// later open() needs no passphrase. The new layout stamp tells anyone who remembers the old one
// that the slots are gone.
int32_t DBFFile::close() {
  const int32_t closed = isOpen() ? File::close() : 1;
  record_.clear();
  previous_.clear();
  slots_.clear();
  header_.clear();
  slotCount_ = 0;
  layoutStamp_ = nextLayoutStamp();
  recordLength_ = 0;
  current_ = 0;
  phantom_ = 0;
  atLast_ = 1;
  atFirst_ = 1;
  return closed;
}

int32_t DBFFile::flush() { return isOpen() ? File::flush() : 1; }

// A link needs the delete mark and four more bytes, so records shorter than 5 have no list. The
// mask drops the top bit, which makes 0x83 count as 0x03.
uint32_t DBFFile::freeHead() const {
  if (header_.empty() || recordLength_ < 5 || (header_[0] & 0x7F) == 0x03) return 0;
  return dbf::rawFreeHead(header_.data());
}

// Changes only the header in memory; writeHeader() has to follow. A head beyond the record count
// empties the list instead of being stored.
int32_t DBFFile::setFreeHead(uint32_t head) {
  if (header_.empty() || recordLength_ < 5) return 0;
  // A file of version 0x03 has no list: an empty one is what it keeps
  // already, and its version byte stays (the program that shares the file
  // may read no other).
  if ((header_[0] & 0x7F) == 0x03) return head == 0 ? 1 : 0;
  if (head > recordCount()) {
    store_diag::repair("***** LOMA SQL internal error: invalid free record (" +
                       std::to_string(head) + ") in " + name_ + "\n");
    head = 0;
  }
  dbf::putRawFreeHead(header_.data(), head);
  return 1;
}

uint32_t DBFFile::freeCount() const {
  return !header_.empty() && dbf::hasFreeCount(header_[0]) ? dbf::rawFreeCount(header_.data()) : 0;
}

int32_t DBFFile::setFreeCount(uint32_t count) {
  if (header_.empty() || !dbf::hasFreeCount(header_[0])) return 0;
  dbf::putRawFreeCount(header_.data(), count);
  return 1;
}

// The link of a deleted record lies big-endian in bytes 1 to 4. Where the prefix is 5 bytes, a
// live record has its checksum there, so the bytes mean a link only under the delete mark.
uint32_t DBFFile::readFreeLink() const {
  return record_.size() >= 5 ? store::getU32BE(record_.data() + 1) : 0;
}

void DBFFile::writeFreeLink(uint32_t next) {
  if (record_.size() >= 5) store::putU32BE(record_.data() + 1, next);
}

bool DBFFile::hasMemoFields(const uint8_t* slots, uint32_t count) {
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* s = slots + size_t{k} * 32;
    if (dbf::isMemoType(dbf::fieldType(s))) return true;
    // Steps over the name slot, whose characters could otherwise pass for a memo type.
    if (dbf::isLongNameHead(s)) ++k;
  }
  return false;
}

bool DBFFile::hasTaggedField(const uint8_t* slots, uint32_t count) {
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* s = slots + size_t{k} * 32;
    if (dbf::isTagged(s)) return true;
    if (dbf::isLongNameHead(s)) ++k;
  }
  return false;
}

// Slots are numbered from 1, so the slot before this one has index slot - 2. Slot 1 has none
// before it and is never a continuation.
bool DBFFile::isContinuationSlot(uint32_t slot) const {
  return slot >= 2 && slot <= slotCount_ && dbf::isLongNameHead(slots_.data() + size_t{slot - 2} * 32);
}

const uint8_t* DBFFile::fieldSlot(uint32_t slot) const {
  if (slot == 0 || slot > slotCount_ || isContinuationSlot(slot)) return nullptr;
  return slots_.data() + size_t{slot - 1} * 32;
}

bool DBFFile::isLongNameSlot(uint32_t slot) const {
  return slot >= 1 && slot <= slotCount_ && dbf::isLongNameHead(slots_.data() + (slot - 1) * 32);
}

// A short name fills up to 11 bytes of its own slot, a long one up to 32 of the next. A name that
// uses the full width need not end with a zero.
std::string DBFFile::fieldName(uint32_t slot) const {
  const uint8_t* s = fieldSlot(slot);
  if (s == nullptr) return std::string();
  if (dbf::isLongNameHead(s)) {
    const uint8_t* n = s + 32;
    return std::string(reinterpret_cast<const char*>(n), strnlen(reinterpret_cast<const char*>(n), 32));
  }
  return std::string(reinterpret_cast<const char*>(s), strnlen(reinterpret_cast<const char*>(s), 11));
}

// The wanted name is upper-cased and compared exactly, so a stored name is found only if it is in
// capitals. More than 30 characters cannot match, given the name check in open(). Returns a slot
// number from 1, or 0 for no match.
uint32_t DBFFile::findField(const char* name) const {
  if (name == nullptr) return 0;
  std::string upper(name);
  if (upper.empty() || upper.size() > 30) return 0;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // code page 850 umlauts
    if (c == '\x81') c = '\x9a';
    if (c == '\x84') c = '\x8e';
    if (c == '\x94') c = '\x99';
  }
  for (uint32_t k = 1; k <= slotCount_; ++k) {
    if (fieldName(k) == upper) return k;
    if (isLongNameSlot(k)) ++k;
  }
  return 0;
}

// A continuation slot holds the rest of a long name, no field: it answers
// as no field at all.
uint8_t DBFFile::fieldType(uint32_t slot) const {
  const uint8_t* s = fieldSlot(slot);
  return s == nullptr ? 0 : dbf::fieldType(s);
}
uint32_t DBFFile::fieldLength(uint32_t slot) const {
  const uint8_t* s = fieldSlot(slot);
  return s == nullptr ? 0 : dbf::fieldLength(s);
}
uint32_t DBFFile::fieldDecimals(uint32_t slot) const {
  const uint8_t* s = fieldSlot(slot);
  return s == nullptr ? 0 : dbf::fieldDecimals(s);
}
uint32_t DBFFile::fieldOffset(uint32_t slot) const {
  const uint8_t* s = fieldSlot(slot);
  return s == nullptr ? 0 : dbf::fieldOffset(s);
}
// Points into record_: reading another record changes the bytes behind it, and close() ends its
// use.
uint8_t* DBFFile::fieldPtr(uint32_t slot) {
  return fieldSlot(slot) == nullptr || record_.empty() ? nullptr : record_.data() + fieldOffset(slot);
}

uint32_t DBFFile::getMemoNum(uint32_t slot) const {
  if (!dbf::isMemoType(fieldType(slot)) || record_.empty()) return 0;
  return dbf::parseMemoNumber(record_.data() + fieldOffset(slot), fieldLength(slot));
}

int32_t DBFFile::setMemoNum(uint32_t slot, uint32_t number) {
  if (!dbf::isMemoType(fieldType(slot)) || record_.empty()) return 0;
  uint8_t* f = fieldPtr(slot);
  const uint32_t len = fieldLength(slot);
  // The field is blanked first, so a number that is too long leaves blanks and no cut digits.
  // Number 42 in a field of 10 becomes eight blanks and 42. Only record_ changes; the caller still
  // has to write the record.
  std::memset(f, ' ', len);
  std::string digits = std::to_string(number);
  if (digits.size() > len) {
    store_diag::warning("DBFFile::setMemoNum: value: " + digits + " for datafield \"" +
                        fieldName(slot) + "\" filled with blanks; number too long");
    return 0;
  }
  std::memcpy(f + len - digits.size(), digits.data(), digits.size());
  return 1;
}

int32_t DBFFile::setDateField(uint32_t slot, uint32_t year, uint32_t month, uint32_t day) {
  if (fieldType(slot) != 'D' || record_.empty()) {
    store_diag::warning("DBFFile::setField: datafield \"" + fieldName(slot) +
                        "\" type not matched; should be 'D'");
    return 0;
  }
  std::string d = dbf::dateDigits(year, month, day);
  uint32_t len = fieldLength(slot);
  // Copies at most 8 bytes and fewer for a shorter field, so the next field is not touched.
  std::memcpy(fieldPtr(slot), d.data(), len < 8 ? len : 8);
  return 1;
}

int32_t DBFFile::setField(uint32_t slot, const Date& date) {
  // A null date is passed on as year, month and day 0.
  unsigned month = 0, day = 0, year = 0;
  if (!date.isNull()) date.split(month, day, year);
  return setDateField(slot, year, month, day);
}

int32_t DBFFile::setLogicalField(uint32_t slot, bool value) {
  if (fieldType(slot) != 'L' || record_.empty()) {
    store_diag::warning("DBFFile::setField: datafield \"" + fieldName(slot) +
                        "\" type not matched; should be 'L'");
    return 0;
  }
  *fieldPtr(slot) = dbf::logicalLetter(header_[0], value);
  return 1;
}

// Returns -1 when the slot is no logical field or no record is loaded, to keep that apart from the
// values of the letter.
int DBFFile::getLogicalField(uint32_t slot) const {
  if (fieldType(slot) != 'L' || record_.empty() || fieldLength(slot) == 0) return -1;
  return dbf::logicalValue(record_[fieldOffset(slot)]);
}

// The blank in byte 0 also takes away a delete mark.
void DBFFile::blankRecord() {
  if (!record_.empty()) std::memset(record_.data(), ' ', record_.size());
}

// The checksum covers the plain bytes from 5 to the end of the record, padding included, so the
// record must be deciphered first. Tables with another prefix carry none and count as matching.
bool DBFFile::crcMatches() const {
  if (record_.size() < 5 || dataOffset() != 5) return true;
  return store::getU32(record_.data() + 1) == crc32(record_.data() + 5, record_.size() - 5);
}

bool DBFFile::recordsProveKey() {
  // The header's check proves an AES key whole, but only the first 9 bytes
  // of an XOR key: a passphrase that agrees in them would decipher every
  // record to garbage and encipher new ones that the right key cannot read.
  // The live records carry the checksum of their plain bytes, so a
  // deciphered one proves the rest of the key. A memo file proves it on its
  // own (its header block is known). A few records are asked, so that one
  // damaged record does not lock its table out of the right key.
  if (!encoder_ || encoder_->blockSize() != 1 || dataOffset() != 5 || hasMemoFields()) return true;
  constexpr uint32_t kWitnesses = 4;
  uint32_t asked = 0;
  const uint32_t count = recordCount();
  for (uint32_t n = 1; n <= count && asked < kWitnesses; ++n) {
    if (readAtRecord(n, true) == 0) return true;  // the open reports an unreadable file itself
    // A deleted record holds a free link where the checksum would be, so it proves nothing and is
    // not counted.
    if (record_[0] == '*') continue;
    if (crcMatches()) return true;
    ++asked;
  }
  // Without a live record nothing speaks against the key, and it is accepted. If live records were
  // asked and none matched, it is refused.
  return asked == 0;
}

// Fills record_ with the plain record and leaves position_ behind it, but does not move current_
// or the flags; that is up to the caller. The number is not compared with the record count here.
int32_t DBFFile::readAtRecord(uint32_t n, bool scanning) {
  if (!isOpen() || record_.empty()) return 0;
  int64_t off = recordOffset(n);
  if (readNear(off, record_.data(), static_cast<int32_t>(recordLength_), scanning) == 0) return 0;
  if (encoder_ && isEncrypted()) {
    // The prefix with the delete mark and the link or checksum is stored plain, so deciphering
    // starts at the data offset.
    uint32_t p = dataOffset();
    encoder_->decrypt(record_.data() + p, recordLength_ - p);
  }
  position_ = clampedPosition(off + recordLength_);
  return 1;
}

int32_t DBFFile::readRecord() {
  if (!isOpen() || record_.empty()) return 0;
  int64_t off = position_;
  if (readAt(off, record_.data(), static_cast<int32_t>(recordLength_)) == 0) return 0;
  if (encoder_ && isEncrypted()) {
    uint32_t p = dataOffset();
    encoder_->decrypt(record_.data() + p, recordLength_ - p);
  }
  position_ = clampedPosition(off + recordLength_);
  return 1;
}

// Reads a run of records into the caller's buffer, which must hold count * recordLength_ bytes.
// record_ and the cursor stay as they are.
int32_t DBFFile::readRecords(uint32_t first, uint32_t count, uint8_t* buffer, bool once) {
  if (!isOpen() || buffer == nullptr || recordLength_ == 0 || first == 0 || count == 0) return 0;
  // Added in 64 bits, so that a first number near the 32-bit limit cannot wrap round and pass.
  if (uint64_t{first} + count - 1 > recordCount()) return 0;
  const uint64_t bytes = uint64_t{count} * recordLength_;
  if (bytes > static_cast<uint64_t>(INT32_MAX)) return 0;
  const int64_t at = recordOffset(first);
  const auto length = static_cast<int32_t>(bytes);
  if ((once ? readOnce(at, buffer, length) : readAt(at, buffer, length)) == 0) return 0;
  if (encoder_ && isEncrypted()) {
    const uint32_t p = dataOffset();
    // Records are enciphered one by one with a plain prefix, so the run cannot be deciphered in
    // one piece.
    for (uint32_t i = 0; i < count; ++i) encoder_->decrypt(buffer + uint64_t{i} * recordLength_ + p, recordLength_ - p);
  }
  return 1;
}

// Makes an image that was read before the current record without touching the file. It must be
// plain, as readRecords() delivers it, and recordLength_ bytes long.
int32_t DBFFile::takeRecordImage(uint32_t n, const uint8_t* image) {
  if (!isOpen() || record_.empty() || image == nullptr || n == 0 || n > recordCount()) return 0;
  std::memcpy(record_.data(), image, recordLength_);
  position_ = clampedPosition(recordOffset(n) + recordLength_);
  current_ = n;
  phantom_ = 0;
  atFirst_ = n == 1;
  atLast_ = n == recordCount();
  return 1;
}

int32_t DBFFile::writeRecord(const uint8_t* image, uint32_t length) {
  if (!isOpen() || image == nullptr || length == 0 || length != recordLength_) return 0;
  // Checksum and cipher work on a copy, so the caller's image stays plain.
  std::vector<uint8_t> copy(image, image + length);
  const uint32_t p = dataOffset();
  // The checksum is taken before enciphering, over the plain bytes that crcMatches() will see. A
  // deleted record is left out, because these four bytes hold its free link.
  if (copy[0] != '*' && p == 5) store::putU32(copy.data() + 1, crc32(copy.data() + 5, length - 5));
  // When record_ itself is written, it gets the new checksum too, so that crcMatches() holds for
  // it without another read.
  if (copy[0] != '*' && p == 5 && image == record_.data()) std::memcpy(record_.data() + 1, copy.data() + 1, 4);
  if (encoder_ && isEncrypted()) encoder_->encrypt(copy.data() + p, length - p);
  if (int64_t{position_} + length - 1 > kMaxPosition) {
    lastError_ = fullText();
    return 0;
  }
  if (writeAt(position_, copy.data(), static_cast<int32_t>(length)) == 0) return 0;
  position_ = clampedPosition(int64_t{position_} + length);
  return 1;
}

// Writes just the fixed 32 bytes; the field slots behind them stay as create() wrote them.
int32_t DBFFile::writeHeader() {
  if (!isOpen() || header_.empty()) return 0;
  return writeAt(0, header_.data(), dbf::kHeaderSize);
}

void DBFFile::prefetchRecord(uint32_t n) const {
  if (n != 0 && n <= recordCount() && !record_.empty())
    prefetchAt(recordOffset(n), static_cast<int32_t>(recordLength_));
}

void DBFFile::prefetchRecords(const uint32_t* numbers, size_t count) const {
  if (record_.empty()) return;
  constexpr size_t kBatch = 16;
  int64_t offsets[kBatch];
  const uint32_t last = recordCount();
  while (count > 0) {
    size_t n = 0;
    // Numbers outside the table are skipped but still counted down, so the outer loop ends even if
    // a whole batch is invalid.
    for (; count > 0 && n < kBatch; ++numbers, --count) {
      if (*numbers != 0 && *numbers <= last) offsets[n++] = recordOffset(*numbers);
    }
    prefetchEach(offsets, n, static_cast<int32_t>(recordLength_));
  }
}

int32_t DBFFile::goTo(uint32_t n, bool ahead) {
  if (!isOpen()) return 0;
  const uint32_t count = recordCount();
  // Going to the current record reads it again, which drops unsaved changes in record_.
  if (n != 0 && n == current_) return readAtRecord(n);
  // A number past the end counts as success but moves only position_; record_, current_ and the
  // flags stay. Callers have to look at current_ to see whether they arrived.
  if (n > count) {
    position_ = clampedPosition(current_ != 0 ? recordOffset(current_ + 1) : recordOffset(1));
    return 1;
  }
  // Number 0 means no record: the buffer is blank, phantom_ is set, and first and last both hold.
  if (n == 0) {
    position_ = clampedPosition(recordOffset(1));
    blankRecord();
    current_ = 0;
    phantom_ = atFirst_ = atLast_ = 1;
    return 1;
  }
  if (readAtRecord(n, ahead) == 0) return 0;
  current_ = n;
  phantom_ = 0;
  atFirst_ = n == 1;
  atLast_ = n == count;
  return 1;
}

int32_t DBFFile::goTop() {
  if (!isOpen()) return 0;
  position_ = clampedPosition(recordOffset(1));
  const uint32_t count = recordCount();
  int32_t ok = 1;
  if (count > 0) {
    ok = readAtRecord(1, true);
    current_ = ok != 0 ? 1 : 0;
    phantom_ = ok != 0 ? 0 : 1;
  } else {
    blankRecord();
    phantom_ = 1;
    current_ = 0;
  }
  atFirst_ = 1;
  // In an empty table both sides are 0, so first and last hold together.
  atLast_ = current_ == count;
  return ok;
}

// Returns 0 at the end as well as on a failed read. At the end phantom_ is set and the buffer
// blank, while a failed read leaves current_ and the flags in place. Once phantom_ is set, goTop()
// or goTo() has to come before the next call.
uint32_t DBFFile::next() {
  if (!isOpen() || phantom_ != 0) return 0;
  if (atLast_ != 0) {
    current_ = 0;
    position_ = clampedPosition(recordOffset(1));
    blankRecord();
    phantom_ = atFirst_ = 1;
    return 0;
  }
  if (readAtRecord(current_ + 1, true) == 0) return 0;
  const uint32_t count = recordCount();
  if (count > 1) atFirst_ = 0;
  ++current_;
  atLast_ = current_ == count;
  return current_;
}

uint32_t DBFFile::skip(int32_t delta) {
  if (!isOpen()) return 0;
  // With no current record a positive delta is taken as a record number: skip(3) goes to record 3.
  // Past the end goTo() succeeds without moving, so current_ is still 0 and so is the result.
  if (current_ == 0) return delta > 0 && goTo(static_cast<uint32_t>(delta)) != 0 ? current_ : 0;
  if (delta == 0) return reread() != 0 ? current_ : 0;
  int64_t target = int64_t{current_} + delta;
  const uint32_t count = recordCount();
  // A target outside the table leaves the cursor where it is.
  if (target < 1 || target > count) return 0;
  if (readAtRecord(static_cast<uint32_t>(target)) == 0) return 0;
  current_ = static_cast<uint32_t>(target);
  phantom_ = 0;
  atFirst_ = current_ == 1;
  atLast_ = current_ == count;
  return current_;
}

int32_t DBFFile::reread() { return current_ == 0 ? 0 : readAtRecord(current_); }

int32_t DBFFile::rewrite() {
  if (!isOpen() || access_ == kReadOnly || current_ == 0) return 0;
  phantom_ = 0;
  if (positionForWrite(current_) == 0) return 0;
  return writeCurrentRecord();
}

// Writes record_ as a new record, in a free place if the list has one, else behind the last. With
// explicitNumber the given number becomes both the place and the record count, and the free list
// is not used. With updateHeader 0 the header changes only in memory and nothing is locked here.
int32_t DBFFile::appendRecord(int32_t updateHeader, int32_t explicitNumber, uint32_t number) {
  if (!isOpen() || access_ == kReadOnly || header_.empty()) return 0;
  // A read or write that fails below puts this copy back, so that the count and the free list
  // again match the file.
  const std::vector<uint8_t> oldHeader = header_;
  uint32_t head = freeHead();
  if (explicitNumber == 0 && head > recordCount()) {
    store_diag::repair("***** LOMA SQL internal error: corrupt freelist in " + name_ + "\n");
    setFreeHead(0);
    head = 0;
  }
  previous_.clear();
  if (updateHeader != 0 && lock() == 0) return 0;
  uint32_t r;
  std::vector<uint8_t> fresh;
  if (explicitNumber != 0) {
    dbf::setRecordCount(header_.data(), number);
    r = number;
  } else {
    if (head != 0) {
      fresh.resize(recordLength_);
      // Read into a buffer of its own, because record_ already holds the record to be appended.
      if (readAt(recordOffset(head), fresh.data(), static_cast<int32_t>(recordLength_)) == 0) {
        header_ = oldHeader;
        return 0;
      }
      if (encoder_ && isEncrypted()) {
        uint32_t p = dataOffset();
        encoder_->decrypt(fresh.data() + p, recordLength_ - p);
      }
      // A head that names a live record would overwrite data: drop the list.
      if (fresh[0] != '*') {
        store_diag::repair("***** LOMA SQL internal error: corrupt freelist in " + name_ + "\n");
        setFreeHead(0);
        head = 0;
      }
    }
    if (head != 0) {
      // Takes the head off the list: with 7 linked to 3, record 7 is reused and 3 becomes the
      // head. Link 0 leaves the list empty.
      setFreeHead(store::getU32BE(fresh.data() + 1));
      if (freeCount() > 0) setFreeCount(freeCount() - 1);
      r = head;
    } else {
      r = recordCount() + 1;
      dbf::setRecordCount(header_.data(), r);
    }
  }
  // The record goes first: a header that fails to follow leaves the record
  // beyond the count (ignored) or still on the free list behind a checked head.
  bool ok = positionForWrite(r) != 0 && writeCurrentRecord() != 0;
  if (ok && updateHeader != 0 && writeHeader() == 0) {
    // The header did not follow: a reused free record gets its former
    // content back, so that it stays deleted and on the list.
    if (head != 0 && explicitNumber == 0) {
      const std::string error = lastError_;
      const std::vector<uint8_t> appended = record_;
      record_ = fresh;
      if (positionForWrite(r) != 0) writeCurrentRecord();
      record_ = appended;
      lastError_ = error;
    }
    ok = false;
  }
  if (!ok) {
    header_ = oldHeader;
    return 0;
  }
  // The former content of a reused record is kept for undoAppend(); after an append at the end
  // previous_ stays empty.
  if (head != 0 && explicitNumber == 0) previous_ = std::move(fresh);
  current_ = r;
  phantom_ = 0;
  atFirst_ = r == 1;
  atLast_ = r == recordCount();
  return 1;
}

// Takes back an append, given the header from before it and the former content of a reused record.
// The cursor ends on no record, as after goTo(0). A failed write gives 0, but the state in memory
// is still reset.
int32_t DBFFile::undoAppend(const std::vector<uint8_t>& headerBefore, uint32_t r,
                            const std::vector<uint8_t>& previous, int32_t updateHeader) {
  if (!isOpen() || headerBefore.size() != header_.size()) return 0;
  bool ok = true;
  // An append at the end has no former content: the smaller count in the old header is enough to
  // drop it.
  if (previous.size() == recordLength_ && r != 0) {
    record_ = previous;
    ok = positionForWrite(r) != 0 && writeCurrentRecord() != 0;
  }
  header_ = headerBefore;
  if (updateHeader != 0 && writeHeader() == 0) ok = false;
  previous_.clear();
  blankRecord();
  current_ = 0;
  phantom_ = atFirst_ = atLast_ = 1;
  position_ = clampedPosition(recordOffset(1));
  return ok ? 1 : 0;
}

int32_t DBFFile::deleteRecord(int32_t updateHeader) {
  if (!isOpen() || access_ == kReadOnly || current_ == 0 || record_.empty()) return 0;
  const std::vector<uint8_t> oldHeader = header_;
  const std::vector<uint8_t> oldRecord = record_;
  bool listed = false;
  // A record that is already deleted must not enter the list twice, or its link would form a loop.
  // It is just written again.
  if (record_[0] != '*') {
    record_[0] = '*';
    // If the lock cannot be had, the record is still deleted but stays off the list.
    if (keepsFreeList() && (updateHeader == 0 || lock() != 0)) {
      // The link must take the old head before the head changes, or the record would link to
      // itself. With head 3, deleting record 7 gives head 7 with link 3.
      writeFreeLink(freeHead());
      setFreeHead(current_);
      if (dbf::hasFreeCount(header_[0])) setFreeCount(freeCount() + 1);
      listed = true;
    }
  }
  // The record is written before the header, so the stored head never names a record that is not
  // yet marked as deleted.
  if (positionForWrite(current_) == 0 || writeCurrentRecord() == 0) {
    header_ = oldHeader;
    record_ = oldRecord;
    return 0;
  }
  if (listed && updateHeader != 0) {
    // A header that fails to follow leaves a deleted record off the list:
    // space is lost until the next pack, never data.
    bool ok = writeHeader() != 0;
    unlock();
    position_ = clampedPosition(recordOffset(current_ + 1));
    if (!ok) {
      header_ = oldHeader;
      return 0;
    }
  }
  return 1;
}

}  // namespace lomasql
