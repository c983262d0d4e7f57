// Materialised query rows: filling, cursor, sort, set merges, membership and
// the SQL text of a result.
#include "sql_engine/sql/exec/sql_result.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/foundation/text/vector.h"
#include "sql_engine/foundation/values/const_table.h"
#include "sql_engine/foundation/values/record_items.h"
#include "sql_engine/sql/exec/packed_rows.h"
#include "sql_engine/sql/exec/sql_order.h"

namespace lomasql {

namespace {

// Membership up to this many rows walks them instead of hashing.
constexpr uint32_t kLinearProbeRows = 5;

// The slot's value, or null for an empty or missing slot.
SQLExpr* slotValue(DBSQLItem* row, uint32_t column) {
  SQLTerm* t = row != nullptr ? row->slot(column) : nullptr;
  return t != nullptr ? t->asExpr() : nullptr;
}

int compareSlots(DBSQLItem* a, DBSQLItem* b, uint32_t column) {
  // Two numbers held in place compare as their INTEGER values do, without
  // making them.
  int32_t p = 0;
  int32_t q = 0;
  if (a != nullptr && b != nullptr && column < a->count() && column < b->count() && a->numberAt(column, &p) &&
      b->numberAt(column, &q)) {
    return p < q ? -1 : (p > q ? 1 : 0);
  }
  SQLExpr* x = slotValue(a, column);
  SQLExpr* y = slotValue(b, column);
  if (x == y) return 0;  // a query interns its values: equal values are often one object
  if (x != nullptr && y != nullptr) return x->compare(y);
  if (x != nullptr) return 1;
  if (y != nullptr) return -1;
  return 0;
}

DBSQLItem* asRow(HeapObject* item) { return static_cast<DBSQLItem*>(item); }

// The class of value whose comparison is a total order among its own
// values and against NULL, so that its values can be ranked once.
enum class RankClass { kNone, kNull, kInteger, kChar, kNumeric };

RankClass rankClassOf(SQLExpr* e) {
  SQLConst* c = e != nullptr ? e->asConst() : nullptr;
  if (c == nullptr) return RankClass::kNone;
  if (c->asNullConst() != nullptr) return RankClass::kNull;
  if (c->asIntConst() != nullptr) return RankClass::kInteger;
  if (c->asCharConst() != nullptr) return RankClass::kChar;
  if (c->asNumConst() != nullptr) return RankClass::kNumeric;
  return RankClass::kNone;
}

// Numbers the distinct pointers of a column in the order first seen:
// open addressing over a power-of-two array of numbers, at most half full,
// the pointers themselves kept once, in the order of their numbers.
class DistinctPointers {
 public:
  // For at most most pointers: their room is asked for at once (only what
  // is written of it takes memory), so that no growing copies it.
  explicit DistinctPointers(uint32_t most) { pointers_.reserve(most); }
  // The number of p, the next free number when p is new.
  uint32_t numberOf(SQLExpr* p) {
    if ((pointers_.size() + 1) * 2 > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = spread(p) & mask;; i = (i + 1) & mask) {
      const uint32_t number = slots_[i];
      if (number == kFree) {
        slots_[i] = static_cast<uint32_t>(pointers_.size());
        pointers_.push_back(p);
        return slots_[i];
      }
      if (pointers_[number] == p) return number;
    }
  }
  // The distinct pointers, by number.
  const std::vector<SQLExpr*>& pointers() const { return pointers_; }

 private:
  static constexpr uint32_t kFree = UINT32_MAX;
  static size_t spread(SQLExpr* p) {
    return static_cast<size_t>((static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) * 0x9E3779B97F4A7C15ull) >> 29);
  }
  void grow() {
    std::vector<uint32_t>(slots_.empty() ? 64 : slots_.size() * 2, kFree).swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (uint32_t number = 0; number < pointers_.size(); ++number) {
      size_t i = spread(pointers_[number]) & mask;
      while (slots_[i] != kFree) i = (i + 1) & mask;
      slots_[i] = number;
    }
  }

  std::vector<uint32_t> slots_;      // numbers; kFree: an unused slot
  std::vector<SQLExpr*> pointers_;
};

// The order of distinct texts under their comparison, read once a text:
// the first eight of each text's collation bytes (what the comparison
// compares) as a number, so that most comparisons of the sort are one
// comparison of two numbers, and the bytes after them laid end to end (none
// for the many short texts).
class CollationKeys {
 public:
  // The texts textOf(0) .. textOf(count - 1) (views of their bytes up to
  // the first NUL, as a value's text reads).
  template <class TextOf>
  CollationKeys(size_t count, TextOf textOf) : entries_(count) {
    std::vector<unsigned char> room;
    for (size_t d = 0; d < count; ++d) {
      const std::string_view view = textOf(d);
      const char* text = view.data();
      const auto length = static_cast<uint32_t>(view.size());
      room.resize(size_t{length} * 2 + 1);
      const uint32_t n = germanCollationBytes(text, length, room.data());
      const uint32_t beyond = n > 8 ? n - 8 : 0;
      if (bytes_.size() + beyond > UINT32_MAX) {
        // Beyond what the entries' places hold (more text than the heap
        // allows): the texts are compared as they are instead.
        complete_ = false;
        return;
      }
      Entry& e = entries_[d];
      e.start = static_cast<uint32_t>(bytes_.size());
      e.length = n;
      for (uint32_t i = 0; i < 8; ++i) e.prefix = e.prefix << 8 | (i < n ? room[i] : 0u);
      bytes_.insert(bytes_.end(), room.begin() + (n - beyond), room.begin() + n);
    }
  }
  // Whether every text has its key (else none may be compared).
  bool complete() const { return complete_; }
  // Negative, 0 or positive as the comparison orders texts x and y: the
  // shorter of two texts that agree as far as it goes comes first.
  int compare(size_t x, size_t y) const {
    const Entry& a = entries_[x];
    const Entry& b = entries_[y];
    if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
    const uint32_t common = std::min(a.length, b.length);
    if (common > 8) {
      const int c = std::memcmp(bytes_.data() + a.start, bytes_.data() + b.start, common - 8);
      if (c != 0) return c;
    }
    return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1);
  }

 private:
  struct Entry {
    uint64_t prefix = 0;  // the first eight bytes, big-endian, zero-filled
    uint32_t start = 0;   // of the bytes after the first eight, in bytes_
    uint32_t length = 0;
  };
  std::vector<Entry> entries_;
  std::vector<unsigned char> bytes_;
  bool complete_ = true;
};

