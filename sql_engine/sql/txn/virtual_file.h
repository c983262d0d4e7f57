// SQLVirtualFile: the change buffer of one table in the running transaction.
// INSERT, UPDATE and DELETE put their rows here (through the table's
// synchronizer) instead of into the table file; reads merge the buffered
// state; commit fixes the final record numbers, writes the buffer into the
// recovery file and applies it to the table file; rollback deletes it.
//
// What it holds: the deleted record numbers of existing rows (ascending, no
// duplicates), the changed records (SQLRecord, ascending by number, no
// number twice; the last appendedCount() of them are new rows beyond the data
// file's end, numbered baseRecordCount() + 1 onward without gaps), the
// buffered columns (the union of every statement's columns, in order of
// first use) with a map from a column's field number to its value slot, and
// the counts the table had when the buffer was made.
//
// Contracts:
//  - Not reference counted: its synchronizer deletes it. It owns its records
//    and holds one reference to each buffered column.
//  - Between statements the mode is 0 and nothing is pending; every begin
//    operation is followed by the matching end operation.
//  - addRecord() takes ownership of the image, also when it refuses it.
//  - No lock of its own: callers serialise through the table's lock.
//  - Numbers compare as unsigned 32-bit values; they are kept as plain
//    numbers, never relocated.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/heap/heap_object.h"

namespace lomasql {

class ByteSink;
class SQLColumn;
class SQLConst;
class SQLEncoder;
class SQLErr;
class SQLReaderWriter;
class SQLRecord;
class SQLTerms;
class Vector;
class ReplayTables;
class File;

class SQLVirtualFile : public HeapObject {
 public:
  enum Mode : int32_t { kIdle = 0, kInsert = 1, kUpdate = 2, kDelete = 3, kCommit = 4 };

  SQLVirtualFile(const char* tableName, uint32_t columnCount, uint32_t baseRecordCount,
                 uint32_t baseFreeCount);
  ~SQLVirtualFile() override;
  SQLVirtualFile(const SQLVirtualFile&) = delete;
  SQLVirtualFile& operator=(const SQLVirtualFile&) = delete;
  void relocate() override;

  // ---- statements ----
  // Mode 1 or 2 with the statement's columns (reference taken over); 1 when
  // the list has a column, else 0 (the mode is set all the same).
  int beginInsert(SQLTerms* columns);
  int beginUpdate(SQLTerms* columns);
  // Buffers one row image (ownership passes); none, or an error 811 (value
  // too large for its column) or 900 (not inside INSERT or UPDATE), after
  // which the image is deleted and the statement's earlier rows stay.
  SQLErr* addRecord(SQLRecord* record);
  // Numbers the new rows (deleted numbers first) and merges them; 0 when the
  // columns could not be merged (the rows are dropped).
  int endInsert();
  // Sorts and merges the changed rows; 1.
  int endUpdate();
  int beginDelete();
  // 1 in delete mode (the number is recorded), else 0.
  int deleteRecord(uint32_t recNo);
  // Drops rows of this transaction that were deleted again, then merges the
  // numbers into the deleted numbers; 1.
  int endDelete();
  int32_t mode() const { return mode_; }
  // The running INSERT's or UPDATE's columns, in the order of its rows'
  // values (lent), or none.
  SQLTerms* statementColumns() const { return statementColumns_; }
  // The memo blocks the transaction's rows have asked for so far: a bound
  // a statement's rows are checked against as they come.
  uint64_t memoBlocks() const { return memoBlocks_; }
  void addMemoBlocks(uint64_t blocks) { memoBlocks_ += blocks; }

  // ---- commit preparation (before the recovery file is written) ----
  int beginCommit();
  // Appended records take deleted numbers, the highest first; 1.
  int reuseDeletedNumbers();
  // The first remaining appended record takes the free record number recNo
  // (marked new); 1, or 0 when no appended record is left.
  int appendedValue(uint32_t recNo);
  // Renumbers the remaining appended records from baseRecordCount() + 1 and
  // sorts the changed records; 1.
  int finishCommit();

  // ---- reads ----
  const char* tableName() const { return tableName_ != nullptr ? tableName_ : ""; }
  uint32_t columnCount() const { return columnCount_; }
  uint32_t baseRecordCount() const { return baseRecordCount_; }
  uint32_t baseFreeCount() const { return baseFreeCount_; }
  uint32_t reusedFreeCount() const { return reusedFreeCount_; }
  uint32_t appendedCount() const { return appendedCount_; }
  // New rows placed at the number of a stored record (one this transaction
  // deleted, or a free one): at least as many as the buffer holds, marked
  // new among the stored records' images. While there are none, every new
  // row is one of the last appendedCount() images.
  uint32_t newInPlaceCount() const { return newInPlace_ + reusedFreeCount_; }
  uint32_t freeHead() const { return freeHead_; }
  void setFreeHead(uint32_t head) {
    freeHead_ = head;
    freeHeadSet_ = 1;
  }
  // Whether the table file placed records into its free list or deleted
  // records during this commit: only then does freeHead() replace the
  // table's free-list head.
  int freeHeadSet() const { return freeHeadSet_; }

