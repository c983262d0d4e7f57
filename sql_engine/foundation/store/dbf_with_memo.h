// A table's data file together with its memo file (present exactly when a
// field has type 'M' or 'O'): opened, created, closed and enciphered as one,
// memo values read and written through the memo numbers in the record,
// values converted into field text, and the rebuilds that replace the files:
// pack (drop deleted records), restore (make every record live again) and
// re-encoding the memo file for a new encoder.
// Contracts: results are 1/0 (setField: 1 stored whole, 0 cut or refused);
// rebuilds write new files beside the table, flush them and swap them in by
// rename only when everything succeeded, so a failure leaves the table as it
// was; pack never drops a live record it cannot read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sql_engine/foundation/store/dbf_file.h"
#include "sql_engine/foundation/store/field_value.h"
#include "sql_engine/foundation/store/file_swap.h"
#include "sql_engine/foundation/store/memo_file.h"

namespace lomasql {

class SQLConst;

class DBFwMemo : public DBFFile {
 public:
  DBFwMemo();
  ~DBFwMemo() override;

  int32_t open(const char* passphrase, int32_t openType = kOpenExisting) override;
  int32_t create(const char* fileName, const uint8_t* slots, uint32_t slotCount,
                 int32_t indexFlag) override;
  int32_t close() override;
  int32_t flush() override;
  std::string lastError() const override;
  bool anyError() const override { return !lastErrorText().empty() || (memo_ && !memo_->lastErrorText().empty()); }
  void clearErrors() override {
    DBFFile::clearErrors();
    if (memo_) memo_->clearError();
  }
  int32_t removeFiles();
  int32_t setEncoder(EncoderRef encoder);

  DBFMemoFile* memoFile() { return memo_.get(); }
  std::string memoPath() const;
  // The value of an 'M' or 'O' field; false when there is none or it cannot be read.
  bool getMemo(uint32_t slot, std::vector<uint8_t>* value);
  int32_t setMemo(uint32_t slot, const uint8_t* bytes, uint32_t length);
  void clearMemoNums();
  int32_t setMemoName(const char* name);
  // Converts a value into the text of the field at 0-based slot index.
  int32_t setField(uint32_t slotIndex, const FieldValue& value, bool fresh);
  // The same for an SQL value (not consumed).
  int32_t setField(uint32_t slotIndex, SQLConst* value, bool fresh);

  // Rebuilds the table without deleted records (restore: with all of them,
  // live again). The table is closed afterwards.
  virtual int32_t pack(bool restore);
  // The first stage of pack: the new files, complete and flushed beside the
  // table, and the renames that put them in place. The table is closed.
  int32_t preparePack(bool restore, std::vector<FileSwapItem>* items);
  // Re-enciphers the memo file, now under oldEncoder, for the encoder the data
  // file has now; data and memo file are open afterwards.
  int32_t changeEncoder(const EncoderRef& oldEncoder);

 protected:
  std::unique_ptr<DBFMemoFile> makeMemo(const std::string& path) const;
  void cutWarning(uint32_t slot, const std::string& detail) const;
  // The cut warning of a text or number too long for its field: with the
  // value, but for an enciphered table only the length.
  void textCutWarning(uint32_t slot, const std::string& text, uint32_t length) const;

  std::unique_ptr<DBFMemoFile> memo_;  // owned; present for tables with memo fields
};

}  // namespace lomasql
