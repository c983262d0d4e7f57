// Backup, rename and roll back for the file replacements of pack, restore,
// re-encode and reindex.
#include "sql_engine/foundation/store/file_swap.h"

#include <unistd.h>

#include "sql_engine/foundation/store/file.h"
#include "sql_engine/foundation/store/file_faults.h"
#include "sql_engine/foundation/store/path_names.h"

namespace lomasql {
namespace {

// The old content under the backup name: a second link when the file system
// allows it (cheap, and exactly the old bytes), else a flushed copy.
bool makeBackup(const std::string& target, const std::string& backup) {
  ::unlink(backup.c_str());
  if (file_faults::shouldFail(file_faults::kCopy)) return false;
  if (::link(target.c_str(), backup.c_str()) == 0) return true;
  File source(target.c_str(), File::kReadWrite);
  return source.copyTo(backup.c_str()) != 0;
}

}  // namespace

void discardFresh(const std::vector<FileSwapItem>& items) {
  for (const FileSwapItem& item : items) ::unlink(item.fresh.c_str());
}

bool swapFiles(const std::vector<FileSwapItem>& items, std::string* error) {
  for (const FileSwapItem& item : items) {
    if (!item.backup.empty() && fileExists(item.target.c_str()) && !makeBackup(item.target, item.backup)) {
      *error = "cannot make backup " + item.backup;
      discardFresh(items);
      return false;
    }
  }
  size_t done = 0;
  for (; done < items.size(); ++done) {
    File fresh(items[done].fresh.c_str(), File::kReadWrite);
    if (fresh.rename(items[done].target.c_str()) == 0) break;
  }
  if (done < items.size()) {
    *error = "cannot rename " + items[done].fresh + " to " + items[done].target;
    // Put the old files back, newest rename first.
    while (done > 0) {
      --done;
      const FileSwapItem& item = items[done];
      if (!item.backup.empty()) ::rename(item.backup.c_str(), item.target.c_str());
    }
    discardFresh(items);
    syncDirectory(directoryOf(items.front().target));
    return false;
  }
  syncDirectory(directoryOf(items.front().target));
  return true;
}

}  // namespace lomasql
