// BIT values (see bit_const.h).
#include "sql_engine/foundation/values/bit_const.h"

#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/sql_type.h"

namespace lomasql {

namespace {
// Keeps the BIT values as shared constants that are made on first use and handed out from then on.
// The getters return them without a reference, while fromInt and parseLiteral go through shared()
// so that the caller gets one of its own. relocateShared hands the heap the address of each static
// pointer, so a further shared constant has to be added there as well as in createShared.
SQLBitConst* g_true = nullptr;
SQLBitConst* g_false = nullptr;
SQLConst* g_null = nullptr;  // the BIT NULL
}  // namespace

SQLBitConst* SQLBitConst::trueValue() {
  if (g_true == nullptr) g_true = makeText<SQLBitConst>("1", 1);
  return g_true;
}

SQLBitConst* SQLBitConst::falseValue() {
  if (g_false == nullptr) g_false = makeText<SQLBitConst>("0", 1);
  return g_false;
}

SQLConst* SQLBitConst::nullValue() {
  if (g_null == nullptr) g_null = SQLNullConst::makeShared(SQLType::bit());
  return g_null;
}

int SQLBitConst::createShared() {
  return trueValue() != nullptr && falseValue() != nullptr && nullValue() != nullptr ? 1 : 0;
}

void SQLBitConst::relocateShared() {
  Heap::hpRelocate(&g_true);
  Heap::hpRelocate(&g_false);
  Heap::hpRelocate(&g_null);
}

SQLConst* SQLBitConst::fromInt(int32_t value) {
  return shared(value != 0 ? trueValue() : falseValue());
}

// Reading ends at the closing quote. For '010' the loop sets both any and one, which gives TRUE;
// for '' any stays false and the result is null.
SQLConst* SQLBitConst::parseLiteral(const char* quoted) {
  if (quoted == nullptr || quoted[0] != '\'') return nullptr;
  const char* p = quoted + 1;
  bool any = false, one = false;
  for (; *p == '0' || *p == '1'; ++p) {
    any = true;
    one = one || *p == '1';
  }
  if (!any || *p != '\'') return nullptr;
  return fromInt(one ? 1 : 0);
}

SQLType* SQLBitConst::type() { return SQLType::bit(); }

// Uses up the reference on this, except where this itself is the result.
SQLConst* SQLBitConst::convertTo(SQLType* type) {
  if (type == nullptr) return drop(this);
  if (type->code() == SQLType::kBit) return this;
  if (type->code() == SQLType::kChar) return dropAndReturn(SQLCharConst::create(text(), 1), this);
  return drop(this);
}

int SQLBitConst::compare(SQLExpr* other) {
  SQLConst* c = other != nullptr ? other->asConst() : nullptr;
  if (c == nullptr) return -1;
  // A NULL, and the empty BINARY that stands for one, sorts below a bit.
  if (c->isEmpty() != 0) return 1;
  // The other side counts with its whole integer value, not as a bit: TRUE against 5 gives -1.
  int32_t a = asInt(), b = c->asInt();
  return a < b ? -1 : (a > b ? 1 : 0);
}

int SQLBitConst::toSQL(String& out) {
  out.append(asInt() ? "B'1'" : "B'0'");
  return 1;
}

}  // namespace lomasql
