// Data file with production index: tags from the descriptors, tag-order
// walks, key maintenance, range search and index rebuilds.
#include "sql_engine/foundation/store/dbf_with_index.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include "sql_engine/foundation/platform/os_file.h"

#include "sql_engine/foundation/store/byte_order.h"
#include "sql_engine/foundation/store/dbf_layout.h"
#include "sql_engine/foundation/store/path_names.h"

namespace lomasql {
namespace {
// Keeps a table's records and the keys of its tagged fields in step, from opening the files to
// rebuilding the index. The memo layer below does the record work, while this layer holds one
// index object and selects one of its tags at a time. A write stores the record first, then enters
// or replaces keys built from the record images, at once or gathered into batches. Range searches
// bind their cursor to the open index again and return ascending record numbers. Rebuilds write a
// fresh index beside the table and swap it in when it is complete.
std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// Sorts record numbers (each from 1 to count) and drops the repeats. Many
// of them in a table not much larger, as a range over a tenth of a big
// table gives, are sorted through a bitmap of the table's records: one pass
// to set the bits, one over the words, where comparing sorts take
// n log n steps.
void sortRecordNumbers(std::vector<uint32_t>* numbers, uint32_t count) {
  constexpr size_t kBitmapFrom = 4096;  // fewer numbers sort quickly anyway
  constexpr size_t kWordsPerNumber = 4;  // the bitmap's words at most so many a number
  const size_t words = size_t{count} / 64 + 1;
  // The bitmap pays only while it is small against the list. With 5000 numbers it may take 20000
  // words, which covers a table of just under 1,280,000 records; a larger table falls back to the
  // comparing sort.
  if (numbers->size() < kBitmapFrom || words > numbers->size() * kWordsPerNumber) {
    std::sort(numbers->begin(), numbers->end());
    numbers->erase(std::unique(numbers->begin(), numbers->end()), numbers->end());
    return;
  }
  std::vector<uint64_t> bits(words, 0);
  // The numbers must not exceed count, or the word index would leave the bitmap. Record 64 sets
  // bit 0 of word 1, and a repeated number sets the same bit again, which is how repeats vanish.
  for (const uint32_t n : *numbers) bits[n / 64] |= uint64_t{1} << (n % 64);
  numbers->clear();
  for (size_t w = 0; w < words; ++w) {
    // Clearing the lowest set bit on each turn yields the numbers in ascending order: word 1 with
    // bits 0 and 3 set gives 64 and 67.
    for (uint64_t word = bits[w]; word != 0; word &= word - 1) {
      numbers->push_back(static_cast<uint32_t>(w * 64 + static_cast<size_t>(std::countr_zero(word))));
    }
  }
}
}  // namespace

DBFwIndex::DBFwIndex() = default;

// The result of close() is dropped here, so a caller that must know whether the last writes
// succeeded has to call close() itself.
DBFwIndex::~DBFwIndex() { close(); }

std::string DBFwIndex::indexPath() const { return foldFileName(setExtension(name_, "mdx")); }

// The object returned carries the table's encoder but is neither opened nor created yet; that step
// is left to the caller.
std::unique_ptr<DBFIndexfile> DBFwIndex::makeIndex(const std::string& path) const {
  auto index = std::make_unique<DBFIndexfile>();
  index->setName(path.c_str());
  index->setEncoder(encoder_);
  return index;
}

int32_t DBFwIndex::open(const char* passphrase, int32_t openType) {
  // A table already open counts as success, and the passphrase and open type of this call are not
  // looked at.
  if (isOpen()) return 1;
  if (DBFwMemo::open(passphrase, openType) == 0) return 0;
  if (!hasIndex()) return 1;
  index_ = makeIndex(indexPath());
  if (access_ == kReadOnly) index_->setAccess(kReadOnly);
  if (index_->open() == 0) {
    // The text is taken before the index object is dropped, since it would go with it. The data
    // file is closed as well: an indexed table is not left open without its index, where later
    // writes would miss their keys.
    lastError_ = index_->hasError() ? index_->lastErrorText() : "cannot open " + index_->name();
    DBFwMemo::close();
    index_.reset();
    return 0;
  }
  // If the index could be opened for reading only, the table and its memo follow. Otherwise
  // records could change while their keys could not.
  if (index_->access() == kReadOnly) {
    access_ = kReadOnly;
    if (memo_) memo_->setAccess(kReadOnly);
  }
  return 1;
}

// The index here counts from 0, while the slot of keyLength counts from 1. An untagged slot gives
// -1, and a type for which keyTypeOfField sets no length gives 0, so callers test for a result
// above 0.
int32_t DBFwIndex::keyLengthOf(const uint8_t* slots, uint32_t index) {
  const uint8_t* s = slots + size_t{index} * 32;
  if (s[31] == 0) return -1;
  uint32_t length = 0;
  char type = static_cast<char>(dbf::fieldType(s));
  if (type >= 'a' && type <= 'z') type = static_cast<char>(type - 'a' + 'A');
  keyTypeOfField(type, dbf::fieldLength(s), dbf::fieldDecimals(s), &length);
  return static_cast<int32_t>(length);
}

int32_t DBFwIndex::keyLength(uint32_t slot) const {
  // Slot 0 and slots past the last give 0, and the second slot of a long name gives -1 because its
  // bytes are name text, not field settings.
  if (slot == 0 || slot > slotCount_) return 0;
  if (isContinuationSlot(slot)) return -1;
  return keyLengthOf(slots_.data(), slot - 1);
}

// Makes one plan for each tagged field that can be keyed. The plans are neither unique nor
// descending; plansFromIndex is the way to carry those two settings over from an existing index.
std::vector<DBFwIndex::TagPlan> DBFwIndex::plansFromDescriptors() const {
  std::vector<TagPlan> plans;
  for (uint32_t k = 1; k <= slotCount_; ++k) {
    const int32_t length = keyLength(k);
    if (length > 0) plans.push_back({fieldName(k), static_cast<char>(fieldType(k)), static_cast<uint32_t>(length), false, false});
    // A long name fills two slots, so the second is stepped over: after a long name in slot 2 the
    // next slot looked at is 4. The other slot loops here do the same.
    if (isLongNameSlot(k)) ++k;
  }
  return plans;
}

// Reads the tags through an index object of its own, apart from index_. After a false return the
// list may be partly filled, so the callers replace it whole with the plans from the descriptors.
bool DBFwIndex::plansFromIndex(std::vector<TagPlan>* plans) {
  auto old = makeIndex(indexPath());
  if (old->open() == 0 || old->checkTags() == 0) return false;
  for (uint32_t k = 1; k <= old->slotCount(); ++k) {
    const std::string name = old->slotName(k);
    if (old->selectTag(k, 1) == 0) return false;
    TagPlan plan{name, old->keyType(), old->keyLength(), old->tree()->unique(), old->tree()->descending()};
    // Where the table still has the field, its type and key length win over those in the index.
    // The length from the index stays if the field gives none above 0, and a tag without a field
    // keeps both.
    const uint32_t field = findField(name.c_str());
    if (field != 0) {
      plan.fieldType = static_cast<char>(fieldType(field));
      if (keyLength(field) > 0) plan.keyLength = static_cast<uint32_t>(keyLength(field));
    }
    if (plan.fieldType == 'I') plan.fieldType = 'N';
    plans->push_back(plan);
    if (old->isLongNameSlot(k)) ++k;
  }
  return true;
}

int32_t DBFwIndex::create(const char* fileName, const uint8_t* slots, uint32_t slotCount, int32_t) {
  close();
  if (fileName == nullptr || slots == nullptr || slotCount == 0) return 0;
  const bool tags = hasTaggedField(slots, slotCount);
  if (DBFwMemo::create(fileName, slots, slotCount, tags ? 1 : 0) == 0) return 0;
  // Without a tagged field the table is complete here and gets no index file.
  if (!tags) return 1;
  index_ = makeIndex(indexPath());
  bool ok = index_->create(indexPath().c_str(), upper(baseName(name_)).c_str()) != 0;
  for (const TagPlan& plan : plansFromDescriptors()) {
    if (!ok) break;
    ok = index_->addTag(plan.name.c_str(), plan.fieldType, plan.keyLength) != 0;
  }
  // The roots are made in a second pass, once all tags have been added. A failed step ends both
  // loops and leads to the cleanup below.
  for (uint32_t k = 1; ok && k <= index_->slotCount(); ++k) {
    ok = index_->initTagRoot(k) != 0;
    if (index_->isLongNameSlot(k)) ++k;
  }
  if (!ok) {
    lastError_ = "cannot create the index " + indexPath();
    // The text is kept aside because removeFiles() may set lastError_ itself. The index file is
    // closed, removed and dropped first, so removeFiles() has no index left to deal with.
    const std::string err = lastError_;
    index_->close();
    os::remove(index_->name());
    index_.reset();
    removeFiles();
    lastError_ = err;
    return 0;
  }
  return 1;
}

int32_t DBFwIndex::close() {
  int32_t closed = DBFwMemo::close();
  if (index_) {
    // The first failure wins: the index's text is taken only when the data side closed well. The
    // index object is dropped in either case.
    if (index_->close() == 0 && closed != 0) {
      lastError_ = index_->lastErrorText();  // the index file goes: its text stays
      closed = 0;
    }
    index_.reset();
  }
  return closed;
}

int32_t DBFwIndex::flush() {
  // The table, its memo and its index reach the disk together: one wait
  // for the device instead of one for each file.
  File* files[kFlushedFiles];
  filesToFlush(files);
  return File::flushTogether(files, kFlushedFiles);
}

// The places are fixed as table, memo and index. The last one is null when the table has no index.
void DBFwIndex::filesToFlush(File* out[kFlushedFiles]) {
  out[0] = this;
  out[1] = memoFile();
  out[2] = index_.get();
}

std::string DBFwIndex::lastError() const {
  // The table's own error goes first; the index is asked only when that text is empty.
  std::string e = DBFwMemo::lastError();
  if (!e.empty() || !index_) return e;
  return index_->lastErrorText();
}

int32_t DBFwIndex::removeFiles() {
  // A closed table is opened first, so removal also works on a table known only by its name.
  // Read-only access refuses it.
  if (open(nullptr) == 0 || access_ == kReadOnly) return 0;
  // The data file first (DBFwMemo::removeFiles): it is what makes the
  // table, so a crash in between leaves no table without its index.
  std::unique_ptr<DBFIndexfile> index = std::move(index_);
  if (DBFwMemo::removeFiles() == 0) {
    // The data side could not be removed, so the index object goes back into place and the table
    // keeps its index.
    index_ = std::move(index);
    return 0;
  }
  if (index) index->remove();
  return 1;
}

int32_t DBFwIndex::setEncoder(EncoderRef encoder) {
  int32_t r = DBFwMemo::setEncoder(encoder);
  // The encoder is moved only at its last use; moving it into the first call would leave nothing
  // to hand to the index.
  if (index_) index_->setEncoder(std::move(encoder));
  return r;
}

// A null path brings back the name derived from the table's own. Without an open index there is
// nothing to name and the result is 0.
int32_t DBFwIndex::setIndexName(const char* path) {
  if (!index_) return 0;
  return index_->setName(path != nullptr ? path : indexPath().c_str());
}

// Returns 0 so that a caller can report the damage and fail in one statement. It reads the index
// name, so index_ must be set.
int32_t DBFwIndex::corruptIndex() {
  lastError_ = "corrupt file " + index_->name();
  return 0;
}

// Admits a record number to the current tag walk once. A number of 0, one past the last record or
// one already met gives false, which stops a damaged index from leading the walk in circles.
bool DBFwIndex::takeWalkRecno(uint32_t recno) {
  if (recno == 0 || recno > recordCount()) return false;
  if (walkSeen_.empty()) return true;  // a walk not begun by goTop: range check only
  // Records may be appended while a walk is under way, so the marks grow past the size goTop gave
  // them.
  if (recno >= walkSeen_.size()) walkSeen_.resize(size_t{recno} + 1, false);
  if (walkSeen_[recno]) return false;
  walkSeen_[recno] = true;
  return true;
}

int32_t DBFwIndex::goTop() {
  if (!isOpen()) return 0;
  phantom_ = 0;
  walkSeen_.clear();
  // With no tag selected the walk follows the data file's own order, and walkSeen_ stays empty.
  if (!index_ || index_->selectedSlot() == 0) return DBFFile::goTop();
  int32_t r = index_->goFirst();
  if (r != 0) {
    // Every entry names one record of the table, each record once: any other
    // number comes from a corrupt index and would end or repeat the walk.
    walkSeen_.assign(size_t{recordCount()} + 1, false);
    const uint32_t recno = index_->currentRecno();
    if (index_->onEntry() && !takeWalkRecno(recno)) {
      // The table is moved off any record before the error is reported.
      DBFFile::goTo(0);
      return corruptIndex();
    }
    r = DBFFile::goTo(recno);
  } else if (index_->tree() != nullptr && index_->tree()->error() == "corrupt file") {
    // goFirst() also returns 0 without damage, so the tree's error text decides whether this is
    // reported as a corrupt index.
    corruptIndex();
  }
  atFirst_ = 1;
  atLast_ = index_->atLast() ? 1 : 0;
  return r;
}

uint32_t DBFwIndex::next(int32_t) {
  if (!isOpen() || phantom_ != 0) return 0;
  // The end takes two calls. With a tag holding records 5, 2 and 9, goTop stands on 5 and next
  // returns 2, then 9; the call after that returns 9 again with phantom_ set, and the one after
  // returns 0. A loop must therefore look at the phantom state and not only wait for 0.
  if (atLast_ != 0) {
    phantom_ = 1;
    return current_;
  }
  if (index_ && index_->selectedSlot() != 0) {
    if (index_->next() == 0) {
      if (index_->tree() != nullptr && index_->tree()->error() == "corrupt file") corruptIndex();
      return 0;
    }
    // The number is checked before the record is fetched, so an entry that repeats a record or
    // points outside the table ends the walk with an error.
    if (!takeWalkRecno(index_->currentRecno())) return corruptIndex();
    if (DBFFile::goTo(index_->currentRecno()) == 0) return 0;
    atLast_ = index_->atLast() ? 1 : 0;
    atFirst_ = index_->atFirst() ? 1 : 0;
    return current_;
  }
  return DBFFile::next();
}

// Keeps the record's image in previous_ before the caller changes its fields. rewriteWithKeys
// compares against it and builds the old entries from it, so the call has to come before the
// change.
int32_t DBFwIndex::saveRecord() {
  int32_t r = reread();
  previous_ = record_;
  return r;
}

// Works on the tag currently selected in the index, whose name is also the name of its field.
// False means that the tag has no field here or no key builder, and the callers pass over such a
// tag without failing.
bool DBFwIndex::entryFor(DBFIndexfile& index, const uint8_t* record, uint32_t recno,
                         std::vector<uint8_t>* entry) {
  const uint32_t field = findField(index.tagName().c_str());
  if (field == 0 || index.builder() == nullptr) return false;
  entry->assign(index.itemLength(), 0);
  buildEntry(index.builder(), index.itemLength(), field, record, recno, entry->data());
  return true;
}

void DBFwIndex::buildEntry(EntryBuilder builder, uint32_t itemLength, uint32_t field, const uint8_t* record,
                           uint32_t recno, uint8_t* out) {
  const uint32_t length = fieldLength(field);
  // Fields in a record have no terminating zero, so the text is copied into a string that supplies
  // one. The member is reused to avoid a new allocation for each key.
  keyText_.assign(reinterpret_cast<const char*>(record) + fieldOffset(field), length);
  builder(out, itemLength, length, fieldDecimals(field), recno, keyText_.c_str());
}

int32_t DBFwIndex::appendWithKeys(int32_t updateHeader) {
  // The header is copied before the append changes it, because undoAppend needs the earlier bytes
  // if a key cannot be entered.
  const std::vector<uint8_t> headerBefore = header_;
  if (appendRecord(updateHeader) == 0) return 0;
  if (!index_) return 1;
  const uint32_t recno = current_;
  const std::vector<uint8_t> previous = previous_;
  bool ok = true;
  struct Done {
    uint32_t slot;
    std::vector<uint8_t> fresh, old;  // old empty: the key was inserted
  };
  std::vector<Done> done;
  std::vector<uint8_t> fresh, old;
  for (uint32_t k = 1; ok && k <= index_->slotCount(); ++k) {
    if (index_->selectTag(k, 1) != 0 && entryFor(*index_, record_.data(), recno, &fresh)) {
      // A non-empty previous image means that the append took over a free record whose old entries
      // are still in the tags. The old entry is then replaced; a new record has its key inserted.
      if (!previous.empty() && entryFor(*index_, previous.data(), recno, &old)) {
        ok = index_->replaceKey(old.data(), fresh.data()) != 0;
        // Done or not, the undo below puts the old entry back in its place.
        done.push_back({k, fresh, old});
      } else {
        ok = index_->insertKey(fresh.data()) != 0;
        done.push_back({k, fresh, {}});
      }
    }
    if (index_->isLongNameSlot(k)) ++k;
  }
  if (!ok) {
    // A failed append leaves nothing behind: the keys already entered are
    // taken out again and the record goes back to what it was.
    const std::string error = index_->lastErrorText().empty() ? "cannot index " + name_ : index_->lastErrorText();
    // Each step looks an entry up before touching it, so it works whether the failing key was
    // entered or not: a fresh entry that never got in is not deleted, and an old one still in
    // place is not inserted twice.
    for (const Done& d : done) {
      if (index_->selectTag(d.slot, 1) == 0) continue;
      IndexTree* tree = index_->tree();
      if (tree->findEntry(d.fresh.data()) != 0) tree->deleteKey(d.fresh.data());
      if (!d.old.empty() && tree->findEntry(d.old.data()) == 0) tree->insertKey(d.old.data());
    }
    undoAppend(headerBefore, recno, previous, updateHeader);
    // Set after the undo, whose own calls may change lastError_.
    lastError_ = error;
  }
  index_->releaseTag();
  return ok ? 1 : 0;
}

// Appends the record at once but keeps its keys in memory, so searches through the index do not
// find it until insertDeferredKeys has run. The caller must make that call after its last append.
int32_t DBFwIndex::appendDeferringKeys(int32_t updateHeader, DeferredKeys* keys) {
  if (!index_ || freeHead() != 0) {
    // A reused free record replaces its entries: that goes key by key,
    // after the keys gathered before it.
    if (insertDeferredKeys(keys) == 0) return 0;
    return appendWithKeys(updateHeader);
  }
  // The tags are read once for each batch object, so the index's tags must stay the same for as
  // long as the object is used.
  if (!keys->known) {
    keys->known = true;
    for (const GatherTag& tag : keyedTags()) keys->tags.push_back({tag.slot, tag.field, tag.itemLength, tag.builder, {}});
  }
  if (appendRecord(updateHeader) == 0) return 0;
  for (DeferredKeys::Tag& t : keys->tags) {
    // Entries lie back to back in one array. With 12-byte items the fourth entry starts at byte
    // 36. The offset is kept instead of a pointer because resize may move the array.
    const size_t at = t.entries.size();
    t.entries.resize(at + t.itemLength, 0);
    buildEntry(t.builder, t.itemLength, t.field, record_.data(), current_, t.entries.data() + at);
    keys->bytes += t.itemLength;
  }
  // A full batch is entered right away, so the memory held stays bounded however many records are
  // appended.
  return keys->bytes >= kDeferredBytes ? insertDeferredKeys(keys) : 1;
}

int32_t DBFwIndex::insertDeferredKeys(DeferredKeys* keys) {
  if (!index_ || keys->empty()) return 1;
  bool ok = true;
  std::vector<uint32_t> order;
  std::vector<uint8_t> sorted;
  // After a failure the loop still visits the remaining tags, but only to empty their entries, so
  // that a later batch does not enter them again.
  for (DeferredKeys::Tag& t : keys->tags) {
    const size_t n = t.entries.size() / t.itemLength;
    if (ok && n != 0) {
      // The entries were laid out for the item length read at the start. If the tag now has
      // another, cutting the array by it would give wrong keys, so this counts as a failure.
      ok = index_->selectTag(t.slot, 1) != 0 && index_->itemLength() == t.itemLength;
      if (ok) {
        // In the tag's order (each key's records as they came): the keys
        // of a leaf go in one after the other.
        const uint8_t* entries = t.entries.data();
        order.resize(n);
        for (uint32_t i = 0; i < n; ++i) order[i] = i;
        // Sorts positions rather than entries: keys C, A, B give the order 1, 2, 0, and the loop
        // below copies the entries into that order.
        index_->tree()->sortByKey(&order, entries);
        sorted.resize(t.entries.size());
        for (size_t i = 0; i < n; ++i)
          std::memcpy(sorted.data() + i * t.itemLength, entries + size_t{order[i]} * t.itemLength, t.itemLength);
        ok = index_->insertKeys(sorted.data(), n) != 0;
      }
    }
    t.entries.clear();
  }
  keys->bytes = 0;
  if (!ok) lastError_ = index_->lastErrorText().empty() ? "cannot index " + name_ : index_->lastErrorText();
  index_->releaseTag();
  return ok ? 1 : 0;
}

int32_t DBFwIndex::rewriteWithKeys() {
  if (rewrite() == 0) return 0;
  // Without a previous image of the same size no old entry can be built, so the record is written
  // and the index is left as it is.
  if (!index_ || previous_.size() != record_.size()) return 1;
  if (gathering_) {
    bool ok = gatherKeyMoves();
    // Between beginKeyMoves and endKeyMoves the keys are only collected. Once enough bytes have
    // gathered they are moved here, so a long update does not hold them all in memory.
    if (ok && gatheredBytes_ >= kGatheredMoveBytes) ok = makeGatheredMoves() != 0;
    return ok ? 1 : 0;
  }
  bool ok = true;
  std::vector<uint8_t> fresh, old;
  for (uint32_t k = 1; k <= index_->slotCount(); ++k) {
    if (index_->selectTag(k, 1) != 0) {
      const uint32_t field = findField(index_->tagName().c_str());
      // The field's bytes are compared first, so tags whose field did not change cost no index
      // access.
      if (field != 0 && std::memcmp(previous_.data() + fieldOffset(field), record_.data() + fieldOffset(field),
                                    fieldLength(field)) != 0 &&
          entryFor(*index_, record_.data(), current_, &fresh) &&
          entryFor(*index_, previous_.data(), current_, &old)) {
        // The replacement comes before ok in the condition, so a failure in one tag does not keep
        // the later tags from being updated.
        ok = index_->replaceKey(old.data(), fresh.data()) != 0 && ok;
      }
    }
    if (index_->isLongNameSlot(k)) ++k;
  }
  index_->releaseTag();
  if (!ok) lastError_ = index_->lastErrorText();
  return ok ? 1 : 0;
}

// Lists the tags that have both a field in this table and a key builder, with what is needed to
// build their entries. Tags are later selected again by slot number; none stays selected on
// return.
std::vector<DBFwIndex::GatherTag> DBFwIndex::keyedTags() {
  std::vector<GatherTag> tags;
  for (uint32_t k = 1; k <= index_->slotCount(); ++k) {
    if (index_->selectTag(k, 1) != 0) {
      const uint32_t field = findField(index_->tagName().c_str());
      if (field != 0 && index_->builder() != nullptr)
        tags.push_back({k, field, index_->itemLength(), index_->builder(), index_->tree()->unique()});
    }
    if (index_->isLongNameSlot(k)) ++k;
  }
  index_->releaseTag();
  return tags;
}

void DBFwIndex::readGatherTags() {
  gatherTagsRead_ = true;
  gatherTags_ = keyedTags();
  gathered_.clear();
  // gathered_ runs parallel to gatherTags_, so the same position in both means the same tag. A
  // unique tag has its place too, though it stays empty because its keys move at once.
  for (const GatherTag& tag : gatherTags_) gathered_.push_back({tag.slot, {}, {}});
}

bool DBFwIndex::gatherKeyMoves() {
  if (!gatherTagsRead_) readGatherTags();
  bool ok = true;
  std::vector<uint8_t> fresh, old;
  for (size_t t = 0; t < gatherTags_.size(); ++t) {
    const GatherTag& tag = gatherTags_[t];
    const uint32_t offset = fieldOffset(tag.field);
    if (std::memcmp(previous_.data() + offset, record_.data() + offset, fieldLength(tag.field)) == 0) continue;
    if (tag.unique) {
      // A key of a unique tag may be free only once another has moved:
      // each moves as its record is written.
      fresh.assign(tag.itemLength, 0);
      old.assign(tag.itemLength, 0);
      buildEntry(tag.builder, tag.itemLength, tag.field, record_.data(), current_, fresh.data());
      buildEntry(tag.builder, tag.itemLength, tag.field, previous_.data(), current_, old.data());
      ok = index_->selectTag(tag.slot, 1) != 0 && index_->replaceKey(old.data(), fresh.data()) != 0 && ok;
      index_->releaseTag();
      if (!ok) lastError_ = index_->lastErrorText();
      continue;
    }
    GatheredMoves& moves = gathered_[t];
    // Old and new entries grow by the same amount, so one offset serves both arrays and equal
    // positions belong to the same record. makeGatheredMoves relies on that pairing.
    const size_t at = moves.olds.size();
    moves.olds.resize(at + tag.itemLength, 0);
    moves.news.resize(at + tag.itemLength, 0);
    buildEntry(tag.builder, tag.itemLength, tag.field, previous_.data(), current_, moves.olds.data() + at);
    buildEntry(tag.builder, tag.itemLength, tag.field, record_.data(), current_, moves.news.data() + at);
    gatheredBytes_ += 2 * size_t{tag.itemLength};
  }
  return ok;
}

// Starts collecting key changes. Until they are made the index still shows the old keys for
// rewritten records, so searches belong before this call or after endKeyMoves. Without an index
// nothing is gathered.
void DBFwIndex::beginKeyMoves() {
  gathering_ = index_ != nullptr;
  gatherTagsRead_ = false;
  gatherTags_.clear();
  gathered_.clear();
  gatheredBytes_ = 0;
}

// Makes the moves still waiting and returns their result. Collecting ends even if they fail, so
// the next rewrite moves its keys one by one again.
int32_t DBFwIndex::endKeyMoves() {
  const int32_t ok = makeGatheredMoves();
  gathering_ = false;
  gatherTagsRead_ = false;
  gatherTags_.clear();
  gathered_.clear();
  return ok;
}

int32_t DBFwIndex::makeGatheredMoves() {
  bool ok = true;
  for (GatheredMoves& moves : gathered_) {
    if (!ok || moves.olds.empty()) continue;
    // The arrays must still fit the tag: equal in size and whole multiples of its item length.
    // With 12-byte items 1200 bytes are 100 moves. The length is tested for 0 before it is used as
    // a divisor.
    if (index_->selectTag(moves.slot, 1) == 0 || index_->itemLength() == 0 ||
        moves.olds.size() != moves.news.size() || moves.olds.size() % index_->itemLength() != 0) {
      ok = false;
      continue;
    }
    const auto count = static_cast<uint32_t>(moves.olds.size() / index_->itemLength());
    ok = index_->replaceKeys(moves.olds.data(), moves.news.data(), count) != 0;
    moves.olds.clear();
    moves.news.clear();
  }
  if (index_) {
    index_->releaseTag();
    if (!ok) lastError_ = index_->lastErrorText().empty() ? "cannot index " + name_ : index_->lastErrorText();
  }
  gatheredBytes_ = 0;
  return ok ? 1 : 0;
}

std::unique_ptr<TagCursor> DBFwIndex::findTag(const char* name) {
  // The cursor belongs to the caller. A table without an index gives null, which the search
  // methods answer with a failure.
  return index_ ? index_->detachTag(name) : nullptr;
}

// Serves callers that hold sets. The limiting set is copied into a sorted vector because the
// search below looks numbers up by halving. The records found are added to result, which is not
// emptied first, unlike in seekKeySorted.
int32_t DBFwIndex::seekKey(TagCursor* cursor, const char* low, uint32_t lowLength, const char* high,
                           uint32_t highLength, std::unordered_set<uint32_t>* result,
                           const std::unordered_set<uint32_t>* within) {
  if (result == nullptr) return 0;
  std::vector<uint32_t> limit;
  if (within != nullptr) {
    limit.assign(within->begin(), within->end());
    std::sort(limit.begin(), limit.end());
  }
  std::vector<uint32_t> found;
  const int32_t r = seekKeySorted(cursor, low, lowLength, high, highLength, &found, within != nullptr ? &limit : nullptr);
  result->insert(found.begin(), found.end());
  return r;
}

// Looks for a live record whose key is missing from a tag. A result of 1 means the check ran, with
// the record's number in stale or 0 if none was found; a result of 0 means something could not be
// read. The first hit ends the search over all tags.
int32_t DBFwIndex::findStaleKey(uint32_t* stale) {
  *stale = 0;
  if (!index_) return 1;
  const uint32_t count = recordCount();
  bool ok = true;
  std::vector<uint8_t> entries, fresh;
  std::vector<std::pair<uint32_t, size_t>> byRecord;  // record number, place in entries
  for (uint32_t k = 1; ok && *stale == 0 && k <= index_->slotCount(); ++k) {
    const bool longName = index_->isLongNameSlot(k);
    if (index_->selectTag(k, 1) != 0 && index_->builder() != nullptr && findField(index_->tagName().c_str()) != 0) {
      IndexTree* tree = index_->tree();
      const uint32_t item = tree->itemLength();
      // The tag's entries as the index holds them, sized by what it holds
      // (never by a record count read from a damaged header).
      entries.clear();
      byRecord.clear();
      ok = tree->walkLeaves([&](const uint8_t* leaf, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
          const uint8_t* e = leaf + size_t{i} * item;
          // The first four bytes of an entry are its record number and the key follows. The place
          // is kept as an offset because the array moves while it grows.
          byRecord.emplace_back(store::getU32(e), entries.size());
          entries.insert(entries.end(), e, e + item);
        }
        return true;
      }) != 0;
      // In record order one pointer can run along with the records, so each tag needs a single
      // pass over the table.
      std::sort(byRecord.begin(), byRecord.end());
      size_t at = 0;
      for (uint32_t n = 1; ok && n <= count; ++n) {
        while (at < byRecord.size() && byRecord[at].first < n) ++at;
        if (goTo(n) == 0 || current_ != n) {
          ok = false;
          break;
        }
        if (isDeleted()) continue;  // its first bytes hold the free list's link
        if (!entryFor(*index_, record_.data(), n, &fresh)) continue;
        bool found = false;
        for (size_t j = at; !found && j < byRecord.size() && byRecord[j].first == n; ++j) {
          // Only the key part after the record number is compared, by the tag's own order. A
          // damaged index may hold several entries for one record; one that matches is enough.
          found = tree->order()(tree->keyLength(), entries.data() + byRecord[j].second + 4, fresh.data() + 4) == 0;
        }
        if (!found) {
          *stale = n;
          break;
        }
      }
    }
    if (longName) ++k;
  }
  index_->releaseTag();
  return ok ? 1 : 0;
}

