// Multiple-index file: header and tag table, tag headers, page I/O through
// the encoder, page allocation and the selected tag's tree.
#include "sql_engine/foundation/store/index_file.h"

#include <cstring>
#include "sql_engine/foundation/platform/os_file.h"
#include <ctime>
#include <strings.h>

#include "sql_engine/foundation/store/byte_order.h"
#include "sql_engine/foundation/store/path_names.h"
#include "sql_engine/foundation/store/store_diag.h"

namespace lomasql {

using store::getU16;
using store::getU32;
using store::putU16;
using store::putU32;

namespace {
// Length of the header prefix kept in header_ and written back by writeFileHeader. It covers bytes
// 0 to 46: among them the slot count at 28, the next unused block at 32, and the free list's head
// at 36 and count at 40.
constexpr uint32_t kHeaderCopy = 47;
// A page spans two 512-byte blocks, so page numbers are even and the next page lies at block + 2.
constexpr uint32_t kPage = 1024;

bool validKeyType(uint8_t t) {
  return t == 'B' || t == 'C' || t == 'D' || t == 'F' || t == 'I' || t == 'N';
}

// A character search key ends at its NUL and a stored rest of blanks equals
// it, whichever way the tag runs: a descending tag compared whole keys, so
// the blanks after a stored text sorted it past a shorter search key and an
// equality search found nothing.
KeyOrder cursorOrder(char keyType, uint32_t keyLength, bool descending) {
  if (keyType == 'C') return KeyOrder{compareTextPrefix, descending};
  return comparatorFor(keyType, keyLength, descending);
}
}  // namespace

TagCursor::TagCursor(std::string name, EntryBuilder builder) : name_(std::move(name)), builder_(builder) {}

// Binds the cursor to the tag of its name, with as little work as the file allows: nothing when
// the change mark is the same, one header read when the tag itself did not change, else a new
// tree. On failure a tree taken earlier stays as it was.
int32_t TagCursor::rebind(DBFIndexfile* file) {
  if (file == nullptr || !file->isOpen() || !file->link()) return 0;
  // Nothing written to the file since the tag was last taken: it is as taken.
  const uint64_t mark = file->changeMark();
  // A mark of 0 never counts as unchanged. The link is compared too because each open makes a new
  // one, so a reopened file is looked up afresh.
  if (tree_ && mark != 0 && mark == mark_ && link_ == file->link()) return 1;
  const uint32_t slot = file->findTagSlot(name_.c_str());
  uint8_t header[256];
  // A first word of 0 means the tag has no root page yet (see initTagRoot), so there is nothing to
  // search.
  if (slot == 0 || file->tagHeaderOf(slot, header) == 0 || getU32(header) == 0) return 0;
  const char keyType = file->slotKeyType(slot);
  // The tag as stored is the one already taken: its tree stays, with the
  // page buffers of its searches (every search takes the tag anew).
  if (tree_ && slot == slot_ && keyType == keyType_ && link_ == file->link() &&
      std::memcmp(header, tree_->tagHeader(), sizeof header) == 0) {
    // The mark was read before the header, so a change made in between leaves it behind and the
    // next rebind looks again.
    mark_ = mark;
    return 1;
  }
  const uint32_t keyLength = getU16(header + 12);
  // The tree gets the cursor, not the file, as its page source. Its reads and writes therefore
  // pass the stale() test below and fail once the file is closed, instead of using a dead pointer.
  auto tree = std::make_unique<IndexTree>(this, header, cursorOrder(keyType, keyLength, (header[8] & 8) != 0));
  if (tree->valid() == 0) return 0;
  tree_ = std::move(tree);
  keyFieldLayout_ = 0;
  slot_ = slot;
  keyType_ = keyType;
  builder_ = keyBuilderFor(keyType, keyLength);
  link_ = file->link();
  mark_ = mark;
  return 1;
}

std::string TagCursor::keyText() const {
  if (!tree_) return std::string();
  const char* t = reinterpret_cast<const char*>(tree_->tagHeader() + 24);
  // The text runs from byte 24 to 244 at most. The limit stops the scan before byte 246, which
  // addTag sets, even when no NUL is stored.
  return std::string(t, strnlen(t, 221));
}

int32_t TagCursor::readPage(uint32_t block, uint8_t* page) {
  return stale() ? 0 : link_->file->readPage(block, page);
}
int32_t TagCursor::writePage(uint32_t block, const uint8_t* page) {
  return stale() ? 0 : link_->file->writePage(block, page);
}
// 0 can stand for failure because no page lies below block 4.
uint32_t TagCursor::allocPage() { return stale() ? 0 : link_->file->allocPage(); }
int32_t TagCursor::freePage(uint32_t block, uint8_t* page) {
  return stale() ? 0 : link_->file->freePage(block, page);
}
int32_t TagCursor::writeFileHeader() { return stale() ? 0 : link_->file->writeFileHeader(); }
int32_t TagCursor::writeTagHeader(uint32_t headerBlock, const uint8_t* tagHeader) {
  return stale() ? 0 : link_->file->writeTagHeader(headerBlock, tagHeader);
}
uint32_t TagCursor::nextUnusedBlock() const { return stale() ? 0 : link_->file->nextUnusedBlock(); }
// A stale cursor reports 0, the mark that rebind never takes for unchanged.
uint64_t TagCursor::changeMark() const { return stale() ? 0 : link_->file->changeMark(); }

DBFIndexfile::DBFIndexfile() {
  access_ = kReadWriteOrRead;
  usePageCache();
}

// Closing here also clears the shared link, so cursors that outlive the file object find no file.
DBFIndexfile::~DBFIndexfile() { close(); }

int32_t DBFIndexfile::setName(const char* path) {
  if (path == nullptr) return File::setName(nullptr);
  std::string folded = foldFileName(path);
  return File::setName(folded.c_str());
}

int32_t DBFIndexfile::setEncoder(EncoderRef encoder) {
  // Pages are handled in multiples of 512 bytes, so the encoder's block must divide 512: 16 fits,
  // 24 leaves 8 bytes over and is refused. A refused encoder leaves the earlier one in place; a
  // null one turns encoding off.
  if (encoder && 512 % encoder->blockSize() != 0) {
    store_diag::repair(std::string("Bad encoder: ") + encoder->name() + ", 512 not a multiple of " +
                       std::to_string(encoder->blockSize()) + "\n");
    return 0;
  }
  encoder_ = std::move(encoder);
  return 1;
}

void DBFIndexfile::corrupt() { lastError_ = "corrupt file " + name_; }

uint32_t DBFIndexfile::nextUnusedBlock() const { return header_.empty() ? 0 : getU32(header_.data() + 32); }

// Writes an index file without tags, closes it and takes it up again through open(), so a new file
// passes the same checks as an old one.
int32_t DBFIndexfile::create(const char* path, const char* dataBaseName) {
  if (path == nullptr || dataBaseName == nullptr) return 0;
  close();
  setName(path);
  setAccess(kReadWrite);
  std::vector<uint8_t> image(kHeaderSize, 0);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  uint8_t* h = image.data();
  h[0] = 2;
  // tm_year counts from 1900 and one byte holds two digits: 125 is stored as 25.
  h[1] = h[44] = static_cast<uint8_t>(local.tm_year % 100);
  h[2] = h[45] = static_cast<uint8_t>(local.tm_mon + 1);
  h[3] = h[46] = static_cast<uint8_t>(local.tm_mday);
  for (size_t i = 0; dataBaseName[i] != '\0' && i < 8; ++i) {
    char c = dataBaseName[i];
    h[4 + i] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  putU16(h + 20, 2);
  putU16(h + 22, 1024);
  h[24] = 1;
  h[25] = 48;
  putU16(h + 26, 32);
  h[30] = 1;
  // The first page to be handed out is block 4, byte 2048; open() refuses a file whose next unused
  // block is lower.
  putU32(h + 32, 4);
  // A failure here returns without removing anything; the removal below is reached only after this
  // open succeeded.
  if (File::open(kCreateNew) == 0) return 0;
  bool ok = writeAt(0, image.data(), kHeaderSize) != 0 && File::flush() != 0;
  if (File::close() == 0) ok = false;  // as a failed write: the file is not made
  if (!ok) {
    os::remove(name_);  // our own half-written file
    return 0;
  }
  setAccess(kReadWriteOrRead);
  return open();
}

int32_t DBFIndexfile::storeDataName(const char* dataBaseName) {
  if (dataBaseName == nullptr) return 0;
  // All eight bytes are written, zero-padded, so nothing of a longer earlier name remains. A
  // longer name is cut: "customers" becomes "CUSTOMER".
  uint8_t name[8] = {};
  for (size_t i = 0; dataBaseName[i] != '\0' && i < 8; ++i) {
    const char c = dataBaseName[i];
    name[i] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return writeAt(4, name, sizeof name);
}

// Checks the whole header and tag table in a local image first; the members are filled only when
// everything holds, so a refused file leaves no half-loaded state.
int32_t DBFIndexfile::open() {
  if (isOpen()) return 1;
  if (File::open(kOpenExisting) == 0) return 0;
  std::vector<uint8_t> image(kHeaderSize);
  bool ok = readAt(0, image.data(), kHeaderSize) != 0;
  const uint8_t* h = image.data();
  ok = ok && h[0] == 2 && getU16(h + 20) == 2 && getU16(h + 22) == 1024 && h[25] == 48 &&
       getU16(h + 26) == 32 && h[28] < 48;
  const uint32_t nextUnused = getU32(h + 32);
  // The bound 0x400000 blocks times 512 bytes is 2^31, which keeps the pages below 2 GB. The free
  // list's head must be an even block below the unused end.
  ok = ok && nextUnused >= 4 && nextUnused % 2 == 0 && nextUnused < 0x400000u &&
       getU32(h + 36) < nextUnused && getU32(h + 36) % 2 == 0 && getU32(h + 40) < nextUnused;
  const uint32_t slots = ok ? h[28] : 0;
  for (uint32_t k = 1; ok && k <= slots; ++k) {
    const uint8_t* s = h + kTagTable + (k - 1) * kSlotSize;
    const uint32_t blk = getU32(s);
    // The tag's header page must lie whole below the unused end: with next unused block 8, the
    // highest accepted is 6.
    ok = blk >= 4 && blk % 2 == 0 && blk + 2 <= nextUnused && validKeyType(s[20]);
    if (ok && s[4] == 0) {
      // A zero at byte 4 marks a long name kept in the next slot, so such a slot cannot be the
      // last one. The extra step keeps name text from being checked as a slot.
      ok = k < slots;  // the continuation slot holds the name
      ++k;
    }
  }
  if (!ok || h[529] > slots) {
    corrupt();
    File::close();
    return 0;
  }
  header_.assign(h, h + kHeaderCopy);
  // A fresh link for each open; cursors from an earlier open keep the old one, whose file pointer
  // close() cleared.
  link_ = std::make_shared<IndexFileLink>();
  link_->file = this;
  defaultSlot_ = h[529];
  slotsInUse_ = slots;
  tagTable_.assign(h + kTagTable, h + kTagTable + slots * kSlotSize);
  return 1;
}

int32_t DBFIndexfile::close() {
  releaseTag();
  if (link_) link_->file = nullptr;  // detached cursors now refuse to read
  link_.reset();
  header_.clear();
  tagTable_.clear();
  slotsInUse_ = 0;
  defaultSlot_ = 0;
  return File::close();
}

bool DBFIndexfile::isLongNameSlot(uint32_t slot) const {
  // Slot 0 asks about the selected tag; with none selected the answer is false.
  if (slot == 0) slot = selected_;
  return slot >= 1 && slot <= slotsInUse_ && tagTable_[(slot - 1) * kSlotSize + 4] == 0;
}

std::string DBFIndexfile::slotName(uint32_t slot) const {
  if (slot == 0 || slot > slotsInUse_) return std::string();
  const char* s = reinterpret_cast<const char*>(tagTable_.data() + (slot - 1) * kSlotSize);
  if (s[4] == 0) {
    if (slot >= slotsInUse_) return std::string();
    // The name fills the following slot from its first byte, while a short name shares its own
    // slot from byte 4.
    const char* n = s + kSlotSize;
    return std::string(n, strnlen(n, kSlotSize));
  }
  return std::string(s + 4, strnlen(s + 4, 11));
}

char DBFIndexfile::slotKeyType(uint32_t slot) const {
  return slot >= 1 && slot <= slotsInUse_ ? static_cast<char>(tagTable_[(slot - 1) * kSlotSize + 20]) : 0;
}

uint32_t DBFIndexfile::slotHeaderBlock(uint32_t slot) const {
  return slot >= 1 && slot <= slotsInUse_ ? getU32(tagTable_.data() + (slot - 1) * kSlotSize) : 0;
}

uint32_t DBFIndexfile::findTagSlot(const char* name) const {
  if (name == nullptr) return 0;
  for (uint32_t k = 1; k <= slotsInUse_; ++k) {
    if (strcasecmp(slotName(k).c_str(), name) == 0) return k;
    // The continuation slot must be passed over, or its text would be matched as a tag: after
    // "CUSTOMER_NAME" it would answer to "OMER_NAME", the text from its byte 4.
    if (isLongNameSlot(k)) ++k;
  }
  return 0;
}

int32_t DBFIndexfile::readPage(uint32_t block, uint8_t* page) {
  if (readAt(int64_t{block} * 512, page, kPage) == 0) return 0;
  // Only pages read and written through readPage and writePage are encoded; the file header, tag
  // table and tag headers go through readAt and writeAt as plain bytes.
  if (encoder_) encoder_->decrypt(page, kPage);
  return 1;
}

int32_t DBFIndexfile::writePage(uint32_t block, const uint8_t* page) {
  // Encoding works on a copy, so the caller's page stays readable after the write.
  uint8_t copy[kPage];
  std::memcpy(copy, page, kPage);
  if (encoder_) encoder_->encrypt(copy, kPage);
  return writeAt(int64_t{block} * 512, copy, kPage);
}

bool DBFIndexfile::isFreePage(uint32_t block) {
  if (block < 4 || block % 2 != 0 || block + 2 > nextUnusedBlock()) return false;
  uint8_t page[kPage];
  // A released page has no entries and no first pointer (see freePage).
  if (readPage(block, page) == 0 || getU32(page) != 0 || getU32(page + 8) != 0) return false;
  for (uint32_t k = 1; k <= slotsInUse_; ++k) {
    const uint32_t headerBlock = slotHeaderBlock(k);
    if (headerBlock == block) return false;
    if (isLongNameSlot(k)) {
      ++k;
      continue;
    }
    uint8_t th[256];
    // Contents alone cannot tell a released page from an empty root: initTagRoot writes a leaf
    // that also has zeros at bytes 0 and 8. A header that cannot be read counts against the page.
    if (readAt(int64_t{headerBlock} * 512, th, sizeof th) == 0 || getU32(th) == block) return false;
  }
  return true;
}

// Hands out a released page first, else two blocks at the end. Only header_ changes here, so the
// caller must call writeFileHeader or the file will not know the page is taken.
uint32_t DBFIndexfile::allocPage() {
  if (header_.empty()) return 0;
  const uint32_t head = getU32(header_.data() + 36);
  const uint32_t count = getU32(header_.data() + 40);
  if (head != 0 && count > 0) {
    uint8_t page[kPage];
    uint32_t link = 0;
    // Only a page that is really free may be handed out: an empty page that
    // is no tag's header or root.
    bool ok = isFreePage(head) && readPage(head, page) != 0;
    // The link matters only when more pages follow. With head 10, count 3 and page 10 linking to
    // 16, block 10 is returned and the header keeps head 16, count 2.
    if (ok && count > 1) {
      link = getU32(page + 4);
      ok = link != 0 && link % 2 == 0 && link + 2 <= nextUnusedBlock() && link != head;
    }
    if (ok) {
      putU32(header_.data() + 36, count > 1 ? link : 0);
      putU32(header_.data() + 40, count - 1);
      return head;
    }
    // A broken free list must not hand out pages in use: stop reusing it.
    store_diag::repair("***** LOMA SQL internal error: corrupt free page list in " + name_ + "\n");
    // The listed pages are given up, not reused; the file grows at its end instead.
    putU32(header_.data() + 36, 0);
    putU32(header_.data() + 40, 0);
  }
  const uint32_t block = nextUnusedBlock();
  // With next unused block 12, the caller gets 12 and the header moves on to 14.
  putU32(header_.data() + 32, block + 2);
  return block;
}

// Pushes the page on the front of the free list: bytes 4 to 7 take the old head, and the zeros at
// 0 and 8 are what isFreePage looks for. The file must be open, and the header still has to be
// written by the caller.
int32_t DBFIndexfile::freePage(uint32_t block, uint8_t* page) {
  putU32(page, 0);
  putU32(page + 8, 0);
  putU32(page + 4, getU32(header_.data() + 36));
  putU32(header_.data() + 36, block);
  putU32(header_.data() + 40, getU32(header_.data() + 40) + 1);
  return writePage(block, page);
}

int32_t DBFIndexfile::writeFileHeader() {
  return !header_.empty() && writeAt(0, header_.data(), kHeaderCopy) != 0 ? 1 : 0;
}

int32_t DBFIndexfile::writeTagHeader(uint32_t headerBlock, const uint8_t* tagHeader) {
  return writeAt(int64_t{headerBlock} * 512, tagHeader, 256);
}

int32_t DBFIndexfile::readTagHeaderPage(uint32_t slot, uint8_t* page) {
  return readAt(int64_t{slotHeaderBlock(slot)} * 512, page, kPage);
}

// Adds the tag's slot and header page but no root: its first word stays 0 until initTagRoot or
// buildTag supplies one, and selectTag refuses it until then. Any selected tag is released.
int32_t DBFIndexfile::addTag(const char* name, char fieldType, uint32_t keyLength, bool unique,
                             bool descending) {
  if (!isOpen() || name == nullptr || *name == '\0' || keyLength == 0 || keyLength > 100) return 0;
  char keyType;
  switch (fieldType) {
    case 'B': case 'b': keyType = 'B'; break;
    case 'C': case 'c': keyType = 'C'; break;
    case 'D': case 'd': keyType = 'D'; keyLength = 8; break;
    case 'F': case 'f': keyType = 'F'; keyLength = 8; break;
    // The field type sets the key type and may override the length: 'N' with length 4 becomes 'I',
    // 'D' and 'F' take 8 bytes, 'S' becomes 'C' with 14.
    case 'N': case 'n': keyType = keyLength == 4 ? 'I' : 'N'; break;
    case 'S': keyType = 'C'; keyLength = 14; break;
    case 'T': keyType = 'C'; keyLength = 6; break;
    default: return 0;
  }
  const size_t nameLength = std::strlen(name);
  const bool longName = nameLength > 10;
  if (slotsInUse_ > 0) {
    // The table holds 47 slots and a long name takes two: with 46 in use a short name still fits,
    // a long one does not.
    if (slotsInUse_ >= (longName ? 46u : 47u)) return 0;
    if (findTagSlot(name) != 0) return 0;
  }
  releaseTag();
  // Must come before slotsInUse_ grows: allocPage may walk the slots through isFreePage and would
  // read past the end of the table, which is resized only below.
  const uint32_t blk = allocPage();
  const uint32_t slot = slotsInUse_ + 1;
  slotsInUse_ += longName ? 2 : 1;
  header_[28] = static_cast<uint8_t>(slotsInUse_);
  tagTable_.resize(slotsInUse_ * kSlotSize, 0);
  uint8_t* s = tagTable_.data() + (slot - 1) * kSlotSize;
  std::memset(s, 0, longName ? 2 * kSlotSize : kSlotSize);
  putU32(s, blk);
  if (longName) {
    // At most 31 bytes are copied, so the 32-byte slot keeps a closing NUL.
    std::memcpy(s + kSlotSize, name, nameLength < 31 ? nameLength : 31);
  } else {
    std::memcpy(s + 4, name, nameLength);
  }
  s[20] = static_cast<uint8_t>(keyType);
  const bool first = defaultSlot_ == 0;
  if (first) defaultSlot_ = 1;
  std::vector<uint8_t> page(kPage, 0);
  uint8_t* t = page.data();
  const uint32_t item = itemSizeFor(keyLength);
  putU32(t + 4, 2);
  t[8] = static_cast<uint8_t>(2 | (descending ? 8 : 0) | (unique ? 0x40 : 0));
  t[9] = static_cast<uint8_t>(keyType);
  putU16(t + 12, static_cast<uint16_t>(keyLength));
  putU16(t + 14, static_cast<uint16_t>(maxKeysFor(item, 2)));
  putU16(t + 16, keyType == 'N' || keyType == 'F' || keyType == 'I' ? 1 : 0);
  putU16(t + 18, static_cast<uint16_t>(item));
  t[23] = unique ? 1 : 0;
  std::memcpy(t + 24, name, nameLength < 31 ? nameLength : 31);
  t[246] = 1;
  // Both words start as the header's own block. initTagRoot later puts the root in the second and
  // copies the first into the root page.
  putU32(t + 248, blk);
  putU32(t + 252, blk);
  for (uint32_t k = 0; k + 1 <= slotsInUse_; ++k) {
    uint8_t* slotBytes = tagTable_.data() + k * kSlotSize;
    // A continuation slot is known by the zero at byte 4 of the slot before it. It is left alone
    // because bytes 16 to 18 may be part of the name.
    const bool continuation = k > 0 && tagTable_[(k - 1) * kSlotSize + 4] == 0;
    if (!continuation) std::memset(slotBytes + 16, 0, 3);
  }
  bool ok = writeFileHeader() != 0;
  if (ok && first) {
    uint8_t head[32] = {};
    // Byte 17 of the block at 512 is file byte 529, where open() reads the default slot.
    head[17] = 1;
    ok = writeAt(512, head, sizeof head) != 0;
  }
  ok = ok && writeAt(kTagTable, tagTable_.data(), static_cast<int32_t>(tagTable_.size())) != 0;
  ok = ok && writeAt(int64_t{blk} * 512, page.data(), kPage) != 0;
  return ok ? 1 : 0;
}

int32_t DBFIndexfile::initTagRoot(uint32_t slot) {
  if (!isOpen() || slot == 0 || slot > slotsInUse_) return 0;
  releaseTag();
  uint8_t th[256];
  const uint32_t hb = slotHeaderBlock(slot);
  if (readAt(int64_t{hb} * 512, th, sizeof th) == 0) return 0;
  // The tag already has a root; success, and nothing is written.
  if (getU32(th) != 0) return 1;
  const uint32_t blk = allocPage();
  putU32(th, blk);
  putU32(th + 252, blk);
  // The root adds two blocks to the tag's size: 2 from addTag becomes 4.
  putU32(th + 4, getU32(th + 4) + 2);
  uint8_t leaf[kPage] = {};
  putU32(leaf + 4, getU32(th + 248));
  // The tag header goes last, so a failed earlier write leaves the stored tag without a root
  // rather than pointing to a page that was not written.
  bool ok = writePage(blk, leaf) != 0 && writeFileHeader() != 0 && writeTagHeader(hb, th) != 0;
  return ok ? 1 : 0;
}

// Makes a tag the current one for the key calls below. Slot 0 or one out of range falls back to
// the default tag. Once the old tag is released, any failure leaves none selected.
int32_t DBFIndexfile::selectTag(uint32_t slot, int32_t rootOnly) {
  if (!isOpen()) return 0;
  // Selecting the current tag again keeps its tree, and only goes back to the first key unless
  // rootOnly is set.
  if (slot != 0 && slot == selected_ && tree_) return rootOnly != 0 ? 1 : tree_->goFirst();
  releaseTag();
  const uint32_t s = slot >= 1 && slot <= slotsInUse_ ? slot : defaultSlot_;
  if (s == 0 || s > slotsInUse_) return 0;
  if (s > 1 && isLongNameSlot(s - 1)) return 0;  // a continuation slot holds no tag
  uint8_t page[kPage];
  if (readTagHeaderPage(s, page) == 0) return 0;
  if (getU32(page) == 0) return 0;
  const char keyType = slotKeyType(s);
  const uint32_t keyLength = getU16(page + 12);
  auto tree = std::make_unique<IndexTree>(this, page, comparatorFor(keyType, keyLength, (page[8] & 8) != 0));
  if (tree->valid() == 0) {
    corrupt();
    return 0;
  }
  // Root only: the root page is loaded by the first operation that walks.
  if (rootOnly == 0 && tree->goFirst() == 0) {
    if (tree->error() == "corrupt file") corrupt();
    return 0;
  }
  tree_ = std::move(tree);
  selected_ = s;
  builder_ = keyBuilderFor(keyType, keyLength);
  return 1;
}

int32_t DBFIndexfile::selectTagByName(const char* name) {
  const uint32_t slot = findTagSlot(name);
  // The 0 of an unknown name must be caught here, since selectTag(0) would take the default tag.
  return slot == 0 ? 0 : selectTag(slot, 0);
}

int32_t DBFIndexfile::releaseTag() {
  tree_.reset();
  selected_ = 0;
  builder_ = nullptr;
  return isOpen() ? 1 : 0;
}

// Opens every tag in turn and goes to its first key. A tag without a root fails the check, and no
// tag is selected afterwards.
int32_t DBFIndexfile::checkTags() {
  for (uint32_t k = 1; k <= slotsInUse_; ++k) {
    if (selectTag(k, 0) == 0) {
      releaseTag();
      return 0;
    }
    if (isLongNameSlot(k)) ++k;
  }
  releaseTag();
  return 1;
}

std::unique_ptr<TagCursor> DBFIndexfile::detachTag(const char* name) {
  const uint32_t slot = findTagSlot(name);
  // Selecting with rootOnly tests the tag's header without going to its first key. The selection
  // is dropped at once, as the cursor builds its own tree; the tag selected before is lost too.
  if (slot == 0 || selectTag(slot, 1) == 0) return nullptr;
  releaseTag();
  auto cursor = std::make_unique<TagCursor>(slotName(slot), nullptr);
  if (cursor->rebind(this) == 0) return nullptr;
  return cursor;
}

int32_t DBFIndexfile::tagHeaderOf(uint32_t slot, uint8_t* header256) {
  if (!isOpen() || slot == 0 || slot > slotsInUse_) return 0;
  return readAt(int64_t{slotHeaderBlock(slot)} * 512, header256, 256);
}

std::string DBFIndexfile::tagName() const {
  if (!tree_) return std::string();
  const char* t = reinterpret_cast<const char*>(tree_->tagHeader() + 24);
  return std::string(t, strnlen(t, 221));
}

int32_t DBFIndexfile::insertKey(const uint8_t* entry) {
  if (!tree_) return 0;
  int32_t ok = tree_->insertKey(entry);
  if (ok == 0) lastError_ = tree_->error() + " " + name_;
  return ok;
}

int32_t DBFIndexfile::insertKeys(const uint8_t* entries, size_t count) {
  if (!tree_) return 0;
  int32_t ok = tree_->insertKeys(entries, count);
  if (ok == 0) lastError_ = tree_->error() + " " + name_;
  return ok;
}

int32_t DBFIndexfile::deleteKey(const uint8_t* entry) {
  if (!tree_) return 0;
  // Unlike the other key calls, a 0 here leaves lastError_ untouched.
  return tree_->deleteKey(entry);
}

int32_t DBFIndexfile::replaceKey(const uint8_t* oldEntry, const uint8_t* newEntry) {
  if (!tree_) return 0;
  int32_t ok = tree_->replaceKey(oldEntry, newEntry);
  // A 0 without a tree error is passed on, but lastError_ keeps its earlier text.
  if (ok == 0 && !tree_->error().empty()) lastError_ = tree_->error() + " " + name_;
  return ok;
}

int32_t DBFIndexfile::replaceKeys(const uint8_t* olds, const uint8_t* news, uint32_t count) {
  if (!tree_) return 0;
  const int32_t ok = tree_->replaceKeys(olds, news, count);
  if (ok == 0 && !tree_->error().empty()) lastError_ = tree_->error() + " " + name_;
  return ok;
}

// Fills a tag from entries passed on in the order given; nothing is sorted here. The tree is
// local, so the tag must be selected afterwards to be used.
int32_t DBFIndexfile::buildTag(uint32_t slot, const std::vector<const uint8_t*>& sorted) {
  if (!isOpen() || slot == 0 || slot > slotsInUse_) return 0;
  releaseTag();
  uint8_t page[kPage];
  if (readTagHeaderPage(slot, page) == 0) return 0;
  const uint32_t hb = slotHeaderBlock(slot);
  const char keyType = slotKeyType(slot);
  IndexTree tree(this, page, comparatorFor(keyType, getU16(page + 12), (page[8] & 8) != 0));
  if (tree.valid() == 0 || tree.build(sorted, hb) == 0) {
    lastError_ = "error writing " + name_;
    return 0;
  }
  // The tag header is written only after the build succeeded, then the file header, which carries
  // the page allocation held in memory until now.
  return writeTagHeader(hb, tree.tagHeader()) != 0 && writeFileHeader() != 0 ? 1 : 0;
}

}  // namespace lomasql
