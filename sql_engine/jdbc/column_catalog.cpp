// The column catalog (getColumns): one row per column of one table or view,
// in column order, without the hidden record-number column. A view is
// described by the select list of a query over it, compiled through the
// connection. Every column is reported nullable: a stored field may always
// be empty, and an empty value reads as NULL.
#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/jdbc/catalog_queries.h"
#include "sql_engine/jdbc/catalog_table.h"
#include "sql_engine/jdbc/catalog_values.h"
#include "sql_engine/jdbc/sql_connection.h"
#include "sql_engine/sql/exec/sql_query.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/store/sql_table.h"
#include "sql_engine/sql/store/table_directory.h"

namespace lomasql {
namespace {

// The catalog reports nothing: a name that compiles to no query is no table.
void ignoreReports(void*, SQLErr*) {}

class ColumnCatalog : public SQLSysTable {
 public:
  ColumnCatalog(SQLTables* tables, SQLConnection* connection, const char* table)
      : SQLSysTable(tables), tableName_(Heap::hpStrDup(table)), columns_(nullptr), compiled_(nullptr),
        connection_(connection), cursor_(0), ordinal_(0) {
    defineColumns();
  }
  ~ColumnCatalog() override {
    releaseRawRows();
    Heap::hpDelete(tableName_);
  }
  void relocate() override {
    SQLSysTable::relocate();
    Heap::hpRelocate(&tableName_);
    Heap::hpRelocate(&columns_);
    Heap::hpRelocate(&compiled_);
    Heap::hpRelocate(&connection_);
  }

  int prepare() override {
    if (isPrepared() != 0) return 1;
    releaseRawRows();
    SQLConnection* connection = connection_;
    connection_ = nullptr;  // needed only here: the catalog may outlive the connection
    if (SQLTable* table = openCatalogTable(tables(), tableName_)) {
      columns_ = static_cast<SQLTerms*>(table->columns()->addRef());
      SQLTerm::release(table);
    } else if (connection != nullptr) {
      compileView(connection);
    }
    if (columns_ == nullptr) return 0;
    return SQLSysTable::prepare();
  }

  int first() override {
    cursor_ = 0;
    ordinal_ = 0;
    return settle();
  }

  void releaseRawRows() override {
    SQLTerm::release(columns_);
    columns_ = nullptr;
    SQLTerm::release(compiled_);
    compiled_ = nullptr;
  }
  int next() override {
    ++cursor_;
    return settle();
  }

  SQLConst* columnValue(int32_t i) override {
    SQLColumn* column = current();
    SQLType* type = column != nullptr ? column->type() : nullptr;
    if (type == nullptr) return nullptr;
    switch (i) {
      case 0:
      case 1:
      case 11:
      case 12: return catalogText("");
      case 2: return catalogText(column->qualifier());  // none for a stored table's own columns
      case 3: return catalogText(column->name());
      case 4: return catalogInt(type->javaType(nullptr, nullptr));
      case 5: {
        String text;
        type->toSQL(text);
        return catalogText(text.data());
      }
      case 6:
      case 15: return catalogInt(type->length());
      case 7:
      case 13:
      case 14: return catalogInt(0);
      case 8: return catalogInt(type->scale());
      case 9: return catalogInt(10);
      case 10: return catalogInt(1);  // columnNullable
      case 16: return catalogInt(ordinal_);
      case 17: return catalogText("YES");
      case 18: return catalogInt(column->isIndexed() ? 1 : 0);
      default: return nullptr;
    }
  }

 protected:
  void defineColumns() override {
    static constexpr CatalogColumn kColumns[] = {
        {"TABLE_CAT", SQLType::char255},          {"TABLE_SCHEM", SQLType::char255},
        {"TABLE_NAME", SQLType::char255},         {"COLUMN_NAME", SQLType::char255},
        {"DATA_TYPE", SQLType::integer5},         {"TYPE_NAME", SQLType::char255},
        {"COLUMN_SIZE", SQLType::integer10},      {"BUFFER_LENGTH", SQLType::integer10},
        {"DECIMAL_DIGITS", SQLType::integer10},   {"NUM_PREC_RADIX", SQLType::integer10},
        {"NULLABLE", SQLType::integer10},         {"REMARKS", SQLType::char255},
        {"COLUMN_DEF", SQLType::char255},         {"SQL_DATA_TYPE", SQLType::integer10},
        {"SQL_DATETIME_SUB", SQLType::integer10}, {"CHAR_OCTET_LENGTH", SQLType::integer10},
        {"ORDINAL_POSITION", SQLType::integer10}, {"IS_NULLABLE", SQLType::char255},
        {"INDEX", SQLType::integer10},
    };
    addColumns(kColumns);
    addOrder(1);
    addOrder(2);
    addOrder(16);
  }

 private:
  SQLColumn* current() const {
    SQLTerm* term = columns_ != nullptr ? columns_->at(cursor_) : nullptr;
    return term != nullptr ? term->asColumn() : nullptr;
  }

  // The select list of SELECT * over the name, compiled and prepared; the
  // compiled query is kept while its columns are read.
  void compileView(SQLConnection* connection) {
    if (!SQLTables::isValidName(tableName_)) return;
    String text("SELECT * FROM ");
    text.append(tableName_);
    compiled_ = connection->parse(text.data(), ignoreReports, nullptr, false);
    SQLQuery* query = compiled_ != nullptr && compiled_->prepare() != 0 ? compiled_->asQuery() : nullptr;
    if (query != nullptr && query->selectList() != nullptr) {
      columns_ = static_cast<SQLTerms*>(query->selectList()->addRef());
    }
  }

  // Passes over record-number columns; 1 on a listed column (counted for
  // ORDINAL_POSITION), 0 at the end or at a term that is no column.
  int settle() {
    if (columns_ == nullptr) return 0;
    for (; cursor_ < columns_->count(); ++cursor_) {
      SQLColumn* column = current();
      if (column == nullptr) return 0;
      if (!column->isRecordNumber()) {
        ++ordinal_;
        return 1;
      }
    }
    return 0;
  }

  char* tableName_;            // owned copy
  SQLTerms* columns_;          // one reference to the table's column list or the view's select list, or null
  SQLStatement* compiled_;     // the query over a view, one reference, while its columns are read
  SQLConnection* connection_;  // no reference; only until prepare
  uint32_t cursor_;
  int32_t ordinal_;    // 1-based position of the column at the cursor
};

}  // namespace

SQLSysTable* columnCatalog(SQLTables* tables, SQLConnection* connection, const char* table) {
  return new ColumnCatalog(tables, connection, table);
}

}  // namespace lomasql
