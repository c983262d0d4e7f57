// Data file with memo file: joint open/create/close, memo values, field
// conversion, pack and restore through new files swapped in by rename.
#include "sql_engine/foundation/store/dbf_with_memo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include "sql_engine/foundation/platform/os_file.h"

#include "sql_engine/foundation/store/dbf_layout.h"
#include "sql_engine/foundation/store/field_value_of.h"
#include "sql_engine/foundation/store/file_swap.h"
#include "sql_engine/foundation/store/path_names.h"
#include "sql_engine/foundation/store/store_diag.h"

namespace lomasql {

DBFwMemo::DBFwMemo() = default;

DBFwMemo::~DBFwMemo() { close(); }

std::string DBFwMemo::memoPath() const { return setExtension(name_, "dbm"); }

std::unique_ptr<DBFMemoFile> DBFwMemo::makeMemo(const std::string& path) const {
  auto m = std::make_unique<DBFMemoFile>();
  m->setName(path.c_str());
  m->setEncoder(encoder_);
  return m;
}

int32_t DBFwMemo::open(const char* passphrase, int32_t openType) {
  if (isOpen()) return 1;
  const bool keyGiven = !encoder_;
  if (DBFFile::open(passphrase, openType) == 0) return 0;
  if (!hasMemoFields()) return 1;
  memo_ = makeMemo(memoPath());
  if (access_ == kReadOnly) memo_->setAccess(kReadOnly);
  if (memo_->open() == 0) {
    lastError_ = memo_->hasError() ? memo_->lastErrorText() : "cannot open " + memo_->name();
    // The key this open made from the passphrase fails the memo file: the
    // passphrase is wrong, and the table wants it again.
    const bool wrongKey = keyGiven && memo_->keyRefused();
    DBFFile::close();
    memo_.reset();
    if (wrongKey) {
      encoder_.reset();
      lastError_ = "invalid passphrase for " + name_;
    }
    return 0;
  }
  if (memo_->access() == kReadOnly) access_ = kReadOnly;
  return 1;
}

int32_t DBFwMemo::create(const char* fileName, const uint8_t* slots, uint32_t slotCount,
                         int32_t indexFlag) {
  if (DBFFile::create(fileName, slots, slotCount, indexFlag) == 0) return 0;
  if (!hasMemoFields(slots, slotCount)) return 1;
  memo_ = makeMemo(memoPath());
  if (memo_->create(memoPath().c_str(), baseName(name_).c_str()) == 0) {
    lastError_ = "cannot create " + memoPath();
    memo_.reset();
    DBFFile::close();
    os::remove(name_);  // the data file just made
    return 0;
  }
  return 1;
}

int32_t DBFwMemo::close() {
  int32_t closed = isOpen() ? DBFFile::close() : 1;
  if (memo_) {
    if (memo_->close() == 0 && closed != 0) {
      lastError_ = memo_->lastErrorText();  // the memo file goes: its text stays
      closed = 0;
    }
    memo_.reset();
  }
  return closed;
}

int32_t DBFwMemo::flush() {
  if (DBFFile::flush() == 0) return 0;
  return memo_ ? memo_->flush() : 1;
}

std::string DBFwMemo::lastError() const {
  if (!lastError_.empty() || !memo_) return lastError_;
  return memo_->lastErrorText();
}

int32_t DBFwMemo::removeFiles() {
  if (open(nullptr) == 0 || access_ == kReadOnly) return 0;
  // The data file first: a crash after it leaves a memo file no table
  // lists, never a table whose memos are gone.
  std::unique_ptr<DBFMemoFile> memo = std::move(memo_);
  DBFFile::close();
  if (File::remove() == 0) {
    memo_ = std::move(memo);
    return 0;
  }
  syncDirectory(directoryOf(name_));
  if (memo) memo->removeFile();
  return 1;
}

int32_t DBFwMemo::setEncoder(EncoderRef encoder) {
  if (memo_ && memo_->setEncoder(encoder) == 0) return 0;
  DBFFile::setEncoder(std::move(encoder));
  return 1;
}

bool DBFwMemo::getMemo(uint32_t slot, std::vector<uint8_t>* value) {
  value->clear();
  if (!isOpen() || slot == 0 || !memo_) return false;
  const uint32_t number = getMemoNum(slot);
  if (number == 0 || memo_->read(number) == 0) return false;
  *value = memo_->readBlob();
  return true;
}

int32_t DBFwMemo::setMemo(uint32_t slot, const uint8_t* bytes, uint32_t length) {
  if (!isOpen() || slot == 0 || !memo_) return 0;
  const uint32_t old = getMemoNum(slot);
  const bool has = bytes != nullptr && length > 0;
  uint32_t number = 0;
  if (old != 0) {
    if (has) {
      number = memo_->replace(old, bytes, length);
    } else {
      // A removal the file failed (a write refused) fails the field: the
      // record keeps its memo number, and the error says why. An old value
      // that cannot be read has nothing to release; the field is cleared.
      memo_->clearError();
      if (memo_->remove(old) == 0 && memo_->hasError()) {
        lastError_ = memo_->lastErrorText();
        return 0;
      }
    }
  } else if (has) {
    number = memo_->write(bytes, length);
  } else {
    return 1;
  }
  setMemoNum(slot, number);
  // A text the memo file could not take fails the field: stored as none,
  // the record would lose it while the change went through.
  return has && number == 0 ? 0 : 1;
}

void DBFwMemo::clearMemoNums() {
  for (uint32_t k = 1; k <= slotCount_; ++k) {
    if (dbf::isMemoType(fieldType(k))) setMemoNum(k, 0);
    if (isLongNameSlot(k)) ++k;
  }
}

int32_t DBFwMemo::setMemoName(const char* name) {
  if (!memo_) return 0;
  return memo_->setName(name != nullptr ? name : memoPath().c_str());
}

void DBFwMemo::cutWarning(uint32_t slot, const std::string& detail) const {
  store_diag::warning("DBFFile::setField(): <" + name_ + ">: datafield <" + fieldName(slot) + "> (" +
                      detail);
}

void DBFwMemo::textCutWarning(uint32_t slot, const std::string& text, uint32_t length) const {
  // The files of an enciphered table hide its values: so does the warning,
  // which goes to the application's logs.
  if (isEncrypted() || encoder_) {
    cutWarning(slot, "contents cut to length " + std::to_string(length));
  } else {
    cutWarning(slot, "\"" + text + "\"cut to length " + std::to_string(length));
  }
}

int32_t DBFwMemo::setField(uint32_t slotIndex, const FieldValue& value, bool fresh) {
  if (!isOpen() || slotIndex >= slotCount_) return 0;
  const uint32_t s = slotIndex + 1;
  const uint32_t length = fieldLength(s);
  uint8_t* field = fieldPtr(s);
  const bool isNull = value.kind == FieldValue::Kind::Null;
  const std::string& text = value.bytes;
  auto blank = [&] { std::memset(field, ' ', length); return 1; };
  char buf[32];
  switch (fieldType(s)) {
    case 'C': {
      if (isNull) return blank();
      blank();
      // A text is read back without its leading blanks; stored with them
      // its index key would differ from the value read (' Mab' keyed apart
      // from 'Mab', found by neither a search for what a scan reads nor a
      // scan for what a search finds).
      const size_t lead = std::min(text.find_first_not_of(' '), text.size());
      const size_t size = text.size() - lead;
      std::memcpy(field, text.data() + lead, size < length ? size : length);
      if (size > length) {
        textCutWarning(s, text, length);
        return 0;
      }
      return 1;
    }
    case 'N': case 'F':
      if (isNull) return blank();
      blank();
      if (text.size() > length) {
        std::memcpy(field, text.data(), length);
        textCutWarning(s, text, length);
        return 0;
      }
      std::memcpy(field + length - text.size(), text.data(), text.size());
      return 1;
    case 'B': {
      if (isNull) return blank();
      if (value.kind != FieldValue::Kind::Binary || length == 0) return 0;
      uint32_t n = static_cast<uint32_t>(text.size());
      int32_t whole = 1;
      if (n > length - 1) {
        n = length - 1;
        cutWarning(s, "contents cut to length " + std::to_string(length - 1));
        whole = 0;
      }
      blank();
      field[0] = dbf::binaryLengthCode(n);
      std::memcpy(field + 1, text.data(), n);
      return whole;
    }
    case 'D':
      if ((value.kind != FieldValue::Kind::Date && value.kind != FieldValue::Kind::Timestamp) ||
          value.year == 0)
        return blank();
      return setDateField(s, value.year, value.month, value.day);
    case 'S':
      if ((value.kind != FieldValue::Kind::Date && value.kind != FieldValue::Kind::Timestamp) ||
          value.year == 0)
        return blank();
      {
        const bool ts = value.kind == FieldValue::Kind::Timestamp;
        std::snprintf(buf, sizeof buf, "%4u%02u%02u%02u%02u%02u", value.year % 10000u, value.month % 100u,
                      value.day % 100u, ts ? value.hour % 100u : 0u, ts ? value.minute % 100u : 0u,
                      ts ? value.second % 100u : 0u);
        std::memcpy(field, buf, length < 14 ? length : 14);
      }
      return 1;
    case 'T':
      if (value.kind != FieldValue::Kind::Time) return blank();
      std::snprintf(buf, sizeof buf, "%02u%02u%02u", value.hour % 100u, value.minute % 100u,
                    value.second % 100u);
      std::memcpy(field, buf, length < 6 ? length : 6);
      return 1;
    case 'L':
      if (isNull) {
        if (length > 0) field[0] = ' ';
        return 1;
      }
      return setLogicalField(s, text == "1");
    case 'M':
      if (fresh) setMemoNum(s, 0);
      return setMemo(s, reinterpret_cast<const uint8_t*>(text.data()),
                     isNull ? 0 : static_cast<uint32_t>(text.size()));
    case 'O':
      if (fresh) setMemoNum(s, 0);
      if (isNull) return setMemo(s, nullptr, 0);
      if (value.kind != FieldValue::Kind::Binary) return 0;
      return setMemo(s, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
    default:
      store_diag::warning("SQLDBFFile::setField: datafield \"" + fieldName(s) + "\" wrong type !");
      return 0;
  }
}

int32_t DBFwMemo::setField(uint32_t slotIndex, SQLConst* value, bool fresh) {
  return setField(slotIndex, fieldValueOf(value), fresh);
}

int32_t DBFwMemo::pack(bool restore) {
  std::vector<FileSwapItem> items;
  if (preparePack(restore, &items) == 0) return 0;
  std::string error;
  if (!swapFiles(items, &error)) {
    lastError_ = error;
    return 0;
  }
  return 1;
}

int32_t DBFwMemo::preparePack(bool restore, std::vector<FileSwapItem>* itemsOut) {
  close();
  // Data and memo file only: an index, stale or broken, is rebuilt anyway.
  if (DBFwMemo::open(nullptr) == 0) return 0;
  if (access_ == kReadOnly) {
    lastError_ = "table is read-only: " + name_;
    close();
    return 0;
  }
  const std::string table = name_;
  const std::vector<uint8_t> slots = slots_;
  const uint32_t nslots = slotCount_;
  const uint8_t indexFlag = header_[28];
  const std::vector<uint8_t> headerBefore = header_;
  const uint32_t prefix = dataOffset();
  const bool hasMemo = memo_ != nullptr;

  DBFwMemo temp;
  temp.setEncoder(encoder_);
  // A restore keeps the file's version (and so its record prefix): the
  // program that shares a dBASE III file may read no other. A pack writes
  // the engine's own version.
  if (restore) temp.setCreateVersion(header_[0]);
  std::string tempPath;
  const uint32_t seed = siblingSeed();
  for (uint32_t attempt = 0; attempt < 100 && tempPath.empty(); ++attempt) {
    std::string candidate = siblingName(table, "yyy", seed + attempt, "dkr");
    if (fileExists(candidate.c_str()) || fileExists(setExtension(candidate, "dbm").c_str())) continue;
    if (temp.create(candidate.c_str(), slots.data(), nslots, 0) == 0) {
      lastError_ = temp.lastError().empty() ? "cannot create " + candidate : temp.lastError();
      os::remove(candidate);
      os::remove(setExtension(candidate, "dbm"));
      close();
      return 0;
    }
    tempPath = candidate;
  }
  if (tempPath.empty()) {
    lastError_ = "no free temporary name beside " + table;
    close();
    return 0;
  }
  const bool crcTest = prefix == 5 && !restore;
  const uint32_t q = temp.dataOffset();
  const uint32_t total = recordCount();
  uint32_t written = 0;
  std::string failure;
  std::vector<uint8_t> value;
  for (uint32_t n = 1; n <= total && failure.empty(); ++n) {
    if (goTo(n) == 0) {
      failure = "cannot read record " + std::to_string(n) + " of " + table;
      break;
    }
    const bool deleted = record_[0] == '*';
    if (deleted && !restore) continue;
    if (crcTest && !crcMatches()) {
      failure = "record " + std::to_string(n) + " of " + table + " fails its checksum";
      break;
    }
    if (hasMemo) {
      for (uint32_t k = 1; k <= nslots && failure.empty(); ++k) {
        if (dbf::isMemoType(fieldType(k))) {
          const uint32_t number = getMemoNum(k);
          uint32_t fresh = 0;
          if (number != 0) {
            if (!getMemo(k, &value)) {
              if (!restore) {
                failure = "memo of field " + fieldName(k) + " in record " + std::to_string(n) + " of " +
                          table + " cannot be read";
                break;
              }
              store_diag::warning("record " + std::to_string(n) + " of " + table + ": memo of field " +
                                  fieldName(k) + " lost");
            } else {
              fresh = temp.memo_->write(value.data(), static_cast<uint32_t>(value.size()));
              if (fresh == 0) {
                failure = temp.memo_->lastErrorText();
                if (failure.empty()) failure = "cannot write " + temp.memo_->name();
                break;
              }
            }
          }
          setMemoNum(k, fresh);
        }
        if (isLongNameSlot(k)) ++k;
      }
      if (!failure.empty()) break;
    }
    uint8_t* out = temp.recordBuffer();
    temp.blankRecord();
    const uint32_t span = std::min(recordLength_ - prefix, temp.recordLength() - q);
    std::memcpy(out + q, record_.data() + prefix, span);
    out[0] = ' ';
    if (temp.appendRecord(0, 1, written + 1) == 0) {
      failure = temp.lastError();
      break;
    }
    ++written;
  }
  if (failure.empty()) {
    temp.setIndexFlag(indexFlag);
    // A restore keeps a dBASE III file one: its date and code page with the
    // version (a pack writes the engine's own version, which keeps none).
    temp.keepSharedHeaderBytes(headerBefore.data());
    if (temp.writeHeader() == 0 || (temp.memo_ && temp.memo_->storeName(baseName(table).c_str()) == 0) ||
        temp.flush() == 0)
      failure = temp.lastError().empty() ? "cannot write " + tempPath : temp.lastError();
  }
  const std::string tempMemo = setExtension(tempPath, "dbm");
  // A close of the new files that fails counts as a failed write of them.
  if (temp.close() == 0 && failure.empty()) {
    failure = temp.lastError().empty() ? "cannot write " + tempPath : temp.lastError();
  }
  close();
  std::vector<FileSwapItem> items;
  if (hasMemo) items.push_back({tempMemo, setExtension(table, "dbm"), setExtension(table, "dkm")});
  items.push_back({tempPath, table, setExtension(table, "dbk")});
  if (!failure.empty()) {
    discardFresh(items);
    os::remove(tempMemo);
    lastError_ = failure;
    return 0;
  }
  *itemsOut = std::move(items);
  return 1;
}

int32_t DBFwMemo::changeEncoder(const EncoderRef& oldEncoder) {
  if (DBFFile::open(nullptr) == 0) return 0;
  memo_.reset();
  if (!hasMemoFields()) return 1;
  auto old = std::make_unique<DBFMemoFile>();
  old->setName(memoPath().c_str());
  old->setEncoder(oldEncoder);
  if (old->open() == 0) {
    lastError_ = "cannot open " + memoPath();
    return 0;
  }
  std::string tempPath;
  const uint32_t seed = siblingSeed();
  for (uint32_t attempt = 0; attempt < 100 && tempPath.empty(); ++attempt) {
    std::string candidate = siblingName(name_, "yyy", seed + attempt, "dbm");
    if (!fileExists(candidate.c_str())) tempPath = candidate;
  }
  if (tempPath.empty() || old->reencodeTo(tempPath.c_str(), encoder_) == 0) {
    lastError_ = old->lastErrorText().empty() ? "cannot write " + tempPath : old->lastErrorText();
    return 0;
  }
  old->close();
  std::string error;
  if (!swapFiles({{tempPath, memoPath(), ""}}, &error)) {
    lastError_ = error;
    return 0;
  }
  memo_ = makeMemo(memoPath());
  if (memo_->open() == 0) {
    lastError_ = "cannot open " + memoPath();
    memo_.reset();
    return 0;
  }
  return 1;
}

}  // namespace lomasql
