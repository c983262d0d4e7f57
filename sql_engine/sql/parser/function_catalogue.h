// The scalar function catalogue: the 64 names SQL text may call (60
// prototypes; DAY, LCASE, SUBSTR and UCASE are second names of the
// prototype listed before them), generated from function_catalogue.tsv.
// A parser fills its own prototype list and registers every name in its
// identifier table from fillFunctionCatalogue(); the parser resolves a call's
// name to a prototype, checks the arguments against it (argCount,
// acceptsArgCount, checkArgTypes, argType) and lets it build the node.
// Contracts:
// - The six argument prototypes (sample constants of each accepted family)
//   are shared by the process: made once on first use, safe on several
//   threads, re-pointed after every compaction, never freed. The accessor's
//   pointer is borrowed.
// - A prototype holds one reference to each of its argument prototypes and
//   to its result type; the prototype list holds one reference to each
//   prototype.
#pragma once

#include <cstdint>

namespace lomasql {

class SQLExpr;
class SQLFunc;
class SQLTerms;

enum class ArgumentPrototype : uint8_t {
  kCharacter,  // the shared empty CHAR: CHAR, VARCHAR, TEXT
  kInteger,    // INTEGER 0: the numeric family
  kNumeric,    // NUMERIC 0: the numeric family
  kFloat,      // FLOAT without text: the numeric family
  kDate,       // an empty DATE: DATE, TIME, TIMESTAMP
  kInterval,   // the SQL_TSI_DAY unit: INTERVAL only
};

// The three numeric prototypes admit the same arguments; they differ in the
// type they lend an untyped argument (a placeholder) at their position.
SQLExpr* argumentPrototype(ArgumentPrototype which);

enum class FunctionShape : uint8_t {
  kNiladic, kArity1, kArity2, kArity3, kArity4, kDecode, kIfNull, kSynonym
};
enum class ResultType : uint8_t {
  kNone, kChar255, kInteger10, kNumeric15_4, kFloat, kDate, kTime, kTimestamp
};

// One line of function_catalogue.tsv.
struct FunctionCatalogueRow {
  const char* name;  // upper case
  int32_t kind;
  FunctionShape shape;
  uint8_t argCount;
  ArgumentPrototype args[4];
  ResultType result;
};

// The rows in registration order.
uint32_t functionCatalogueSize();
const FunctionCatalogueRow& functionCatalogueRow(uint32_t i);

// Receives each catalogue name (upper case) with its prototype (borrowed;
// a synonym receives the prototype of the name before it).
using FunctionNameSink = void (*)(void* context, const char* name, SQLFunc* prototype);

// Clears prototypes (dropping its references to earlier prototypes), then
// appends a new prototype for every catalogue row but the synonyms and
// calls sink (if any) once per name, in catalogue order. Returns 1.
int fillFunctionCatalogue(SQLTerms* prototypes, FunctionNameSink sink, void* context);

}  // namespace lomasql
