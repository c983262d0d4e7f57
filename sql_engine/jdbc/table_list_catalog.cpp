// The table list (getTables) and the table types (getTableTypes): rows of
// file names from the table directory, and the two kinds of table.
#include <cstring>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/jdbc/catalog_queries.h"
#include "sql_engine/jdbc/catalog_table.h"
#include "sql_engine/jdbc/catalog_values.h"
#include "sql_engine/sql/store/table_directory.h"

namespace lomasql {
namespace {

// Serves two small catalogs whose rows are held as a list of constants. prepare() refills the list
// and hands on to SQLSysTable::prepare(), and columnValue() then works out an output column from
// the current row alone. The table list keeps only file names as its rows and derives name and
// type from that text on each call, while the table types are two fixed constants. Both classes
// define their columns in the constructor, and the two functions at the end hand out a new catalog
// as a plain SQLSysTable.
class TableList : public SQLListCatalog {
 public:
  TableList(SQLTables* tables, const char* pattern, const char* types)
      : SQLListCatalog(tables), pattern_(Heap::hpStrDup(pattern)), types_(Heap::hpStrDup(types)) {
    defineColumns();
  }
  ~TableList() override {
    Heap::hpDelete(pattern_);
    Heap::hpDelete(types_);
  }
  // The base call does not know pattern_ and types_, so each is passed on here; a further heap
  // pointer member needs its own line too.
  void relocate() override {
    SQLListCatalog::relocate();
    Heap::hpRelocate(&pattern_);
    Heap::hpRelocate(&types_);
  }

  int prepare() override {
    if (isPrepared() != 0) return 1;
    rows()->clear();
    // Without a table directory the list stays empty and preparation still goes on.
    if (tables() != nullptr) tables()->listTables(rows(), pattern_, types_);
    return SQLSysTable::prepare();
  }

  // A file name NAME.ext: TABLE_NAME is NAME (the text before the last
  // point), TABLE_TYPE VIEW for the extension "vw", TABLE otherwise.
  SQLConst* columnValue(int32_t i) override {
    SQLConst* file = rowConst();
    if (file == nullptr) return nullptr;
    String text;
    file->appendText(text);
    const char* name = text.data();
    // The last point decides: A.B.vw gives the name A.B (dot - name is 3) and the extension vw.
    const char* dot = std::strrchr(name, '.');
    switch (i) {
      case 0:
      case 1:
      case 4: return catalogText("");
      case 2: return SQLCharConst::create(name, dot != nullptr ? static_cast<uint64_t>(dot - name) : text.length());
      case 3: return catalogText(dot != nullptr && std::strcmp(dot + 1, "vw") == 0 ? "VIEW" : "TABLE");
      default: return nullptr;
    }
  }

 protected:
  void defineColumns() override {
    for (const char* name : {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE", "REMARKS"}) {
      addColumn(name, SQLType::char255());
    }
    // Indexes count from 0, so these are TABLE_SCHEM and TABLE_NAME; the schema is empty in each
    // row, which leaves the name to decide.
    addOrder(1);
    addOrder(2);
  }

 private:
  char* pattern_;  // owned copy, or null
  char* types_;    // owned copy, or null
};

class TableTypes : public SQLListCatalog {
 public:
  TableTypes() : SQLListCatalog(nullptr) { defineColumns(); }

  int prepare() override {
    if (isPrepared() != 0) return 1;
    rows()->clear();
    rows()->append(catalogText("TABLE"));
    rows()->append(catalogText("VIEW"));
    return SQLSysTable::prepare();
  }

  SQLConst* columnValue(int32_t i) override {
    SQLConst* type = i == 0 ? rowConst() : nullptr;
    return type != nullptr ? static_cast<SQLConst*>(type->addRef()) : nullptr;
  }

 protected:
  void defineColumns() override {
    addColumn("TABLE_TYPE", SQLType::char255());
    addOrder(0);
  }
};

}  // namespace

SQLSysTable* tableListCatalog(SQLTables* tables, const char* pattern, const char* types) {
  return new TableList(tables, pattern, types);
}

SQLSysTable* tableTypesCatalog() { return new TableTypes(); }

}  // namespace lomasql
