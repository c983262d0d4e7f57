// The table directory of a connection: names to paths, opening, creating
// and dropping through the driver's registry of open files, passphrases and
// the listing of the directory.
#include "sql_engine/sql/store/table_directory.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "sql_engine/foundation/platform/os_file.h"
#include "sql_engine/foundation/store/file.h"
#include "sql_engine/foundation/store/file_swap.h"
#include "sql_engine/foundation/store/path_names.h"
#include "sql_engine/foundation/store/secret_bytes.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/string_table.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/sql/store/sql_file.h"
#include "sql_engine/sql/store/sql_files.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"

namespace lomasql {
namespace {
std::atomic<uint64_t> g_definitionMark{0};  // see definitionMark()
std::atomic<SQLTables::OpenedHook> g_openedHook{nullptr};  // see setOpenedHook()

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void wipeText(const char* text) {
  if (text != nullptr) secureWipe(const_cast<char*>(text), std::strlen(text));
}

// '*' any run, '?' one character; letters compare without case.
bool matches(const char* pattern, const char* text) {
  if (*pattern == 0) return *text == 0;
  if (*pattern == '*') return matches(pattern + 1, text) || (*text != 0 && matches(pattern, text + 1));
  if (*text == 0) return false;
  if (*pattern != '?' && upperAscii(*pattern) != upperAscii(*text)) return false;
  return matches(pattern + 1, text + 1);
}

// Whether a pattern is safe to match: a name pattern, nothing of a path.
bool isNamePattern(const char* pattern) {
  for (const char* p = pattern; *p != 0; ++p) {
    if (!isAsciiLetter(*p) && !isDigit(*p) && *p != '_' && *p != '*' && *p != '?') return false;
  }
  return std::strlen(pattern) <= 2 * SQLTables::kMaxNameLength;
}
}  // namespace

SQLTables::SQLTables(const char* directory, uint32_t cacheSize, SQLFiles* files)
    : directory_(directory != nullptr && *directory != 0 ? Heap::hpStrDup(directory) : nullptr),
      cache_(new StringTable(cacheSize)), files_(files != nullptr ? files : new SQLFiles(300)),
      defaultPassphrase_(nullptr), passphrases_(nullptr), generation_(1) {}

SQLTables::~SQLTables() {
  wipeText(defaultPassphrase_);
  Heap::hpDelete(defaultPassphrase_);
  if (passphrases_ != nullptr) {
    for (const char* key = passphrases_->firstKey(); key != nullptr; key = passphrases_->nextKey())
      wipeText(passphrases_->get(key));
    delete passphrases_;
  }
  delete cache_;
  SQLTerm::release(files_);
  Heap::hpDelete(directory_);
}

void SQLTables::relocate() {
  SQLTerm::relocate();
  Heap::hpRelocate(&directory_);
  Heap::hpRelocate(&cache_);
  Heap::hpRelocate(&files_);
  Heap::hpRelocate(&defaultPassphrase_);
  Heap::hpRelocate(&passphrases_);
}

bool SQLTables::isValidName(const char* name) {
  if (name == nullptr || !isAsciiLetter(name[0])) return false;
  size_t n = 0;
  for (; name[n] != 0; ++n) {
    if (!isAsciiLetter(name[n]) && !isDigit(name[n]) && name[n] != '_') return false;
  }
#ifdef _WIN32
  if (isDeviceName(name)) return false;
#endif
  return n <= kMaxNameLength;
}

bool SQLTables::isDeviceName(const char* name) {
  if (name == nullptr) return false;
  char upper[5] = {};
  size_t n = 0;
  for (; name[n] != 0; ++n) {
    if (n == 4) return false;
    upper[n] = upperAscii(name[n]);
  }
  if (n == 3) {
    for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
      if (std::strcmp(upper, device) == 0) return true;
    }
  }
  return n == 4 && (std::strncmp(upper, "COM", 3) == 0 || std::strncmp(upper, "LPT", 3) == 0) && isDigit(upper[3]);
}