int32_t DBFwIndex::walkTag(TagCursor* cursor, const IndexTree::LeafVisit& visit) {
  if (!index_ || cursor == nullptr) return 0;
  if (cursor->rebind(index_.get()) == 0) {
    lastError_ = "tag " + cursor->name() + " not found in " + index_->name();
    return 0;
  }
  return cursor->tree().walkLeaves(visit);
}

uint32_t DBFwIndex::keyFieldOf(TagCursor* cursor) {
  uint32_t field = cursor->knownKeyField(layoutStamp());
  // The field number is remembered in the cursor under the table's layout stamp, so repeated
  // searches skip the lookup by name. As 0 also stands for not known, a lookup that finds no field
  // is made again next time.
  if (field == 0) {
    field = findField(cursor->keyText().c_str());
    cursor->rememberKeyField(layoutStamp(), field);
  }
  return field;
}

int32_t DBFwIndex::seekKeySorted(TagCursor* cursor, const char* low, uint32_t lowLength, const char* high,
                                 uint32_t highLength, std::vector<uint32_t>* result,
                                 const std::vector<uint32_t>* within, const KeySearchReach& reach) {
  if (!beginSeek(cursor, result, reach)) return 0;
  const uint32_t decimals = fieldDecimals(keyFieldOf(cursor));
  const uint32_t item = cursor->tree().itemLength();
  // The two bound entries, on the stack for the usual key lengths.
  constexpr uint32_t kShortItem = 128;
  uint8_t shortEntries[2 * kShortItem];
  std::vector<uint8_t> longEntries;
  uint8_t* lowEntry = shortEntries;
  if (item > kShortItem) {
    longEntries.resize(2 * static_cast<size_t>(item));
    lowEntry = longEntries.data();
  }
  uint8_t* highEntry = lowEntry + item;
  // Both entries are zeroed, record numbers included, so no leftover stack bytes can get into the
  // comparison.
  std::memset(lowEntry, 0, 2 * static_cast<size_t>(item));
  cursor->builder()(lowEntry, item, low != nullptr ? lowLength : 0, decimals, 0, low != nullptr ? low : "");
  // A search for one key (high none, or the same text) builds its entry once.
  const bool oneKey = high == nullptr || (low != nullptr && highLength == lowLength && std::memcmp(high, low, lowLength) == 0);
  // A null high means the single key of low, not an open end; a search without an upper end is
  // asked for through reach.openHigh.
  if (oneKey) std::memcpy(highEntry, lowEntry, item);
  else cursor->builder()(highEntry, item, highLength, decimals, 0, high);
  // With an empty limiting list no record can qualify. That is a successful search with no hits,
  // and beginSeek has already emptied the result.
  if (within != nullptr && within->empty()) return 1;
  return seekEntries(cursor, reach.openLow ? nullptr : lowEntry, reach.openHigh ? nullptr : highEntry, result,
                     within, reach);
}

