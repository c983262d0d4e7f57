// Arguments written as short texts, so that tables of function calls stay
// data: "i:5" INTEGER, "n:1.5" NUMERIC, "f:2.5" FLOAT, "c:abc" CHAR,
// "d:2006-05-07" DATE, "tm:10:11:12" TIME, "ts:2006-05-07 10:11:12"
// TIMESTAMP, "null" the untyped NULL, "u:3" interval unit 3 (SQL_TSI_DAY),
// "?" an unbound placeholder. A call's arguments are separated by "|".
#pragma once

#include <string>
#include <vector>

#include "function_test_support.h"

namespace functest {

inline std::vector<std::string> splitSpecs(const std::string& specs) {
  std::vector<std::string> out;
  if (specs.empty()) return out;
  size_t start = 0;
  for (;;) {
    size_t bar = specs.find('|', start);
    out.push_back(specs.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return out;
    start = bar + 1;
  }
}

// A new reference to the expression a spec describes.
inline SQLExpr* makeValue(const std::string& spec) {
  size_t colon = spec.find(':');
  std::string tag = spec.substr(0, colon);
  std::string body = colon == std::string::npos ? "" : spec.substr(colon + 1);
  if (tag == "i") return SQLIntConst::fromText(body.c_str());
  if (tag == "n") return N(body.c_str());
  if (tag == "f") return F(body.c_str());
  if (tag == "c") return C(body.c_str());
  if (tag == "d") return SQLDateConst::fromText(body.c_str());
  if (tag == "tm") return TM(body.c_str());
  if (tag == "ts") return TS(body.c_str());
  if (tag == "null") return NUL();
  if (tag == "u") return unit(std::stoi(body));
  if (tag == "?") return unboundPlaceholder();
  ADD_FAILURE() << "unknown value spec " << spec;
  return NUL();
}

// The argument list of specs; with asCells, every constant is put into a
// row cell of its type instead, so that nothing folds.
inline SQLTerms* makeArgs(const std::string& specs, bool asCells = false) {
  SQLTerms* list = new SQLTerms(deleteObjects, 10);
  int n = 0;
  for (const std::string& s : splitSpecs(specs)) {
    SQLExpr* e = makeValue(s);
    SQLConst* c = e->asConst();
    SQLConst* value = asCells && c != nullptr ? c->evaluate() : nullptr;
    if (value != nullptr) {
      std::string name = "C" + std::to_string(n);
      RowCell* cell = new RowCell(name.c_str(), c->type());
      cell->set(value);
      SQLTerm::release(e);
      e = cell;
    }
    list->append(e);
    ++n;
  }
  return list;
}

}  // namespace functest
