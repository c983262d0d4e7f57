// The B+ tree of one index tag: a cursor path from the root to a leaf,
// positioning and stepping, exact search, insertion with page splits that
// keep runs of equal keys together, deletion that removes emptied pages
// (pages are never merged), key replacement, range search and bulk build.
// Pages are 1024 bytes: u32 entry count, u32 link, entries of itemLength
// bytes (u32 record number or child block, then the key), and a trailing
// child block (0 in a leaf) right after the last entry.
// Contracts: results are 1/0; every page is checked when it is loaded (entry
// count within the page, child blocks inside the file, bounded depth; a
// range walk checks each child block as it follows it) and
// every traversal (a walk from the root through next(), a search, a range
// walk) enters each page at most once, so a corrupt file ends an operation
// with 0 and the error "corrupt file", never with an overread or an endless
// walk. The storage owns the file. Range searches keep the interior pages of
// the upper levels they read, and the page of every level the search before
// ended with, checked as loaded, and use them again while the storage's
// change mark stays where it was when they were read; a search, insertion
// or removal likewise starts from the pages of the path the one before it
// left while the mark stays where that one left it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "sql_engine/foundation/store/index_keys.h"

namespace lomasql {

// Page access of the file that holds a tag (the multiple-index file, or a
// memory store in tests). Block numbers count 512-byte blocks; a page is 2.
class TreeStorage {
 public:
  virtual ~TreeStorage() = default;
  virtual int32_t readPage(uint32_t block, uint8_t* page) = 0;         // deciphered
  virtual int32_t writePage(uint32_t block, const uint8_t* page) = 0;  // enciphered copy
  // A page for the tree (free list first); 0 on failure.
  virtual uint32_t allocPage() = 0;
  // Puts a page on the free list (the page buffer is changed and written).
  virtual int32_t freePage(uint32_t block, uint8_t* page) = 0;
  // Persists the file header after allocations and releases.
  virtual int32_t writeFileHeader() = 0;
  // Persists the first 256 bytes of the tag's header page.
  virtual int32_t writeTagHeader(uint32_t headerBlock, const uint8_t* tagHeader) = 0;
  // Blocks below this number exist; child pointers must lie below it.
  virtual uint32_t nextUnusedBlock() const = 0;
  // A mark that moves with every change of the storage's pages, no two
  // changes sharing one: pages read under an equal mark are still as read.
  // 0: no such mark, so no page is kept between operations.
  virtual uint64_t changeMark() const { return 0; }
};

class IndexTree {
 public:
  static constexpr uint32_t kPageSize = 1024;
  static constexpr uint32_t kMaxDepth = 40;

  // tagHeader: the 256 bytes of the tag header page (root at 0, block count
  // at 4, key format at 8, key length at 12, max entries at 14, item length
  // at 18, own block at 248, last allocated block at 252).
  IndexTree(TreeStorage* storage, const uint8_t* tagHeader, KeyOrder order);
  ~IndexTree();
  IndexTree(const IndexTree&) = delete;
  IndexTree& operator=(const IndexTree&) = delete;

  // Checks the tag header's lengths; 0 for a header this engine cannot walk.
  int32_t valid() const { return valid_; }
  const uint8_t* tagHeader() const { return tagHeader_; }
  uint32_t keyLength() const { return keyLength_; }
  uint32_t itemLength() const { return itemLength_; }
  uint32_t maxEntries() const { return maxEntries_; }
  bool unique() const { return (tagHeader_[8] & 0x40) != 0; }
  bool descending() const { return (tagHeader_[8] & 0x08) != 0; }
  const KeyOrder& order() const { return order_; }
  void setOrder(KeyOrder order) { order_ = order; }
  const std::string& error() const { return error_; }