// Estimates what share of the tag's entries lies between two keys. A null bound is open here,
// whereas seekKeySorted takes a null high as a search for one key. Without a cursor or an open
// table the answer is -1.
double DBFwIndex::estimateKeyShare(TagCursor* cursor, const char* low, uint32_t lowLength, const char* high,
                                   uint32_t highLength) {
  if (cursor == nullptr || !isOpen()) return -1;
  const uint32_t decimals = fieldDecimals(keyFieldOf(cursor));
  const uint32_t item = cursor->tree().itemLength();
  std::vector<uint8_t> entries(2 * static_cast<size_t>(item), 0);
  uint8_t* lowEntry = entries.data();
  uint8_t* highEntry = lowEntry + item;
  if (low != nullptr) cursor->builder()(lowEntry, item, lowLength, decimals, 0, low);
  if (high != nullptr) cursor->builder()(highEntry, item, highLength, decimals, 0, high);
  const uint8_t* first = low != nullptr ? lowEntry : nullptr;
  const uint8_t* last = high != nullptr ? highEntry : nullptr;
  // A descending tag keeps the high values first.
  if (cursor->tree().descending()) std::swap(first, last);
  return cursor->tree().estimateShare(first, last);
}

int32_t DBFwIndex::seekIntegerSorted(TagCursor* cursor, int32_t value, std::vector<uint32_t>* result,
                                     const std::vector<uint32_t>* within) {
  const KeySearchReach reach;
  if (!beginSeek(cursor, result, reach)) return 0;
  const uint32_t item = cursor->tree().itemLength();
  constexpr uint32_t kIntItem = 8;  // what an INTEGER tag's entries take
  // The key is built straight from the number when the tag has integer keys of the expected size.
  // Otherwise the search takes the way through text.
  if (cursor->builder() != makeIntKey || item != kIntItem) {
    // Another key type reads the value's text, as the value's own key bytes give it.
    char text[16];
    // The longest value, -2147483648, has 11 characters, so the conversion always fits into the 16
    // bytes.
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    const auto length = static_cast<uint32_t>(written.ptr - text);
    return seekKeySorted(cursor, text, length, text, length, result, within, reach);
  }
  uint8_t entry[kIntItem];
  makeIntKeyOf(entry, item, 0, value);
  if (within != nullptr && within->empty()) return 1;
  // The same entry serves as both bounds, which limits the range to one key.
  return seekEntries(cursor, entry, entry, result, within, reach);
}

