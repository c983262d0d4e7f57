// The index catalog (getIndexInfo): one row per indexed column of a table
// with the pages its index tag uses and would need if its pages were full,
// and a summary row for the whole table (TYPE 0, ORDINAL_POSITION 0), which
// sorts first.
#include <cstdint>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/jdbc/catalog_queries.h"
#include "sql_engine/jdbc/catalog_table.h"
#include "sql_engine/jdbc/catalog_values.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/store/sql_file.h"
#include "sql_engine/sql/store/sql_table.h"

namespace lomasql {
namespace {

// Presents a table's index usage as a catalog table whose rows are held in memory. Preparing it
// opens the table, records the page counts of its indexed columns and adds their sums as a last
// row; the cursor methods then walk that array and columnValue builds each value on request. The
// counts are a snapshot and do not follow later changes to the table.
constexpr int32_t kTableIndexStatistic = 0;
constexpr int32_t kTableIndexOther = 3;
constexpr uint32_t kMaxRows = 256;

class IndexCatalog : public SQLSysTable {
 public:
  IndexCatalog(SQLTables* tables, const char* table)
      : SQLSysTable(tables), tableName_(Heap::hpStrDup(table)), rows_(nullptr), count_(0), cursor_(0) {
    defineColumns();
  }
  ~IndexCatalog() override {
    dropRows();
    Heap::hpDelete(tableName_);
  }
  void relocate() override {
    SQLSysTable::relocate();
    Heap::hpRelocate(&tableName_);
    for (uint32_t i = 0; i < count_; ++i) Heap::hpRelocate(&rows_[i].column);
    Heap::hpRelocate(&rows_);
  }

  int prepare() override {
    if (isPrepared() != 0) return 1;
    dropRows();
    SQLTable* table = openCatalogTable(tables(), tableName_);
    if (table == nullptr) return 0;
    SQLTerms* columns = table->columns();
    SQLFile* file = table->takeFile(0);
    // Columns past the 256th are left out of the rows and of the totals alike.
    const uint32_t n = columns->count() < kMaxRows ? columns->count() : kMaxRows;
    // One place more than the columns, so the summary row fits even when all n columns are
    // indexed.
    rows_ = static_cast<Row*>(Heap::hpNew(sizeof(Row) * (n + 1)));
    uint32_t totalPages = 0, totalMinimum = 0;
    int32_t ordinal = 0;
    for (uint32_t i = 0; i < n; ++i) {
      SQLColumn* column = columns->at(i) != nullptr ? columns->at(i)->asColumn() : nullptr;
      // The rows gathered so far already hold column references; dropRows gives them back, and the
      // table is released on this path too.
      if (column == nullptr) {
        SQLTerm::release(table);
        dropRows();
        return 0;
      }
      // Skipped before the ordinal is raised, so the record number takes no position: with a
      // record number, A and an indexed B, B gets ordinal 2. Columns without an index do count.
      if (column->isRecordNumber()) continue;
      ++ordinal;
      if (!column->isIndexed()) continue;
      uint32_t pages = 0, minimum = 0;
      // A column whose cost cannot be found keeps its row, with 0 pages and so 0 fragmentation.
      if (file->indexCost(column, &pages, &minimum) == 0) pages = minimum = 0;
      // The row's own reference keeps the column usable by columnValue after the table is released
      // below.
      rows_[count_++] = Row{static_cast<SQLColumn*>(column->addRef()), pages, minimum, ordinal};
      totalPages += pages;
      totalMinimum += minimum;
    }
    rows_[count_++] = Row{nullptr, totalPages, totalMinimum, 0};
    SQLTerm::release(table);
    return SQLSysTable::prepare();
  }

  int first() override {
    cursor_ = 0;
    return cursor_ < count_ ? 1 : 0;
  }

  // With count_ back at 0, first and next answer 0 and columnValue answers null instead of
  // reaching for freed rows.
  void releaseRawRows() override { dropRows(); }
  int next() override {
    ++cursor_;
    return cursor_ < count_ ? 1 : 0;
  }

  SQLConst* columnValue(int32_t i) override {
    if (cursor_ >= count_) return nullptr;
    const Row& row = rows_[cursor_];
    const bool summary = row.column == nullptr;
    switch (i) {
      case 0:
      case 1:
      case 4:
      case 5:
      case 12: return catalogText("");
      case 2: return catalogText(tableName_);
      case 3: return catalogFlag(true);
      case 6: return catalogInt(summary ? kTableIndexStatistic : kTableIndexOther);
      case 7: return catalogInt(row.ordinal);
      case 8: return catalogText(summary ? "" : row.column->name());
      case 9: return catalogText(summary ? "" : "A");
      case 10: return catalogInt(-1);
      // In the summary row this is the sum over the indexed columns, and its fragmentation comes
      // from the two sums, not from an average of the rows.
      case 11: return catalogInt(static_cast<int32_t>(row.pages));
      case 13: return catalogInt(static_cast<int32_t>(row.minimumPages));
      case 14: return catalogInt(static_cast<int32_t>(indexFragmentation(row.pages, row.minimumPages)));
      default: return nullptr;
    }
  }

 protected:
  void defineColumns() override {
    static constexpr CatalogColumn kColumns[] = {
        {"TABLE_CAT", SQLType::char255},        {"TABLE_SCHEM", SQLType::char255},
        {"TABLE_NAME", SQLType::char255},       {"NON_UNIQUE", SQLType::bit},
        {"INDEX_QUALIFIER", SQLType::char255},  {"INDEX_NAME", SQLType::char255},
        {"TYPE", SQLType::integer5},            {"ORDINAL_POSITION", SQLType::integer10},
        {"COLUMN_NAME", SQLType::char255},      {"ASC_OR_DESC", SQLType::char255},
        {"CARDINALITY", SQLType::integer10},    {"PAGES", SQLType::integer10},
        {"FILTER_CONDITION", SQLType::char255}, {"MIN_PAGES", SQLType::integer10},
        {"FRAGMENTATION", SQLType::integer10},
    };
    addColumns(kColumns);
    addOrder(1);
    addOrder(2);
    // Positions count from 0 as in columnValue: schema, table name, ordinal. The first two are
    // equal in all rows, so the ordinal decides and the summary's 0 comes before the columns' 1
    // and up.
    addOrder(7);
  }

 private:
  struct Row {
    SQLColumn* column;  // one reference; null in the summary row
    uint32_t pages;
    uint32_t minimumPages;
    int32_t ordinal;    // 1-based column position; 0 in the summary row
  };

  // Leaves null and 0 behind, so it can run again, as when the destructor follows releaseRawRows.
  void dropRows() {
    for (uint32_t i = 0; i < count_; ++i) SQLTerm::release(rows_[i].column);
    Heap::hpDelete(rows_);
    rows_ = nullptr;
    count_ = 0;
  }

  char* tableName_;  // owned copy
  Row* rows_;        // owned heap array of count_ rows, or null
  uint32_t count_;
  uint32_t cursor_;
};

}  // namespace

// The share of pages that full packing would save, in percent. The division rounds down before the
// subtraction, so the result rounds up: 3 pages with a minimum of 2 give 100 - 66 = 34. The first
// test also keeps zero pages from dividing, and the 64-bit product cannot overflow.
uint32_t indexFragmentation(uint32_t pages, uint32_t minimumPages) {
  if (pages == 0 || minimumPages >= pages) return 0;
  return 100 - static_cast<uint32_t>(uint64_t{minimumPages} * 100 / pages);
}

SQLSysTable* indexCatalog(SQLTables* tables, const char* table) { return new IndexCatalog(tables, table); }

}  // namespace lomasql