  int32_t goFirst();
  int32_t next();
  uint32_t currentRecno() const;
  // The cursor stands on an entry of a leaf (not on an empty tree).
  bool onEntry() const;
  bool atFirst() const { return atFirst_; }
  bool atLast() const { return atLast_; }
  // Positions on the entry with the same key and record number; 1 when found.
  int32_t findEntry(const uint8_t* entry);
  int32_t insertKey(const uint8_t* entry);
  // insertKey for count entries (itemLength() bytes apart) one after the
  // other; 0 at the first that fails, the ones before it stay. Entries in
  // key order find most of their pages on the path the one before kept.
  int32_t insertKeys(const uint8_t* entries, size_t count);
  // Sorts the places in order by the keys of their entries (itemLength()
  // bytes each from entries), equal keys in the order of their places.
  void sortByKey(std::vector<uint32_t>* order, const uint8_t* entries) const;
  int32_t deleteKey(const uint8_t* entry);
  int32_t replaceKey(const uint8_t* oldEntry, const uint8_t* newEntry);
  // replaceKey for count pairs at once (olds[i] moves to news[i], entries
  // of itemLength() bytes each, same record number in a pair): the old
  // entries go first, in key order, then the new ones come in, in key
  // order and, among equal keys, in the order given, each found from the
  // pages the move before read. The tag ends with the entries the pairs one
  // by one would leave (the entries of one key may stand in another order
  // among themselves, as after any other history of changes). A unique tag
  // moves its pairs one by one in the order given (a key may be free only
  // once another has moved), as does any tag when a record moves twice.
  int32_t replaceKeys(const uint8_t* olds, const uint8_t* news, uint32_t count);
  // Hands the record numbers of every key in [low, high] to collect, in key
  // order, until collect returns false. A null bound leaves its end open
  // (from the first entry, to the last). A low bound above the high bound
  // finds nothing.
  int32_t rangeSearch(const uint8_t* low, const uint8_t* high,
                      const std::function<bool(uint32_t)>& collect);
  // Hands the entries (record number, then key; itemLength() bytes apart)
  // of each leaf to visit with their count, leaf after leaf in key order,
  // until visit returns false; they are valid during the call only.
  using LeafVisit = std::function<bool(const uint8_t* entries, uint32_t count)>;
  int32_t walkLeaves(const LeafVisit& visit);
  // An estimate of the number of distinct keys among entries entries, from
  // the neighbouring entries of up to samples leaves taken at even spacing
  // through the tree (at most samples descents from the root): one more
  // than the share of neighbours whose keys differ times entries - 1. 0
  // for an empty tree or after an error. Kept while the storage's change
  // mark stays where it was.
  // When the leaves show fewer than kEnoughChanges ends of keys, the keys
  // are counted from how often the separators of the pages above them
  // change instead.
  // together, when given, receives the share of the records of those leaves
  // that lie within kNearRecords behind another record of the same leaf
  // (the records of a key, or of a stretch of keys, stored together), 0
  // when unknown.
  double estimateDistinctKeys(uint32_t entries, uint32_t samples, double* together = nullptr);
  static constexpr uint64_t kEnoughChanges = 8;
  static constexpr uint32_t kNearRecords = 8;
  // An estimate of the share of entries from low to high (entries as
  // rangeSearch takes them, null: that end open), 0..1, from one descent
  // per bound: the place of each bound among the children of every page
  // on its way (see kWeighedChildren). Pages of a tree grown by inserts
  // under keys of hundreds of entries each fill unevenly, which makes the
  // estimate coarser there. -1 after an error. The last kKeptShares answers are kept
  // while the storage's change mark stays where it was.
  double estimateShare(const uint8_t* low, const uint8_t* high);
  static constexpr size_t kKeptShares = 8;
  // Pages of at most this many children weigh each child by its page's
  // count (a read of each) instead of taking them as equal.
  static constexpr uint32_t kWeighedChildren = 16;
  // Writes the tree of sorted entries into fresh pages of an empty tag, whose
  // first leaf links to linkBlock; sets the root in the tag header.
  int32_t build(const std::vector<const uint8_t*>& sorted, uint32_t linkBlock);
  // Checks the structure (order, counts, separators, reachable entries) and
  // gives the entries in order; for tests and verification.
  int32_t collectAll(std::vector<std::vector<uint8_t>>* entries, std::string* problem);

 private:
  struct Node {
    std::vector<uint8_t> page;  // owned page, plain
    uint32_t block = 0;
    uint32_t count = 0;
    bool leaf = true;
    uint32_t cur = 0;           // 1-based; in an interior page up to count + 1
    uint32_t checkedBelow = 0;  // interior: the file's end its child blocks were checked against; 0: not checked
    uint32_t hint = 0;          // kept from the operation before: where it stood in the page; 0: none
  };