bool DBFwIndex::beginSeek(TagCursor* cursor, std::vector<uint32_t>* result, const KeySearchReach& reach) {
  if (!index_ || cursor == nullptr || result == nullptr) return false;
  // Result and limit flag are reset before the tag is looked up, so a failed search leaves no
  // answer of an earlier one behind.
  result->clear();
  if (reach.overLimit != nullptr) *reach.overLimit = false;
  // The cursor may come from before a reopen, pack or reindex, and inserts
  // may have moved the tag's root since: take the tag as the index holds it now.
  if (cursor->rebind(index_.get()) == 0) {
    lastError_ = "tag " + cursor->name() + " not found in " + index_->name();
    return false;
  }
  return true;
}

int32_t DBFwIndex::seekEntries(TagCursor* cursor, const uint8_t* first, const uint8_t* last,
                               std::vector<uint32_t>* result, const std::vector<uint32_t>* within,
                               const KeySearchReach& reach) {
  // A descending tag keeps the high values first.
  if (cursor->tree().descending()) std::swap(first, last);
  // The walk's state sits in one place the collector points at: a
  // collector of one pointer is held by std::function without an allocation.
  struct Walk {
    uint32_t count;
    bool foreign;
    uint32_t met;
    const KeySearchReach* reach;
    const std::vector<uint32_t>* within;
    std::vector<uint32_t>* result;
  } walk{recordCount(), false, 0, &reach, within, result};
  const int32_t r = cursor->tree().rangeSearch(first, last, [w = &walk](uint32_t recno) {
    if (recno == 0 || recno > w->count) {
      w->foreign = true;  // an entry for no record of this table
      return false;
    }
    // The limit counts the entries met, before the test against within. With a limit of 100 the
    // 101st entry ends the walk even if few of the records were wanted, which bounds the work and
    // not just the answer.
    if (++w->met > w->reach->limit) return false;
    if (w->within == nullptr || std::binary_search(w->within->begin(), w->within->end(), recno)) {
      w->result->push_back(recno);
    }
    return true;
  });
  const bool foreign = walk.foreign;
  const uint32_t met = walk.met;
  // A search over the limit gives no partial answer: the list is emptied and the flag, if the
  // caller passed one, tells this apart from finding nothing.
  if (met > reach.limit && !foreign) {
    result->clear();
    if (reach.overLimit != nullptr) *reach.overLimit = true;
    return r;
  }
  // Key order is not record order (though the records of one key mostly
  // ascend); a damaged index may name a record twice.
  if (result->size() > 1) {
    // Equal keys often come in record order, so this cheap test mostly spares the sort. Either way
    // the result ends up ascending and without repeats.
    if (std::is_sorted(result->begin(), result->end())) {
      result->erase(std::unique(result->begin(), result->end()), result->end());
    } else {
      sortRecordNumbers(result, walk.count);
    }
  }
  // The first record found is read next, after the caller's work on the
  // search's answer: its bytes travel from memory meanwhile.
  if (!result->empty()) prefetchRecord(result->front());
  // An entry for a record the table does not have counts as damage, whatever the tree itself
  // returned.
  if (foreign || (r == 0 && cursor->tree().error() == "corrupt file")) return corruptIndex();
  if (r == 0) lastError_ = cursor->tree().error() + " " + index_->name();
  return r;
}

