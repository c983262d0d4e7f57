// The function names the parser knows, registered in its name table in no
// scope (visible everywhere) when the table starts, each standing for its
// prototype from the scalar function catalogue; they are kept entries, which
// outlast the statements read.
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/sql/expr/function_node.h"
#include "sql_engine/sql/parser/function_catalogue.h"
#include "sql_engine/sql/parser/sql_parser.h"

namespace lomasql {

namespace {

void declareFunction(void* context, const char* name, SQLFunc* prototype) {
  auto* names = static_cast<SQLIdTable*>(context);
  names->insert(name, new SQLIdInfo(0x20010, nullptr, prototype), nullptr);
}

}  // namespace

void SQLParser::registerFunctionNames() {
  if (functionPrototypes_ == nullptr) {
    functionPrototypes_ = new SQLTerms(0, 10);
    fillFunctionCatalogue(functionPrototypes_, &declareFunction, idTable_);
    idTable_->keepEntries();
    return;
  }
  // The prototypes are made once per parser; a restart only names them
  // again (a synonym names the prototype of the row before it).
  SQLFunc* prototype = nullptr;
  uint32_t next = 0;
  for (uint32_t i = 0; i < functionCatalogueSize(); ++i) {
    const FunctionCatalogueRow& row = functionCatalogueRow(i);
    if (row.shape != FunctionShape::kSynonym) {
      SQLTerm* term = functionPrototypes_->at(next++);
      SQLExpr* expression = term != nullptr ? term->asExpr() : nullptr;
      prototype = expression != nullptr ? expression->asFunc() : nullptr;
    }
    declareFunction(idTable_, row.name, prototype);
  }
  idTable_->keepEntries();
}

}  // namespace lomasql