  uint32_t deletedCount() const;
  uint32_t deletedAt(uint32_t i) const;
  uint32_t changedCount() const;
  SQLRecord* changedAt(uint32_t i) const;
  int isEmpty() const { return deletedCount() == 0 && changedCount() == 0 ? 1 : 0; }
  int isDeleted(uint32_t recNo) const;
  // The buffered image of a record number (lent); none when the number is
  // deleted or not buffered.
  SQLRecord* changedRecord(uint32_t recNo) const;
  // The buffered image of that number, deleted or not (binary search).
  SQLRecord* findRecord(uint32_t recNo) const;

  SQLTerms* bufferColumns() const { return columns_; }
  // The value slot of the column with this field number, -1 when unbuffered.
  int32_t slotOf(int32_t fieldNumber) const;
  // Whether an UPDATE of this transaction buffered values of the column with
  // this field number: only then may a stored record's buffered value differ
  // from what the table file's index holds for it (an INSERT's values are
  // those of new rows, which no index of the file holds).
  bool columnUpdated(int32_t fieldNumber) const;

  // The encoder of an enciphered table (one reference taken over; none for a
  // plain table): its values are enciphered in the recovery file.
  void setEncoder(SQLEncoder* encoder);
  SQLEncoder* encoder() const { return encoder_; }

  // ---- filling by replay ----
  // Inserts a deleted number in order; a number present already stays once.
  int addDeleted(uint32_t recNo);
  // Inserts a record in number order (ownership passes); a record beyond the
  // base record count counts as appended.
  int addChanged(SQLRecord* record);
  // Takes over the column list reference; slots follow its order.
  void setBufferColumns(SQLTerms* columns);
  // Leaves out every change of a record numbered above last (a record the
  // data file cannot hold); gives how many were left out. The changes
  // beyond a number are a tail of each list, and the appended records
  // left stay numbered without gaps.
  uint32_t dropBeyond(uint32_t last);

  // ---- recovery block ----
  // Hands this buffer's block to the sink; gives its byte sum, sets
  // length; clears ok when a store or the sink failed.
  uint32_t save(ByteSink* sink, uint32_t* length, int32_t* ok);
  // Reads one block into this (empty) buffer; none, or an error 809 whose
  // detail names source (the log's file name) when no other detail says
  // what is wrong. A block that names records the table does not hold, or
  // breaks the order the writer keeps, is refused before anything uses it.
  SQLErr* load(SQLReaderWriter* stream, ReplayTables* tables, const char* source = nullptr);

 private:
  int mergeColumns();
  void mergePendingRecords();
  void dropDeletedRecords();
  void mergeDeletedNumbers();
  void buildColumnMap();
  void markUpdated(uint32_t slot);
  void dropPending();
  void endStatement();

  int32_t* columnMap_;           // owned raw block of mapSize_ slots, or null
  uint32_t mapSize_;             // slots of columnMap_
  uint8_t* updatedSlots_;        // owned raw block of updatedSize_ flags by value slot, or null
  uint32_t updatedSize_;
  Vector* pendingDeletes_;       // owned numbers of the running DELETE, or null
  int32_t mode_;                 // Mode
  SQLTerms* statementColumns_;   // one reference, or null
  Vector* pending_;              // owned rows of the running INSERT or UPDATE, or null
  int32_t pendingSorted_;        // pending rows arrived in ascending order
  uint32_t commitReuse_;         // appended rows renumbered by this commit
  uint32_t freeHead_;            // the table's free-list head after applying
  int32_t freeHeadSet_;          // freeHead_ was set this commit
  uint32_t columnCount_;         // the table's columns when the buffer was made
  uint32_t baseFreeCount_;
  uint32_t baseRecordCount_;
  uint32_t reusedFreeCount_;     // new rows placed into free records
  char* tableName_;              // owned heap copy
  Vector* deleted_;              // owned; plain numbers, ascending
  SQLTerms* columns_;            // one reference, or null
  uint32_t appendedCount_;
  uint64_t memoBlocks_;          // see memoBlocks()
  uint32_t newInPlace_;          // new rows given a deleted number (never counted down)
  Vector* changed_;              // owned vector of owned records, ascending
  SQLEncoder* encoder_;          // one reference, or null
};

// The value as the column's field stores it and reads it back, the form an
// INSERT or UPDATE buffers (a FLOAT in an exact-number column as its
// NUMERIC, the zeros past the column's decimals dropped, a whole number as
// the INTEGER, a text of a CHAR column without its blanks at either end, a
// date in the column's kind): a new reference, or null when the value stays
// as it is. The value is not consumed. *infinite is set for a value without
// a number (an infinity, NaN) given to an exact-number column, which none
// holds. Whether the form fits is columnValueFits' answer.
SQLConst* columnStoredForm(SQLColumn* column, SQLConst* value, bool* infinite);

// Whether a value may be stored in the column without exceeding its
// declared length: NULL always fits; no value or no column type never does.
int columnValueFits(SQLColumn* column, SQLConst* value);

}  // namespace lomasql