bool SQLTables::nameAndPath(const char* name, String& upper, String& path, int view, int lkt, int* cached) {
  path.truncate(0);
  *cached = 0;
  if (!isValidName(name)) return false;
  upper.assignText(name);
  upper.toUpper();
  FastMutexLock hold(mutex_);
  const char* found = pathOf(upper.data(), name, path, view, lkt);
  *cached = found != nullptr ? 1 : 0;
  if (found != nullptr) path.assignText(found);
  return true;
}

const char* SQLTables::pathOf(const char* upper, const char* name, String& built, int view, int lkt) {
  // The cache holds the paths of tables opened or made here; a view's path
  // is always built. Another connection may have dropped a cached table and
  // made a view of its name: its text belongs in NAME.vw, never in the
  // table's file.
  if (view == 0) {
    if (const char* known = cache_->get(upper)) return known;
  }
  built.truncate(0);
  if (directory_ != nullptr) {
    built.assignText(directory_);
    const char last = built.lastChar();
    if (last != '/' && last != '\\') built.appendChar('/');
  }
  String file(name);
  file.toLower();
  built.append(file.data());
  built.append(view != 0 ? ".vw" : (lkt != 0 ? ".d" : ".dbf"));
  return nullptr;
}

int SQLTables::resolvePath(const char* name, String& path, int view, int lkt) {
  String upper;
  int cached = 0;
  if (!nameAndPath(name, upper, path, view, lkt, &cached)) return -1;
  return cached;
}

uint32_t SQLTables::listTables(SQLTerms* out, const char* pattern, const char* typeText) {
  if (out == nullptr) return 0;
  String types(typeText != nullptr && *typeText != 0 ? typeText : "TABLE,VIEW");
  types.toUpper();
  const bool tables = types.find("TABLE") >= 0;
  const bool views = types.find("VIEW") >= 0;
  const char* namePattern = pattern != nullptr && *pattern != 0 ? pattern : "*";
  if (!isNamePattern(namePattern)) return 0;
  // Files by their extension as the system compares names, so that each
  // one listed is what opening its table or view finds.
  const std::string where = directory_ != nullptr ? directory_ : "";
  std::vector<std::string> found[2];
  if (tables) found[0] = os::listFiles(where, "*.dbf");
  if (views) found[1] = os::listFiles(where, "*.vw");
  uint32_t appended = 0;
  for (const auto& list : found) {
    for (const std::string& file : list) {
      if (!matches(namePattern, file.substr(0, file.rfind('.')).c_str())) continue;
      out->append(SQLCharConst::create(file.data(), file.size()));
      ++appended;
    }
  }
  return appended;
}

// A key that does not match an open file is always a wrong passphrase; a
// failed (re)opening counts as one only when failedOpenIsWrong.
SQLFile* SQLTables::openFound(SQLFile* file, const char* passphrase, int reopen, int* wrongPassphrase,
                              bool failedOpenIsWrong, String* reason) {
  // The file object may be shared: a commit of another connection reads
  // its headers again under its mutex.
  file->lock();
  struct Unlock {
    SQLFile* file;
    ~Unlock() { file->unlock(); }
  } unlockAtEnd{file};
  if (file->open(passphrase, reopen) == 0) {
    if (failedOpenIsWrong && file->needsPassphrase() != 0) *wrongPassphrase = 1;
    if (reason != nullptr && file->error() != nullptr && file->error()->text() != nullptr)
      reason->assignText(file->error()->text());
    return nullptr;
  }
  // A file object opened by another connection may carry another key.
  if (file->isEncrypted() != 0 && file->checkPassphrase(passphrase) == 0) {
    *wrongPassphrase = 1;
    return nullptr;
  }
  return file;
}

void TableNote::forget() {
  if (block != nullptr) Heap::hpDelete(block->text);
  Heap::hpDelete(block);
  block = nullptr;
}