// After a pass that marked each row of rankOfRow (an empty slot 0, a NULL
// 1, a value 2): an empty slot ranks first, then a NULL, then the values.
// Writes the NULLs' rank and gives the values' first rank.
uint32_t rankNulls(bool anyEmpty, bool anyNull, uint32_t n, uint32_t* rankOfRow) {
  const uint32_t nullRank = anyEmpty ? 1 : 0;
  if (anyNull && !anyEmpty) {
    for (uint32_t i = 0; i < n; ++i) {
      if (rankOfRow[i] == 1) rankOfRow[i] = nullRank;
    }
  }
  return nullRank + (anyNull ? 1 : 0);
}

// Ranks of column of the rows rowAt(0 .. n-1) when its values are
// INTEGERs, NULLs and empty slots, each row's slot read once (what it holds
// and its number together; a number held in place stays so) and the rows
// ordered by the numbers; -1 (rankOfRow unspecified) as soon as a value of
// another class turns up. Gives the highest rank.
template <class RowAt>
int64_t rankIntegers(uint32_t n, RowAt rowAt, uint32_t column, uint32_t* rankOfRow) {
  // Each value's row in the low half of a number and the value, shifted
  // to order as an unsigned number, in the high half: one sort of numbers.
  std::vector<uint64_t> keyed;
  keyed.reserve(n);
  bool anyEmpty = false;
  bool anyNull = false;
  // Meanwhile an empty slot's row is marked 0, a NULL's 1, a value's 2.
  for (uint32_t i = 0; i < n; ++i) {
    DBSQLItem* row = rowAt(i);
    int32_t number = 0;
    if (row != nullptr && column < row->count() && row->numberAt(column, &number)) {
      keyed.push_back(uint64_t{static_cast<uint32_t>(number) ^ 0x80000000u} << 32 | i);
      rankOfRow[i] = 2;
      continue;
    }
    SQLExpr* e = slotValue(row, column);
    if (e == nullptr) {
      anyEmpty = true;
      rankOfRow[i] = 0;
      continue;
    }
    SQLConst* c = e->asConst();
    if (c == nullptr) return -1;
    if (c->asNullConst() != nullptr) {
      anyNull = true;
      rankOfRow[i] = 1;
    } else if (c->asIntConst() != nullptr) {
      keyed.push_back(uint64_t{static_cast<uint32_t>(c->asInt()) ^ 0x80000000u} << 32 | i);
      rankOfRow[i] = 2;
    } else {
      return -1;
    }
  }
  std::sort(keyed.begin(), keyed.end());
  const uint32_t firstValue = rankNulls(anyEmpty, anyNull, n, rankOfRow);
  uint32_t rank = firstValue;
  for (size_t i = 0; i < keyed.size(); ++i) {
    if (i != 0 && keyed[i] >> 32 != keyed[i - 1] >> 32) ++rank;
    rankOfRow[static_cast<uint32_t>(keyed[i])] = rank;
  }
  // The highest rank given (0 when there are no values).
  return keyed.empty() ? (firstValue != 0 ? firstValue - 1 : 0) : rank;
}

// Ranks of column of the rows rowAt(0 .. n-1) when it holds one other
// class (texts, NUMERICs) with NULLs and empty slots, read row by row: for
// a column whose values are nearly all objects of their own (not shared),
// where numbering the objects first would take more room than it saves.
// -1 (rankOfRow unspecified) when the values are of several classes or of
// one that cannot be ranked. Gives the highest rank.
template <class RowAt>
int64_t rankEachRow(uint32_t n, RowAt rowAt, uint32_t column, uint32_t* rankOfRow) {
  std::vector<uint32_t> valueRows;  // the rows that hold a value
  valueRows.reserve(n);
  bool anyEmpty = false;
  bool anyNull = false;
  RankClass kind = RankClass::kNull;  // the class of the values (none yet)
  // Meanwhile an empty slot's row is marked 0, a NULL's 1, a value's 2.
  for (uint32_t i = 0; i < n; ++i) {
    SQLExpr* e = slotValue(rowAt(i), column);
    if (e == nullptr) {
      anyEmpty = true;
      rankOfRow[i] = 0;
      continue;
    }
    const RankClass k = rankClassOf(e);
    if (k == RankClass::kNone) return -1;
    if (k == RankClass::kNull) {
      anyNull = true;
      rankOfRow[i] = 1;
      continue;
    }
    if (kind != RankClass::kNull && kind != k) return -1;
    kind = k;
    valueRows.push_back(i);
    rankOfRow[i] = 2;
  }
  const uint32_t firstValue = rankNulls(anyEmpty, anyNull, n, rankOfRow);
  auto valueOf = [&](uint32_t x) { return slotValue(rowAt(valueRows[x]), column); };
  std::vector<uint32_t> order(valueRows.size());
  for (uint32_t x = 0; x < order.size(); ++x) order[x] = x;
  const CollationKeys keys(kind == RankClass::kChar ? valueRows.size() : 0,
                           [&](size_t x) { return std::string_view(valueOf(static_cast<uint32_t>(x))->asConst()->text()); });
  const bool byKeys = kind == RankClass::kChar && keys.complete();
  auto compare = [&](uint32_t x, uint32_t y) { return byKeys ? keys.compare(x, y) : valueOf(x)->compare(valueOf(y)); };
  std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return compare(x, y) < 0; });
  uint32_t rank = firstValue;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i != 0 && compare(order[i - 1], order[i]) != 0) ++rank;
    rankOfRow[valueRows[order[i]]] = rank;
  }
  // The highest rank given (0 when there are no values).
  return order.empty() ? (firstValue != 0 ? firstValue - 1 : 0) : rank;
}

// Whether the first rows of column (up to kDistinctSample of them) hold
// nearly all objects of their own: values not shared, which rankEachRow
// ranks in less room than rankDistinct.
constexpr uint32_t kDistinctSample = 1024;
template <class RowAt>
bool nearlyAllOwnObjects(uint32_t n, RowAt rowAt, uint32_t column) {
  const uint32_t sampled = std::min(n, kDistinctSample);
  if (sampled < kDistinctSample) return false;  // a short column: numbering costs little
  DistinctPointers numbers(sampled);
  for (uint32_t i = 0; i < sampled; ++i) numbers.numberOf(slotValue(rowAt(i), column));
  return numbers.pointers().size() * 8 > size_t{sampled} * 7;
}

