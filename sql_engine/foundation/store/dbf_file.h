// The data file of a table: header, field descriptors and fixed-length
// records, with the engine's free-record list, per-record CRC-32 and records
// enciphered by the table encoder. Keeps a cursor (current record and one
// record buffer in plain form).
// Contracts: operations give 1 for success and 0 for failure, never throw;
// everything read from disk is checked first, and a file that fails a check
// gives the last error "corrupt file <name>". Slots are 1-based descriptor
// slot numbers; a field with a long name occupies two slots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sql_engine/foundation/store/file.h"
#include "sql_engine/foundation/store/table_encoder.h"

namespace lomasql {

class Date;

class DBFFile : public File {
 public:
  DBFFile();
  ~DBFFile() override;

  // Opens the named file read-write (read-only when that is all it allows).
  // An encrypted table needs the passphrase unless an encoder is attached.
  virtual int32_t open(const char* passphrase, int32_t openType = kOpenExisting);
  // Writes a new file of slotCount descriptor slots and opens it; fails when
  // the file exists. The version byte is the engine's own (0x0A, 0x8A with
  // memo fields) unless setCreateVersion chose another accepted one, whose
  // record prefix the new file then has.
  virtual int32_t create(const char* fileName, const uint8_t* slots, uint32_t slotCount,
                         int32_t indexFlag);
  // The version byte of the files this object creates from now on; 0 for
  // the engine's own (a rewrite that must keep a file's version sets it).
  void setCreateVersion(uint8_t version);
  // Closed afterwards (with every file of the table) in every case; 0 when
  // one of them failed to close (File::close), lastError() saying which.
  virtual int32_t close();
  virtual int32_t flush();
  // Sets the name with its file-name part in lower case (tables are stored so).
  int32_t setName(const char* path) override;
  virtual std::string lastError() const { return lastErrorText(); }
  // Whether lastError() has a text, without making it.
  virtual bool anyError() const { return !lastErrorText().empty(); }
  // Forgets the failure texts of the table's files.
  virtual void clearErrors() { clearError(); }

  void setEncoder(EncoderRef encoder) { encoder_ = std::move(encoder); }
  const EncoderRef& encoder() const { return encoder_; }
  bool needsPassphrase() const { return isEncrypted() && !encoder_; }
  bool isEncrypted() const { return !header_.empty() && header_[15] != 0; }
  bool checkPassphrase(const char* text) const;

  uint32_t recordCount() const;
  uint32_t recordLength() const { return recordLength_; }
  uint32_t headerLength() const;
  // Positions are 32-bit: a record is written only where its last byte lies
  // within the first 2 GiB. The highest record number that does (records
  // beyond it, from another program's file, are read, never written), and
  // the refusal of a write beyond it.
  uint32_t lastWritableRecord() const;
  std::string fullText() const;
  uint32_t dataOffset() const;
  uint32_t slotCount() const { return slotCount_; }
  // Names the field layout of this open: every open (and close) of any data
  // file takes a new stamp, so a reader that remembered where a field lies
  // sees by one comparison whether that still holds.
  uint64_t layoutStamp() const { return layoutStamp_; }
  // Whether deletes put records on the free list: only where the link has
  // a place of its own, the bytes after a 5-byte record prefix. In a file
  // with 1-byte prefixes a deleted record keeps every byte of its fields
  // (other dBASE programs recall it so); a list such a file has from
  // earlier releases is still used up by appends.
  bool keepsFreeList() const { return !header_.empty() && recordLength_ >= 5 && dataOffset() == 5; }
  uint32_t freeHead() const;
  int32_t setFreeHead(uint32_t head);
  uint32_t freeCount() const;
  int32_t setFreeCount(uint32_t count);
  uint32_t readFreeLink() const;
  void writeFreeLink(uint32_t next);
  bool hasIndex() const { return !header_.empty() && header_[28] != 0; }
  void setIndexFlag(uint8_t flag) { if (!header_.empty()) header_[28] = flag; }
  const uint8_t* header() const { return header_.data(); }
  const uint8_t* slots() const { return slots_.data(); }

  static bool hasMemoFields(const uint8_t* slots, uint32_t count);
  bool hasMemoFields() const { return hasMemoFields(slots_.data(), slotCount_); }
  static bool hasTaggedField(const uint8_t* slots, uint32_t count);

  uint32_t findField(const char* name) const;
  std::string fieldName(uint32_t slot) const;
  uint8_t fieldType(uint32_t slot) const;
  uint32_t fieldLength(uint32_t slot) const;
  uint32_t fieldDecimals(uint32_t slot) const;
  uint32_t fieldOffset(uint32_t slot) const;
  uint8_t* fieldPtr(uint32_t slot);
  // The 32-byte descriptor of the field of slot (dbf_layout.h reads it);
  // null for slot 0, beyond the count or for a continuation slot.
  const uint8_t* fieldSlot(uint32_t slot) const;
  bool isLongNameSlot(uint32_t slot) const;
  // The second slot of a long name: it holds no field of its own.
  bool isContinuationSlot(uint32_t slot) const;

