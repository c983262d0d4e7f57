// SQLDBFFile: a stored dBASE table (data file, memo file, production index)
// seen as SQL columns and rows. The dBASE files live in a DBFwIndex in system
// memory, owned through a SystemPtr: the store's classes hold standard
// containers and could not survive being moved by heap compaction. The same
// holds for the index-search state (tag cursors, the stack of record-number
// sets, the hit list), which keeps no heap pointer.
//
// Contracts (besides SQLFile's):
//  - The column list is built on first use after an open and cached until
//    the next open, close or creation; the last column is the hidden
//    "OBJECTID" CHAR(28) (flag 0x08) unless a field has that name.
//  - Scans and hit walks merge the running transaction's change buffer:
//    deleted numbers are skipped, buffered records replace or follow the
//    stored ones, rows come in ascending record number.
//  - Index searches form a stack of record-number sets (or markers standing
//    for all records) that combineResults unites and intersects; firstHit
//    walks the top set in ascending order.
//  - Rebuilds check first, build the new files under temporary names and
//    swap them in only when complete: a failure leaves the table as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sql_engine/foundation/heap/system_ptr.h"
#include "sql_engine/sql/store/record_images.h"
#include "sql_engine/sql/store/sql_file.h"
#include "sql_engine/sql/store/stored_field_place.h"

namespace lomasql {

class DBFwIndex;
struct DbfSearchState;
struct SearchKeys;
class TagCursor;
class SQLRecord;

class SQLDBFFile : public SQLFile {
 public:
  SQLDBFFile();
  ~SQLDBFFile() override;
  void relocate() override;

  // The data file's path (its file-name part lower-cased).
  void setDataFileName(const char* path);
  // The dBASE files (for the table's own tests and tools).
  DBFwIndex& dbf() { return *table_; }

  // ---- SQLFile ----
  int addColumn(SQLColumn* column) override;
  int alterColumn(SQLColumn* column, SQLExpr* value) override;
  int appendRecord(int headerNow, int image, uint32_t recNo) override;
  SQLDBFFile* asDbfFile() override { return this; }
  int close() override;
  int32_t fieldIndex(const char* name) override;
  SQLTerms* columns() override;
  int combineResults(int operation) override;
  int collectFreeRecords(SQLVirtualFile* buffer) override;
  SQLErr* roomForRow(SQLVirtualFile* buffer, SQLRecord* row, SQLTerms* columns, uint32_t recNo) override;
  SQLErr* roomForCommit(SQLVirtualFile* buffer) override;
  int createTable(SQLTerms* columns, SQLEncoder* encoder) override;
  int decode() override;
  uint32_t freeRecordCount() override;
  int dropColumn(const char* name) override;
  int changeEncoding(SQLEncoder* encoder) override;
  int firstHit() override;
  int nextHit() override;
  int flushIndex() override;
  int firstRecord() override;
  int flush() override;
  // flush() of several tables with all their syncs at once, so that a
  // commit of several tables waits for the device once and not once a
  // table. Files that are no dBASE tables flush on their own. The place in
  // files of the first that failed (its error set), or -1.
  static int32_t flushTogether(SQLFile* const* files, uint32_t count);
  int indexCost(SQLColumn* column, uint32_t* pages, uint32_t* minimalPages) override;
  // From up to kDistinctSamples leaves of the column's tag.
  double indexDistinctKeys(SQLColumn* column, double* together = nullptr) override;
  double indexRangeShare(SQLColumn* column, SQLConst* low, SQLConst* high) override;
  static constexpr uint32_t kDistinctSamples = 8;
  SQLConst* getValue(int32_t index) override;
  // The field of the current record as getValue reads it, in place: its
  // bytes without leading and trailing blanks (valid until the record
  // changes), its dBASE type letter and decimals. False where getValue
  // would not decode the record's own bytes: a record the running
  // transaction changed, the record number, a closed table, a bad index.
  bool currentFieldText(int32_t index, std::string_view* text, uint8_t* type, uint32_t* decimals);
  // currentFieldText with the field's place kept in place: looked up only
  // when it was found for another index or in another layout (another open,
  // another file), so a stale place is never used. Same answers.
  bool currentFieldText(int32_t index, StoredFieldPlace* place, std::string_view* text, uint8_t* type, uint32_t* decimals);
  // The current record's bytes with the field's place kept as
  // currentFieldText keeps it, for a reader of the field's bytes; null
  // where currentFieldText is false.
  const uint8_t* currentFieldRecord(int32_t index, StoredFieldPlace* place);
  // The place of the field of column index in this open's records, as
  // currentFieldText finds it; false where currentFieldText would refuse
  // the index (the record number, a long-name slot, a bad index, a closed
  // table).
  bool fieldPlace(int32_t index, StoredFieldPlace* place);
  // A field's bytes in a record without leading and trailing blanks, as
  // getValue and currentFieldText read them (a view into record).
  static std::string_view trimmedField(const uint8_t* record, const StoredFieldPlace& place);
  // The value getValue gives for a field of the current record, made from
  // the field's bytes in record (a record of the place's layout, as stored
  // and unchanged by the transaction); null for a memo field, whose value
  // lies in the memo file.
  static SQLConst* recordFieldValue(const uint8_t* record, const StoredFieldPlace& place);
  // Where an INTEGER's "%d" text stands in a record: offset from the
  // record's start and length; length 0 when the field writes the number in
  // another form (leading zeros, "-0").
  struct IntegerText {
    uint32_t offset = 0;
    uint32_t length = 0;
  };
  // True, with the number, when recordFieldValue gives an INTEGER for the
  // field's bytes in record: a reader may then share a value it made
  // before instead of making one. With text, also where the number's text
  // stands, for a reader that makes the value (SQLIntConst::fromIntText).
  static bool recordFieldInteger(const uint8_t* record, const StoredFieldPlace& place, int32_t* value,
                                 IntegerText* text = nullptr);
  // True, with the text, when recordFieldValue gives a CHAR value of the
  // field's bytes in record: what SQLCharConst::create makes of text (a
  // view into record).
  static bool recordFieldText(const uint8_t* record, const StoredFieldPlace& place, std::string_view* text);
  // True, with its day number, when a DATE field's bytes in record are the
  // eight digits YYYYMMDD of a valid date of the years a date holds: the
  // date recordFieldValue gives for them. False for any other field or
  // form (blanks: NULL; digits of no valid date), which the general way
  // decides.
  static bool recordFieldDayNumber(const uint8_t* record, const StoredFieldPlace& place, int64_t* dayNumber);
  // The current record's bytes, which recordFieldValue decodes as getValue
  // does for places found in layout stamp; null where getValue reads
  // otherwise: a record the running transaction changed, a closed table,
  // another layout.
  const uint8_t* currentStoredRecord(uint64_t stamp) const;