// Writes a complete index for data into a temporary file beside it. The path is put in target only
// on success; on failure error has a text and a file already begun is removed. With fill false the
// tags get empty roots and no record is read.
bool DBFwIndex::buildIndexFile(DBFFile& data, const std::string& tableName, const std::vector<TagPlan>& plans,
                               bool fill, std::string* target, std::string* error) {
  DBFIndexfile temp;
  temp.setEncoder(data.encoder());
  const uint32_t seed = siblingSeed();
  std::string path;
  for (uint32_t attempt = 0; attempt < 100 && path.empty(); ++attempt) {
    std::string candidate = foldFileName(siblingName(data.name(), "zzz", seed + attempt, "mdr"));
    // A name already in use is left alone and the next number is tried, up to 100 of them.
    if (fileExists(candidate.c_str())) continue;
    // The header names the table, not the temporary file data may be.
    if (temp.create(candidate.c_str(), upper(baseName(tableName)).c_str()) == 0) {
      *error = "cannot create " + candidate;
      return false;
    }
    path = candidate;
  }
  if (path.empty()) {
    *error = "no free temporary name beside " + data.name();
    return false;
  }
  bool ok = true;
  for (const TagPlan& plan : plans) {
    if (temp.addTag(plan.name.c_str(), plan.fieldType, plan.keyLength, plan.unique, plan.descending) != 0) continue;
    // A tag this engine cannot key is left out, as creation would refuse it;
    // any other refusal is a failed write.
    uint32_t ignored;
    if (keyTypeOfField(plan.fieldType, plan.keyLength, 0, &ignored) != 0 || plan.fieldType == 'I') {
      ok = false;
      *error = temp.lastErrorText().empty() ? "cannot write " + path : temp.lastErrorText();
      break;
    }
  }
  struct TagWork {
    uint32_t slot, field, keyLength, item;
    EntryBuilder builder;
    KeyOrder order;
    std::vector<uint8_t> entries;  // item bytes each, in record order
  };
  std::vector<TagWork> work;
  const uint32_t count = data.recordCount();
  for (uint32_t k = 1; ok && k <= temp.slotCount(); ++k) {
    uint8_t header[256];
    if (temp.tagHeaderOf(k, header) == 0) {
      ok = false;
      break;
    }
    const uint32_t field = data.findField(temp.slotName(k).c_str());
    const uint32_t headerKeyLength = store::getU16(header + 12);
    // The item size must be the one that belongs to the key length. The steps below rely on it: it
    // sizes the entries, and the loop that cuts them apart would not advance with a size of 0.
    if (headerKeyLength == 0 || headerKeyLength > 100 ||
        store::getU16(header + 18) != itemSizeFor(headerKeyLength)) {
      ok = false;
      *error = "corrupt file " + path;
      break;
    }
    // A tag with nothing to enter still needs a root, so that it can be opened and take keys
    // later.
    if (!fill || count == 0 || field == 0) {
      ok = temp.initTagRoot(k) != 0;
    } else {
      const char type = temp.slotKeyType(k);
      const uint32_t keyLength = store::getU16(header + 12);
      work.push_back({k, field, keyLength, store::getU16(header + 18), keyBuilderFor(type, keyLength),
                      comparatorFor(type, keyLength, (header[8] & 8) != 0), {}});
    }
    if (temp.isLongNameSlot(k)) ++k;
  }
  // The records are read once for all tags together, and each adds one entry to each tag's array.
  // Memory therefore grows with the number of records times the item sizes.
  for (uint32_t r = 1; ok && !work.empty() && r <= count; ++r) {
    if (data.goTo(r) == 0) {
      *error = "cannot read record " + std::to_string(r) + " of " + data.name();
      ok = false;
      break;
    }
    for (TagWork& w : work) {
      const uint32_t length = data.fieldLength(w.field);
      std::string text(reinterpret_cast<const char*>(data.recordBuffer()) + data.fieldOffset(w.field), length);
      size_t at = w.entries.size();
      w.entries.resize(at + w.item);
      w.builder(w.entries.data() + at, w.item, length, data.fieldDecimals(w.field), r, text.c_str());
    }
  }
  for (TagWork& w : work) {
    if (!ok) break;
    std::vector<const uint8_t*> sorted;
    // Pointers into the array are taken only now, when it no longer grows; an earlier resize would
    // have made them invalid.
    for (size_t at = 0; at < w.entries.size(); at += w.item) sorted.push_back(w.entries.data() + at);
    const KeyOrder order = w.order;
    const uint32_t keyLength = w.keyLength;
    // The entries were gathered by rising record number and the sort is stable, so equal keys in
    // records 3 and 7 stay in that order.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const uint8_t* a, const uint8_t* b) {
      return order(keyLength, a + 4, b + 4) < 0;
    });
    ok = temp.buildTag(w.slot, sorted) != 0;
    if (!ok) *error = temp.lastErrorText();
  }
  ok = ok && temp.flush() != 0;
  // A close that fails counts as a failed write of the new index.
  if (ok && temp.close() == 0) ok = false;
  if (ok) {
    *target = path;
    return true;
  }
  // The error text is settled before the file is closed and deleted, since those calls could
  // change what temp reports.
  if (error->empty()) *error = temp.lastErrorText().empty() ? "cannot write " + path : temp.lastErrorText();
  temp.close();
  os::remove(path);
  return false;
}