// Compaction re-points before it moves: the block's own cell is read where
// the block still is.
void TableNote::relocate() {
  if (block != nullptr) Heap::hpRelocate(&block->text);
  Heap::hpRelocate(&block);
}

void SQLTables::noteOpened(TableNote* note, const char* upper, const char* path, const SQLFile* file) const {
  if (note == nullptr) return;
  const size_t nameLength = std::strlen(upper);
  const size_t pathLength = std::strlen(path);
  const TableNote::Block* kept = note->block;
  if (kept == nullptr || std::strcmp(kept->text, upper) != 0 || std::strcmp(kept->text + nameLength + 1, path) != 0) {
    note->forget();
    auto* block = new (Heap::hpNew(sizeof(TableNote::Block))) TableNote::Block{};
    block->text = static_cast<char*>(Heap::hpNew(nameLength + pathLength + 2));
    std::memcpy(block->text, upper, nameLength + 1);
    std::memcpy(block->text + nameLength + 1, path, pathLength + 1);
    block->hash = SQLFiles::pathHash(path);
    block->hint = SQLFiles::ClaimHint{};
    note->block = block;
  }
  note->block->generation = generation_;
  note->block->fileSerial = file->serial();
}

SQLFile* SQLTables::reopenTable(const char* name, TableNote* note, int* wrongPassphrase, SQLTerms* prefer) {
  *wrongPassphrase = 0;
  if (note->block != nullptr) {
    FastMutexLock directoryHold(mutex_);
    const TableNote::Block* known = note->block;
    if (known->generation == generation_) {
      // The name was valid, its path cached (an opening puts it there and
      // only a change of generation takes it out) and its passphrase the
      // same: as openTable finding the cached path.
      const char* upper = known->text;
      const char* path = upper + std::strlen(upper) + 1;
      const char* passphrase = passphraseOf(upper);
      // Most often the object this statement ran over before is free: had
      // without the registry's mutex, which every connection's statements
      // would otherwise take in turn at every run.
      if (SQLFile* free = files_->claimFree(path, known->hash, known->fileSerial, &note->block->hint)) {
        if ((prefer == nullptr || free->hasColumnList(prefer)) &&
            openFound(free, passphrase, 0, wrongPassphrase, false, nullptr) != nullptr)
          return free;
        SQLTerm::release(free);
        if (*wrongPassphrase != 0) return nullptr;
      }
      SQLFilesLock registryHold(files_);
      if (SQLFile* free = files_->findFree(path, known->hash, nullptr, prefer)) {
        if (openFound(free, passphrase, 0, wrongPassphrase, false, nullptr) == nullptr) return nullptr;
        note->block->fileSerial = free->serial();
        return static_cast<SQLFile*>(free->addRef());
      }
    }
  }
  return openNoting(name, wrongPassphrase, 0, nullptr, note, prefer);
}

SQLFile* SQLTables::openTable(const char* name, int* wrongPassphrase, int reopen, String* reason) {
  return openNoting(name, wrongPassphrase, reopen, reason, nullptr);
}