// Ranks of column of the rows rowAt(0 .. n-1) when it holds one other
// class (texts, NUMERICs) with NULLs and empty slots: the distinct values
// (by pointer: a query interns its values) ordered once; -1 (rankOfRow
// unchanged) when they are of several classes or of one that cannot be
// ranked. Gives the highest rank.
template <class RowAt>
int64_t rankDistinct(uint32_t n, RowAt rowAt, uint32_t column, uint32_t* rankOfRow) {
  DistinctPointers numbers(n);
  std::vector<uint32_t> numberOfRow(n);
  for (uint32_t i = 0; i < n; ++i) numberOfRow[i] = numbers.numberOf(slotValue(rowAt(i), column));
  const std::vector<SQLExpr*>& distinct = numbers.pointers();
  int32_t emptySlot = -1;
  std::vector<uint32_t> nulls;   // numbers of the NULL constants
  std::vector<uint32_t> values;  // numbers of the values
  values.reserve(distinct.size());
  RankClass kind = RankClass::kNull;  // the class of the values (none yet)
  for (uint32_t d = 0; d < distinct.size(); ++d) {
    SQLExpr* e = distinct[d];
    if (e == nullptr) {
      emptySlot = static_cast<int32_t>(d);
      continue;
    }
    const RankClass k = rankClassOf(e);
    if (k == RankClass::kNone) return -1;
    if (k == RankClass::kNull) {
      nulls.push_back(d);
      continue;
    }
    if (kind != RankClass::kNull && kind != k) return -1;
    kind = k;
    values.push_back(d);
  }
  std::vector<uint32_t> rankOf(distinct.size());
  // Ranks in key order: an empty slot, then the NULLs (all equal), then the
  // values, equal values sharing their rank.
  uint32_t rank = 0;
  bool any = false;
  auto nextRank = [&](bool sameAsPrevious) {
    if (any && !sameAsPrevious) ++rank;
    any = true;
    return rank;
  };
  if (emptySlot >= 0) rankOf[static_cast<uint32_t>(emptySlot)] = nextRank(false);
  for (size_t i = 0; i < nulls.size(); ++i) rankOf[nulls[i]] = nextRank(i != 0);
  const CollationKeys keys(kind == RankClass::kChar ? values.size() : 0,
                           [&](size_t d) { return std::string_view(distinct[values[d]]->asConst()->text()); });
  if (kind == RankClass::kChar && keys.complete()) {
    std::vector<uint32_t> order(values.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return keys.compare(x, y) < 0; });
    for (size_t i = 0; i < order.size(); ++i) {
      rankOf[values[order[i]]] = nextRank(i != 0 && keys.compare(order[i - 1], order[i]) == 0);
    }
  } else {
    std::sort(values.begin(), values.end(),
              [&](uint32_t x, uint32_t y) { return distinct[x]->compare(distinct[y]) < 0; });
    for (size_t i = 0; i < values.size(); ++i) {
      rankOf[values[i]] = nextRank(i != 0 && distinct[values[i - 1]]->compare(distinct[values[i]]) == 0);
    }
  }
  for (uint32_t i = 0; i < n; ++i) rankOfRow[i] = rankOf[numberOfRow[i]];
  return rank;
}

// Appends to ranks one rank a row of column of the rows rowAt(0 .. n-1):
// rows compare by rank as compareSlots compares them, descending included.
// Gives the highest rank, or -1 (ranks unchanged) when the values are not
// all NULL or of one class that can be ranked.
template <class RowAt>
int64_t rankColumn(uint32_t n, RowAt rowAt, uint32_t column, bool ascending, std::vector<uint32_t>& ranks) {
  const size_t base = ranks.size();
  ranks.resize(base + n);
  uint32_t* rankOfRow = ranks.data() + base;
  // Most key columns are INTEGERs: tried first, in one pass over the rows;
  // a value of another class ends that pass at once.
  int64_t top = rankIntegers(n, rowAt, column, rankOfRow);
  if (top < 0) {
    top = nearlyAllOwnObjects(n, rowAt, column) ? rankEachRow(n, rowAt, column, rankOfRow)
                                                : rankDistinct(n, rowAt, column, rankOfRow);
  }
  if (top < 0) {
    ranks.resize(base);
    return -1;
  }
  const uint32_t highest = static_cast<uint32_t>(top);
  if (!ascending) {
    for (uint32_t i = 0; i < n; ++i) rankOfRow[i] = highest - rankOfRow[i];
  }
  return highest;
}

// Sorts order (row numbers) stably by the rank of each row in ranks
// (rows ranks apart): one counting pass, O(rows + highest rank). An empty
// order stands for the rows 0 .. n-1 in turn (it is not made). Where the
// ranks are n different ones, each row's place is its rank and no count of
// each rank is made.
void countingSort(std::vector<uint32_t>& order, const uint32_t* ranks, uint32_t highest, uint32_t n) {
  const bool identity = order.empty();
  auto rowAt = [&](uint32_t i) { return identity ? i : order[i]; };
  std::vector<uint32_t> sorted(n, UINT32_MAX);
  if (size_t{highest} + 1 == n) {
    bool each = true;
    for (uint32_t i = 0; i < n && each; ++i) {
      const uint32_t row = rowAt(i);
      each = sorted[ranks[row]] == UINT32_MAX;
      sorted[ranks[row]] = row;
    }
    if (each) {
      order.swap(sorted);
      return;
    }
  }
  std::vector<uint32_t> starts(size_t{highest} + 2, 0);
  for (uint32_t i = 0; i < n; ++i) ++starts[size_t{ranks[rowAt(i)]} + 1];
  for (size_t r = 1; r < starts.size(); ++r) starts[r] += starts[r - 1];
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t row = rowAt(i);
    sorted[starts[ranks[row]]++] = row;
  }
  order.swap(sorted);
}

