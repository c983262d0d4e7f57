// SQLErr: chains, the SQLSTATE table and the text form.
#include "sql_engine/foundation/terms/sql_err.h"

#include "sql_engine/foundation/text/string.h"

namespace lomasql {

SQLErr::SQLErr(int32_t code, const char* text, const char* detail, int32_t line, int32_t column)
    : column_(column), code_(code), line_(line), next_(nullptr), text_(Heap::hpStrDup(text)),
      detail_(Heap::hpStrDup(detail)) {}

// The copy starts with no next, because two errors owning the same chain would each delete it.
SQLErr::SQLErr(const SQLErr& other)
    : HeapObject(other), column_(other.column_), code_(other.code_), line_(other.line_), next_(nullptr),
      text_(Heap::hpStrDup(other.text_)), detail_(Heap::hpStrDup(other.detail_)) {}

SQLErr::~SQLErr() {
  // Iterative, so that a long chain does not recurse once per error.
  SQLErr* rest = next_;
  next_ = nullptr;
  while (rest != nullptr) {
    SQLErr* after = rest->next_;
    // Cut off before the delete, so that the destructor of rest finds no chain of its own and
    // leaves the errors behind it to this loop.
    rest->next_ = nullptr;
    delete rest;
    rest = after;
  }
  Heap::hpDelete(text_);
  Heap::hpDelete(detail_);
  text_ = detail_ = nullptr;
}

// Each owned heap pointer is handed over by address so that it can be re-pointed when blocks move;
// a further owned pointer in this class needs its own line here.
void SQLErr::relocate() {
  Heap::hpRelocate(&next_);
  Heap::hpRelocate(&text_);
  Heap::hpRelocate(&detail_);
}

void SQLErr::setNext(SQLErr* err) {
  // Without this test, setting the same next again would delete it and then keep the dangling
  // pointer.
  if (next_ == err) return;
  // Takes everything chained behind the old next along, so err must not come from that chain.
  delete next_;
  next_ = err;
}

// err may head a chain of its own, which is linked whole. It must not already be in this one: a
// ring would keep the walks here and in chainLength() from ending.
void SQLErr::append(SQLErr* err) {
  SQLErr* last = this;
  while (last->next_ != nullptr) last = last->next_;
  last->next_ = err;
}

uint32_t SQLErr::chainLength() const {
  uint32_t n = 0;
  for (const SQLErr* e = this; e != nullptr; e = e->next_) ++n;
  return n;
}

int SQLErr::toString(String& out) const {
  out.assign(nullptr, 0, 0);
  out.append(text_);
  if (detail_ != nullptr && detail_[0] != '\0') out.appendChar(' ').append(detail_);
  if (code_ != 0) out.append(" [").appendInt(code_).append("]");
  if (line_ != 0 && column_ != 0) out.append(" at line ").appendInt(line_).append(" col ").appendInt(column_);
  return 1;
}

const char* SQLErr::sqlState(int32_t code) {
  struct Entry {
    int32_t code;
    const char* state;
  };
  static constexpr Entry kStates[] = {
      {0, "00000"},     {103, "01W03"},  {-86, "08W13"},  {-103, "28000"}, {-110, "52010"}, {-131, "42W04"},
      {-134, "0A000"},  {-141, "42W33"}, {-143, "52003"}, {-144, "52002"}, {-149, "53003"}, {-150, "42W06"},
      {-152, "53005"},  {-157, "53018"}, {-159, "42W13"}, {-186, "21W01"}, {-188, "07001"}, {-191, "42W32"},
      {-192, "42W31"},  {-250, "54003"}, {800, "SST01"},  {801, "SSP01"},  {802, "SSP02"},  {803, "SST02"},
      {804, "SSE01"},   {806, "SSP03"},  {807, "40001"},  {813, "22003"},  {814, "54000"},
      {815, "XX000"},   {816, "22021"},  {817, "22008"},  {820, "HY008"},  {821, "55006"},  {822, "40000"},
      {823, "07005"},   {824, "53200"},  {805, "HY009"},  {811, "22001"},  {888, "HY000"},
  };
  // A linear search, since the table is not in code order (805 and 811 follow 824).
  for (const Entry& e : kStates) {
    if (e.code == code) return e.state;
  }
  return "HY000";  // a general error: every code has a valid SQLSTATE
}

}  // namespace lomasql