SQLFile* SQLTables::openNoting(const char* name, int* wrongPassphrase, int reopen, String* reason, TableNote* note,
                               SQLTerms* prefer) {
  int ignored = 0;
  int* wrong = wrongPassphrase != nullptr ? wrongPassphrase : &ignored;
  *wrong = 0;
  if (!isValidName(name)) return nullptr;
  // A valid name is ASCII: its upper case fits a short buffer.
  char upper[kMaxNameLength + 1];
  size_t n = 0;
  for (; name[n] != 0; ++n) upper[n] = upperAscii(name[n]);
  upper[n] = 0;
  // The path, the passphrase and the open are had under one hold of the
  // directory's mutex: the cached path and the passphrase are used where
  // they are kept, so no copy of the passphrase is made to be wiped.
  FastMutexLock directoryHold(mutex_);
  String built(static_cast<const char*>(nullptr));
  const char* known = pathOf(upper, name, built, 0, 0);
  const int cached = known != nullptr ? 1 : 0;
  const char* path = known != nullptr ? known : built.data();
  const char* passphrase = passphraseOf(upper);
  SQLFilesLock registryHold(files_);
  SQLSynchronizer* sync = nullptr;
  if (SQLFile* free = files_->findFree(path, &sync, prefer)) {
    if (openFound(free, passphrase, reopen, wrong, cached == 0, reason) == nullptr) return nullptr;
    if (cached == 0) cache_->put(upper, path);
    noteOpened(note, upper, path, free);
    return static_cast<SQLFile*>(free->addRef());
  }
  SQLFile* file = cached != 0 ? openTableFile(0, 1, path) : newDbfFile(0, path);
  if (file == nullptr) return nullptr;
  // The new object reads the table's headers before it joins the table's
  // other file objects: a commit or restructure of another connection that
  // read theirs again in between passed this one by, and it reads them
  // again (with the record count it read, the next commit through it would
  // number its rows over the ones committed meanwhile).
  const uint64_t walksBefore = sync != nullptr ? sync->reopenWalks() : 0;
  if (openFound(file, passphrase, reopen, wrong, true, reason) == nullptr) {
    SQLTerm::release(file);
    return nullptr;
  }
  if (OpenedHook hook = g_openedHook.load(std::memory_order_acquire)) hook(file);
  file->setSynchronizer(sync != nullptr ? static_cast<SQLSynchronizer*>(sync->addRef()) : new SQLSynchronizer());
  file->setNames(upper, path);
  if (sync != nullptr && sync->reopenWalks() != walksBefore) {
    file->close();
    if (openFound(file, passphrase, reopen, wrong, true, reason) == nullptr) {
      SQLTerm::release(file);
      return nullptr;
    }
  }
  files_->add(path, static_cast<SQLFile*>(file->addRef()));
  if (cached == 0) cache_->put(upper, path);
  noteOpened(note, upper, path, file);
  return file;
}

SQLFile* SQLTables::createTable(const char* name, int lkt) {
  String upper, path;
  int cached = 0;
  if (!nameAndPath(name, upper, path, 0, lkt, &cached)) return nullptr;
  FastMutexLock directoryHold(mutex_);
  SQLFilesLock registryHold(files_);
  if (files_->contains(path.data()) != 0) return nullptr;
  ++generation_;
  SQLFile* file = newDbfFile(lkt != 0 ? 1 : 0, path.data());
  if (file == nullptr) return nullptr;
  file->setSynchronizer(new SQLSynchronizer());
  file->setNames(upper.data(), path.data());
  cache_->put(upper.data(), path.data());
  files_->add(path.data(), static_cast<SQLFile*>(file->addRef()));
  return file;
}

void SQLTables::abandonTable(const char* name) {
  String upper, path;
  int cached = 0;
  if (!nameAndPath(name, upper, path, 0, 0, &cached)) return;
  FastMutexLock directoryHold(mutex_);
  ++generation_;
  files_->remove(path.data());
  cache_->remove(upper.data());
}

void SQLTables::setOpenedHook(OpenedHook hook) { g_openedHook.store(hook, std::memory_order_release); }

uint64_t SQLTables::definitionMark() { return g_definitionMark.load(std::memory_order_acquire); }

void SQLTables::noteRewrite() { g_definitionMark.fetch_add(1, std::memory_order_acq_rel); }

