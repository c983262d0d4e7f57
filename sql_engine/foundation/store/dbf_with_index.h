// A table's data and memo files together with its production index: one tag
// for every flagged field, created, opened, enciphered and removed with the
// table, walked in tag order, searched by key range, kept current on every
// append and rewrite, and rebuilt from the records (reindex) into a new file
// swapped in by rename.
// Contracts: results are 1/0; entries exist for every record, deleted ones
// included; a rebuild that fails keeps the old index and reports the failure;
// pack rebuilds the index of the packed records before any file is replaced.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "sql_engine/foundation/store/dbf_with_memo.h"
#include "sql_engine/foundation/store/index_file.h"

namespace lomasql {

// How far a key search reaches: an open end runs to the first or the last
// key of the tag (its text is not read); a search that meets more than
// limit entries stops there, sets *overLimit and gives no records.
struct KeySearchReach {
  bool openLow = false;
  bool openHigh = false;
  uint32_t limit = UINT32_MAX;
  bool* overLimit = nullptr;
};

class DBFwIndex : public DBFwMemo {
 public:
  DBFwIndex();
  ~DBFwIndex() override;

  int32_t open(const char* passphrase, int32_t openType = kOpenExisting) override;
  // Creates data, memo and index file; the index flag follows the descriptors.
  int32_t create(const char* fileName, const uint8_t* slots, uint32_t slotCount,
                 int32_t indexFlag = 0) override;
  int32_t close() override;
  int32_t flush() override;
  // The files flush() puts on the disk: data, memo and index (null where
  // the table has none), for a caller that syncs several tables at once.
  static constexpr uint32_t kFlushedFiles = 3;
  void filesToFlush(File* out[kFlushedFiles]);
  std::string lastError() const override;
  bool anyError() const override { return DBFwMemo::anyError() || (index_ && !index_->lastErrorText().empty()); }
  void clearErrors() override {
    DBFwMemo::clearErrors();
    if (index_) index_->clearError();
  }
  int32_t removeFiles();
  int32_t setEncoder(EncoderRef encoder);
  int32_t setIndexName(const char* path);
  DBFIndexfile* indexFile() { return index_.get(); }
  std::string indexPath() const;

  // Key length of the field in a 1-based slot, -1 when it has no tag.
  int32_t keyLength(uint32_t slot) const;
  static int32_t keyLengthOf(const uint8_t* slots, uint32_t index);

  // Walks the records in the order of the selected tag (file order without one).
  int32_t goTop();
  uint32_t next(int32_t flag = 0);
  // Rereads the current record and keeps a copy as its previous content.
  int32_t saveRecord();

  // Appends the record buffer and enters its keys in every tag (replacing the
  // entries of a reused free record).
  int32_t appendWithKeys(int32_t updateHeader);
  // Rewrites the current record and moves the entries of changed fields
  // (previous content from saveRecord).
  int32_t rewriteWithKeys();
  // Between these two calls rewriteWithKeys gathers the moves of keys and
  // makes them a tag at a time, IndexTree::replaceKeys (every
  // kGatheredMoveBytes of entries, and at the end): a commit that changes
  // the keys of many records finds its neighbouring keys on the pages the
  // move before read. endKeyMoves makes the moves left and ends the
  // gathering; 0 when a move failed (the error as rewriteWithKeys gives it).
  void beginKeyMoves();
  int32_t endKeyMoves();
  static constexpr size_t kGatheredMoveBytes = size_t{16} << 20;

  // The keys of records appended by appendDeferringKeys, not yet in their
  // tags: each tag's entries, in the order of their records.
  class DeferredKeys {
   public:
    bool empty() const { return bytes == 0; }

   private:
    friend class DBFwIndex;
    struct Tag {
      uint32_t slot;
      uint32_t field;
      uint32_t itemLength;
      EntryBuilder builder;
      std::vector<uint8_t> entries;
    };
    bool known = false;  // tags read from the index
    std::vector<Tag> tags;
    size_t bytes = 0;  // of the entries of every tag
  };
  // The bytes of entries gathered before the tags take them: a bound on
  // their memory (a load's commit of 100,000 rows under one INTEGER key
  // stays within it) that still lets most entries of a sorted run share
  // their leaf.
  static constexpr size_t kDeferredBytes = size_t{2} << 20;
  // Appends the record buffer (with no previous content: never a reused
  // free record) and makes its keys, kept in keys; the tags take them, in
  // key order, at insertDeferredKeys or when the tags' entries have reached
  // kDeferredBytes. The tags end with the entries appendWithKeys would have
  // made, their keys in order; within a run of equal keys the order of the
  // records follows the pages' splits, as it does for keys entered one by one.
  // A failure leaves the keys of the records appended so far out of their
  // tags (the caller's commit fails and the recovery rebuilds the index).
  int32_t appendDeferringKeys(int32_t updateHeader, DeferredKeys* keys);
  // Enters the gathered keys into their tags; keys is emptied either way.
  int32_t insertDeferredKeys(DeferredKeys* keys);