// The texts of a column while each one's collation bytes fit in eight:
// those bytes as a number and the row, ordered as CollationKeys orders them,
// in one array of 12 bytes a row and no other room a row. A text has no NUL
// and no collation byte is 0, so the zero-filled bytes tell the count too.
class ShortTextKeys {
 public:
  // For at most most texts: their room is asked for at once (only what is
  // written of it takes memory), so that no growing copies it.
  explicit ShortTextKeys(uint32_t most) : most_(most) { keys_.reserve(most); }
  // Adds text for row: false, with nothing kept, when its bytes do not fit
  // (the rows added so far are then given to rowsOut, in the order added).
  bool add(std::string_view text, uint32_t row, std::vector<uint32_t>* rowsOut) {
    room_.resize(text.size() * 2 + 1);
    const uint32_t n = germanCollationBytes(text.data(), static_cast<uint32_t>(text.size()), room_.data());
    if (n > 8) {
      rowsOut->reserve(most_);
      for (const Key& k : keys_) rowsOut->push_back(k.row);
      std::vector<Key>().swap(keys_);
      return false;
    }
    Key k;
    for (uint32_t i = 0; i < 4; ++i) k.high = k.high << 8 | (i < n ? room_[i] : 0u);
    for (uint32_t i = 4; i < 8; ++i) k.low = k.low << 8 | (i < n ? room_[i] : 0u);
    k.row = row;
    keys_.push_back(k);
    return true;
  }
  bool empty() const { return keys_.empty(); }
  // Gives each row its rank from rank on (equal texts one rank); the last
  // rank given.
  uint32_t rank(uint32_t rank, uint32_t* rankOfRow) {
    std::sort(keys_.begin(), keys_.end(),
              [](const Key& a, const Key& b) { return a.high != b.high ? a.high < b.high : a.low < b.low; });
    for (size_t i = 0; i < keys_.size(); ++i) {
      if (i != 0 && (keys_[i].high != keys_[i - 1].high || keys_[i].low != keys_[i - 1].low)) ++rank;
      rankOfRow[keys_[i].row] = rank;
    }
    return rank;
  }

 private:
  // The bytes big-endian, zero-filled, as CollationKeys: the first four in
  // high, the next four in low (two words, so that a key takes 12 bytes).
  struct Key {
    uint32_t high = 0;
    uint32_t low = 0;
    uint32_t row = 0;
  };
  static_assert(sizeof(Key) == 12);
  std::vector<Key> keys_;
  std::vector<unsigned char> room_;
  uint32_t most_;
};

// rankColumn for the packed rows first .. first+n-1: INTEGERs (numbers and
// INTEGER values) or texts (bytes and CHAR values), with NULLs and empty
// slots, ranked as rankColumn ranks the values the rows decode to; -1
// (ranks unchanged) for a column of other values or of both kinds.
int64_t rankPackedColumn(const PackedRows& rows, uint32_t first, uint32_t n, uint32_t column, bool ascending,
                         std::vector<uint32_t>& ranks) {
  const size_t base = ranks.size();
  ranks.resize(base + n);
  uint32_t* rankOfRow = ranks.data() + base;
  auto refuse = [&] {
    ranks.resize(base);
    return int64_t{-1};
  };
  // An INTEGER's number, shifted to order as an unsigned number, is kept in
  // its row's rank meanwhile; the rows of empty slots and NULLs are listed
  // too, so that the numbers' rows can be told from theirs.
  uint32_t numbers = 0;
  uint32_t least = UINT32_MAX;
  uint32_t most = 0;
  std::vector<uint32_t> emptyRows;
  std::vector<uint32_t> nullRows;
  auto addNumber = [&](int32_t v, uint32_t i) {
    const uint32_t u = static_cast<uint32_t>(v) ^ 0x80000000u;
    rankOfRow[i] = u;
    least = u < least ? u : least;
    most = u > most ? u : most;
    ++numbers;
  };
  // The texts' rows: as short keys while every text is short, else listed.
  ShortTextKeys shortTexts(n);
  bool allShort = true;
  std::vector<uint32_t> textRows;
  auto addText = [&](std::string_view text, uint32_t i) {
    if (allShort && shortTexts.add(text, i, &textRows)) return;
    allShort = false;
    textRows.push_back(i);
  };
  for (uint32_t i = 0; i < n; ++i) {
    const PackedRows::Slot s = rows.slot(first + i, column);
    if (s.kind == PackedRows::kNumber) {
      addNumber(s.number, i);
    } else if (s.kind == PackedRows::kText) {
      addText(std::string_view(s.text, strnlen(s.text, s.length)), i);
    } else if (s.kind == PackedRows::kEmptySlot || s.value == nullptr) {
      emptyRows.push_back(i);
    } else {
      switch (rankClassOf(s.value)) {
        case RankClass::kNull: nullRows.push_back(i); break;
        case RankClass::kInteger: addNumber(s.value->asInt(), i); break;
        case RankClass::kChar: addText(std::string_view(s.value->text()), i); break;
        default: return refuse();
      }
    }
    if (numbers != 0 && (!textRows.empty() || !shortTexts.empty())) return refuse();
  }
  // Ranks in key order: the empty slots, then the NULLs, then the values.
  const uint32_t nullRank = emptyRows.empty() ? 0 : 1;
  const uint32_t firstValue = nullRank + (nullRows.empty() ? 0 : 1);
  uint32_t rank = firstValue;
  bool anyValue = false;
  if (numbers != 0 && most - least < n) {
    // Numbers that span fewer values than there are rows rank as their
    // distance from the least: ranks apart where numbers are, no sort.
    for (uint32_t i = 0; i < n; ++i) rankOfRow[i] = firstValue + (rankOfRow[i] - least);
    rank = firstValue + (most - least);
    anyValue = true;
  } else if (numbers != 0) {
    // Each number's row in the low half, as rankIntegers: one sort of
    // numbers. Its room is asked for at once, as in DistinctPointers.
    std::vector<uint64_t> keyed;
    keyed.reserve(numbers);
    size_t e = 0;
    size_t z = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (e < emptyRows.size() && emptyRows[e] == i) {
        ++e;
      } else if (z < nullRows.size() && nullRows[z] == i) {
        ++z;
      } else {
        keyed.push_back(uint64_t{rankOfRow[i]} << 32 | i);
      }
    }
    std::sort(keyed.begin(), keyed.end());
    for (size_t i = 0; i < keyed.size(); ++i) {
      if (i != 0 && keyed[i] >> 32 != keyed[i - 1] >> 32) ++rank;
      rankOfRow[static_cast<uint32_t>(keyed[i])] = rank;
    }
    anyValue = true;
  } else if (allShort && !shortTexts.empty()) {
    rank = shortTexts.rank(rank, rankOfRow);
    anyValue = true;
  } else if (!textRows.empty()) {
    // Each text read again where it lies: the keys are all that is kept.
    const CollationKeys keys(textRows.size(), [&](size_t x) {
      const PackedRows::Slot s = rows.slot(first + textRows[x], column);
      return s.kind == PackedRows::kText ? std::string_view(s.text, strnlen(s.text, s.length))
                                         : std::string_view(s.value->text());
    });
    if (!keys.complete()) return refuse();
    std::vector<uint32_t> order(textRows.size());
    for (uint32_t x = 0; x < order.size(); ++x) order[x] = x;
    std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return keys.compare(x, y) < 0; });
    for (size_t i = 0; i < order.size(); ++i) {
      if (i != 0 && keys.compare(order[i - 1], order[i]) != 0) ++rank;
      rankOfRow[textRows[order[i]]] = rank;
    }
    anyValue = true;
  }
  for (uint32_t i : emptyRows) rankOfRow[i] = 0;
  for (uint32_t i : nullRows) rankOfRow[i] = nullRank;
  const uint32_t highest = anyValue ? rank : (firstValue != 0 ? firstValue - 1 : 0);
  if (!ascending) {
    for (uint32_t i = 0; i < n; ++i) rankOfRow[i] = highest - rankOfRow[i];
  }
  return highest;
}

}  // namespace

