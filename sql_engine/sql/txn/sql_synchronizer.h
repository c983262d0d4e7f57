// SQLSynchronizer: the object that stands for one table of a driver. Every
// file object of the table (whichever connection opened it) is attached to
// it; it owns the table's lock and the running transaction's change buffer,
// through which every attached file reads the buffered state.
//
// Contracts:
//  - Attached files are listed without references, under one process-wide
//    mutex of the file lists (files attach from any connection without the
//    table's lock; a commit walks the list meanwhile). A file detaches itself
//    when its last holder lets go, before any part of it is torn down, so a
//    listed file is whole while the mutex is held; a walk passes over a file
//    going away and takes a reference only while the file is still held
//    (SQLTerm::tryAddRef). The first such file that is open is the table's
//    file for commit, pinning and error texts; while a transaction has
//    changes it is pinned with one reference, from the first update or
//    exclusive lock until the update lock is released. Mutex order: the
//    file-list mutex before a file's own.
//  - The change buffer is owned; it is made by the first begin operation of
//    a transaction and deleted when it is applied, dropped or found empty.
//  - Buffer operations take no lock: they run under the connection's update
//    or exclusive lock of the table. The pin and the buffer are made under
//    the lock's own mutex.
//  - Lock failures come back as a new SQLErr: 807 "deadlock involving table"
//    or, for a run whose Java thread is interrupted while it waits, 820
//    "thread interrupted while waiting for table", whose detail is the
//    table's name and path; 820 "statement cancelled" for a cancelled run.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/terms/sql_term.h"

namespace lomasql {

class SQLConst;
class SQLEncoder;
class SQLErr;
class SQLFile;
class SQLLock;
class SQLRecord;
class SQLTerms;
class SQLVirtualFile;
class Vector;

class SQLSynchronizer : public SQLTerm {
 public:
  SQLSynchronizer();
  ~SQLSynchronizer() override;  // deletes the change buffer, the lock and the pin
  SQLSynchronizer(const SQLSynchronizer&) = delete;
  SQLSynchronizer& operator=(const SQLSynchronizer&) = delete;
  void relocate() override;
  SQLSynchronizer* asSynchronizer() override { return this; }

  // ---- files ----
  void attach(SQLFile* file);
  void detach(SQLFile* file);
  uint32_t fileCount() const;  // attached, going ones included
  // The first attached file not going away that is open (else the first
  // not going away), with a new reference for the caller; none without one.
  SQLFile* takeFirstFile() const;
  // Whether an attached file other than own has a holder beyond the shared
  // registry's reference (and the pin).
  bool othersHold(SQLFile* own) const;
  SQLFile* pinnedFile() const { return pinned_; }
  // The pinned file with a new reference for the caller, or none; read
  // under the lock's mutex, as the pin is set and let go.
  SQLFile* takePinnedFile();
  // close() on every attached file (before a restructure).
  void closeFiles();
  // reopenAs(file, filesReplaced) on every attached file; marks the table
  // reopened and counts the walk. filesReplaced: the table's files were
  // swapped for new ones (a restructure, pack or reindex), so no descriptor
  // of the old ones may be kept.
  void reopenFiles(SQLFile* file, bool filesReplaced = false);
  int wasReopened() const { return reopened_; }
  // The reopen walks so far. A file object that reads the table's headers
  // before it is attached (a connection opening the table meanwhile) notes
  // the count before its open: a walk counted between that and its attach
  // passed it by, and it must read its headers again.
  uint64_t reopenWalks() const;
  // Set once the table's files are deleted (DROP TABLE, under the dropper's
  // exclusive lock); read by a statement granted a lock of the table, which
  // then knows that the table it read is gone.
  void markDropped() { dropped_ = 1; }
  int wasDropped() const { return dropped_; }

  // ---- locks (the connection is the holder) ----
  SQLLock* lock() const { return lock_; }
  SQLErr* lockShared(SQLTerm* connection);
  SQLErr* lockUpdate(SQLTerm* connection);
  SQLErr* lockExclusive(SQLTerm* connection);
  // The exclusive hold of a rewrite (SQLLock::lockExclusiveUnlessInUse):
  // -191 "file is in use" with the table's path while another connection's
  // statement runs on the table or waits for it.
  SQLErr* lockExclusiveUnlessInUse(SQLTerm* connection);
  void unlockShared(SQLTerm* connection);
  void unlockExclusive(SQLTerm* connection);
  // Drops the pin and releases the update lock.
  void releaseUpdate(SQLTerm* connection);

