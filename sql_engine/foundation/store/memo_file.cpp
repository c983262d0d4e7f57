// Memo file: block chains, packed entries, free-block list, encryption.
#include "sql_engine/foundation/store/memo_file.h"

#include <algorithm>
#include <cstring>
#include "sql_engine/foundation/platform/os_file.h"

#include "sql_engine/foundation/store/byte_order.h"
#include "sql_engine/foundation/store/path_names.h"
#include "sql_engine/foundation/store/store_diag.h"

namespace lomasql {
namespace {

using store::getU32;
using store::putU32;
constexpr uint32_t B = DBFMemoFile::kBlockSize;
constexpr uint32_t P = DBFMemoFile::kPayload;
constexpr uint32_t U = DBFMemoFile::kOffsetUnit;
// The header's magic, block size, free list, block count and name: the
// engine writes zeros after them.
constexpr uint32_t kHeaderUsedBytes = 28;

uint32_t own(const uint8_t* b) { return getU32(b); }
uint32_t lenField(const uint8_t* b) { return getU32(b + 4); }
uint32_t nextOf(const uint8_t* b) { return getU32(b + 8); }
uint32_t prevOf(const uint8_t* b) { return getU32(b + 12); }
void setLen(uint8_t* b, uint32_t v) { putU32(b + 4, v); }
void setNext(uint8_t* b, uint32_t v) { putU32(b + 8, v); }
void setPrev(uint8_t* b, uint32_t v) { putU32(b + 12, v); }
// In 64 bits: a stored length near 2^32 must not wrap to a small count.
uint64_t blocksFor(uint64_t n) { return n == 0 ? 1 : (n + P - 1) / P; }
uint32_t lastBlockLength(uint32_t n) { return n % P == 0 ? P : n % P; }
uint32_t roundUp(uint32_t v) { return (v + U - 1) / U * U; }

// Parses the entry at data offset d; false when it is empty or passes the block.
bool parseEntry(const uint8_t* data, uint32_t d, uint32_t* prefix, uint32_t* length) {
  if (d >= P) return false;
  uint8_t c = data[d];
  if (c < 0x80) {
    *prefix = 1;
    *length = c;
  } else {
    if (d + 1 >= P) return false;
    *prefix = 2;
    *length = (c - 0x80u) + 128u * data[d + 1];
  }
  return *length != 0 && d + *prefix + *length <= P;
}

// Walks the entries of a block's data area from start: a zero byte is a gap,
// any other byte begins an entry. Stops at the first place at or after stop;
// false at an entry that cannot be read. pos: where the walk stopped; end:
// where the last entry passed ends (start when none).
bool walkEntries(const uint8_t* data, uint32_t start, uint32_t stop, uint32_t* pos, uint32_t* end) {
  *pos = start;
  *end = start;
  while (*pos < stop) {
    if (data[*pos] == 0) {
      ++*pos;
      continue;
    }
    uint32_t prefix, length;
    if (!parseEntry(data, *pos, &prefix, &length)) return false;
    *pos += prefix + length;
    *end = *pos;
  }
  return true;
}

// Whether a block named by the free list may be taken: nothing in its data
// area can be a live value. A block this engine releases has its data
// zeroed; one released before that kept its chain's bytes, which hardly
// ever read as a clean run of packed entries, while a block that holds only
// short values (length 0 and no links, like a free one) always does.
bool reusable(const uint8_t* b) {
  const uint8_t* data = b + 16;
  if (std::all_of(data, data + P, [](uint8_t c) { return c == 0; })) return true;
  uint32_t pos, end;
  return !walkEntries(data, 0, P, &pos, &end);
}

}  // namespace

DBFMemoFile::DBFMemoFile()
    : loadedBlock_(0), loadedLength_(0), loadedOffset_(0), blockSize_(B), freeOffset_(0) {
  access_ = kReadWriteOrRead;
  usePageCache();
}

DBFMemoFile::~DBFMemoFile() { close(); }

int32_t DBFMemoFile::setName(const char* path) {
  if (path == nullptr) return File::setName(nullptr);
  return File::setName(foldFileName(path).c_str());
}

uint64_t DBFMemoFile::blocksForValue(uint64_t length) { return length == 0 ? 0 : blocksFor(length); }

uint32_t DBFMemoFile::blocksLeft() const {
  const uint32_t blocks = blockCount();
  return blocks >= kBlockLimit ? 0 : kBlockLimit - blocks;
}

std::string DBFMemoFile::fullText() const {
  return "memo file " + name_ + " full: a memo beyond 8 GiB (block numbers of 24 bits) cannot be written";
}

uint32_t DBFMemoFile::blockCount() const { return header_.empty() ? 0 : getU32(header_.data() + 16); }
uint32_t DBFMemoFile::freeBlockCount() const { return header_.empty() ? 0 : getU32(header_.data() + 8); }
uint32_t DBFMemoFile::firstFreeBlock() const { return header_.empty() ? 0 : getU32(header_.data() + 12); }

int32_t DBFMemoFile::setEncoder(EncoderRef encoder) {
  if (encoder && 16 % encoder->blockSize() != 0) {
    store_diag::repair(std::string("Bad encoder: ") + encoder->name() + ", 16 not a multiple of " +
                       std::to_string(encoder->blockSize()) + "\n");
    return 0;
  }
  encoder_ = std::move(encoder);
  return 1;
}

void DBFMemoFile::forget() {
  loadedBlock_ = loadedLength_ = loadedOffset_ = freeOffset_ = 0;
  chain_.clear();
}

void DBFMemoFile::corruptAt(uint32_t memo) {
  store_diag::warning("Memofile corrupt at " + std::to_string(memo));
}

int32_t DBFMemoFile::open() {
  if (isOpen()) return 1;
  forget();
  header_.assign(B, 0);
  bool ok = File::open(kOpenExisting) != 0 && readAt(0, header_.data(), B) != 0;
  keyRefused_ = false;
  if (ok && encoder_) {
    encoder_->decrypt(header_.data(), B);
    // The header block is known: the magic, the block size and, past the
    // name's 8 characters and the rest of its field, zeros. Deciphered by
    // the wrong key it shows something else at once, however much of that
    // key agrees with the right one.
    const uint8_t* h = header_.data();
    keyRefused_ = getU32(h) != kMagic || getU32(h + 4) != B ||
                  std::any_of(h + kHeaderUsedBytes, h + B, [](uint8_t b) { return b != 0; });
    if (keyRefused_) {
      lastError_ = "invalid passphrase for " + name_;
      ok = false;
    }
  }
  if (ok) {
    const uint32_t count = getU32(header_.data() + 16);
    const uint64_t fileBlocks = size64() / B;
    ok = getU32(header_.data()) == kMagic && getU32(header_.data() + 4) == B && count >= 1 &&
         count <= 0x1000000u && getU32(header_.data() + 8) < count && getU32(header_.data() + 12) < count &&
         fileBlocks >= 1;
    if (ok && count > fileBlocks) {
      // A write cut short (the process ended, or the power went, between
      // the header and the blocks it counts): the blocks past the file's end
      // never arrived. Only the unfinished commit wrote there, and its log
      // writes its values again. The count comes back to the blocks the
      // file holds, as a data file's record count does; a free list that
      // reaches past them is dropped (its blocks are lost to reuse only).
      putU32(header_.data() + 16, static_cast<uint32_t>(fileBlocks));
      if (firstFreeBlock() >= fileBlocks || freeBlockCount() >= fileBlocks) dropFreeList();
      store_diag::warning("Memofile " + name_ + " shorter than its header: " + std::to_string(count) +
                          " blocks counted, " + std::to_string(fileBlocks) + " held");
      writeHeaderBlock();  // a file opened for reading keeps the count in memory only
    }
    if (!ok) lastError_ = "corrupt file " + name_;
  }
  if (!ok) {
    File::close();
    header_.clear();
    blockSize_ = 0;
    return 0;
  }
  blockSize_ = B;
  return 1;
}

int32_t DBFMemoFile::create(const char* fileName, const char* headerName) {
  if (fileName == nullptr || headerName == nullptr) return 0;
  close();
  setName(fileName);
  setAccess(kReadWrite);
  if (File::open(kCreateNew) == 0) return 0;
  header_.assign(B, 0);
  putU32(header_.data(), kMagic);
  putU32(header_.data() + 4, B);
  putU32(header_.data() + 16, 1);
  for (size_t i = 0; headerName[i] != '\0' && i < 8; ++i) {
    char c = headerName[i];
    header_[20 + i] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  bool ok = writeHeaderBlock() != 0 && File::flush() != 0;
  if (File::close() == 0) ok = false;  // as a failed write: the file is not made
  if (!ok) {
    os::remove(name_);  // our own half-written file
    return 0;
  }
  setAccess(kReadWriteOrRead);
  return open();
}

int32_t DBFMemoFile::close() {
  forget();
  header_.clear();
  blockSize_ = B;
  return File::close();
}

int32_t DBFMemoFile::loadBlock(uint32_t number, uint8_t* into) {
  if (number == 0 || number >= blockCount()) return 0;
  if (readAt(int64_t{number} * B, into, B) == 0) return 0;
  if (encoder_) encoder_->decrypt(into, B);
  return own(into) == number ? 1 : 0;
}

int32_t DBFMemoFile::writeBlock(uint32_t number, const uint8_t* plain) {
  uint8_t copy[B];
  std::memcpy(copy, plain, B);
  if (encoder_) encoder_->encrypt(copy, B);
  return writeAt(int64_t{number} * B, copy, B);
}

int32_t DBFMemoFile::writeBlockHead(uint32_t number, const uint8_t* plainHead16) {
  uint8_t copy[16];
  std::memcpy(copy, plainHead16, 16);
  if (encoder_) encoder_->encrypt(copy, 16);
  return writeAt(int64_t{number} * B, copy, 16);
}

int32_t DBFMemoFile::writeHeaderBlock() { return writeBlock(0, header_.data()); }

int32_t DBFMemoFile::writeChain() {
  const size_t places = chain_.size() / B;
  for (size_t i = 0; i < places; ++i) {
    if (writeBlock(own(block(i)), block(i)) == 0) return 0;
  }
  return 1;
}

bool DBFMemoFile::blockEmpty(const uint8_t* b) const {
  if (lenField(b) != 0) return false;
  for (uint32_t i = 16; i < B; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

void DBFMemoFile::computeFreeOffset() {
  freeOffset_ = 0;
  const size_t places = chain_.size() / B;
  if (places == 0) return;
  const uint8_t* last = block(places - 1);
  const uint8_t* data = last + 16;
  uint32_t start = loadedOffset_ == 0 ? lastBlockLength(loadedLength_) : lenField(last);
  if (start >= P) return;
  uint32_t pos, end;
  if (!walkEntries(data, start, P, &pos, &end)) return;  // unreadable tail: no room
  uint32_t f = roundUp(end);
  freeOffset_ = f < P ? f : 0;
}

int32_t DBFMemoFile::read(uint32_t m) {
  if (!isOpen() || blockSize_ == 0) return 0;
  const uint32_t d = U * (m >> 24);
  const uint32_t b = m & 0xFFFFFFu;
  if (d >= P || b == 0 || b >= blockCount()) return 0;
  if (b == loadedBlock_ && d == loadedOffset_ && loadedLength_ != 0) return 1;
  forget();
  std::vector<uint8_t> first(B);
  if (loadBlock(b, first.data()) == 0) return 0;
  if (d == 0 && (lenField(first.data()) == 0 || prevOf(first.data()) != 0)) return 0;
  if (d > 0 && nextOf(first.data()) != 0) return 0;
  if (d > 0) {
    uint32_t prefix, length;
    if (!parseEntry(first.data() + 16, d, &prefix, &length)) {
      corruptAt(m);
      return 0;
    }
    chain_ = std::move(first);
    loadedBlock_ = b;
    loadedOffset_ = d;
    loadedLength_ = length;
    computeFreeOffset();
    return 1;
  }
  const uint32_t length = lenField(first.data());
  if (blocksFor(length) >= blockCount()) return 0;  // more blocks than the file holds
  const uint32_t k = static_cast<uint32_t>(blocksFor(length));
  chain_.assign(size_t{k} * B, 0);
  std::memcpy(block(0), first.data(), B);
  for (uint32_t i = 1; i < k; ++i) {
    if (loadBlock(nextOf(block(i - 1)), block(i)) == 0) {
      forget();
      return 0;
    }
  }
  if (nextOf(block(k - 1)) != 0) {
    forget();
    return 0;
  }
  loadedBlock_ = b;
  loadedOffset_ = 0;
  loadedLength_ = length;
  computeFreeOffset();
  return 1;
}

bool DBFMemoFile::placedSoundly(uint32_t memoNumber) {
  if (read(memoNumber) == 0) return false;
  const size_t places = chain_.size() / B;
  const uint8_t* last = block(places - 1);
  if (loadedOffset_ == 0) return places == 1 || lenField(last) == lastBlockLength(loadedLength_);
  // The walk computeFreeOffset takes must meet the entry.
  uint32_t pos, end;
  return walkEntries(last + 16, lenField(last), loadedOffset_, &pos, &end) && pos == loadedOffset_;
}

std::vector<uint8_t> DBFMemoFile::readBlob() const {
  std::vector<uint8_t> out;
  if (loadedBlock_ == 0 || chain_.empty()) return out;
  if (loadedOffset_ != 0) {
    const uint8_t* data = chain_.data() + 16;
    uint32_t prefix, length;
    if (!parseEntry(data, loadedOffset_, &prefix, &length)) return out;
    out.assign(data + loadedOffset_ + prefix, data + loadedOffset_ + prefix + length);
    return out;
  }
  out.reserve(loadedLength_);
  const size_t places = chain_.size() / B;
  for (size_t i = 0; i < places; ++i) {
    const uint8_t* data = chain_.data() + i * B + 16;
    uint32_t n = i + 1 < places ? P : lastBlockLength(loadedLength_);
    out.insert(out.end(), data, data + n);
  }
  return out;
}

uint8_t* DBFMemoFile::readInto(uint8_t* buffer) const {
  if (buffer == nullptr) return nullptr;
  std::vector<uint8_t> value = readBlob();
  if (!value.empty()) std::memcpy(buffer, value.data(), value.size());
  return buffer;
}

char* DBFMemoFile::readText(char* buffer) const {
  if (buffer == nullptr) return nullptr;
  std::vector<uint8_t> value = readBlob();
  std::memset(buffer, 0, size_t{loadedLength_} + 1);
  if (!value.empty()) std::memcpy(buffer, value.data(), std::min<size_t>(value.size(), loadedLength_));
  return buffer;
}

bool DBFMemoFile::inLoadedChain(uint32_t number) const {
  for (size_t i = 0; i < chain_.size() / B; ++i) {
    if (own(chain_.data() + i * B) == number) return true;
  }
  return false;
}

std::vector<uint32_t> DBFMemoFile::allocateNumbers(uint32_t count, uint32_t* newFreeHead) {
  std::vector<uint32_t> nums;
  *newFreeHead = 0;
  const uint32_t blocks = blockCount();
  if (freeBlockCount() >= count && firstFreeBlock() != 0) {
    // Every block taken must really be free: its own number, length 0, its
    // previous link back to the block before it in the list, and not a block
    // of the chain being written. The block that becomes the new head gets
    // its previous link rewritten, so it is checked the same way.
    uint32_t cur = firstFreeBlock();
    uint32_t before = 0;
    std::vector<uint8_t> tmp(B);
    bool ok = true;
    for (uint32_t i = 0; ok && i <= count; ++i) {
      if (i == count && cur == 0) break;
      ok = cur != 0 && loadBlock(cur, tmp.data()) != 0 && lenField(tmp.data()) == 0 &&
           prevOf(tmp.data()) == before && !inLoadedChain(cur) && reusable(tmp.data()) &&
           std::find(nums.begin(), nums.end(), cur) == nums.end();
      if (!ok || i == count) break;
      nums.push_back(cur);
      before = cur;
      cur = nextOf(tmp.data());
    }
    if (ok) {
      putU32(header_.data() + 12, cur);
      putU32(header_.data() + 8, freeBlockCount() - count);
      *newFreeHead = cur;
      return nums;
    }
    // A broken free list must not hand out blocks in use: stop reusing it.
    store_diag::repair("***** LOMA SQL internal error: corrupt free block list in " + name_ + "\n");
    dropFreeList();
    nums.clear();
  }
  if (uint64_t{blocks} + count > kBlockLimit) {
    lastError_ = fullText();
    return nums;
  }
  for (uint32_t i = 0; i < count; ++i) nums.push_back(blocks + i);
  putU32(header_.data() + 16, blocks + count);
  return nums;
}

int32_t DBFMemoFile::fixFreeHeadPrev(uint32_t head) {
  if (head == 0) return 1;
  uint8_t tmp[B];
  if (loadBlock(head, tmp) == 0) return 0;
  setPrev(tmp, 0);
  return writeBlockHead(head, tmp);
}

uint32_t DBFMemoFile::write(const uint8_t* bytes, uint32_t n) {
  if (!isOpen() || bytes == nullptr || n == 0 || blockSize_ == 0 || access_ == kReadOnly) return 0;
  const uint32_t prefix = n < 128 ? 1 : 2;
  const size_t places = chain_.size() / B;
  if (loadedBlock_ != 0 && freeOffset_ != 0 && places > 0 && prefix + n <= P - freeOffset_) {
    std::vector<uint8_t> last(block(places - 1), block(places - 1) + B);
    uint8_t* data = last.data() + 16;
    const uint32_t f = freeOffset_;
    if (prefix == 1) {
      data[f] = static_cast<uint8_t>(n);
    } else {
      data[f] = static_cast<uint8_t>(0x80 | (n & 0x7F));
      data[f + 1] = static_cast<uint8_t>(n >> 7);
    }
    std::memcpy(data + f + prefix, bytes, n);
    if (writeBlock(own(last.data()), last.data()) == 0) {
      forget();
      return 0;
    }
    chain_ = std::move(last);
    loadedBlock_ = own(chain_.data());
    loadedOffset_ = f;
    loadedLength_ = n;
    const uint32_t nf = roundUp(f + prefix + n);
    freeOffset_ = nf < P ? nf : 0;
    return memoNumber();
  }
  forget();
  const std::vector<uint8_t> savedHeader = header_;
  if (blocksFor(n) >= kBlockLimit) {
    lastError_ = fullText();
    return 0;
  }
  const uint32_t k = static_cast<uint32_t>(blocksFor(n));
  uint32_t newHead = 0;
  std::vector<uint32_t> nums = allocateNumbers(k, &newHead);
  if (nums.size() != k) {
    header_ = savedHeader;
    return 0;
  }
  chain_.assign(size_t{k} * B, 0);
  for (uint32_t i = 0; i < k; ++i) {
    uint8_t* b = block(i);
    putU32(b, nums[i]);
    setPrev(b, i == 0 ? 0 : nums[i - 1]);
    setNext(b, i + 1 < k ? nums[i + 1] : 0);
    std::memcpy(b + 16, bytes + size_t{i} * P, i + 1 < k ? P : lastBlockLength(n));
  }
  setLen(block(k - 1), lastBlockLength(n));
  setLen(block(0), n);
  loadedBlock_ = nums[0];
  loadedOffset_ = 0;
  loadedLength_ = n;
  computeFreeOffset();
  if (writeChain() == 0 || writeHeaderBlock() == 0 || fixFreeHeadPrev(newHead) == 0) {
    header_ = savedHeader;
    forget();
    return 0;
  }
  return memoNumber();
}

void DBFMemoFile::clearLoadedValue() {
  if (loadedOffset_ != 0) {
    uint8_t* data = chain_.data() + 16;
    uint32_t prefix, length;
    if (parseEntry(data, loadedOffset_, &prefix, &length)) {
      std::memset(data + loadedOffset_, 0, prefix + length);
    }
    return;
  }
  const size_t places = chain_.size() / B;
  uint8_t* last = block(places - 1);
  std::memset(last + 16, 0, lastBlockLength(loadedLength_));
  setLen(last, 0);
}

int32_t DBFMemoFile::releaseFrom(size_t start, size_t places) {
  uint8_t* b0 = block(start);
  if (nextOf(b0) == 0 && !blockEmpty(b0)) return writeBlock(own(b0), b0);
  setPrev(b0, 0);
  uint32_t oldHead = firstFreeBlock();
  uint32_t freeCount = freeBlockCount();
  if (oldHead != 0) {
    // The old head gets a previous link: it must be a free block, not one in use.
    uint8_t tmp[B];
    if (loadBlock(oldHead, tmp) == 0 || lenField(tmp) != 0 || prevOf(tmp) != 0 || inLoadedChain(oldHead) ||
        !reusable(tmp)) {
      store_diag::repair("***** LOMA SQL internal error: corrupt free block list in " + name_ + "\n");
      oldHead = 0;
      freeCount = 0;
    }
  }
  putU32(header_.data() + 12, own(b0));
  size_t i = start;
  for (;;) {
    setLen(block(i), 0);
    std::memset(block(i) + 16, 0, P);  // a free block holds nothing (see reusable)
    if (i + 1 >= places) break;
    uint8_t* following = block(i + 1);
    if (i + 2 == places && !blockEmpty(following)) {
      // the chain's last block still serves packed entries: it stays in use
      setPrev(following, 0);
      if (writeBlock(own(following), following) == 0) return 0;
      break;
    }
    if (writeBlock(own(block(i)), block(i)) == 0) return 0;
    ++freeCount;
    ++i;
  }
  uint8_t* stop = block(i);
  setLen(stop, 0);
  std::memset(stop + 16, 0, P);
  setNext(stop, oldHead);
  if (writeBlock(own(stop), stop) == 0) return 0;
  ++freeCount;
  if (oldHead != 0) {
    uint8_t tmp[B];
    if (loadBlock(oldHead, tmp) == 0) return 0;
    setPrev(tmp, own(stop));
    if (writeBlockHead(oldHead, tmp) == 0) return 0;
  }
  putU32(header_.data() + 8, freeCount);
  return writeHeaderBlock();
}

int32_t DBFMemoFile::remove(uint32_t m) {
  if (access_ == kReadOnly || read(m) == 0) return 0;
  clearLoadedValue();
  const std::vector<uint8_t> savedHeader = header_;
  int32_t r = releaseFrom(0, chain_.size() / B);
  // A release cut off by a failed write leaves the free list as the file
  // last holds it, not naming blocks it never got.
  if (r == 0) header_ = savedHeader;
  forget();
  return r;
}

uint32_t DBFMemoFile::replace(uint32_t m, const uint8_t* bytes, uint32_t n) {
  if (!isOpen() || access_ == kReadOnly) return 0;
  if (read(m) == 0 || loadedLength_ == 0) {
    store_diag::warning("DBFMemoFile::replace: invalid entry at " + std::to_string(m));
    return write(bytes, n);
  }
  if (bytes == nullptr || n == 0) {
    remove(m);
    return 0;
  }
  const bool wasEntry = loadedOffset_ != 0;
  uint32_t e = static_cast<uint32_t>(chain_.size() / B);
  if (blocksFor(n) >= kBlockLimit) {
    lastError_ = fullText();
    return 0;
  }
  const uint32_t k = static_cast<uint32_t>(blocksFor(n));
  clearLoadedValue();
  const bool g = blockEmpty(block(e - 1));
  if (e == 1 && !g) {
    if (writeBlock(own(block(0)), block(0)) == 0) {
      forget();
      return 0;
    }
    return write(bytes, n);
  }
  const std::vector<uint8_t> savedHeader = header_;
  if (wasEntry) {
    setPrev(block(0), 0);
    setNext(block(0), 0);
  }
  uint32_t newHead = 0;
  if (k < e) {
    setPrev(block(k), 0);
    uint8_t* newLast = block(k - 1);
    setNext(newLast, 0);
    std::memset(newLast + 16, 0, P);
    if (releaseFrom(k, e) == 0) {
      forget();
      return 0;
    }
    chain_.resize(size_t{k} * B);
    setLen(block(k - 1), lastBlockLength(n));
  } else if (!(k == e && g)) {
    if (!g) {
      uint8_t* oldLast = block(e - 1);
      setPrev(oldLast, 0);
      if (writeBlock(own(oldLast), oldLast) == 0) {
        forget();
        return 0;
      }
      --e;
      chain_.resize(size_t{e} * B);
    }
    std::vector<uint32_t> nums = allocateNumbers(k - e, &newHead);
    if (nums.size() != k - e) {
      header_ = savedHeader;
      forget();
      return 0;
    }
    chain_.resize(size_t{k} * B, 0);
    for (uint32_t j = e; j < k; ++j) {
      uint8_t* b = block(j);
      std::memset(b, 0, B);
      putU32(b, nums[j - e]);
      setPrev(b, own(block(j - 1)));
      setNext(block(j - 1), nums[j - e]);
    }
    setLen(block(k - 1), lastBlockLength(n));
  } else {
    setLen(block(k - 1), lastBlockLength(n));
  }
  for (uint32_t i = 0; i < k; ++i) {
    uint8_t* data = block(i) + 16;
    uint32_t count = i + 1 < k ? P : lastBlockLength(n);
    std::memcpy(data, bytes + size_t{i} * P, count);
    if (i + 1 == k) std::memset(data + count, 0, P - count);
    if (i > 0 && i + 1 < k) setLen(block(i), 0);
  }
  setLen(block(0), n);
  loadedBlock_ = own(block(0));
  loadedOffset_ = 0;
  loadedLength_ = n;
  computeFreeOffset();
  if (writeChain() == 0 || writeHeaderBlock() == 0 || fixFreeHeadPrev(newHead) == 0) {
    header_ = savedHeader;
    forget();
    return 0;
  }
  return memoNumber();
}

int32_t DBFMemoFile::storeName(const char* name) {
  if (!isOpen() || name == nullptr || header_.empty()) return 0;
  std::memset(header_.data() + 20, 0, 12);
  for (size_t i = 0; name[i] != '\0' && i < 8; ++i) {
    char c = name[i];
    header_[20 + i] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return writeHeaderBlock();
}

void DBFMemoFile::dropFreeList() {
  if (header_.empty()) return;
  putU32(header_.data() + 8, 0);
  putU32(header_.data() + 12, 0);
}

int32_t DBFMemoFile::reencodeTo(const char* target, const EncoderRef& newEncoder) {
  if (!isOpen() || target == nullptr) return 0;
  File out(target, kReadWrite);
  if (out.open(kCreateNew) == 0) return 0;
  bool ok = true;
  std::vector<uint8_t> buf(B);
  const uint32_t count = blockCount();
  for (uint32_t b = 0; ok && b < count; ++b) {
    if (b == 0) {
      std::memcpy(buf.data(), header_.data(), B);
      // An enciphered header is recognised by the zeros past its name field:
      // a plain file may hold anything there, which would make the copy
      // refuse its own key.
      if (newEncoder) std::fill(buf.begin() + kHeaderUsedBytes, buf.end(), uint8_t{0});
    } else {
      ok = readAt(int64_t{b} * B, buf.data(), B) != 0;
      if (ok && encoder_) encoder_->decrypt(buf.data(), B);
    }
    if (ok && newEncoder) newEncoder->encrypt(buf.data(), B);
    ok = ok && out.writeAt(int64_t{b} * B, buf.data(), B) != 0;
  }
  ok = ok && out.flush() != 0;
  // A close that fails counts as a failed write of the copy.
  if (out.close() == 0) ok = false;
  if (!ok) {
    lastError_ = out.hasError() ? out.lastErrorText() : lastError_;
    os::remove(target);
    return 0;
  }
  return 1;
}

}  // namespace lomasql