int compareRows(DBSQLItem* a, DBSQLItem* b, const int32_t* keys, int skipAggregates, uint32_t width) {
  if (keys != nullptr) {
    for (const int32_t* k = keys; k[0] >= 0; k += 3) {
      if (skipAggregates != 0 && k[2] != 0) continue;
      const uint32_t column = static_cast<uint32_t>(k[0]);
      if (width != 0 && column >= width) continue;
      const int c = compareSlots(a, b, column);
      if (c != 0) return k[1] != 0 ? c : -c;
    }
    return 0;
  }
  const uint32_t n = width != 0 ? width : (a != nullptr ? a->count() : 0);
  for (uint32_t column = 0; column < n; ++column) {
    const int c = compareSlots(a, b, column);
    if (c != 0) return c;
  }
  return 0;
}

namespace {
std::atomic<uint64_t> g_lastIdentity{0};
uint64_t newIdentity() { return g_lastIdentity.fetch_add(1, std::memory_order_relaxed) + 1; }
}  // namespace

SQLResult::SQLResult(uint32_t columnCount, uint32_t hiddenCount)
    : List(deleteObjects),
      valueSets_(nullptr),
      rows_(nullptr),
      arrayCursor_(-1),
      columnCount_(columnCount),
      hiddenCount_(hiddenCount),
      arrayCount_(0),
      flags_(0),
      identity_(newIdentity()) {}

SQLResult::~SQLResult() { dropRows(); }

bool SQLResult::startPacked() {
  if (packed_ != nullptr || isArrayMode() || List::count() != 0 || columnCount_ == 0) return false;
  packed_ = new PackedRows(columnCount_);
  window_ = DBSQLItem::make(columnCount_);
  packedFirst_ = 0;
  packedCursor_ = -1;
  windowRow_ = -1;
  packedAtEnd_ = false;
  changed();
  return true;
}

void SQLResult::dropPacked() {
  delete window_;
  window_ = nullptr;
  delete packed_;
  packed_ = nullptr;
  packedFirst_ = 0;
  packedCursor_ = -1;
  windowRow_ = -1;
  packedAtEnd_ = false;
}

void SQLResult::endPackedRow() {
  dropValueSets();
  changed();
  if (packed_->endRow()) {
    // As a row appended to the list: the cursor on it (decoded only if read).
    packedCursor_ = packed_->count() - 1;
    packedAtEnd_ = false;
    return;
  }
  DBSQLItem* row = DBSQLItem::make(columnCount_);
  packed_->decodeStaged(row);
  unpack();
  List::append(row);
}

void SQLResult::unpack() {
  if (packed_ == nullptr) return;
  PackedRows* packed = packed_;
  const uint32_t first = packedFirst_;
  const int64_t cursor = packedCursor_;
  const bool atEnd = packedAtEnd_;
  packed_ = nullptr;  // the list's own operations from here on
  changed();
  constexpr uint32_t kRowsAHold = 64;
  for (uint32_t i = first; i < packed->count();) {
    HeapHold hold;
    for (const uint32_t end = std::min(packed->count(), i + kRowsAHold); i < end; ++i) {
      DBSQLItem* row = DBSQLItem::make(columnCount_);
      packed->decode(i, row);
      List::append(row);
    }
  }
  packed_ = packed;
  dropPacked();
  // The list's cursor where the packed one stood.
  List::first();
  if (cursor >= 0) {
    for (int64_t k = first; k < cursor; ++k) List::next();
    if (atEnd) List::next();
  }
}

DBSQLItem* SQLResult::standOnPacked(uint32_t i) {
  packedCursor_ = i;
  return packedWindow();
}

DBSQLItem* SQLResult::packedWindow() const {
  if (windowRow_ != packedCursor_) {
    packed_->decode(static_cast<uint32_t>(packedCursor_), window_);
    windowRow_ = packedCursor_;
  }
  return window_;
}

int SQLResult::removeCurrent() {
  if (packed_ == nullptr) return List::removeCurrent();
  if (packedCursor_ < 0 || packedFirst_ >= packed_->count()) return 0;
  if (packedCursor_ != static_cast<int64_t>(packedFirst_)) {
    unpack();
    return List::removeCurrent();
  }
  // The first row goes, as a forward reader drops the rows behind it: its
  // value objects at once, its bytes with the result.
  changed();
  for (uint32_t c = 0; c < columnCount_; ++c) window_->empty(c);
  windowRow_ = -1;
  packed_->dropObjects(packedFirst_++);
  if (packedFirst_ == packed_->count()) {
    packedCursor_ = -1;
    packedAtEnd_ = true;
  } else {
    standOnPacked(packedFirst_);
  }
  return 1;
}

bool SQLResult::startAgain(uint32_t columnCount, uint32_t hiddenCount) {
  // Another holder (a result set still open on it, a subquery's value)
  // reads these rows: they stay.
  if (extraRefs() != 0 || columnCount != columnCount_ || hiddenCount != hiddenCount_ ||
      deleteMode() != deleteObjects) {
    return false;
  }
  dropRows();
  arrayCount_ = 0;
  flags_ = 0;
  identity_ = newIdentity();
  return true;
}