std::vector<SQLSynchronizer*> SQLTables::unsettledTables() {
  std::vector<SQLSynchronizer*> out;
  if (!anySwapUnsettled()) return out;
  std::string prefix = directory_ != nullptr ? directory_ : "";
  if (!prefix.empty() && prefix.back() != '/' && prefix.back() != '\\') prefix += '/';
  FastMutexLock directoryHold(mutex_);
  SQLFilesLock registryHold(files_);
  for (const std::string& data : lomasql::unsettledTables()) {
    // A table of this directory: the path pathOf gives it.
    if (data.compare(0, prefix.size(), prefix) != 0 || data.find('/', prefix.size()) != std::string::npos) continue;
    SQLSynchronizer* sync = nullptr;
    files_->findFree(data.c_str(), &sync);
    if (sync != nullptr) {
      out.push_back(static_cast<SQLSynchronizer*>(sync->addRef()));
    } else {
      // What fails stays for a statement naming the table to report.
      lomasql::settleSwap(data, nullptr);
    }
  }
  return out;
}

int SQLTables::dropTable(const char* name) {
  String upper, path;
  int cached = 0;
  if (!nameAndPath(name, upper, path, 0, 0, &cached) || cached == 0) return 0;
  FastMutexLock directoryHold(mutex_);
  SQLFilesLock registryHold(files_);
  SQLFile* file = files_->findSingle(path.data());
  if (file == nullptr) return 0;
  g_definitionMark.fetch_add(1, std::memory_order_acq_rel);
  ++generation_;
  file->addRef();
  files_->purge(path.data());
  const int deleted = file->deleteFiles();
  // A failure is the drop's, which the statement words: the file object
  // stays registered, and a later statement over it must not meet it.
  if (deleted == 0) delete file->takeError();
  if (deleted != 0 && file->synchronizer() != nullptr) file->synchronizer()->markDropped();
  SQLTerm::release(file);
  if (deleted != 0) files_->remove(path.data());
  cache_->remove(upper.data());
  return deleted != 0 ? 1 : 0;
}

int SQLTables::dropView(const char* name) {
  String upper, path;
  int cached = 0;
  if (!nameAndPath(name, upper, path, 1, 0, &cached)) return 0;
  FastMutexLock directoryHold(mutex_);
  g_definitionMark.fetch_add(1, std::memory_order_acq_rel);
  ++generation_;
  const bool removed = File(path.data(), File::kReadWrite).remove() != 0;
  if (removed) syncDirectory(directoryOf(path.data()));
  cache_->remove(upper.data());
  return removed ? 1 : 0;
}

void SQLTables::setPassphrase(const char* passphrase, const char* name) {
  FastMutexLock hold(mutex_);
  ++generation_;
  if (name == nullptr) {
    wipeText(defaultPassphrase_);
    Heap::hpDelete(defaultPassphrase_);
    defaultPassphrase_ = Heap::hpStrDup(passphrase);
    return;
  }
  String upper(name);
  upper.toUpper();
  if (passphrases_ == nullptr) passphrases_ = new StringTable(30);
  if (const char* old = passphrases_->get(upper.data())) {
    wipeText(old);
    passphrases_->remove(upper.data());
  }
  if (passphrase != nullptr) passphrases_->put(upper.data(), passphrase);
}

const char* SQLTables::registeredFor(const char* name) const {
  if (name == nullptr || passphrases_ == nullptr) return nullptr;
  String upper(name);
  upper.toUpper();
  return passphrases_->get(upper.data());
}

void SQLTables::passphraseFor(const char* name, String& out) {
  FastMutexLock hold(mutex_);
  const char* found = registeredFor(name);
  if (found == nullptr) found = defaultPassphrase_;
  out.assignText(found != nullptr ? found : "");
}

const char* SQLTables::passphraseOf(const char* upper) {
  // The name is upper-cased already: the registration is looked up as it is.
  const char* found = passphrases_ != nullptr ? passphrases_->get(upper) : nullptr;
  if (found == nullptr) found = defaultPassphrase_;
  return found != nullptr ? found : "";
}

bool SQLTables::ownPassphrase(const char* name, String& out) {
  FastMutexLock hold(mutex_);
  const char* found = registeredFor(name);
  out.assignText(found != nullptr ? found : "");
  return found != nullptr;
}

}  // namespace lomasql