int32_t DBFwIndex::reindex() {
  close();
  // Opens the data file alone, without its memo or index, so a damaged or lost index cannot stop
  // its own repair.
  if (DBFFile::open(nullptr) == 0) return 0;
  if (!hasIndex()) {
    DBFFile::close();
    return 1;
  }
  std::vector<TagPlan> plans;
  if (!plansFromIndex(&plans)) plans = plansFromDescriptors();  // an unreadable index is rebuilt from the fields
  std::string fresh, error;
  const bool built = buildIndexFile(*this, name_, plans, true, &fresh, &error);
  const std::string table = name_;
  DBFFile::close();
  if (!built) {
    lastError_ = error;
    return 0;
  }
  // The name is put back after the close because indexPath() is derived from it.
  name_ = table;
  // No backup: the index is made again from the data file whenever it is
  // lost, and the backup name is PACK's, whose backup must stay.
  if (!swapFiles({{fresh, indexPath(), ""}}, &error)) {
    lastError_ = error;
    return 0;
  }
  return 1;
}

// Makes the index anew from the tags in the field descriptors, so unique and descending settings
// of an old index are not carried over as they are in reindex. With reindexToo false the tags
// start empty. A given tableName is the name written into the index header in place of the file's
// own.
int32_t DBFwIndex::recreateIndex(bool reindexToo, const std::string& tableName) {
  close();
  if (DBFFile::open(nullptr) == 0) return 0;
  std::vector<TagPlan> plans = plansFromDescriptors();
  if (!hasIndex() && plans.empty()) {
    DBFFile::close();
    return 1;
  }
  std::string fresh, error;
  bool ok = buildIndexFile(*this, tableName.empty() ? name_ : tableName, plans, reindexToo, &fresh, &error);
  ok = ok && swapFiles({{fresh, indexPath(), ""}}, &error);
  if (ok) {
    // The flag is set only after the new index is in place, so a failure before that cannot leave
    // a header that promises an index which was never made.
    setIndexFlag(1);
    ok = writeHeader() != 0 && DBFFile::flush() != 0;
    if (!ok) error = lastErrorText();
  }
  // The header was written: a close that fails counts as a failed write.
  if (DBFFile::close() == 0 && ok) {
    ok = false;
    error = lastErrorText();
  }
  if (!ok) lastError_ = error;
  return ok ? 1 : 0;
}

