// Replacing a table's files by new ones written beside them, so that a crash
// at any point leaves the table whole: either all of its old files or all of
// the new ones once the directory is opened again.
//
// The swap first keeps backups of the old files, then (for more than one
// file; a single rename is atomic by itself) writes a marker file
// beside the table ("<table>.dks") that names every replacement, flushes it,
// renames each new file over its target and removes the marker; the
// directory is flushed between the steps. A failed rename turns the marker
// into an undo marker (replaced atomically) before the backups go back.
// finishSwaps, run when a process takes a directory, completes a swap whose
// marker it finds (renaming the new files that are still there) or, for an
// undo marker, puts the backups back; a marker cut short by a crash was
// never acted upon and is dropped.
//
// Contracts: the new files must be complete and flushed before the call, and
// every file of one swap lies in one directory with one base name (the
// table's); the marker and its temporary (".dkt") are never table files.
// On failure every target holds its old content and the new files are
// removed. One swap at a time per table: the caller holds the table.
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

// A swap whose marker the failing disk kept from being settled (turned
// into an undo marker, undone, removed) stays unsettled: the next open of
// the directory would act on the marker, finishing a swap over whatever the
// process wrote into the table since. The process knows it, by any file of
// the table (its base name), until settleSwap() put the table's files in
// the state the process goes on from (the old files after a failed swap,
// the new ones after one that only could not remove its marker) and removed
// the marker. No commit of such a table may be acknowledged before.
bool anySwapUnsettled();  // cheap: one atomic load
bool swapUnsettled(const std::string& fileOfTable);
// The data file ("<table>.dbf", as the swap names its files) of each table
// left unsettled.
std::vector<std::string> unsettledTables();
// True when nothing is left unsettled for that table (also when nothing
// was). Only while the table is held exclusively, with its files closed.
bool settleSwap(const std::string& fileOfTable, std::string* error);
// Removes the new files of an abandoned swap.
void discardFresh(const std::vector<FileSwapItem>& items);

// The backups a pack or restore leaves beside the table ("<table>.dbk",
// ".dkm", ".mdk") hold records found nowhere else (those the pack dropped),
// so none is ever overwritten or removed: before a rewrite makes new ones,
// an earlier set is kept under the lowest number n that none of the three
// has yet ("<table>.<n>.dbk", ...). False, with the error, when one cannot
// be renamed (what was renamed stays so: no backup is lost either way).
bool keepEarlierBackups(const std::string& dataFile, std::string* error);
// The name a backup of that set takes under number n.
std::string numberedBackup(const std::string& dataFile, uint32_t n, const char* ext);
// Puts the complete, flushed files of a new table in place: each but the
// last by rename, the last (the data file, which makes the table) by a
// second link that fails when the name exists, so no table is replaced and
// a crash leaves either no table or the whole one (files it renamed before a
// crash stay under names no table lists). On failure the new files and those
// already put in place are removed.
bool placeNewFiles(const std::vector<FileSwapItem>& items, std::string* error);
// Completes or undoes every swap of the directory left half done by a crash,
// and removes the companion files (memo, index) that a note names when their
// data file is gone; false when one could not be settled (its marker stays
// for the next try). Only while no swap of the directory runs (the directory
// lock is held).
bool finishSwaps(const std::string& directory);

// Notes beside a table ("<table>.dkd", flushed) that its companion files go
// with its data file, before a drop removes them after the data file or a
// new table's are put in place before it: a crash that leaves them without
// the data file lets finishSwaps remove them, as files of no table; one that
// leaves the data file keeps them. False when the note cannot be written
// (the statement goes on; only that clean-up after a crash is lost).
bool noteCompanions(const std::string& dataFile, const std::vector<std::string>& companions);
// Removes the note once no companion it names is left without the data
// file: every companion is gone, or the data file is there.
void settleCompanionNote(const std::string& dataFile, const std::vector<std::string>& companions);

// Removes what a crash left of the engine's own temporary files in the
// directory: the new files of a rewrite or a new table (".dkr" data, ".mdr"
// index, ".vwt" view, and ".dbm"/".mdx" under such a temporary name while no
// data file of that name exists) and the backups by which a column rebuild
// undoes its swap (".rbd", ".rbm", ".rbx"), known by the names the engine
// gives them.
// Only after finishSwaps settled every swap, with the directory lock held, so
// that no rewrite of the directory is running or still needs its files.
void removeLeftoverTemporaries(const std::string& directory);

}  // namespace lomasql