  uint8_t* entryAt(Node& n, uint32_t i) { return n.page.data() + 8 + (i - 1) * itemLength_; }
  const uint8_t* entryAt(const Node& n, uint32_t i) const {
    return n.page.data() + 8 + (i - 1) * itemLength_;
  }
  const uint8_t* keyAt(const Node& n, uint32_t i) const { return entryAt(n, i) + 4; }
  uint32_t pointerAt(const Node& n, uint32_t i) const;
  void setPointer(Node& n, uint32_t i, uint32_t value);
  void setCount(Node& n, uint32_t count);
  int compareKeys(const uint8_t* stored, const uint8_t* search) const {
    return order_(keyLength_, stored, search);
  }
  uint32_t root() const;
  void setRoot(uint32_t block);
  uint32_t blocks() const;
  void addBlocks(int32_t delta);
  uint32_t lastBlock() const;
  void setLastBlock(uint32_t block);

  // Records block as visited by the current traversal; false when it was already.
  bool enter(uint32_t block);
  // Reads and checks a page. With checkChildren unset the child blocks of
  // an interior page are left to be checked as each is loaded (a walk that
  // loads every child it follows needs no other check).
  int32_t loadNode(uint32_t block, Node* node, bool checkChildren = true);
  // Every child block of an interior page lies inside the file (below limit).
  bool childBlocksValid(const Node& n, uint32_t limit) const;
  // Gives the page buffers of the current path to the nodes loaded next and
  // empties the path.
  void recyclePath();
  // Starts an operation from the root: the path of the operation before is
  // kept for loadPathNode when the storage's change mark still stands where
  // that operation left it (its pages are then as the storage holds them).
  int32_t loadRoot();
  // loadNode for the page at depth of the path, taken from the kept path
  // when it holds that block at that depth.
  int32_t loadPathNode(size_t depth, uint32_t block, Node* node, bool checkChildren);
  // Marks the path as the storage holds it after the operation's one write
  // (made when the mark stood at before); a change by anyone else meanwhile
  // leaves the path unmarked.
  void keepPathAfterWrite(uint64_t before);
  // writeNode for a leaf changed by an insert or removal in place: while
  // replaceKeys runs, the page waits (pendingPage_) until the moves leave
  // it, so a leaf that takes many moves is written once.
  int32_t writeLeaf(const Node& n);
  // Writes the waiting leaf, if any; 0 (with the error) when it fails.
  int32_t flushPending();
  int32_t descendFirst();
  int32_t writeNode(const Node& n);
  int32_t saveTagHeader();
  void recomputeFlags();
  int32_t corrupt();
  int32_t findInsertPosition(const uint8_t* entry);
  // findEntry's descent and walk along equal keys, after loadRoot.
  int32_t locateEntry(const uint8_t* entry);
  // deleteKey without the return of the cursor to the first entry.
  int32_t removeKey(const uint8_t* entry);
  // replaceKeys' moves, its leaves' writes waiting.
  int32_t moveKeys(const uint8_t* olds, const uint8_t* news, uint32_t count);
  void insertIntoNode(Node& n, uint32_t at, const uint8_t* entry);
  void insertSeparator(Node& n, const uint8_t* key, uint32_t child);
  void removeEntry(Node& n, uint32_t at);
  uint32_t leafSplitPoint(const Node& n) const;
  uint32_t interiorSplitPoint(const Node& n) const;
  int32_t splitLeafInsert(const uint8_t* entry);
  // Splits the interior node at depth d; returns the depth of the node that
  // now holds its current pointer, or -1 on failure.
  int32_t splitInterior(size_t d);
  int32_t removeEmptyPage(size_t d);
  uint32_t newPage(Node* node);
  // The first entry (1-based) of n whose key is above key, or not below it
  // when orEqual; count + 1 when there is none.
  uint32_t firstFrom(const Node& n, const uint8_t* key, bool orEqual) const;
  // firstFrom, tried first at the node's hint and the entry after it.
  uint32_t firstFromNear(const Node& n, const uint8_t* key, bool orEqual) const;
  // With visitLeaf (and no bounds) each leaf's entries go to it instead of
  // their record numbers to collect.
  int32_t walkRange(uint32_t block, uint32_t depth, const uint8_t* low, const uint8_t* high,
                    const std::function<bool(uint32_t)>& collect, bool* stop, const LeafVisit* visitLeaf = nullptr);
  // The page of block at depth for a traversal: an upper interior page kept
  // under the current mark, else read into the level's buffer; null after
  // an error.
  const Node* walkPage(uint32_t block, uint32_t depth);
  // A search for one key (low and high equal in the key order) whose run of
  // equal keys ends in the leaf where it starts, as the lookup of a key
  // mostly is: one descent gives what walkRange gives. *done stays false,
  // with nothing collected, when the run may go on past that leaf (walkRange
  // then serves). 0 after an error.
  int32_t searchOneLeaf(const uint8_t* low, const uint8_t* high, const std::function<bool(uint32_t)>& collect,
                        bool* done);
  // Starts a traversal: no page visited yet, the storage's change mark read.
  void beginWalk();
  int32_t walkCheck(uint32_t block, uint32_t depth, const uint8_t* upper,
                    std::vector<std::vector<uint8_t>>* entries, std::string* problem,
                    uint32_t* leafDepth);