int32_t DBFwIndex::pack(bool restore) {
  close();
  if (DBFFile::open(nullptr) == 0) return 0;
  const bool indexed = hasIndex();
  std::vector<TagPlan> plans;
  // The tags are read from the old index before anything is replaced, since unique and descending
  // settings are found only there.
  if (indexed && !plansFromIndex(&plans)) plans = plansFromDescriptors();
  DBFFile::close();
  std::vector<FileSwapItem> items;
  if (preparePack(restore, &items) == 0) return 0;
  const std::string table = name_;
  if (indexed) {
    DBFFile packed;
    // The last item is the freshly packed data file. The index is built from it and not from the
    // old file, because its entries must carry the record numbers that are valid after packing.
    packed.setName(items.back().fresh.c_str());
    packed.setEncoder(encoder_);
    std::string fresh, error;
    bool ok = packed.open(nullptr) != 0;
    ok = ok && buildIndexFile(packed, table, plans, true, &fresh, &error);
    packed.close();
    if (!ok) {
      // Nothing has been swapped yet, so dropping the fresh files leaves the table as it was.
      discardFresh(items);
      lastError_ = error.empty() ? "cannot index " + items.back().fresh : error;
      return 0;
    }
    // The index joins the same swap as the data file, so both change in one operation. It goes to
    // the front, which leaves the data file last, and unlike in reindex the old index is given a
    // backup name.
    items.insert(items.begin(), {fresh, indexPath(), setExtension(table, "mdk")});
  }
  std::string error;
  // Earlier backups are seen to before the swap, which writes backups of its own. If that fails
  // the fresh files are dropped and the table stays unpacked.
  if (!keepEarlierBackups(table, &error)) {
    discardFresh(items);
    lastError_ = error;
    return 0;
  }
  if (!swapFiles(items, &error)) {
    lastError_ = error;
    return 0;
  }
  return 1;
}

}  // namespace lomasql