void SQLResult::dropRows() {
  dropPacked();
  // Rows are pure heap work: they go a batch under each hold of the heap,
  // short enough not to keep other threads' allocations waiting long.
  constexpr uint32_t kRowsAHold = 64;
  for (uint32_t i = 0; i < arrayCount_ && rows_ != nullptr;) {
    HeapHold hold;
    for (const uint32_t end = std::min(arrayCount_, i + kRowsAHold); i < end; ++i) delete rows_[i];
  }
  Heap::hpDelete(rows_);
  rows_ = nullptr;
  arrayCursor_ = -1;
  dropRowIndex();
  changed();
  List::first();
  while (List::count() != 0) {
    HeapHold hold;
    for (uint32_t n = 0; n < kRowsAHold && List::count() != 0; ++n) List::removeCurrent();
  }
  dropValueSets();
}

void SQLResult::relocate() {
  SQLConst::relocate();
  List::relocate();
  Heap::hpRelocate(&valueSets_);
  // The slots are read where the array is now, before it moves.
  for (uint32_t i = 0; i < arrayCount_ && rows_ != nullptr; ++i) Heap::hpRelocate(&rows_[i]);
  Heap::hpRelocate(&rows_);
  for (uint32_t i = 0; rowIndex_ != nullptr && i < rowIndexCount_ + 2; ++i) Heap::hpRelocate(&rowIndex_[i]);
  Heap::hpRelocate(&rowIndex_);
  if (packed_ != nullptr) packed_->relocate();
  Heap::hpRelocate(&window_);
}

int SQLResult::deleteItem(HeapObject** cell) {
  changed();
  if (deleteMode() == keepObjects) return 0;
  delete *cell;
  *cell = nullptr;
  return 1;
}

DBSQLItem* SQLResult::newRow() {
  unpack();
  if (isArrayMode()) return nullptr;
  dropValueSets();
  changed();
  DBSQLItem* row = DBSQLItem::make(columnCount_);
  List::append(row);
  return row;
}

int SQLResult::setCurrentValue(uint32_t column, SQLConst* value) {
  unpack();
  DBSQLItem* row = currentRow();
  if (row == nullptr || column >= row->count()) {
    SQLTerm::release(value);
    return 0;
  }
  changed();
  return row->set(column, value);
}

int SQLResult::appendRow(DBSQLItem* row) {
  unpack();
  dropValueSets();
  changed();
  return List::append(row);
}

uint32_t SQLResult::rowCount() const {
  if (packed_ != nullptr) return packed_->count() - packedFirst_;
  return isArrayMode() ? arrayCount_ : static_cast<uint32_t>(List::count());
}

DBSQLItem* SQLResult::firstRow() {
  if (packed_ == nullptr) return asRow(List::first());
  packedAtEnd_ = packedFirst_ == packed_->count();
  if (packedAtEnd_) {
    packedCursor_ = -1;
    return nullptr;
  }
  return standOnPacked(packedFirst_);
}

DBSQLItem* SQLResult::nextRow() {
  if (packed_ == nullptr) return asRow(List::next());
  // As the list's next: past the last row the cursor stays on it.
  if (packedFirst_ == packed_->count()) {
    packedAtEnd_ = true;
    return nullptr;
  }
  if (packedCursor_ < 0) return standOnPacked(packedFirst_);
  if (packedCursor_ + 1 == static_cast<int64_t>(packed_->count())) {
    packedAtEnd_ = true;
    return window_;
  }
  return standOnPacked(static_cast<uint32_t>(packedCursor_ + 1));
}

DBSQLItem* SQLResult::previousRow() {
  unpack();
  return asRow(List::prev());
}

DBSQLItem* SQLResult::lastRow() {
  unpack();
  return asRow(List::last());
}

void SQLResult::prefetchAhead() const {
  // Rows this far ahead have their blocks asked for, and those half as far
  // (asked for before) the blocks of their values.
  constexpr int kRowDistance = 8;
  constexpr int kValueDistance = 4;
  if (packed_ != nullptr) {
    const int64_t ahead = packedCursor_ + kRowDistance;
    if (packedCursor_ >= 0 && ahead < static_cast<int64_t>(packed_->count())) packed_->prefetch(static_cast<uint32_t>(ahead));
    return;
  }
  if (isArrayMode()) return;
  const List::Node* node = List::currentNode();
  for (int step = 1; step <= kRowDistance && node != nullptr; ++step) {
    node = node->next;
    if (node == nullptr) return;
    if (step == kValueDistance) {
      const DBSQLItem* row = asRow(node->item);
      if (row != nullptr) row->prefetchValues();
    }
  }
  if (node != nullptr) __builtin_prefetch(node->item);
}

int32_t SQLResult::currentIndex() const {
  if (packed_ != nullptr) return packedCursor_ < 0 ? -1 : static_cast<int32_t>(packedCursor_ - packedFirst_);
  if (isArrayMode()) return arrayCount_ == 0 ? -1 : arrayCursor_;
  return List::index();
}

void SQLResult::dropRowIndex() {
  Heap::hpDelete(rowIndex_);
  rowIndex_ = nullptr;
  rowIndexCount_ = 0;
}

int SQLResult::seekRow(int32_t i) {
  unpack();
  if (isArrayMode() || i < 0 || i >= List::count()) return 0;
  if (rowIndex_ == nullptr || rowIndexChanges_ != changes_ || rowIndexCount_ != static_cast<uint32_t>(List::count())) {
    dropRowIndex();
    rowIndex_ = toArray();
    rowIndexCount_ = static_cast<uint32_t>(List::count());
    rowIndexChanges_ = changes_;
  }
  standOn(rowIndex_[i + 1], i);
  return 1;
}

void SQLResult::toArrayMode() {
  unpack();
  if (isArrayMode()) return;
  changed();
  dropRowIndex();
  flags_ |= kArrayMode;
  arrayCount_ = static_cast<uint32_t>(List::count());
  if (arrayCount_ == 0) return;
  rows_ = static_cast<DBSQLItem**>(Heap::hpNew(sizeof(DBSQLItem*) * uint64_t{arrayCount_}));
  setOwnsItems(false);
  uint32_t i = 0;
  List::first();
  while (List::count() != 0) {
    rows_[i++] = asRow(List::current());
    List::removeCurrent();
  }
  arrayCursor_ = 0;
}

