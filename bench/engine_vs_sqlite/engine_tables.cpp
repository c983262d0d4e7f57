// The engine's bench tables through the table file.
#include "bench/engine_vs_sqlite/engine_tables.h"

#include <cstdio>
#include <cstdlib>

#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/store/sql_dbf_file.h"
#include "sql_engine/sql/store/sql_file.h"
#include "sql_engine/sql/store/sql_table.h"
#include "sql_engine/sql/store/table_directory.h"

namespace lomasql::bench {
namespace {

// Builds a bench table by running a table definition once and then writing its records straight
// into the table file, with no SQL text. The column objects made first become the definition's
// list, and their order decides which field each row value fills. Any checked failure exits the
// process at once, so nothing is unwound.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "the engine: %s\n", what.c_str());
  std::exit(1);
}

}  // namespace

SQLColumn* column(const char* name, uint32_t code, int32_t length, int32_t flags, int32_t scale) {
  return new SQLColumn(nullptr, name, flags, new SQLType(code, length, scale), -1);
}

void createTable(const std::string& dir, const char* name, std::initializer_list<SQLColumn*> columns, int32_t rows,
                 const std::function<std::vector<SQLConst*>(int32_t)>& row) {
  JniFrame frame;
  auto* tables = new SQLTables(dir.c_str(), 300, nullptr);
  auto* list = new SQLTerms(deleteObjects, 8);
  for (SQLColumn* c : columns) list->append(c);
  // The definition gets its own reference to tables, so both are released separately at the end.
  auto* create = new SQLTable(name, list, static_cast<SQLTables*>(tables->addRef()), 0, 0);
  create->setOption0(1);
  if (create->prepare() == 0 || create->execute() == 0) fail(std::string("cannot create ") + name);
  SQLDBFFile* f = create->takeFile(0)->asDbfFile();
  if (f == nullptr || f->open(nullptr, 0) != 1) fail(std::string("cannot open ") + name);
  for (int32_t i = 0; i < rows; ++i) {
    f->blankRecord();
    const std::vector<SQLConst*> values = row(i);
    // A row shorter than the column list leaves the remaining fields as blankRecord set them.
    for (size_t k = 0; k < values.size(); ++k) {
      f->setField(f->columns()->at(static_cast<uint32_t>(k))->asColumn()->index(), values[k], 1);
      // Drops the caller's reference, so row(i) must hand over one for each value.
      SQLTerm::release(values[k]);
    }
    // The first argument is 1 for the last record only: with rows = 3, i = 0, 1, 2 pass 0, 0, 1.
    f->appendRecord(i + 1 == rows ? 1 : 0, 0, 0);
  }
  f->flush();
  f->close();
  SQLTerm::release(create);
  SQLTerm::release(tables);
}

}  // namespace lomasql::bench