  TreeStorage* storage_;       // not owned
  uint8_t tagHeader_[256];     // copy of the tag header
  KeyOrder order_;
  uint32_t keyLength_;
  uint32_t itemLength_;
  uint32_t maxEntries_;
  int32_t valid_;
  std::vector<Node> path_;     // root first
  // The path of the operation before while the current one descends, and
  // the change mark under which path_ is as the storage holds it (0: not
  // known to be); opMark_: the mark read as the current operation began.
  std::vector<Node> keptPath_;
  uint64_t pathMark_ = 0;
  uint64_t opMark_ = 0;
  // The leaf whose writing waits (block 0: none) and its page; every read
  // of a page writes it first, so the storage is never read behind it.
  bool deferLeafWrites_ = false;
  uint32_t pendingBlock_ = 0;
  std::vector<uint8_t> pendingPage_;
  // Pages met by the current traversal: a short list (a search from the
  // root meets a page a level), a bitmap of block numbers once a range walk
  // grows past it (a walk of a large tag meets thousands of leaves: a hash
  // set would allocate a node each), a hash set for numbers past the bitmap
  // (only a damaged file has them).
  class Visited {
   public:
    void clear() {
      few_.clear();
      for (const uint32_t block : met_) bits_[block / 64] = 0;
      met_.clear();
      if (!far_.empty()) far_.clear();
    }
    bool insert(uint32_t block);

   private:
    static constexpr size_t kFew = 32;
    static constexpr uint32_t kMapped = uint32_t{1} << 24;  // blocks the bitmap covers: 2 MiB at most
    bool insertMany(uint32_t block);
    std::vector<uint32_t> few_;
    std::vector<uint64_t> bits_;  // blocks below kMapped met past the list
    std::vector<uint32_t> met_;   // those blocks, whose words clear() zeroes
    std::unordered_set<uint32_t> far_;
  };
  Visited visited_;
  std::vector<Node> walkNodes_;           // rangeSearch's page of each level
  std::vector<uint64_t> walkMarks_;       // the mark each was read under; 0: none
  // Interior pages of the upper levels kept by range searches: a point
  // search from the root then reads only the pages below them. Each level
  // has slots of its own, so a walk never replaces a page a shallower level
  // still reads. A page may sit in any of the kKeptWays slots of its set:
  // the few dozen interior pages of a level of a table of some 100,000 keys
  // all stay kept instead of pushing each other out. At most kKeptPerLevel
  // pages a level are held (a page buffer is made only for a slot used).
  struct KeptPage {
    Node node;
    uint64_t mark = 0;  // the storage's change mark read before the page; 0: empty
  };
  static constexpr uint32_t kKeptLevels = 3;
  static constexpr uint32_t kKeptWays = 4;
  static constexpr uint32_t kKeptSets = 16;
  static constexpr uint32_t kKeptPerLevel = kKeptWays * kKeptSets;
  std::vector<KeptPage> kept_;            // kKeptLevels * kKeptPerLevel, made at first use
  uint32_t keptTurn_ = 0;                 // the way a full set gives up next
  uint64_t walkMark_ = 0;                 // the mark read as the current range search began
  // The last estimateDistinctKeys answer, the mark and entries it was for
  // (mark 0: none kept).
  double distinctKept_ = 0;
  double nearKept_ = 0;
  // The place of key among the entries, 0..1 (below it, or up to it when
  // orEqual is unset); -1 after an error.
  double placeOf(const uint8_t* key, bool orEqual);
  struct KeptShare {
    uint64_t mark;
    std::vector<uint8_t> bounds;  // open flags, then the keys given
    double share;
  };
  std::vector<KeptShare> shares_;
  size_t sharesTurn_ = 0;
  uint64_t distinctMark_ = 0;
  uint32_t distinctEntries_ = 0;
  bool atFirst_ = true;
  bool atLast_ = true;
  std::string error_;
};

}  // namespace lomasql
