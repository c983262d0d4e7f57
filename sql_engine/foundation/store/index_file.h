// The multiple-index file of a table: a 2048-byte header with a table of
// 32-byte tag slots at byte 544, one 1024-byte header page per tag and the
// B+ tree pages of every tag (enciphered by the table encoder), with a free
// page list. Selecting a tag gives a cursor over its tree.
// Contracts: results are 1/0; headers, tag slots and tag headers are checked
// on open and select, so a corrupt file fails with "corrupt file" instead of
// being walked; the engine writes 2 blocks of 512 bytes a page and opens no
// other page size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sql_engine/foundation/store/file.h"
#include "sql_engine/foundation/store/index_keys.h"
#include "sql_engine/foundation/store/index_tree.h"
#include "sql_engine/foundation/store/table_encoder.h"

namespace lomasql {

class DBFIndexfile;

// The index file as its detached cursors see it: the file while it is
// open, null once it is closed or destroyed. Shared, so that a cursor that
// outlives the file (closed, reopened, rebuilt) notices instead of reading
// freed memory.
struct IndexFileLink {
  DBFIndexfile* file = nullptr;
};

// A cursor on one tag detached from the index file (range searches). Its
// page reads go through the file that made it; once that file is closed they
// fail, and rebind() looks the tag up again in an open file.
class TagCursor : public TreeStorage {
 public:
  TagCursor(std::string name, EntryBuilder builder);
  TagCursor(const TagCursor&) = delete;
  TagCursor& operator=(const TagCursor&) = delete;

  // Takes the tag of this name from file (its tag header as stored now);
  // 0 when the file is closed or has no walkable tag of that name.
  int32_t rebind(DBFIndexfile* file);
  // The file the cursor reads is closed (or gone).
  bool stale() const { return !link_ || link_->file == nullptr; }
  IndexTree& tree() { return *tree_; }
  uint32_t slot() const { return slot_; }
  EntryBuilder builder() const { return builder_; }
  const std::string& name() const { return name_; }
  std::string keyText() const;
  // The data field the tag's key reads, as remembered for a table's field
  // layout (DBFFile::layoutStamp); 0 when not known for that layout. Taking
  // another tag forgets it.
  uint32_t knownKeyField(uint64_t layout) const { return layout != 0 && layout == keyFieldLayout_ ? keyField_ : 0; }
  void rememberKeyField(uint64_t layout, uint32_t field) {
    keyFieldLayout_ = layout;
    keyField_ = field;
  }

  // TreeStorage: the bound file's pages; refused once it is closed.
  int32_t readPage(uint32_t block, uint8_t* page) override;
  int32_t writePage(uint32_t block, const uint8_t* page) override;
  uint32_t allocPage() override;
  int32_t freePage(uint32_t block, uint8_t* page) override;
  int32_t writeFileHeader() override;
  int32_t writeTagHeader(uint32_t headerBlock, const uint8_t* tagHeader) override;
  uint32_t nextUnusedBlock() const override;
  uint64_t changeMark() const override;

 private:
  std::string name_;
  uint32_t slot_ = 0;
  char keyType_ = 0;                     // of the tag taken
  std::shared_ptr<IndexFileLink> link_;  // the bound file while it is open
  std::unique_ptr<IndexTree> tree_;      // walks through this cursor's storage
  EntryBuilder builder_;
  uint64_t mark_ = 0;                    // the file's change mark when the tag was taken (0: none)
  uint64_t keyFieldLayout_ = 0;          // the layout keyField_ was found in (0: none)
  uint32_t keyField_ = 0;
};

class DBFIndexfile : public File, public TreeStorage {
 public:
  static constexpr uint32_t kHeaderSize = 2048;
  static constexpr uint32_t kTagTable = 544;
  static constexpr uint32_t kSlotSize = 32;
  static constexpr uint32_t kMaxSlots = 48;

  DBFIndexfile();
  ~DBFIndexfile() override;

  // Sets the name with its file-name part in lower case.
  int32_t setName(const char* path) override;
  // Refuses (with the "Bad encoder" line) an encoder whose block size does not divide 512.
  int32_t setEncoder(EncoderRef encoder);
  const EncoderRef& encoder() const { return encoder_; }

