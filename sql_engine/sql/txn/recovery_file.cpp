// The recovery file: naming, the header protocol, writing a log, checking
// and reading it back, clearing it.
#include "sql_engine/sql/txn/recovery_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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
    : number_(number), url_(Heap::hpStrDup(url != nullptr ? url : "")), inUse_(0), discarded_(0) {
  file_.emplace(nameFor(url, prefix, number).c_str(), File::kReadWrite);
}

SQLRecoveryFile::~SQLRecoveryFile() { Heap::hpDelete(url_); }

void SQLRecoveryFile::relocate() {
  SQLTerm::relocate();
  Heap::hpRelocate(&url_);
}

const char* SQLRecoveryFile::fileName() const { return file_->name().c_str(); }

int SQLRecoveryFile::isFor(const char* url) const { return compareNoCase(this->url(), url != nullptr ? url : "") == 0 ? 1 : 0; }

int SQLRecoveryFile::openFile() {
  if (file_->isOpen()) return 1;
  bool existed = file_->exists();
  if (file_->open(File::kOpenOrCreate) == 0) return 0;
  // A new log file's name must survive a crash as well as its bytes.
  if (!existed) syncDirectory(directoryOf(file_->name()));
  return 1;
}

SQLErr* SQLRecoveryFile::systemError(const char* text) const {
  int e = errno;
  std::string detail = std::string(" (") + fileName() + ", " + std::strerror(e) + "[" + std::to_string(e) + "])";
  return new SQLErr(808, text, detail.c_str());
}

int SQLRecoveryFile::isClean() {
  if (openFile() == 0) return 0;
  if (file_->size() == 0) return 1;  // never written: no log
  uint8_t header[kHeaderSize];
  if (file_->readAt(0, header, kHeaderSize) == 0) return 0;
  return allBytes(header, kHeaderSize, 0) ? 1 : 0;
}

SQLErr* SQLRecoveryFile::clear() {
  static const uint8_t zeros[kHeaderSize] = {};
  if (openFile() == 0 || file_->writeAt(0, zeros, kHeaderSize) == 0 || file_->flush() == 0)
    return systemError("error writing recovery file");
  return nullptr;
}

SQLErr* SQLRecoveryFile::writeBuffers(Vector* buffers) {
  static const uint8_t zeros[kHeaderSize] = {};
  if (openFile() == 0 || file_->seek(0) == 0 || file_->write(zeros, kHeaderSize) != static_cast<int32_t>(kHeaderSize))
    return systemError("error writing recovery file");
  uint32_t sum = 0;
  uint32_t length = 0;
  int32_t ok = 1;
  for (uint32_t i = 0; ok != 0 && buffers != nullptr && i < buffers->count(); ++i) {
    auto* buffer = static_cast<SQLVirtualFile*>(buffers->at(i));
    if (buffer == nullptr) continue;
    uint32_t blockLength = 0;
    sum += buffer->save(file_.get(), &blockLength, &ok);
    length += blockLength;
  }
  if (ok == 0) return systemError("error writing recovery file");
  // The blocks reach the disk before the header that makes them a log.
  if (file_->flush() == 0) return systemError("error writing recovery file");
  uint8_t header[kHeaderSize];
  std::memset(header, 0xFF, kLogMarkBytes);
  putLong(header + kSumOffset, sum);
  putLong(header + kLengthOffset, length);
  if (file_->writeAt(0, header, kHeaderSize) == 0 || file_->flush() == 0)
    return systemError("error writing recovery file");
  return nullptr;
}

SQLErr* SQLRecoveryFile::read(Vector* out, ReplayTables* tables) {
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
    err = buffer->load(stream, tables);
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