int SQLResult::absolute(int32_t i) {
  toArrayMode();
  if (i < 0 || static_cast<uint32_t>(i) >= arrayCount_) return 0;
  arrayCursor_ = i;
  return 1;
}

int SQLResult::sort(const int32_t* keys, int skipAggregates, uint32_t width, std::vector<uint32_t>* from) {
  if (from != nullptr) from->clear();
  if (isArrayMode()) return 1;
  if (packed_ != nullptr && packed_->count() - packedFirst_ < 2) {
    if (from != nullptr) from->assign(packed_->count() - packedFirst_, 0);
    return 1;
  }
  const uint32_t n = packed_ != nullptr ? packed_->count() - packedFirst_ : static_cast<uint32_t>(List::count());
  if (n < 2) {
    if (from != nullptr) from->assign(n, 0);
    return 1;
  }
  if (width == 0) width = visibleWidth();
  // The keys that take part: those compareRows would compare. Without keys
  // every visible column ascending.
  std::vector<SortKey> used;
  if (keys == nullptr) {
    for (uint32_t column = 0; column < width; ++column) used.push_back(SortKey{static_cast<int32_t>(column), 1, 0});
  } else {
    for (const int32_t* k = keys; k[0] >= 0; k += 3) {
      if ((skipAggregates != 0 && k[2] != 0) || (width != 0 && static_cast<uint32_t>(k[0]) >= width)) continue;
      used.push_back(SortKey{k[0], k[1], k[2]});
    }
  }
  if (packed_ != nullptr) {
    // Without a visible width every slot is compared: the list rows do that.
    if (!(keys == nullptr && width == 0) && sortPacked(used, from)) return 1;
    unpack();
  }
  // Nodes 1..n; only the rows move between them. (Nothing here may compact
  // the heap, so the row pointers held outside it stay valid.)
  List::Node** nodes = toArray();
  auto rowAt = [nodes](uint32_t i) { return asRow(nodes[i + 1]->item); };
  // Each key column whose values allow it is replaced by the ranks of its
  // values, so the sort compares integers; the first column that does not
  // allow it and those after it are compared row against row.
  std::vector<uint32_t> ranks;
  std::vector<uint32_t> highest;  // the highest rank of each ranked column
  uint32_t ranked = 0;
  ranks.reserve(size_t{n} * used.size());
  for (const SortKey& key : used) {
    const int64_t top = rankColumn(n, rowAt, static_cast<uint32_t>(key.column), key.ascending != 0, ranks);
    if (top < 0) break;
    highest.push_back(static_cast<uint32_t>(top));
    ++ranked;
  }
  std::vector<int32_t> rest;  // compareRows keys of the unranked columns
  for (size_t k = ranked; k < used.size(); ++k) {
    rest.insert(rest.end(), {used[k].column, used[k].ascending, 0});
  }
  rest.insert(rest.end(), {-1, 0, 0});
  bool restEmpty = ranked == used.size();
  const int32_t* restKeys = rest.data();
  if (keys == nullptr && width == 0) {
    // No visible width: every slot of the left row, as compareRows does.
    restEmpty = false;
    restKeys = nullptr;
  }
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) order[i] = i;
  // ranks holds, column after column, one rank a row.
  if (restEmpty) {
    // Every key ranked: stable counting passes from the last key to the
    // first give the order a stable sort by all keys gives.
    for (uint32_t k = ranked; k-- > 0;) countingSort(order, &ranks[size_t{k} * n], highest[k], n);
  } else {
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      for (uint32_t k = 0; k < ranked; ++k) {
        const uint32_t ra = ranks[size_t{k} * n + a];
        const uint32_t rb = ranks[size_t{k} * n + b];
        if (ra != rb) return ra < rb;
      }
      return compareRows(rowAt(a), rowAt(b), restKeys, 0, 0) < 0;
    });
  }
  std::vector<uint32_t>().swap(ranks);
  // The rows as they stood, then each node takes the row of its place.
  std::vector<HeapObject*> rows(n);
  for (uint32_t i = 0; i < n; ++i) rows[i] = nodes[i + 1]->item;
  for (uint32_t i = 0; i < n; ++i) nodes[i + 1]->item = rows[order[i]];
  Heap::hpDelete(nodes);
  if (from != nullptr) from->swap(order);
  changed();
  return 1;
}

bool SQLResult::sortPacked(const std::vector<SortKey>& used, std::vector<uint32_t>* from) {
  packed_->trim();
  const uint32_t first = packedFirst_;
  const uint32_t n = packed_->count() - first;
  // Each key's ranks in an array of its own, let go after its pass; the
  // first key's made first, so that a column that cannot be ranked is found
  // before much work.
  std::vector<std::vector<uint32_t>> ranks(used.size());
  std::vector<uint32_t> highest;
  for (size_t k = 0; k < used.size(); ++k) {
    const SortKey& key = used[k];
    const int64_t top =
        rankPackedColumn(*packed_, first, n, static_cast<uint32_t>(key.column), key.ascending != 0, ranks[k]);
    if (top < 0) return false;
    highest.push_back(static_cast<uint32_t>(top));
  }
  // Stable counting passes from the last key to the first; the first pass
  // starts from the rows in turn.
  std::vector<uint32_t> order;
  for (size_t k = used.size(); k-- > 0;) {
    countingSort(order, ranks[k].data(), highest[k], n);
    std::vector<uint32_t>().swap(ranks[k]);
  }
  if (order.empty()) {  // no key: the rows stay in turn
    order.resize(n);
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
  }
  if (first == 0) {
    packed_->permute(order);
  } else {
    std::vector<uint32_t> places(size_t{first} + n);
    for (uint32_t i = 0; i < first; ++i) places[i] = i;
    for (uint32_t i = 0; i < n; ++i) places[first + i] = first + order[i];
    packed_->permute(places);
  }
  if (from != nullptr) from->swap(order);
  changed();
  // The cursor keeps its place, which another row now holds.
  windowRow_ = -1;
  return true;
}

int SQLResult::unionWith(SQLResult* other, bool all) {
  return merge(other, all ? Merge::kUnionAll : Merge::kUnion);
}
int SQLResult::intersect(SQLResult* other) { return merge(other, Merge::kIntersect); }
int SQLResult::minusWith(SQLResult* other) { return merge(other, Merge::kMinus); }