  uint32_t getMemoNum(uint32_t slot) const;
  int32_t setMemoNum(uint32_t slot, uint32_t number);
  // 'D' field: the 8 digits of the date (blanks for year 0 or beyond 9999).
  int32_t setDateField(uint32_t slot, uint32_t year, uint32_t month, uint32_t day);
  // 'D' field: the date's 8 digits, blanks for the null date.
  int32_t setField(uint32_t slot, const Date& date);
  // 'L' field: the letter of dbf::logicalLetter for this file's version.
  int32_t setLogicalField(uint32_t slot, bool value);
  // 'L' field: 1, 0, or -1 for NULL.
  int getLogicalField(uint32_t slot) const;

  void blankRecord();
  uint8_t* recordBuffer() { return record_.data(); }
  const uint8_t* recordBuffer() const { return record_.data(); }
  // Former content of a reused free record after an append, or empty.
  const std::vector<uint8_t>& previousContent() const { return previous_; }
  std::vector<uint8_t>& previousContentBuffer() { return previous_; }
  bool isDeleted() const { return current_ != 0 && !record_.empty() && record_[0] == '*'; }
  bool isPhantom() const { return phantom_ != 0 || !isOpen(); }
  uint32_t currentRecno() const { return current_; }
  bool atFirst() const { return atFirst_ != 0; }
  bool atLast() const { return atLast_ != 0; }
  void setPhantom(bool p) { phantom_ = p ? 1 : 0; }
  void setCursorFlags(bool first, bool last) { atFirst_ = first; atLast_ = last; }
  // Whether the stored CRC of the record buffer matches its plain bytes (5-byte prefix only).
  bool crcMatches() const;

  int32_t readRecord();
  // Reads count records from record first on into buffer (count times the
  // record length), deciphered, without moving the cursor: a bulk reader
  // going front to back. 0 (with the error text) when a record lies beyond
  // the record count or the read fails. once: a pass over a data file
  // larger than the page cache (File::readOnce).
  int32_t readRecords(uint32_t first, uint32_t count, uint8_t* buffer, bool once = false);
  // Makes record n, whose plain bytes image holds (as readRecords gave them,
  // the table unchanged since), the current record as goTo(n) would.
  int32_t takeRecordImage(uint32_t n, const uint8_t* image);
  int32_t writeRecord(const uint8_t* image, uint32_t length);
  int32_t writeCurrentRecord() { return writeRecord(record_.data(), recordLength_); }
  int32_t writeHeader();
  // Takes over, from the header of the file this one rewrites, the bytes a
  // dBASE III file leaves to the other programs that share it: the date of
  // last change (1-3), bytes 12-14, and the code page (29), by which they
  // decode its texts, with bytes 30-31. Only when both files are dBASE III
  // files; in memory until writeHeader.
  void keepSharedHeaderBytes(const uint8_t* rewritten);

  // ahead: the caller goes on to records after n (File::readNear keeps
  // the bytes after it at hand).
  int32_t goTo(uint32_t n, bool ahead = false);
  // A hint that goTo(n) follows soon (File::prefetchAt of the record's bytes):
  // a walk over records found through an index gives it for the record after
  // the one it reads. No effect on the current record.
  void prefetchRecord(uint32_t n) const;
  // prefetchRecord of each of the count record numbers at numbers, at once
  // (0 and numbers past the last record are left out).
  void prefetchRecords(const uint32_t* numbers, size_t count) const;
  int32_t goTop();
  uint32_t next();
  uint32_t skip(int32_t delta);
  int32_t reread();
  int32_t rewrite();
  // Stores the record buffer as a new record (reusing a free one unless explicit).
  int32_t appendRecord(int32_t updateHeader, int32_t explicitNumber = 0, uint32_t number = 0);
  int32_t deleteRecord(int32_t updateHeader);
  // Takes back the append that made record r: the header as it was before
  // (written when updateHeader is set) and, for a reused free record, its
  // former content (previous, plain). Leaves no current record.
  int32_t undoAppend(const std::vector<uint8_t>& headerBefore, uint32_t r,
                     const std::vector<uint8_t>& previous, int32_t updateHeader);
  int32_t lock() const { return isOpen() ? 1 : 0; }
  int32_t unlock() const { return isOpen() ? 1 : 0; }

 protected:
  void corrupt();
  int64_t recordOffset(uint32_t n) const;
  // Positions at record n for a write; refuses (with the error text) a record
  // that would end beyond the 32-bit signed file position.
  int32_t positionForWrite(uint32_t n);
  // Reads record n into the record buffer; scanning: the reader goes on to
  // the records after it (File::readNear fills its window).
  int32_t readAtRecord(uint32_t n, bool scanning = false);
  // Whether the live records decipher under the encoder made by this open
  // (see open); true when none can tell.
  bool recordsProveKey();

  int32_t atLast_;                 // current record is the last (or none)
  EncoderRef encoder_;             // shared table encoder; survives close
  int32_t phantom_;                // no current record, blank buffer
  uint32_t current_;               // current record number, 0 = none
  uint32_t slotCount_;             // descriptor slots
  std::vector<uint8_t> previous_;  // former content of a reused free record
  std::vector<uint8_t> record_;    // current record, plain
  std::vector<uint8_t> slots_;     // descriptors, offsets recomputed
  std::vector<uint8_t> header_;    // the 32 header bytes
  uint32_t recordLength_;          // copy of the header's
  int32_t atFirst_;                // current record is the first
  uint64_t layoutStamp_ = 0;       // see layoutStamp; 0 before the first open
  uint8_t createVersion_ = 0;      // see setCreateVersion
};

}  // namespace lomasql
