// Replacing a table's files by new ones written beside them: backups of the
// old files first, then one rename per file, undone when a later rename
// fails, and the directory flushed so the swap survives a crash.
// Contract: the new files must be complete and flushed before the call; on
// failure every target holds its old content and the new files are removed.
#pragma once

#include <string>
#include <vector>

namespace lomasql {

struct FileSwapItem {
  std::string fresh;   // complete new file beside the target
  std::string target;  // the table's file it replaces
  std::string backup;  // where the old content stays; empty for none
};

bool swapFiles(const std::vector<FileSwapItem>& items, std::string* error);
// Removes the new files of an abandoned swap.
void discardFresh(const std::vector<FileSwapItem>& items);

}  // namespace lomasql
