// The type catalog (getTypeInfo): one row per shared type the engine
// offers, in the JDBC column layout, sorted by java.sql.Types code.
#include <cstring>

#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/jdbc/catalog_queries.h"
#include "sql_engine/jdbc/catalog_table.h"
#include "sql_engine/jdbc/catalog_values.h"

namespace lomasql {
namespace {

// The shared types the engine offers, by java.sql.Types code.
class TypeCatalog : public SQLListCatalog {
 public:
  TypeCatalog() : SQLListCatalog(nullptr) { defineColumns(); }

  int prepare() override {
    // A catalog already prepared keeps its rows; the list is cleared and filled again only while
    // isPrepared() is 0.
    if (isPrepared() != 0) return 1;
    rows()->clear();
    for (SQLType* type : {SQLType::bit(), SQLType::char255(), SQLType::date(), SQLType::floatType(),
                          SQLType::integer10(), SQLType::numeric15_4(), SQLType::integer5(), SQLType::time(),
                          SQLType::timestamp(), SQLType::integer3()}) {
      // The types are shared instances, so the list is given a reference of its own to each one it
      // holds.
      rows()->append(type->addRef());
    }
    return SQLSysTable::prepare();
  }

  // The case numbers are positions in kColumns, counted from 0 to 17, so a column moved or
  // inserted there must be moved here as well. A row that is no type, or an index outside the
  // range, gives null.
  SQLConst* columnValue(int32_t i) override {
    SQLTerm* term = rowTerm();
    SQLType* type = term != nullptr ? term->asType() : nullptr;
    if (type == nullptr) return nullptr;
    switch (i) {
      case 0: {
        // The type's SQL text before its parameters: NUMERIC(10) is NUMERIC.
        String text;
        type->toSQL(text);
        const char* open = std::strchr(text.data(), '(');
        // For NUMERIC(10) the bracket stands at offset 7, so the first 7 characters are taken; a
        // type without parameters keeps its whole text.
        const uint64_t n = open != nullptr ? static_cast<uint64_t>(open - text.data()) : text.length();
        return SQLCharConst::create(text.data(), n);
      }
      case 1: return catalogInt(type->javaType(nullptr, nullptr));
      case 2: return catalogInt(0);
      case 3:
      case 4:
      case 5:
      case 12: return catalogText("");
      case 6:
      case 7:
      case 9: return catalogFlag(false);
      // JDBC's typeSearchable is 3: the type may be used in any kind of WHERE condition.
      case 8: return catalogInt(3);
      case 10: return catalogFlag(type->isFixedPrecision());
      case 11: return catalogFlag(type->isNumericOrCharacter());
      case 13:
      case 14:
      case 15:
      case 16: return catalogInt(0);
      case 17: return catalogInt(10);
      default: return nullptr;
    }
  }

 protected:
  void defineColumns() override {
    // The entries name the type functions without calling them, which lets the table be constexpr.
    static constexpr CatalogColumn kColumns[] = {
        {"TYPE_NAME", SQLType::char255},     {"DATA_TYPE", SQLType::integer5},
        {"PRECISION", SQLType::integer10},   {"LITERAL_PREFIX", SQLType::char255},
        {"LITERAL_SUFFIX", SQLType::char255}, {"CREATE_PARAMS", SQLType::char255},
        {"NULLABLE", SQLType::integer5},     {"CASE_SENSITIVE", SQLType::bit},
        {"SEARCHABLE", SQLType::integer5},   {"UNSIGNED_ATTRIBUTE", SQLType::bit},
        {"FIXED_PREC_SCALE", SQLType::bit},  {"AUTO_INCREMENT", SQLType::bit},
        {"LOCAL_TYPE_NAME", SQLType::char255}, {"MINIMUM_SCALE", SQLType::integer5},
        {"MAXIMUM_SCALE", SQLType::integer5}, {"SQL_DATA_TYPE", SQLType::integer10},
        {"SQL_DATETIME_SUB", SQLType::integer10}, {"NUM_PREC_RADIX", SQLType::integer10},
    };
    addColumns(kColumns);
    // Index 1 is DATA_TYPE, the column that columnValue() fills from javaType().
    addOrder(1);
  }
};

}  // namespace

SQLSysTable* typeCatalog() { return new TypeCatalog(); }

}  // namespace lomasql
