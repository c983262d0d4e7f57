// The recovery file: naming, the header protocol, writing a log, checking
// and reading it back, clearing it.
#include "sql_engine/sql/txn/recovery_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sql_engine/foundation/platform/os_file.h"
#include "sql_engine/foundation/store/file.h"
#include "sql_engine/foundation/store/path_names.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/foundation/text/vector.h"
#include "sql_engine/sql/txn/recovery_stream.h"
#include "sql_engine/sql/txn/virtual_file.h"

namespace lomasql {
namespace {

constexpr uint32_t kSumOffset = 24;
constexpr uint32_t kLengthOffset = 28;
constexpr uint32_t kLogMarkBytes = 24;

void putLong(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

uint32_t getLong(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

bool allBytes(const uint8_t* p, uint32_t n, uint8_t value) {
  for (uint32_t i = 0; i < n; ++i) {
    if (p[i] != value) return false;
  }
  return true;
}

}  // namespace

std::string SQLRecoveryFile::nameFor(const char* url, const char* prefix, uint32_t number) {
  std::string rest;
  size_t cut = (prefix != nullptr ? std::strlen(prefix) : 0) + 1;  // the prefix and its colon
  if (url != nullptr && std::strlen(url) > cut) rest = url + cut;
  // The URL accepts both separators; the file system takes '/'.
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  if (!rest.empty() && rest.back() != '/') rest += '/';
  char file[32];
  std::snprintf(file, sizeof file, "sql%05u.rcv", static_cast<unsigned>(number));
  return foldFileName(rest + file);
}

SQLRecoveryFile::SQLRecoveryFile(const char* url, const char* prefix, uint32_t number)
    : number_(number),
      url_(Heap::hpStrDup(url != nullptr ? url : "")),
      inUse_(0),
      discarded_(0),
      clearPending_(0),
      writtenKnown_(false),
      pendingAnyTable_(false) {
  file_.emplace(nameFor(url, prefix, number).c_str(), File::kReadWrite);
  written_.emplace();
  pendingTables_.emplace();
}

SQLRecoveryFile::~SQLRecoveryFile() {
  // A clear left to the system's cache goes to the disk before the file
  // is let go: whoever uses the directory next finds it clean after a crash.
  delete settle();
  Heap::hpDelete(url_);
}

void SQLRecoveryFile::relocate() {
  SQLTerm::relocate();
  Heap::hpRelocate(&url_);
}

const char* SQLRecoveryFile::fileName() const { return file_->name().c_str(); }

int SQLRecoveryFile::isFor(const char* url) const { return compareNoCase(this->url(), url != nullptr ? url : "") == 0 ? 1 : 0; }

int SQLRecoveryFile::openFile() {
  if (file_->isOpen()) return 1;
  bool existed = file_->exists();
  file_->clearError();  // what a failed open leaves is its refusal
  if (file_->open(File::kOpenOrCreate) == 0) return 0;
  if (!existed) {
    // Room for the logs of small commits from the start: a log that fits
    // never changes the file's size, so putting it on disk costs one data
    // sync and no update of the file system's records. A file of zeros is
    // clean. A new log file's name must survive a crash as well as its bytes.
    static const uint8_t zeros[kPreallocated] = {};
    if (file_->writeAt(0, zeros, kPreallocated) == 0 || file_->flush() == 0) return 0;
    syncDirectory(directoryOf(file_->name()));
  }
  return 1;
}

SQLErr* SQLRecoveryFile::systemError(const char* text) const {
  int e = errno;
  const std::string refusal = os::refusalText(fileName(), e);
  std::string detail = refusal.empty()
                           ? std::string(" (") + fileName() + ", " + std::strerror(e) + "[" + std::to_string(e) + "])"
                           : " (" + refusal + ")";
  return new SQLErr(808, text, detail.c_str());
}

SQLErr* SQLRecoveryFile::openRefusal() {
  FastMutexLock hold(mutex_);
  if (file_->isOpen() || !file_->hasError()) return nullptr;
  return new SQLErr(808, "error writing recovery file", (" (" + file_->lastErrorText() + ")").c_str());
}

int SQLRecoveryFile::isClean() {
  FastMutexLock hold(mutex_);
  if (openFile() == 0) return 0;
  if (file_->size() == 0) return 1;  // never written: no log
  uint8_t header[kHeaderSize];
  if (file_->readAt(0, header, kHeaderSize) == 0) return 0;
  return allBytes(header, kHeaderSize, 0) ? 1 : 0;
}

SQLErr* SQLRecoveryFile::clear() {
  static const uint8_t zeros[kHeaderSize] = {};
  FastMutexLock hold(mutex_);
  if (openFile() == 0 || file_->writeAt(0, zeros, kHeaderSize) == 0 || file_->flush() == 0)
    return systemError("error writing recovery file");
  clearPending_ = 0;
  return nullptr;
}

SQLErr* SQLRecoveryFile::clearApplied() {
  static const uint8_t zeros[kHeaderSize] = {};
  FastMutexLock hold(mutex_);
  if (openFile() == 0 || file_->writeAt(0, zeros, kHeaderSize) == 0) return systemError("error writing recovery file");
  FastMutexLock names(pendingMutex_);
  *pendingTables_ = *written_;
  pendingAnyTable_ = !writtenKnown_;
  clearPending_ = 1;
  return nullptr;
}

int SQLRecoveryFile::clearPendingFor(const std::vector<std::string>& tables) {
  if (clearPending() == 0) return 0;
  FastMutexLock names(pendingMutex_);
  if (clearPending_ == 0) return 0;
  if (pendingAnyTable_) return 1;
  for (const std::string& pending : *pendingTables_) {
    for (const std::string& table : tables) {
      if (compareNoCase(pending.c_str(), table.c_str()) == 0) return 1;
    }
  }
  return 0;
}

SQLErr* SQLRecoveryFile::settle() {
  FastMutexLock hold(mutex_);
  if (clearPending_ == 0) return nullptr;
  if (file_->flush() == 0) return systemError("error writing recovery file");
  clearPending_ = 0;
  return nullptr;
}

SQLErr* SQLRecoveryFile::syncExisting() {
  FastMutexLock hold(mutex_);
  if (!file_->exists()) return nullptr;
  if (openFile() == 0 || file_->sync() == 0) return systemError("error writing recovery file");
  clearPending_ = 0;
  return nullptr;
}

namespace {

// Takes a log's blocks. The first sector's worth stays in memory behind
// room for the header, so that a log that fits in one sector reaches the
// file in one write of that sector, which the disk keeps whole or not at
// all. A longer log goes to the file behind a zero header as it comes.
class LogSink : public ByteSink {
 public:
  static constexpr uint32_t kSector = 512;

  // settleFirst: the zero header of an earlier clear may not be on disk
  // yet; it must be before any block of a longer log overwrites the old
  // blocks that header would otherwise still vouch for.
  LogSink(File* file, bool settleFirst) : file_(file), settleFirst_(settleFirst) {}

  bool put(const uint8_t* bytes, uint32_t count) override {
    if (!spilled_ && held_ + count <= kSector - SQLRecoveryFile::kHeaderSize) {
      std::memcpy(sector_ + SQLRecoveryFile::kHeaderSize + held_, bytes, count);
      held_ += count;
      return true;
    }
    if (!spilled_ && !spill()) return false;
    if (file_->writeAt(int64_t{SQLRecoveryFile::kHeaderSize} + written_, bytes, static_cast<int32_t>(count)) == 0)
      return false;
    written_ += count;
    return true;
  }

  bool spilled() const { return spilled_; }
  // The whole log when it stayed in one sector: header then blocks.
  uint8_t* sector() { return sector_; }
  uint32_t sectorBytes() const { return SQLRecoveryFile::kHeaderSize + held_; }

 private:
  bool spill() {
    static const uint8_t zeros[SQLRecoveryFile::kHeaderSize] = {};
    spilled_ = true;
    if (file_->writeAt(0, zeros, SQLRecoveryFile::kHeaderSize) == 0) return false;
    if (settleFirst_ && file_->flush() == 0) return false;
    if (held_ != 0 && file_->writeAt(SQLRecoveryFile::kHeaderSize, sector_ + SQLRecoveryFile::kHeaderSize,
                                     static_cast<int32_t>(held_)) == 0)
      return false;
    written_ = held_;
    return true;
  }

  File* file_;
  bool settleFirst_;
  bool spilled_ = false;
  uint32_t held_ = 0;     // block bytes kept in the sector
  uint64_t written_ = 0;  // block bytes in the file once spilled
  uint8_t sector_[kSector] = {};
};

}  // namespace

SQLErr* SQLRecoveryFile::writeBuffers(Vector* buffers) {
  FastMutexLock hold(mutex_);
  if (openFile() == 0) return systemError("error writing recovery file");
  LogSink sink(file_.get(), clearPending_ != 0);
  // From the first byte written the file may hold this log: its tables are
  // the ones a later clear of it leaves to replay.
  written_->clear();
  for (uint32_t i = 0; buffers != nullptr && i < buffers->count(); ++i) {
    if (auto* buffer = static_cast<SQLVirtualFile*>(buffers->at(i))) written_->emplace_back(buffer->tableName());
  }
  writtenKnown_ = true;
  uint32_t sum = 0;
  uint32_t length = 0;
  int32_t ok = 1;
  for (uint32_t i = 0; ok != 0 && buffers != nullptr && i < buffers->count(); ++i) {
    auto* buffer = static_cast<SQLVirtualFile*>(buffers->at(i));
    if (buffer == nullptr) continue;
    uint32_t blockLength = 0;
    sum += buffer->save(&sink, &blockLength, &ok);
    length += blockLength;
  }
  if (ok == 0) return systemError("error writing recovery file");
  uint8_t header[kHeaderSize];
  std::memset(header, 0xFF, kLogMarkBytes);
  putLong(header + kSumOffset, sum);
  putLong(header + kLengthOffset, length);
  if (!sink.spilled()) {
    // Header and blocks in one sector, written at once: on disk there is
    // the old sector or the whole new log, never a header without its blocks.
    std::memcpy(sink.sector(), header, kHeaderSize);
    if (file_->writeAt(0, sink.sector(), static_cast<int32_t>(sink.sectorBytes())) == 0)
      return systemError("error writing recovery file");
  } else {
    // The blocks reach the disk before the header that makes them a log.
    if (file_->flush() == 0 || file_->writeAt(0, header, kHeaderSize) == 0)
      return systemError("error writing recovery file");
  }
  if (file_->flush() == 0) {
    // The commit fails and applies nothing; the log must not stand for it.
    SQLErr* err = systemError("error writing recovery file");
    static const uint8_t zeros[kHeaderSize] = {};
    file_->writeAt(0, zeros, kHeaderSize);
    return err;
  }
  clearPending_ = 0;
  return nullptr;
}

SQLErr* SQLRecoveryFile::read(Vector* out, ReplayTables* tables) {
  FastMutexLock hold(mutex_);
  discarded_ = 0;
  if (openFile() == 0) return systemError("error reading recovery file");
  uint32_t size = file_->size();
  if (size < kHeaderSize) {
    discarded_ = 1;  // the header itself never reached the disk
    return nullptr;
  }
  uint8_t header[kHeaderSize];
  if (file_->readAt(0, header, kHeaderSize) == 0) return systemError("error reading recovery file");
  if (allBytes(header, kHeaderSize, 0)) return nullptr;
  bool markComplete = allBytes(header, kLogMarkBytes, 0xFF);
  uint32_t sum = getLong(header + kSumOffset);
  uint32_t length = getLong(header + kLengthOffset);
  if (uint64_t{length} > uint64_t{size} - kHeaderSize) {
    discarded_ = 1;  // its blocks never reached the disk
    return nullptr;
  }
  std::string invalid = std::string(" (") + fileName() + ", invalid length/checksum)";
  // The sum over the whole log first: no count inside it is trusted before.
  {
    uint8_t chunk[8192];
    uint32_t seen = 0;
    uint32_t actual = 0;
    while (seen < length) {
      uint32_t n = length - seen < sizeof chunk ? length - seen : static_cast<uint32_t>(sizeof chunk);
      if (file_->readAt(int64_t{kHeaderSize} + seen, chunk, static_cast<int32_t>(n)) == 0)
        return systemError("error reading recovery file");
      for (uint32_t i = 0; i < n; ++i) actual += chunk[i];
      seen += n;
    }
    if (actual != sum) {
      if (!markComplete) {
        discarded_ = 1;  // a torn header over blocks that do not match it
        return nullptr;
      }
      return new SQLErr(808, "error reading recovery file", invalid.c_str());
    }
  }
  if (file_->seek(kHeaderSize) == 0) return systemError("error reading recovery file");
  auto* stream = new SQLReaderWriter(file_.get(), SQLReaderWriter::kCapacity);
  stream->setLimit(length);
  SQLErr* err = nullptr;
  while (err == nullptr && stream->byteCount() < length) {
    auto* buffer = new SQLVirtualFile("", 0, 0, 0);
    err = buffer->load(stream, tables, fileName());
    if (err != nullptr) {
      delete buffer;
    } else {
      out->append(buffer);
    }
  }
  if (err == nullptr && (stream->byteSum() != sum || stream->byteCount() != length))
    err = new SQLErr(808, "error reading recovery file", invalid.c_str());
  delete stream;
  return err;
}

}  // namespace lomasql
