// The function catalogue's prototypes and the shared argument prototypes
// (see function_catalogue.h); the rows are generated from
// function_catalogue.tsv.
#include "sql_engine/sql/parser/function_catalogue.h"

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/float_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/sql/expr/decode_node.h"
#include "sql_engine/sql/expr/fixed_arity_function.h"
#include "sql_engine/sql/expr/system_value.h"

namespace lomasql {

namespace {

#include "function_catalogue_rows.inc"

// Each ArgumentPrototype value is used as an index into the array below, so this count has to
// match the number of enumerators. A new enumerator also needs its own assignment in
// makeArgumentPrototypes().
constexpr int kArgumentPrototypeCount = 6;
SQLExpr* g_argumentPrototypes[kArgumentPrototypeCount];  // one reference each, for the process

// Compaction moves heap objects, so each slot is re-pointed in place. The loop variable is a
// reference because hpRelocate() must receive the address of the slot itself, not of a copy.
void relocateArgumentPrototypes() {
  for (SQLExpr*& p : g_argumentPrototypes) Heap::hpRelocate(&p);
}

// Fills one slot per enumerator and registers the relocation hook. The result is constant and
// exists only so that argumentPrototype() can run this as the initializer of a static.
bool makeArgumentPrototypes() {
  static ClsInitializer hook(relocateArgumentPrototypes);
  SQLExpr** p = g_argumentPrototypes;
  p[static_cast<int>(ArgumentPrototype::kCharacter)] = SQLConst::shared(SQLCharConst::empty());
  p[static_cast<int>(ArgumentPrototype::kInteger)] = SQLIntConst::fromText("0");
  p[static_cast<int>(ArgumentPrototype::kNumeric)] = SQLNumConst::fromString("0", 0);
  p[static_cast<int>(ArgumentPrototype::kFloat)] = SQLFloatConst::fromText(nullptr);
  p[static_cast<int>(ArgumentPrototype::kDate)] = SQLDateConst::alloc();
  SQLExpr* day = SQLSysConst::of(SQLSysConst::kDay);
  // The unit node comes from of() and is not made for this table, so the slot takes a reference of
  // its own.
  if (day != nullptr) day->addRef();
  p[static_cast<int>(ArgumentPrototype::kInterval)] = day;
  return true;
}

// Turns the borrowed pointer of argumentPrototype() into a counted one, which the prototype being
// built then holds.
SQLExpr* takeArgument(ArgumentPrototype which) {
  SQLExpr* p = argumentPrototype(which);
  if (p != nullptr) p->addRef();
  return p;
}

// Works like takeArgument() for result types: the type returned carries a reference for the new
// prototype. kNone gives null, a prototype without a fixed result type.
SQLType* takeResultType(ResultType result) {
  SQLType* t = nullptr;
  switch (result) {
    case ResultType::kNone:
      return nullptr;
    case ResultType::kChar255:
      t = SQLType::char255();
      break;
    case ResultType::kInteger10:
      t = SQLType::integer10();
      break;
    case ResultType::kNumeric15_4:
      t = SQLType::numeric15_4();
      break;
    case ResultType::kFloat:
      t = SQLType::floatType();
      break;
    case ResultType::kDate:
      t = SQLType::date();
      break;
    case ResultType::kTime:
      t = SQLType::time();
      break;
    case ResultType::kTimestamp:
      t = SQLType::timestamp();
      break;
  }
  if (t != nullptr) t->addRef();
  return t;
}

// Builds the node class that the row's shape names. Slots of a beyond argCount stay null, so a
// two-argument row fills a[0] and a[1] only. A synonym has no node of its own and gives null;
// fillFunctionCatalogue() does not call this for one.
SQLFunc* makePrototype(const FunctionCatalogueRow& row) {
  SQLExpr* a[4] = {nullptr, nullptr, nullptr, nullptr};
  for (uint8_t i = 0; i < row.argCount; ++i) a[i] = takeArgument(row.args[i]);
  SQLType* type = takeResultType(row.result);
  switch (row.shape) {
    case FunctionShape::kNiladic:
      return new SQLFunc(row.kind, type);
    case FunctionShape::kArity1:
      return new SQLFunc1(row.kind, a[0], type);
    case FunctionShape::kArity2:
      return new SQLFunc2(row.kind, a[0], a[1], type);
    case FunctionShape::kArity3:
      return new SQLFunc3(row.kind, a[0], a[1], a[2], type);
    case FunctionShape::kArity4:
      return new SQLFunc4(row.kind, a[0], a[1], a[2], a[3], type);
    case FunctionShape::kDecode:
      return new SQLDecode(SQLDecode::kDecodeForm, nullptr);
    case FunctionShape::kIfNull:
      return new SQLDecode(SQLDecode::kIfNullForm, nullptr);
    case FunctionShape::kSynonym:
      break;
  }
  return nullptr;
}

}  // namespace

SQLExpr* argumentPrototype(ArgumentPrototype which) {
  // The language runs this initializer once, on the first call, and makes other threads wait until
  // it has finished.
  static const bool made = makeArgumentPrototypes();  // once, safe against a second thread
  (void)made;
  int i = static_cast<int>(which);
  return i >= 0 && i < kArgumentPrototypeCount ? g_argumentPrototypes[i] : nullptr;
}

uint32_t functionCatalogueSize() { return kFunctionCatalogueSize; }

const FunctionCatalogueRow& functionCatalogueRow(uint32_t i) {
  // An index past the end yields row 0, so the reference returned is always to a real row.
  return kFunctionCatalogueRows[i < kFunctionCatalogueSize ? i : 0];
}

// previous carries the last prototype forward. If row 7 builds P and row 8 is a synonym, the sink
// gets P for both names, and a further synonym in row 9 would get P too. The list therefore has
// fewer elements than the catalogue has rows, and SQLParser::registerFunctionNames() depends on
// this order when it steps through the list again.
int fillFunctionCatalogue(SQLTerms* prototypes, FunctionNameSink sink, void* context) {
  prototypes->clear();
  SQLFunc* previous = nullptr;
  for (const FunctionCatalogueRow& row : kFunctionCatalogueRows) {
    SQLFunc* prototype = previous;
    if (row.shape != FunctionShape::kSynonym) {
      prototype = makePrototype(row);
      prototypes->append(prototype);
    }
    if (sink != nullptr) sink(context, row.name, prototype);
    previous = prototype;
  }
  return 1;
}

}  // namespace lomasql