  int32_t create(const char* path, const char* dataBaseName);
  // Writes the data file's base name into the header as create does: for an
  // index made under a temporary name before it is put in place.
  int32_t storeDataName(const char* dataBaseName);
  int32_t open();
  int32_t close();

  int32_t addTag(const char* name, char fieldType, uint32_t keyLength, bool unique = false,
                 bool descending = false);
  int32_t initTagRoot(uint32_t slot);
  uint32_t findTagSlot(const char* name) const;
  int32_t selectTag(uint32_t slot, int32_t rootOnly);
  int32_t selectTagByName(const char* name);
  int32_t releaseTag();
  int32_t checkTags();
  std::unique_ptr<TagCursor> detachTag(const char* name);

  uint32_t slotCount() const { return slotsInUse_; }
  bool isLongNameSlot(uint32_t slot) const;
  // Name of the tag in a slot (the following slot's text for a long name).
  std::string slotName(uint32_t slot) const;
  char slotKeyType(uint32_t slot) const;
  uint32_t slotHeaderBlock(uint32_t slot) const;
  uint32_t selectedSlot() const { return selected_; }
  IndexTree* tree() { return tree_.get(); }
  std::string tagName() const;
  // The first 256 bytes of a slot's tag header page, without selecting it.
  int32_t tagHeaderOf(uint32_t slot, uint8_t* header256);
  uint32_t keyLength() const { return tree_ ? tree_->keyLength() : 0; }
  uint32_t itemLength() const { return tree_ ? tree_->itemLength() : 0; }
  char keyType() const { return selected_ != 0 ? slotKeyType(selected_) : 0; }
  EntryBuilder builder() const { return builder_; }
  bool atFirst() const { return tree_ ? tree_->atFirst() : true; }
  bool atLast() const { return tree_ ? tree_->atLast() : true; }

  // Cursor and key maintenance on the selected tag.
  int32_t goFirst() { return tree_ ? tree_->goFirst() : 0; }
  int32_t next() { return tree_ ? tree_->next() : 0; }
  uint32_t currentRecno() const { return tree_ ? tree_->currentRecno() : 0; }
  int32_t insertKey(const uint8_t* entry);
  int32_t insertKeys(const uint8_t* entries, size_t count);  // IndexTree::insertKeys
  int32_t deleteKey(const uint8_t* entry);
  int32_t replaceKey(const uint8_t* oldEntry, const uint8_t* newEntry);
  int32_t replaceKeys(const uint8_t* olds, const uint8_t* news, uint32_t count);
  // Writes the tree of sorted entries for the tag in slot (which has no root yet).
  int32_t buildTag(uint32_t slot, const std::vector<const uint8_t*>& sorted);

  // TreeStorage
  int32_t readPage(uint32_t block, uint8_t* page) override;
  int32_t writePage(uint32_t block, const uint8_t* page) override;
  uint32_t allocPage() override;
  int32_t freePage(uint32_t block, uint8_t* page) override;
  int32_t writeFileHeader() override;
  int32_t writeTagHeader(uint32_t headerBlock, const uint8_t* tagHeader) override;
  uint32_t nextUnusedBlock() const override;
  uint64_t changeMark() const override { return File::changeMark(); }

  const uint8_t* fileHeader() const { return header_.data(); }
  // Shared with detached cursors; null while the file is closed.
  const std::shared_ptr<IndexFileLink>& link() const { return link_; }
  // The selected tag's cursor stands on an entry.
  bool onEntry() const { return tree_ && tree_->onEntry(); }

 private:
  int32_t readTagHeaderPage(uint32_t slot, uint8_t* page);
  bool isFreePage(uint32_t block);
  void corrupt();

  EncoderRef encoder_;                 // shared table encoder, or none
  uint32_t slotsInUse_ = 0;            // header byte 28
  std::vector<uint8_t> header_;        // bytes 0-46 of the file
  std::vector<uint8_t> tagTable_;      // 32 bytes a slot in use
  uint32_t defaultSlot_ = 0;           // header byte 529
  uint32_t selected_ = 0;              // selected tag slot, 0 = none
  std::unique_ptr<IndexTree> tree_;    // cursor on the selected tag
  EntryBuilder builder_ = nullptr;     // entry builder of the selected tag
  std::shared_ptr<IndexFileLink> link_;  // set while open, cleared on close
};

}  // namespace lomasql