  // ---- record runs: a reader walking the stored records itself ----
  // Starts such a walk. False, with nothing changed, when the table is
  // closed or the running transaction has changes to it: its rows are then
  // more than the file's records.
  bool beginRecordRuns();
  // count records from first on (1-based, within recordCount()) into
  // buffer, count times the record length, deciphered as a scan reads
  // them; the current record stays. 0 with error() set when the read fails.
  int readRecordRun(uint32_t first, uint32_t count, uint8_t* buffer);
  // Leaves the file as a scan leaves it past its last row: no current
  // record, the scan at its end.
  void endRecordRuns();
  // Whether getValue reads a field of type and decimals holding text (as
  // currentFieldText gives it) as an INTEGER, and its value: a whole 'N'
  // field of an optional "-" and digits up to 2147483647.
  static bool integerFieldValue(std::string_view text, uint8_t type, uint32_t decimals, int32_t* value);
  // The numbers, ascending, of the first live record of each distinct
  // content (the fields' bytes as stored, blanks included) of the fields
  // at indices. False, with nothing to go by, when the fields cannot be
  // read so (a memo field, the record number, a long-name slot), when the
  // running transaction has changes to the table, when a read fails, and
  // when nearly every record of a large table has a content of its own.
  bool firstRecordsOfContents(const int32_t* indices, uint32_t count, std::vector<uint32_t>* records);
  // The numbers of live records that hold every value the column has in a
  // live record, found through the column's tag: one record a key where
  // the key stands for one value, every record of the others (see
  // sql_dbf_distinct_keys.cpp). Each number once; in the tag's key order
  // with *keyOrder set, else ascending. images, when not null, receives
  // the records' plain bytes (images->at(i) those of (*records)[i]), or
  // stays empty when they would take too much memory (record_images.h): a reader then takes
  // them with gotoRecordImage instead of reading them again. valuesDiffer,
  // when not null, is set when the column's values in those records are
  // known to differ pairwise (one record a key, each spelling its key).
  // keys, when not null, receives with valuesDiffer and keyOrder set the
  // key of each record (keys[i] that of (*records)[i]): the column's value
  // in it is that whole number, as decoding the field gives it, or NULL
  // for INT32_MIN (a field of blanks: no number that fits has that key);
  // else it stays empty. Only for a whole number field of up to 10 digits with a
  // plain ascending tag that covers the table; false, with nothing to go
  // by, otherwise, and as firstRecordsOfContents.
  bool firstRecordsOfKeys(SQLColumn* column, std::vector<uint32_t>* records, bool* keyOrder,
                          RecordImages* images = nullptr, bool* valuesDiffer = nullptr,
                          std::vector<int32_t>* keys = nullptr);
  // The same without a tag, for a whole number field of up to 10 digits
  // whose every live record spells a number (or holds blanks, NULL): one
  // read of the data file gives the first record of each number, in
  // ascending order of the numbers, and keys as firstRecordsOfKeys gives
  // them (INT32_MIN for the blanks, first). False, with nothing to go by,
  // where a field is spelt otherwise (leading zeros, "-0", a fraction), and
  // as firstRecordsOfContents.
  bool firstRecordsOfNumbers(SQLColumn* column, std::vector<uint32_t>* records, std::vector<int32_t>* keys);
  // Ends the walk of the hits of a search for one INTEGER, the rest of its
  // hits counted instead of read: their number, when each of them is known
  // to be a live record whose field keyIndex holds value and whose fields
  // counted (count of them) hold whole numbers, so that the walk would give
  // every one of them as a row that a COUNT of those fields counts. That
  // takes a walk of the search for value alone on the tag of keyIndex, no
  // change of the running transaction to the table, and a proof over the
  // whole table kept from an earlier run (sql_dbf_hit_counts.cpp). -1, the
  // walk as it was, otherwise.
  int64_t takeRestOfPointHits(int32_t keyIndex, int32_t value, const int32_t* counted, uint32_t count);
  // firstHit for a reader that counts such hits alone, on the same
  // conditions (the search for value the one set searched): 1 when there
  // is a first hit, which the walk then has passed without reading its
  // record (the current record stays what it was: nothing may read it), 0
  // when there is none, -1 with nothing changed where firstHit must read.
  int takeFirstPointHitUnread(int32_t keyIndex, int32_t value, const int32_t* counted, uint32_t count);
  int gotoRecord(uint32_t recNo) override;
  // gotoRecord of a record whose bytes image holds, as firstRecordsOfKeys
  // gave them: valid only while the table is unchanged since (the same
  // statement's run, under its lock).
  int gotoRecordImage(uint32_t recNo, const uint8_t* image);
  // gotoRecord for a reader going on to records after recNo.
  int gotoRecordAhead(uint32_t recNo);
  int needsPassphrase() override;
  int isEncrypted() override;
  int isClosed() override;
  int isOpen() override;
  int nextRecord() override;
  int open(const char* passphrase, int withoutIndex) override;
  uint32_t recordCount() override;
  int applyTransaction(SQLVirtualFile* buffer, int replay) override;
  int blankRecord() override;
  int saveRecord() override;
  uint64_t rowCount(int progress) override;
  uint32_t currentRowNumber(int progress) override;
  int deleteRecord() override;
  int deleteFiles() override;
  int reorganize(int pack, int restore) override;
  // Whether a rewrite of this table's files that the disk failed left its
  // swap unsettled (file_swap.h): no commit of the table may be
  // acknowledged before settleSwap().
  bool swapUnsettled() const;
  // Settles it and reopens every instance of the table on the settled
  // files; 1 when nothing is left unsettled, else 0 with the reason in
  // *error. Under the table's exclusive lock.
  int settleSwap(std::string* error);
  int reopenAs(SQLFile* other, int filesReplaced) override;
  // Under the file's mutex: another connection may be opening this object
  // meanwhile (its open forgets the buffered row too).
  void leaveChangeBuffer() override {
    lock();
    currentBuffered_ = nullptr;
    unlock();
  }
  int indexSearch(int32_t index, SQLConst* low, SQLConst* high, int mode) override;
  int indexSearchUpTo(int32_t index, SQLConst* low, SQLConst* high, int mode, uint32_t limit) override;
  int indexSearchInteger(int32_t index, int32_t value, int mode) override;
  int setField(int32_t index, SQLConst* value, int newMemo) override;
  int skip(int32_t count) override;
  int rewriteRecord(int flushIndex) override;
  int openIndexFor(SQLColumn* column) override;
  int checkPassphrase(const char* passphrase) override;
  char* verify(int indexOnly) override;

