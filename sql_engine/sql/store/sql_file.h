// SQLFile: the one interface through which the SQL layer reaches a stored
// table: scans merged with the running transaction's changes, index range
// searches over a stack of record-number sets, single-record writes, and the
// whole-table work (restructure, pack, restore, reindex, applying a committed
// transaction, verify). SQLDBFFile is the implementation over dBASE files.
//
// Contracts:
//  - Operations give 1 for success and 0 for failure unless said otherwise;
//    a failing file operation leaves an SQLErr (code 812, the file's error
//    text) in error(), which the calling statement takes into its chain.
//  - Record numbers are 1-based; a column index is the 0-based number of the
//    column's first descriptor slot in the data file; the hidden
//    record-number column "OBJECTID" has the index of the slot count.
//  - Every file is attached to one SQLSynchronizer shared by all file
//    objects of its table; the file holds one reference to it. A file is a
//    listed term (sql_term.h): when its last holder lets go it detaches
//    before its destruction begins, so a commit walking the table's files
//    never reaches a file that is partly torn down.
//  - The file mutex serialises open, close and flush of one instance; reads
//    and writes rely on the statement's table lock.
//  - progressData is handed back to the progress callback untouched; it
//    must be null or the start of a heap block (it is relocated).
#pragma once

#include <cstdint>

#include "sql_engine/foundation/heap/fast_mutex_sem.h"
#include "sql_engine/foundation/terms/sql_term.h"

namespace lomasql {

class SQLColumn;
class SQLConst;
class SQLDBFFile;
class SQLEncoder;
class SQLErr;
class SQLExpr;
class SQLRecord;
class SQLSynchronizer;
class SQLTerms;
class SQLType;
class SQLVirtualFile;

using ProgressCallback = int (*)(void* data, int32_t percent);

class SQLFile : public SQLTerm {
 public:
  SQLFile();
  ~SQLFile() override;  // releases the synchronizer (detached already unless deleted directly)
  SQLFile(const SQLFile&) = delete;
  SQLFile& operator=(const SQLFile&) = delete;
  void relocate() override;
  SQLFile* asFile() override { return this; }

  // Stores copies of both texts; returns the stored path.
  const char* setNames(const char* tableName, const char* path);
  const char* tableName() const { return tableName_ != nullptr ? tableName_ : ""; }
  const char* path() const { return path_ != nullptr ? path_ : ""; }
  // Takes over the reference given and attaches this file to it.
  void setSynchronizer(SQLSynchronizer* synchronizer);
  SQLSynchronizer* synchronizer() const { return synchronizer_; }
  // Test seam: a function called at the start of the base destructor, when
  // the derived parts are gone (null: none). Process-wide.
  using TeardownHook = void (*)(SQLFile* file);
  static void setTeardownHook(TeardownHook hook);
  // Test seam: called by closeSharedFiles, on the rewriting file object,
  // before it closes the table's file objects (null: none). Process-wide.
  using SharedCloseHook = void (*)(SQLFile* file);
  static void setSharedCloseHook(SharedCloseHook hook);
  // The running transaction's change buffer, or none.
  SQLVirtualFile* changeBuffer() const;
  // Deletes the current error and keeps the given one (owned; null clears).
  void setErrorObject(SQLErr* error);
  SQLErr* error() const { return error_; }
  // The current error, handed to the caller (owned), the file left without
  // one: an error belongs to the statement that met it, and one left behind
  // would fail the next statement that reads the table.
  SQLErr* takeError() {
    SQLErr* e = error_;
    error_ = nullptr;
    return e;
  }
  void setProgressCallback(ProgressCallback callback, void* data, int32_t firstPercent, int32_t lastPercent);
  // Drops the callback when it hands back data: for a holder that lets go
  // of the file, whose context may be released before the file is.
  void dropProgressOf(const void* data);
  // Reports the position of a long operation; the callback's answer, or 1.
  int reportProgress();
  // The same for an operation that walks records of its own: done of total.
  int reportProgressOf(uint64_t done, uint64_t total);
  void lock() { mutex_.enter(); }
  void unlock() { mutex_.leave(); }
  int32_t smallSetLimit() const { return smallSetLimit_; }
  void setSmallSetLimit(int32_t limit) { smallSetLimit_ = limit; }
  uint32_t columnCount();
  // The change buffer of the running transaction, through the synchronizer
  // (0, or for addRecord none, without one). Begin makes the buffer with
  // the table's counts on first use; addRecord takes over the image and
  // gives none or an error naming the table.
  int beginDelete();
  int beginInsert(SQLTerms* columns);
  int beginUpdate(SQLTerms* columns);
  SQLErr* addRecord(SQLRecord* record);
  int bufferDelete(uint32_t recNo);
  int endDelete();
  int endInsert();
  int endUpdate();
  // close() on every file of the table (1 without synchronizer).
  int closeSharedFiles();
  // reopenAs(this, filesReplaced) on every file of the table (1 without
  // synchronizer); filesReplaced after new files were swapped in (or a
  // rewrite failed), which then advances the directory's definition mark.
  int reopenSharedFiles(bool filesReplaced = false);