  // ---- change buffer ----
  SQLVirtualFile* changeBuffer() const { return buffer_; }
  // Replaces the change buffer (ownership taken; none drops it); the
  // attached files first leave the rows of the one it replaces.
  void setChangeBuffer(SQLVirtualFile* buffer);
  int beginDelete(const char* tableName, uint32_t columnCount, uint32_t recordCount, uint32_t freeCount);
  int beginInsert(const char* tableName, uint32_t columnCount, SQLTerms* columns, uint32_t recordCount,
                  uint32_t freeCount);
  int beginUpdate(const char* tableName, uint32_t columnCount, SQLTerms* columns, uint32_t recordCount,
                  uint32_t freeCount);
  // None, or the buffer's error extended by " in table" and the table text.
  SQLErr* addRecord(SQLRecord* record);
  int deleteRecord(uint32_t recNo);
  int endDelete();
  int endInsert();
  int endUpdate();
  int hasChanges() const;
  uint32_t appendedCount() const;
  // The value the transaction assigned to the column with this field number
  // in a buffered record (a new reference), or none.
  SQLConst* bufferedValue(SQLRecord* record, int32_t fieldNumber) const;

  // ---- commit and rollback (the connection drives the order) ----
  // Fixes the final record numbers; 1 without a buffer; 0 without a file,
  // when the table's record count is no longer the one the buffer began
  // with, or when the file fails to place records in its free list.
  int prepareCommit();
  // Then: none, or the refusal of a change that the table's files have no
  // room for (SQLFile::roomForCommit), before the log is written.
  SQLErr* roomForCommit() const;
  // Applies the buffer to the first attached file and flushes it; the buffer
  // is deleted once a file was found. 1 when there was nothing to apply.
  // With unflushed given, the file is not flushed: on success it comes back
  // there with a reference for the caller, who flushes it (with the other
  // tables of the commit) and lets it go; none when nothing was applied.
  int applyBuffer(SQLFile** unflushed = nullptr);
  int dropBuffer();

  // An SQLErr with code and text, and as detail the first attached file's
  // table name and path ("NAME (path)"), or "???" without a file.
  SQLErr* makeError(int32_t code, const char* text) const;

 private:
  SQLErr* afterLock(int granted, bool pin);
  SQLFile* liveFileAt(uint32_t i) const;
  SQLVirtualFile* bufferFor(const char* tableName, uint32_t columnCount, uint32_t recordCount, uint32_t freeCount);

  SQLTerms* files_;         // owned list of attached files, no references; under the file-list mutex
  SQLFile* pinned_;         // one reference while a transaction has changes, or null
  SQLLock* lock_;           // owned reference
  SQLVirtualFile* buffer_;  // owned, or null
  uint64_t reopenWalks_;    // under the file-list mutex
  int32_t reopened_;
  int32_t dropped_;         // see markDropped()
};

// The encoder of an enciphered table's file as a new term (one reference for
// the caller), or none for a plain table.
SQLEncoder* newEncoderOf(SQLFile* file);

// A statement's table list (synchronizers in address order, one reference
// each) and its marks (non-zero: only read). lockTables takes shared locks
// for marked tables and exclusive ones for the others, in list order; on the
// first failure it releases what it took and gives that error. With
// refuseInUse (a rewrite of its tables) the exclusive ones are refused while
// in use (SQLSynchronizer::lockExclusiveUnlessInUse).
// A mark may also be kBorrowedRead: only read, and the list holds no
// reference to the entry (SQLFile::collectTableLent); clearTables empties
// such a list, releasing only what it holds.
SQLErr* lockTables(SQLTerms* tables, Vector* marks, SQLTerm* connection, bool refuseInUse = false);
void unlockTables(SQLTerms* tables, Vector* marks, SQLTerm* connection);
inline void* const kBorrowedRead = reinterpret_cast<void*>(uintptr_t{2});
void clearTables(SQLTerms* tables, Vector* marks);
SQLErr* lockTablesExclusive(SQLTerms* tables, SQLTerm* connection);
void unlockTablesExclusive(SQLTerms* tables, SQLTerm* connection);
void releaseUpdateLocks(SQLTerms* tables, SQLTerm* connection);

}  // namespace lomasql