  // The largest value of a type (a missing upper bound); none for others.
  virtual SQLConst* maxValue(SQLType* type);
  // The NULL of a type (NULL sorts below every value).
  virtual SQLConst* minValue(SQLType* type);

  // Live rows: records not deleted in the file, less the transaction's
  // deletes, plus its appended records. Exact, 64-bit.
  uint64_t liveRowCount() override;
  // Whether the column is the record-number column "OBJECTID".
  static bool isRecordNumberColumn(SQLColumn* column);
  // Writes the files of a table for a column list: at path (a plain data
  // file and, when needed, its memo file) or, without one, the table's own
  // data, memo and index files. 0 for a list that fails the column check.
  int createFile(SQLTerms* columns, SQLEncoder* encoder, const char* path);
  // The field descriptors of a column list; false when it fails the column
  // check (no name or type, a name twice, a unique column, two record-number
  // keys, no field at all, more fields than a header holds), with the
  // reason in *reason when given.
  static bool descriptorsFor(SQLTerms* columns, std::vector<uint8_t>* slots, uint32_t* used,
                             std::string* reason = nullptr);
  // The cached column list is dropped; tag cursors are forgotten.
  void forgetColumns();

 private:
  // The field of column in a record (its slot, offset and length) when it
  // is a whole number field of up to 10 characters whose every value reads
  // from its bytes, and the file holds the table's rows (the running
  // transaction has no changes to it); false otherwise.
  bool storedWholeNumberField(SQLColumn* column, uint32_t* slot, uint32_t* offset, uint32_t* length);
  // Stores the data file's error as error() (code 812); 1 when there was one.
  int checkError();
  // In a replay: whether the field that failed is a memo the full memo file
  // refused, then left empty with a warning (the error cleared).
  bool leaveOutUnstorableMemo(uint32_t recNo);
  void forgetTags();
  // Drops the column list, its columns no longer naming this file.
  void releaseColumns();
  SQLConst* readValue(uint32_t slot, bool trim);
  void reportUnreadableMemo(uint32_t slot);
  SQLConst* blankValue(uint32_t slot);
  SQLConst* bufferedValue(SQLRecord* record, int32_t index);
  SQLType* columnTypeOf(int32_t index);
  SQLColumn* columnAt(int32_t index);
  // Scan steps: settles on the next row from the data file's current record.
  int settleScan();
  int advanceDataFile();
  int settleHits(bool first);
  // Settles a top search set left unsorted by a union, and its hit count.
  void settleSearch();
  // firstHit's start of the walk of the top set of the stack.
  void beginHitWalk();
  // The tag cursor searching the column of that index, opened again when
  // this object has forgotten it; null when the column has no tag.
  TagCursor* tagFor(int32_t index);
  // Whether the table is known to answer takeRestOfPointHits for these
  // fields, from the proof kept (made when a later run asks again under
  // the same data stamp).
  bool hitsCountable(int32_t keyIndex, const int32_t* counted, uint32_t count);
  // Reads the whole table and walks the tag of keyIndex for that proof.
  bool provesHitCounts(int32_t keyIndex, const int32_t* counted, uint32_t count);
  // indexSearch and indexSearchUpTo (limit UINT32_MAX: none), through
  // searchKeys with the bounds' key bytes.
  int searchIndex(int32_t index, SQLConst* low, SQLConst* high, int mode, uint32_t limit);
  int searchKeys(int32_t index, const SearchKeys& keys, int mode, uint32_t limit);
  SQLRecord* pendingBuffered() const;
  uint32_t hiddenIndex() const;
  // Rebuild helpers.
  int32_t columnPosition(int mode, SQLColumn* column, const char* name);
  int restructure(int mode, int32_t position, SQLExpr* value, SQLEncoder* encoder);
  int rebuildFailed(const std::string& error);

  SystemPtr<DBFwIndex> table_;        // the dBASE files
  SystemPtr<DbfSearchState> search_;     // tag cursors, set stack, hits
  SQLTerms* columns_;                 // cached column list, one reference, or null
  SQLRecord* currentBuffered_;        // buffered record of the current row, or null
  int32_t hitPosition_;               // position in the hit list
  uint32_t hitCount_;                 // numbers found by the last search; 0: none active
  uint32_t deletedPosition_;          // scan position in the buffer's deleted numbers
  uint32_t changedPosition_;          // scan position in the buffer's changed records
  int32_t dataAtEnd_;                 // the scan has passed the data file's last record
};

}  // namespace lomasql
