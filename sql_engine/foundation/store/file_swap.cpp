// Backup, marker, rename and roll back for the file replacements of pack,
// restore, re-encode, reindex, restructure and table creation.
#include "sql_engine/foundation/store/file_swap.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include "sql_engine/foundation/platform/os_file.h"

#include "sql_engine/foundation/store/file.h"
#include "sql_engine/foundation/store/file_faults.h"
#include "sql_engine/foundation/store/path_names.h"

namespace lomasql {
namespace {

constexpr const char* kMarkerExtension = "dks";
constexpr const char* kMarkerTemporary = "dkt";
constexpr const char* kNoteExtension = "dkd";
constexpr const char* kDoLine = "swap";
constexpr const char* kUndoLine = "undo";
constexpr const char* kCompanionsLine = "with";

// The old content under the backup name: a second link when the file system
// allows it (cheap, and exactly the old bytes), else a flushed copy.
bool makeBackup(const std::string& target, const std::string& backup) {
  if (!file_faults::shouldFail(file_faults::kRemove)) os::remove(backup);
  if (file_faults::shouldFail(file_faults::kCopy)) return false;
  if (os::link(target, backup)) return true;
  File source(target.c_str(), File::kReadWrite);
  return source.copyTo(backup.c_str()) != 0;
}

bool renameQuietly(const std::string& from, const std::string& to) {
  if (file_faults::shouldFail(file_faults::kRename)) return false;
  return os::rename(from, to);
}

bool removeQuietly(const std::string& path) {
  if (file_faults::shouldFail(file_faults::kRemove)) return false;
  return os::remove(path);
}

// A check of the marker's text, so that a marker the crash left short or
// scrambled is known as one (FNV-1a).
uint32_t textCheck(const std::string& text) {
  uint32_t h = 2166136261u;
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return h;
}

// A file of the swap as the marker names it: its last component when it
// lies in the marker's directory, else the whole path.
std::string markerName(const std::string& path, const std::string& directory) {
  return directoryOf(path) == directory ? path.substr(directory.empty() ? 0 : directory.size() + 1) : path;
}

std::string fromMarker(const std::string& name, const std::string& directory) {
  if (name.find('/') != std::string::npos || directory.empty()) return name;
  return directory + "/" + name;
}

std::string markerText(const char* kind, const std::vector<FileSwapItem>& items, const std::string& directory) {
  std::string text = std::string(kind) + "\n";
  for (const FileSwapItem& item : items) {
    text += markerName(item.fresh, directory) + "\t" + markerName(item.target, directory) + "\t" +
            (item.backup.empty() ? std::string() : markerName(item.backup, directory)) + "\n";
  }
  return text + "end " + std::to_string(textCheck(text)) + "\n";
}

// Writes the marker's text to path and puts it on the disk. A file left
// under the name goes first and the marker is made new, so that nothing
// planted there (a link above all) is written through.
bool writeFlushed(const std::string& path, const std::string& text) {
  if (!file_faults::shouldFail(file_faults::kRemove)) os::remove(path);
  File out(path.c_str(), File::kReadWrite);
  bool ok = out.open(File::kCreateNew) != 0 &&
            out.write(text.data(), static_cast<int32_t>(text.size())) == static_cast<int32_t>(text.size()) &&
            out.flush() != 0;
  if (out.close() == 0) ok = false;
  return ok;
}

// The marker's kind and items; false for one that is incomplete or damaged.
bool readMarker(const std::string& path, std::string* kind, std::vector<FileSwapItem>* items) {
  File in(path.c_str(), File::kReadOnly);
  if (in.open(File::kOpenExisting) == 0) return false;
  const uint32_t size = in.size();
  if (size == 0 || size > 65536) return false;
  std::string text(size, '\0');
  if (in.readAt(0, text.data(), static_cast<int32_t>(size)) == 0) return false;
  const size_t endAt = text.rfind("end ");
  if (endAt == std::string::npos || text.back() != '\n') return false;
  const std::string body = text.substr(0, endAt);
  if (text.substr(endAt) != "end " + std::to_string(textCheck(body)) + "\n") return false;
  const std::string directory = directoryOf(path);
  size_t at = body.find('\n');
  *kind = body.substr(0, at);
  for (size_t line = at + 1; line < body.size();) {
    const size_t next = body.find('\n', line);
    const std::string entry = body.substr(line, next - line);
    const size_t tab1 = entry.find('\t');
    const size_t tab2 = tab1 == std::string::npos ? tab1 : entry.find('\t', tab1 + 1);
    if (tab2 == std::string::npos) return false;
    // A swap only ever renames files of the marker's own directory: a
    // marker naming anything else (another directory, a path through "..")
    // was not written by a swap and is followed no further.
    if (entry.find_first_of("/\\") != std::string::npos || tab1 == 0 || tab2 == tab1 + 1) return false;
    FileSwapItem item;
    item.fresh = fromMarker(entry.substr(0, tab1), directory);
    item.target = fromMarker(entry.substr(tab1 + 1, tab2 - tab1 - 1), directory);
    const std::string backup = entry.substr(tab2 + 1);
    if (!backup.empty()) item.backup = fromMarker(backup, directory);
    items->push_back(item);
    line = next + 1;
  }
  return *kind == kDoLine || *kind == kUndoLine || *kind == kCompanionsLine;
}

// Whether a file could be a marker the crash cut short: empty, or opening
// with (a prefix of) one of the kind lines.
bool startsLikeAMarker(const std::string& path) {
  File in(path.c_str(), File::kReadOnly);
  if (in.open(File::kOpenExisting) == 0) return false;
  char head[5] = {};
  const uint32_t n = in.size() < sizeof head ? in.size() : static_cast<uint32_t>(sizeof head);
  if (n == 0) return true;
  if (in.readAt(0, head, static_cast<int32_t>(n)) == 0) return false;
  const std::string start(head, n);
  return (std::string(kDoLine) + "\n").compare(0, n, start) == 0 ||
         (std::string(kUndoLine) + "\n").compare(0, n, start) == 0 ||
         (std::string(kCompanionsLine) + "\n").compare(0, n, start) == 0;
}

// The companions a note names, removed when their data file is gone; with
// the data file there they are its files and stay.
bool settleCompanions(const std::vector<FileSwapItem>& items) {
  bool ok = true;
  for (const FileSwapItem& item : items) {
    if (!fileExists(item.target.c_str()) && fileExists(item.fresh.c_str()) && !removeQuietly(item.fresh)) ok = false;
  }
  return ok;
}

// Whether name is a temporary name the engine gives: stem, tag, the digits
// of a sibling seed (process number times 1000 and more, so at least four),
// then the extension; *stem receives the name up to the extension.
bool temporaryName(const std::string& name, std::string* stem, std::string* ext) {
  static const struct {
    const char* tag;
    const char* exts;  // the extensions a temporary of that tag takes, '|' around each
  } kTemporaries[] = {{"rst", "|dkr|dbm|mdx|rbd|rbm|rbx|"}, {"new", "|dkr|dbm|mdx|vwt|"}, {"yyy", "|dkr|dbm|"}, {"zzz", "|mdr|"}};
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  *ext = name.substr(dot + 1);
  for (char& c : *ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t digits = dot;
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
  if (dot - digits < 4 || digits < 4) return false;
  std::string tag = name.substr(digits - 3, 3);
  for (char& c : tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& t : kTemporaries) {
    if (tag == t.tag && std::strstr(t.exts, ("|" + *ext + "|").c_str()) != nullptr) {
      *stem = name.substr(0, dot);
      return true;
    }
  }
  return false;
}

// The renames a marker stands for, each done at most once: a new file
// still there goes over its target. Repeating it after a crash is harmless.
bool completeSwap(const std::vector<FileSwapItem>& items) {
  bool ok = true;
  for (const FileSwapItem& item : items) {
    if (fileExists(item.fresh.c_str()) && !renameQuietly(item.fresh, item.target)) ok = false;
  }
  return ok;
}

// Every backup back over its target (a target not yet renamed gets its own
// bytes again), then the new files go. Repeating it after a crash is harmless.
bool undoSwap(const std::vector<FileSwapItem>& items) {
  bool ok = true;
  for (auto item = items.rbegin(); item != items.rend(); ++item) {
    if (!item->backup.empty() && fileExists(item->backup.c_str()) && !renameQuietly(item->backup, item->target))
      ok = false;
  }
  for (const FileSwapItem& item : items) {
    if (fileExists(item.fresh.c_str()) && !removeQuietly(item.fresh)) ok = false;
  }
  return ok;
}

// ---- swaps the disk kept from being settled ----

struct Unsettled {
  std::vector<FileSwapItem> items;
  bool undo = true;  // put the old files back; else the swap went through and only its marker stayed
};

std::mutex& unsettledMutex() {
  static std::mutex m;
  return m;
}
// Process-wide; reachable from a static for the process's lifetime.
std::map<std::string, Unsettled>& unsettledSwaps() {
  static std::map<std::string, Unsettled>* swaps = new std::map<std::string, Unsettled>;
  return *swaps;
}
std::atomic<int32_t> g_unsettledCount{0};

std::string unsettledKey(const std::string& fileOfTable) {
  std::string key = setExtension(fileOfTable, kMarkerExtension);
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

// Settles the table's unsettled swap; with undoToo false only one that went
// through and kept its marker (false for one still to be undone).
bool settleUnsettled(const std::string& fileOfTable, std::string* error, bool undoToo);

void noteUnsettled(const std::vector<FileSwapItem>& items, bool undo) {
  std::lock_guard<std::mutex> hold(unsettledMutex());
  auto& swaps = unsettledSwaps();
  swaps[unsettledKey(items.front().target)] = Unsettled{items, undo};
  g_unsettledCount.store(static_cast<int32_t>(swaps.size()), std::memory_order_release);
}

}  // namespace

void discardFresh(const std::vector<FileSwapItem>& items) {
  for (const FileSwapItem& item : items) removeQuietly(item.fresh);
}

std::string numberedBackup(const std::string& dataFile, uint32_t n, const char* ext) {
  return setExtension(dataFile, (std::to_string(n) + "." + ext).c_str());
}

bool keepEarlierBackups(const std::string& dataFile, std::string* error) {
  static const char* const kBackups[] = {"dbk", "dkm", "mdk"};
  bool any = false;
  for (const char* ext : kBackups) any = any || fileExists(setExtension(dataFile, ext).c_str());
  if (!any) return true;
  uint32_t n = 1;
  for (;; ++n) {
    bool free = true;
    for (const char* ext : kBackups) free = free && !fileExists(numberedBackup(dataFile, n, ext).c_str());
    if (free) break;
  }
  for (const char* ext : kBackups) {
    const std::string backup = setExtension(dataFile, ext);
    if (!fileExists(backup.c_str())) continue;
    if (!renameQuietly(backup, numberedBackup(dataFile, n, ext))) {
      *error = "cannot keep the earlier backup " + backup + " as " + numberedBackup(dataFile, n, ext);
      return false;
    }
  }
  syncDirectory(directoryOf(dataFile));
  return true;
}

bool swapFiles(const std::vector<FileSwapItem>& items, std::string* error) {
  if (items.empty()) return true;
  // A new swap would write over the marker and the backups that an
  // unsettled one still needs to put the old files back. One that went
  // through and only kept its marker is settled here and now.
  if (swapUnsettled(items.front().target) && !settleUnsettled(items.front().target, nullptr, false)) {
    *error = "the files of " + items.front().target + " are not settled after a failed rewrite";
    discardFresh(items);
    return false;
  }
  for (const FileSwapItem& item : items) {
    if (!item.backup.empty() && fileExists(item.target.c_str()) && !makeBackup(item.target, item.backup)) {
      *error = "cannot make backup " + item.backup;
      discardFresh(items);
      return false;
    }
  }
  const std::string directory = directoryOf(items.front().target);
  if (items.size() == 1) {
    // One rename is atomic by itself: no marker is needed.
    if (!renameQuietly(items.front().fresh, items.front().target)) {
      *error = "cannot rename " + items.front().fresh + " to " + items.front().target;
      discardFresh(items);
      return false;
    }
    syncDirectory(directory);
    return true;
  }
  const std::string marker = setExtension(items.front().target, kMarkerExtension);
  // The backups and the marker are on the disk before the first rename.
  syncDirectory(directory);
  if (!writeFlushed(marker, markerText(kDoLine, items, directory)) || !syncDirectory(directory)) {
    *error = "cannot write " + marker;
    // A marker that stays, whole, would finish the swap at the next open.
    if (!removeQuietly(marker) && fileExists(marker.c_str())) noteUnsettled(items, true);
    discardFresh(items);
    return false;
  }
  size_t done = 0;
  for (; done < items.size(); ++done) {
    if (!renameQuietly(items[done].fresh, items[done].target)) break;
  }
  if (done < items.size()) {
    *error = "cannot rename " + items[done].fresh + " to " + items[done].target;
    // The marker turns into an undo marker in one rename, so that a crash
    // from here on puts the old files back rather than finishing the swap.
    const std::string temporary = setExtension(marker, kMarkerTemporary);
    bool settled = false;
    if (writeFlushed(temporary, markerText(kUndoLine, items, directory)) && renameQuietly(temporary, marker)) {
      syncDirectory(directory);
      settled = undoSwap(items) && syncDirectory(directory) && removeQuietly(marker);
    } else {
      removeQuietly(temporary);  // the marker still says: finish the swap at the next open
    }
    syncDirectory(directory);
    if (!settled) noteUnsettled(items, true);
    return false;
  }
  syncDirectory(directory);
  if (!removeQuietly(marker)) noteUnsettled(items, false);
  syncDirectory(directory);
  return true;
}

bool anySwapUnsettled() { return g_unsettledCount.load(std::memory_order_acquire) != 0; }

bool swapUnsettled(const std::string& fileOfTable) {
  if (!anySwapUnsettled()) return false;
  std::lock_guard<std::mutex> hold(unsettledMutex());
  return unsettledSwaps().count(unsettledKey(fileOfTable)) != 0;
}

std::vector<std::string> unsettledTables() {
  std::vector<std::string> tables;
  if (!anySwapUnsettled()) return tables;
  std::lock_guard<std::mutex> hold(unsettledMutex());
  for (const auto& entry : unsettledSwaps()) tables.push_back(setExtension(entry.second.items.front().target, "dbf"));
  return tables;
}

bool settleSwap(const std::string& fileOfTable, std::string* error) {
  return !anySwapUnsettled() || settleUnsettled(fileOfTable, error, true);
}

namespace {

bool settleUnsettled(const std::string& fileOfTable, std::string* error, bool undoToo) {
  std::lock_guard<std::mutex> hold(unsettledMutex());
  auto& swaps = unsettledSwaps();
  const auto found = swaps.find(unsettledKey(fileOfTable));
  if (found == swaps.end()) return true;
  if (found->second.undo && !undoToo) return false;
  const std::vector<FileSwapItem>& items = found->second.items;
  const std::string directory = directoryOf(items.front().target);
  const std::string marker = setExtension(items.front().target, kMarkerExtension);
  bool ok;
  if (found->second.undo) {
    // As the failed swap meant to: an undo marker first (in one rename), so
    // that a crash from here on puts the old files back, then the backups.
    const std::string temporary = setExtension(marker, kMarkerTemporary);
    ok = writeFlushed(temporary, markerText(kUndoLine, items, directory)) && renameQuietly(temporary, marker) &&
         syncDirectory(directory) && undoSwap(items) && syncDirectory(directory);
    if (!ok) removeQuietly(temporary);
  } else {
    ok = completeSwap(items) && syncDirectory(directory);
  }
  ok = ok && (removeQuietly(marker) || !fileExists(marker.c_str())) && syncDirectory(directory);
  if (!ok) {
    if (error != nullptr) {
      *error = "the files of " + items.front().target + " are not settled after a failed rewrite (" + marker + ")";
    }
    return false;
  }
  swaps.erase(found);
  g_unsettledCount.store(static_cast<int32_t>(swaps.size()), std::memory_order_release);
  return true;
}

}  // namespace

bool placeNewFiles(const std::vector<FileSwapItem>& items, std::string* error) {
  if (items.empty()) return true;
  const FileSwapItem& data = items.back();
  if (fileExists(data.target.c_str())) {
    *error = data.target + " exists";
    discardFresh(items);
    return false;
  }
  // Files of a table that is not there belong to no table: the ones put in
  // place go again when the data file cannot follow them.
  const auto abandon = [&](size_t placed) {
    for (size_t i = 0; i < placed; ++i) removeQuietly(items[i].target);
    discardFresh(items);
    return false;
  };
  // The companions put in place ahead of the data file are noted as its
  // own, so that a crash before the data file follows leaves nothing behind
  // once the directory is opened again.
  std::vector<std::string> companions;
  for (size_t i = 0; i + 1 < items.size(); ++i) companions.push_back(items[i].target);
  noteCompanions(data.target, companions);
  for (size_t i = 0; i + 1 < items.size(); ++i) {
    if (!renameQuietly(items[i].fresh, items[i].target)) {
      *error = "cannot rename " + items[i].fresh + " to " + items[i].target;
      abandon(i);
      settleCompanionNote(data.target, companions);
      return false;
    }
  }
  const std::string directory = directoryOf(data.target);
  syncDirectory(directory);
  if (file_faults::shouldFail(file_faults::kRename) || !os::link(data.fresh, data.target)) {
    *error = "cannot create " + data.target;
    abandon(items.size() - 1);
    settleCompanionNote(data.target, companions);
    return false;
  }
  removeQuietly(data.fresh);
  syncDirectory(directory);
  settleCompanionNote(data.target, companions);
  return true;
}

bool finishSwaps(const std::string& directory) {
  bool ok = true;
  const auto pathOf = [&](const std::string& name) { return directory.empty() ? name : directory + "/" + name; };
  for (const std::string& name : os::listFiles(directory, std::string("*.") + kMarkerTemporary)) {
    removeQuietly(pathOf(name));  // an undo marker never put in place
  }
  // The swaps first: a companion note is judged by the data files they leave.
  std::vector<std::pair<std::string, bool>> markers;  // path, whether a companion note
  for (const std::string& name : os::listFiles(directory, std::string("*.") + kMarkerExtension)) {
    markers.emplace_back(pathOf(name), false);
  }
  for (const std::string& name : os::listFiles(directory, std::string("*.") + kNoteExtension)) {
    markers.emplace_back(pathOf(name), true);
  }
  for (const auto& [marker, note] : markers) {
    std::string kind;
    std::vector<FileSwapItem> items;
    bool settled = true;
    if (readMarker(marker, &kind, &items)) {
      if ((kind == kCompanionsLine) != note) continue;  // not what this engine writes under that name
      settled = kind == kDoLine ? completeSwap(items) : kind == kUndoLine ? undoSwap(items) : settleCompanions(items);
    } else if (!startsLikeAMarker(marker)) {
      continue;  // some other file of that name: not ours to remove
    }
    // A marker cut short was written before any rename: nothing to do.
    if (settled && syncDirectory(directory) && removeQuietly(marker)) {
      syncDirectory(directory);
    } else {
      ok = false;
    }
  }
  return ok;
}

bool noteCompanions(const std::string& dataFile, const std::vector<std::string>& companions) {
  std::vector<FileSwapItem> items;
  for (const std::string& c : companions) items.push_back({c, dataFile, ""});
  if (items.empty()) return true;
  const std::string directory = directoryOf(dataFile);
  const std::string note = setExtension(dataFile, kNoteExtension);
  if (writeFlushed(note, markerText(kCompanionsLine, items, directory)) && syncDirectory(directory)) return true;
  removeQuietly(note);
  return false;
}

void settleCompanionNote(const std::string& dataFile, const std::vector<std::string>& companions) {
  const bool dataThere = fileExists(dataFile.c_str());
  for (const std::string& c : companions) {
    if (!dataThere && fileExists(c.c_str())) return;  // the next open removes it
  }
  removeQuietly(setExtension(dataFile, kNoteExtension));
}

void removeLeftoverTemporaries(const std::string& directory) {
  const std::vector<std::string> names = os::listFiles(directory, "*");
  std::set<std::string> dataFiles;  // lower-case stems of the directory's data files
  for (std::string name : names) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dbf") == 0) dataFiles.insert(name.substr(0, name.size() - 4));
  }
  bool removed = false;
  for (const std::string& name : names) {
    std::string stem, ext;
    if (!temporaryName(name, &stem, &ext)) continue;
    for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A memo or index file under a temporary name is a table's own while a
    // data file of that name exists.
    if ((ext == "dbm" || ext == "mdx") && dataFiles.count(stem) != 0) continue;
    removed = removeQuietly(directory.empty() ? name : directory + "/" + name) || removed;
  }
  if (removed) syncDirectory(directory);
}

}  // namespace lomasql