  // Inserts the synchronizer into the statement's table list (ordered, each
  // once) and keeps marks parallel: a new entry gets flag as its mark, an
  // entry used for writing (flag 0) loses its mark.
  void collectTables(SQLTerms* tables, Vector* marks, int flag) override;
  // For a run that reads this one table and holds this file object until
  // its list is emptied (clearTables): puts the synchronizer into the empty
  // list without a reference, marked kBorrowedRead. Each run of every
  // connection of the table would otherwise count a reference up and down
  // on the synchronizer, a cache line all their cores write. False (nothing
  // put) when the list is not empty or there is no synchronizer.
  bool collectTableLent(SQLTerms* tables, Vector* marks);

  // ---- the table operations ----
  virtual int addColumn(SQLColumn* column) = 0;
  virtual int alterColumn(SQLColumn* column, SQLExpr* value) = 0;
  virtual int appendRecord(int headerNow, int image, uint32_t recNo) = 0;
  virtual SQLDBFFile* asDbfFile() { return nullptr; }
  virtual int close() = 0;
  virtual int32_t fieldIndex(const char* name) = 0;
  virtual SQLTerms* columns() = 0;
  // Whether columns(), read under the file's mutex, is the given list.
  bool hasColumnList(SQLTerms* list);
  virtual int combineResults(int operation) = 0;
  virtual int collectFreeRecords(SQLVirtualFile* buffer) = 0;
  // Whether the table's files have room for a change the transaction
  // buffers (a change past a file's format limit would fail its write at
  // commit, after the log is on the disk): none, or the refusal, with the
  // full file's text. roomForRow checks one row as a statement buffers it
  // (columns: the statement's, in the order of the row's values; none for
  // a deleted record number recNo); roomForCommit the whole buffer once its
  // records have their final numbers. Files without such limits have room.
  virtual SQLErr* roomForRow(SQLVirtualFile* /*buffer*/, SQLRecord* /*row*/, SQLTerms* /*columns*/,
                             uint32_t /*recNo*/) {
    return nullptr;
  }
  virtual SQLErr* roomForCommit(SQLVirtualFile* /*buffer*/) { return nullptr; }
  // Takes over neither argument.
  virtual int createTable(SQLTerms* columns, SQLEncoder* encoder) = 0;
  virtual int decode() { return 0; }
  virtual uint32_t freeRecordCount() = 0;
  virtual int dropColumn(const char* name) = 0;
  virtual int changeEncoding(SQLEncoder* /*encoder*/) { return 0; }
  virtual int firstHit() = 0;
  virtual int nextHit() = 0;
  virtual int flushIndex() = 0;
  virtual int firstRecord() = 0;
  virtual int flush() { return 0; }
  virtual int indexCost(SQLColumn* column, uint32_t* pages, uint32_t* minimalPages) = 0;
  // An estimate of the distinct values of column among the table's
  // records, read from a few pages of its index; 0 when the file has no
  // such estimate (no index on the column, another kind of file).
  // together, when given, receives the share of neighbouring index entries
  // whose records are stored close together (0 when unknown): how far a
  // search of the column reads records out of record order.
  virtual double indexDistinctKeys(SQLColumn* /*column*/, double* together = nullptr) {
    if (together != nullptr) *together = 0;
    return 0;
  }
  // An estimate of the share of the table's records whose column lies
  // between low and high (null: that end open), 0..1, from a few pages of
  // its index; -1 when the file cannot tell. Borrows the bounds.
  virtual double indexRangeShare(SQLColumn* /*column*/, SQLConst* /*low*/, SQLConst* /*high*/) { return -1; }
  virtual SQLConst* getValue(int32_t index) = 0;
  virtual int gotoRecord(uint32_t recNo) = 0;
  virtual int needsPassphrase() { return 0; }
  virtual int isEncrypted() { return 0; }
  virtual int isClosed() { return 0; }
  // Whether the table's files are open in this object (a file object
  // registered by CREATE TABLE stays unopened until a statement opens it).
  virtual int isOpen() { return 1; }
  virtual int nextRecord() = 0;
  virtual int open(const char* passphrase, int withoutIndex) = 0;
  virtual uint32_t recordCount() = 0;
  virtual int applyTransaction(SQLVirtualFile* buffer, int replay) = 0;
  virtual int blankRecord() = 0;
  virtual int saveRecord() = 0;
  virtual uint64_t rowCount(int progress) = 0;
  // Rows a full scan would give: records not marked deleted, with the
  // running transaction's deletes and appends applied (rowCount counts
  // deleted records too).
  virtual uint64_t liveRowCount() { return rowCount(0); }
  virtual uint32_t currentRowNumber(int progress) = 0;
  virtual int deleteRecord() = 0;
  virtual int deleteFiles() = 0;
  virtual int reorganize(int /*pack*/, int /*restore*/) { return 0; }
  // Reads the table's headers again after other (a file object of the same
  // table) changed them. filesReplaced: the table's files are new ones, so
  // the descriptors of the old ones are not taken again.
  virtual int reopenAs(SQLFile* /*other*/, int /*filesReplaced*/) { return 1; }
  // The table's change buffer goes away (applied or dropped): a row the
  // file stands on in it is no longer there to read or to point at.
  virtual void leaveChangeBuffer() {}
  // Consumes both values.
  virtual int indexSearch(int32_t index, SQLConst* low, SQLConst* high, int mode) = 0;
  // As indexSearch, but a range that holds more than limit records gives
  // all records instead (the table is then read in full): for a range that
  // may cover so much of the table that the index walk costs more than a
  // scan. A file without the limit searches as indexSearch.
  virtual int indexSearchUpTo(int32_t index, SQLConst* low, SQLConst* high, int mode, uint32_t /*limit*/) {
    return indexSearch(index, low, high, mode);
  }
  // As indexSearch over [value, value] for an INTEGER value (the default
  // makes that value).
  virtual int indexSearchInteger(int32_t index, int32_t value, int mode);
  // Borrows the value.
  virtual int setField(int32_t index, SQLConst* value, int newMemo) = 0;
  virtual int skip(int32_t count) = 0;
  virtual int rewriteRecord(int flushIndex) = 0;
  virtual int openIndexFor(SQLColumn* column) = 0;
  // Whether the passphrase opens the enciphered table.
  virtual int checkPassphrase(const char* /*passphrase*/) { return 0; }
  // Null when sound, else a message the caller frees with Heap::hpDelete.
  virtual char* verify(int /*indexOnly*/) { return nullptr; }

 protected:
  void leaveLists() override;  // detaches from the synchronizer

 private:
  char* path_;                        // owned heap copy
  int32_t smallSetLimit_;             // intersections with a set this small skip the search
  SQLErr* error_;                     // owned, or null
  void* progressData_;                // handed back to the callback
  ProgressCallback progressCallback_;
  uint32_t progressRange_;            // first percent | last percent << 8; 0: none
  FastMutexSem mutex_;
  SQLSynchronizer* synchronizer_;     // one reference, or null
  char* tableName_;                   // owned heap copy
};

// The factory: kind 0 is the dBASE table; every other kind gives none.
SQLFile* newDbfFile(int32_t kind, const char* path);
// The file of an existing table: the path lower-cased in its file-name part,
// its extension replaced by ".dbf"; none unless that names a regular file.
// With otherKind different from kind the other kind is tried as well.
SQLFile* openTableFile(int32_t kind, int32_t otherKind, const char* path);
// Replaces every '/' by '\' in place; returns the text.
char* toBackslashes(char* path);

}  // namespace lomasql