int SQLResult::merge(SQLResult* other, Merge kind) {
  if (other == nullptr) return 1;
  toArrayMode();
  other->toArrayMode();
  const uint32_t width = std::min(visibleWidth(), other->visibleWidth());

  // Both arrays are taken over here; this result returns to list mode at
  // once and collects the merged rows, the other ends empty.
  DBSQLItem** left = rows_;
  const uint32_t nl = arrayCount_;
  DBSQLItem** right = other->rows_;
  const uint32_t nr = other->arrayCount_;
  rows_ = nullptr;
  arrayCount_ = 0;
  arrayCursor_ = -1;
  flags_ &= ~kArrayMode;
  setOwnsItems(true);
  other->rows_ = nullptr;
  other->arrayCount_ = 0;
  other->arrayCursor_ = -1;

  auto take = [this](DBSQLItem** slot) {
    appendRow(*slot);
    *slot = nullptr;
  };
  auto drop = [](DBSQLItem** slot) {
    delete *slot;
    *slot = nullptr;
  };
  auto cmp = [width](DBSQLItem* a, DBSQLItem* b) { return compareRows(a, b, nullptr, 0, width); };

  uint32_t j = 0;
  for (uint32_t i = 0; i < nl; ++i) {
    DBSQLItem* l = left[i];
    switch (kind) {
      case Merge::kUnion:
      case Merge::kUnionAll:
        take(&left[i]);
        while (j < nr) {
          const int c = cmp(l, right[j]);
          if (c < 0) break;
          if (c > 0 || kind == Merge::kUnionAll) {
            take(&right[j]);
          } else {
            drop(&right[j]);
          }
          ++j;
        }
        break;
      case Merge::kIntersect: {
        bool decided = false;
        while (j < nr && !decided) {
          const int c = cmp(l, right[j]);
          if (c > 0) {
            drop(&right[j++]);
          } else if (c == 0) {
            drop(&right[j++]);
            take(&left[i]);
            decided = true;
          } else {
            drop(&left[i]);
            decided = true;
          }
        }
        if (!decided) drop(&left[i]);
        break;
      }
      case Merge::kMinus: {
        bool matched = false;
        while (j < nr) {
          const int c = cmp(l, right[j]);
          if (c < 0) break;
          if (c == 0) matched = true;
          drop(&right[j++]);
        }
        if (matched) {
          drop(&left[i]);
        } else {
          take(&left[i]);
        }
        break;
      }
    }
  }
  for (; j < nr; ++j) {
    if (kind == Merge::kUnion || kind == Merge::kUnionAll) {
      take(&right[j]);
    } else {
      drop(&right[j]);
    }
  }
  Heap::hpDelete(left);
  Heap::hpDelete(right);
  SQLTerm::release(other);
  return 1;
}

void SQLResult::buildValueSets() {
  unpack();
  if (valueSets_ != nullptr) return;
  const uint32_t rows = static_cast<uint32_t>(List::count());
  valueSets_ = new Vector(keepObjects, columnCount_);
  for (uint32_t c = 0; c < columnCount_; ++c) {
    SQLConstTable* table = new SQLConstTable(rows > UINT32_MAX / 2 ? UINT32_MAX : rows * 2);
    for (HeapObject* item = List::first(); !List::atEnd(); item = List::next()) {
      SQLExpr* e = slotValue(asRow(item), c);
      SQLConst* v = e != nullptr ? e->asConst() : nullptr;
      if (v == nullptr) continue;
      v->addRef();
      const uint32_t before = table->count();
      SQLConst* kept = table->intern(v);
      // Exactly one reference a distinct value stays with the table.
      if (table->count() == before) SQLTerm::release(kept);
    }
    valueSets_->append(table);
  }
}

void SQLResult::dropValueSets() {
  if (valueSets_ == nullptr) return;
  for (uint32_t c = 0; c < valueSets_->count(); ++c) {
    auto* table = static_cast<SQLConstTable*>(valueSets_->at(c));
    if (table == nullptr) continue;
    for (void* v = table->first(); !table->atEnd(); v = table->next()) {
      SQLTerm::release(static_cast<SQLConst*>(v));
    }
    delete table;
  }
  delete valueSets_;
  valueSets_ = nullptr;
}

int SQLResult::containsValue(SQLConst* value, uint32_t column) {
  if (value == nullptr || column >= columnCount_) return 0;
  unpack();
  if (valueSets_ == nullptr && List::count() <= static_cast<int32_t>(kLinearProbeRows)) {
    for (HeapObject* item = List::first(); !List::atEnd(); item = List::next()) {
      SQLExpr* slot = slotValue(asRow(item), column);
      if (slot != nullptr && value->compare(slot) == 0) return 1;
    }
    return 0;
  }
  buildValueSets();
  auto* table = static_cast<SQLConstTable*>(valueSets_->at(column));
  return table != nullptr ? table->contains(value) : 0;
}

uint32_t SQLResult::distinctCount(uint32_t column) {
  buildValueSets();
  auto* table = static_cast<SQLConstTable*>(valueSets_->at(column));
  return table != nullptr ? table->count() : 0;
}

int SQLResult::compare(SQLExpr* other) {
  return other != nullptr && other->asResult() != nullptr ? 0 : 1;
}

int SQLResult::compareValue(SQLConst* other) { return compare(other); }

int SQLResult::keyBytes(char* /*buffer*/, uint32_t& room) {
  room = 0;  // rows have no index key form
  return 1;
}

int SQLResult::toSQL(String& out) {
  unpack();
  const int32_t n = List::count();
  if (n == 0) {
    out.append("()");
    return 1;
  }
  if (n > 1) out.appendChar('(');
  bool firstRowDone = false;
  for (HeapObject* item = List::first(); !List::atEnd(); item = List::next()) {
    if (firstRowDone) out.appendChar(',');
    firstRowDone = true;
    DBSQLItem* row = asRow(item);
    if (columnCount_ > 1) out.appendChar('(');
    for (uint32_t c = 0; c < row->count(); ++c) {
      if (c != 0) out.appendChar(',');
      SQLTerm* t = row->at(c);
      if (t != nullptr && t->toSQL(out) == 0) return 0;
    }
    if (columnCount_ > 1) out.appendChar(')');
  }
  if (n > 1) out.appendChar(')');
  return 1;
}

}  // namespace lomasql