  std::unique_ptr<TagCursor> findTag(const char* name);
  // Adds to result the records whose keys lie between the keys of the two
  // texts (high none: equal to low), limited to within when it is given.
  int32_t seekKey(TagCursor* cursor, const char* low, uint32_t lowLength, const char* high,
                  uint32_t highLength, std::unordered_set<uint32_t>* result,
                  const std::unordered_set<uint32_t>* within = nullptr);
  // The same search giving its records in ascending order, each once (result
  // is replaced); within, when given, must be ascending. The texts bound the
  // values, low to high, whichever way the tag orders its keys.
  // The share of the tag's entries between the keys low and high (texts as
  // seekKeySorted takes them; null: that end open), 0..1, from a few pages;
  // -1 when it cannot tell.
  double estimateKeyShare(TagCursor* cursor, const char* low, uint32_t lowLength, const char* high,
                          uint32_t highLength);
  int32_t seekKeySorted(TagCursor* cursor, const char* low, uint32_t lowLength, const char* high,
                        uint32_t highLength, std::vector<uint32_t>* result,
                        const std::vector<uint32_t>* within = nullptr, const KeySearchReach& reach = KeySearchReach());
  // seekKeySorted for the one key of an INTEGER value (both ends closed, no
  // limit): on a tag of INTEGER keys the key is made from the number, on
  // any other from its decimal text.
  int32_t seekIntegerSorted(TagCursor* cursor, int32_t value, std::vector<uint32_t>* result,
                            const std::vector<uint32_t>* within = nullptr);

  // Walks the leaves of the cursor's tag as the index holds it now, in key
  // order (IndexTree::walkLeaves).
  int32_t walkTag(TagCursor* cursor, const IndexTree::LeafVisit& visit);

  // Whether every live record's keys stand in its tags as its fields make
  // them now: *stale is the first record (in file order) a tag holds under
  // another key or not at all (a key made by an older key builder keeps its
  // record out of the searches for its value until a re-index), 0 when every
  // one agrees. Reads every record once per tag; 0 when the index or a
  // record cannot be read.
  int32_t findStaleKey(uint32_t* stale);

  // tableName: the table the index header names (default: this file's
  // name; a rebuild under a temporary name gives the table's).
  int32_t recreateIndex(bool reindexToo, const std::string& tableName = std::string());
  int32_t reindex();
  int32_t pack(bool restore) override;

 private:
  // The data field the cursor's tag keys (remembered by the cursor for the
  // table's layout), 0 when none.
  uint32_t keyFieldOf(TagCursor* cursor);
  struct TagPlan {
    std::string name;
    char fieldType;
    uint32_t keyLength;
    bool unique;
    bool descending;
  };
  std::unique_ptr<DBFIndexfile> makeIndex(const std::string& path) const;
  std::vector<TagPlan> plansFromDescriptors() const;
  bool plansFromIndex(std::vector<TagPlan>* plans);
  // Writes a complete index of data's records for the plans to a new file
  // beside data, its header naming the table tableName; its name goes to
  // target.
  bool buildIndexFile(DBFFile& data, const std::string& tableName, const std::vector<TagPlan>& plans, bool fill,
                      std::string* target, std::string* error);
  bool entryFor(DBFIndexfile& index, const uint8_t* record, uint32_t recno, std::vector<uint8_t>* entry);

  // The start of every key search: result emptied, the cursor's tag taken
  // as the index holds it now; false (with the error) when it cannot be.
  bool beginSeek(TagCursor* cursor, std::vector<uint32_t>* result, const KeySearchReach& reach);
  // The key search between two bound entries (null: that end open), low to
  // high in value whichever way the tag runs, after beginSeek.
  int32_t seekEntries(TagCursor* cursor, const uint8_t* first, const uint8_t* last, std::vector<uint32_t>* result,
                      const std::vector<uint32_t>* within, const KeySearchReach& reach);
  // Sets the last error "corrupt file <index>"; 0.
  int32_t corruptIndex();
  // Whether a tag walk may go to recno: a record of the table not yet visited.
  bool takeWalkRecno(uint32_t recno);

  // The moves of one tag gathered by rewriteWithKeys: old and new entries,
  // pair by pair.
  struct GatheredMoves {
    uint32_t slot;
    std::vector<uint8_t> olds, news;
  };
  // Makes the gathered moves and empties their lists; 0 when one failed.
  int32_t makeGatheredMoves();
  // What a gathering rewriteWithKeys needs of each tag, read at its first
  // record: the tags do not change while a commit writes.
  struct GatherTag {
    uint32_t slot;
    uint32_t field;
    uint32_t itemLength;
    EntryBuilder builder;
    bool unique;
  };
  void readGatherTags();
  // Every tag of a field with an entry builder, read from the index.
  std::vector<GatherTag> keyedTags();
  // The entry of the field in record for recno, itemLength bytes at out.
  void buildEntry(EntryBuilder builder, uint32_t itemLength, uint32_t field, const uint8_t* record, uint32_t recno,
                  uint8_t* out);
  // The moves of the current record's changed keys, gathered (unique tags
  // move at once); false when a move failed.
  bool gatherKeyMoves();

  std::unique_ptr<DBFIndexfile> index_;  // owned; present for tables with a production index
  bool gathering_ = false;
  std::vector<GatheredMoves> gathered_;  // one a tag of gatherTags_, in its order
  size_t gatheredBytes_ = 0;
  std::vector<GatherTag> gatherTags_;
  bool gatherTagsRead_ = false;
  std::string keyText_;  // the field text buildEntry hands the builder
  std::vector<bool> walkSeen_;           // records visited by the tag walk since goTop
};

}  // namespace lomasql
