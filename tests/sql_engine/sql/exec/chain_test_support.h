// Iterator chains over real dBASE tables for the chain tests: a directory
// with small tables, FROM lists of iterators, WHERE texts read by the
// parser among those iterators, the rows a chain yields as text, and a
// table file that records the index and scan calls the chain makes on it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/sql/exec/sql_iterator.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/parser/sql_parser.h"
#include "sql_engine/sql/sql_init.h"
#include "sql_engine/sql/store/sql_dbf_file.h"
#include "sql_engine/sql/store/sql_files.h"
#include "sql_engine/sql/store/table_directory.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"
#include "tests/sql_engine/sql/store/table_support.h"

namespace lomasql::chaintest {

using testing::TempDir;

// A dBASE table file that logs the calls through which an iterator finds
// its candidate records: "combine OP", "search INDEX [LOW,HIGH] mMODE"
// (with " up to LIMIT" for a range that may give way to a scan),
// "firstHit", "firstRecord".
class RecordingFile : public SQLDBFFile {
 public:
  int combineResults(int operation) override {
    log.push_back("combine " + std::to_string(operation));
    return SQLDBFFile::combineResults(operation);
  }
  int indexSearch(int32_t index, SQLConst* low, SQLConst* high, int mode) override {
    log.push_back("search " + std::to_string(index) + " [" + bound(low) + "," + bound(high) + "] m" +
                  std::to_string(mode));
    return SQLDBFFile::indexSearch(index, low, high, mode);
  }
  int indexSearchInteger(int32_t index, int32_t value, int mode) override {
    const std::string number = std::to_string(value);
    log.push_back("search " + std::to_string(index) + " [" + number + "," + number + "] m" + std::to_string(mode));
    return SQLDBFFile::indexSearchInteger(index, value, mode);
  }
  int indexSearchUpTo(int32_t index, SQLConst* low, SQLConst* high, int mode, uint32_t limit) override {
    log.push_back("search " + std::to_string(index) + " [" + bound(low) + "," + bound(high) + "] m" +
                  std::to_string(mode) + " up to " + std::to_string(limit));
    return SQLDBFFile::indexSearchUpTo(index, low, high, mode, limit);
  }
  int firstHit() override {
    log.push_back("firstHit");
    return SQLDBFFile::firstHit();
  }
  int firstRecord() override {
    log.push_back("firstRecord");
    return SQLDBFFile::firstRecord();
  }
  std::vector<std::string> log;

 private:
  static std::string bound(SQLConst* c) {
    if (c == nullptr) return "-";
    String s;
    c->appendText(s);
    return s.data();
  }
};

struct ParseErrors {
  std::vector<std::string> texts;
  static void collect(void* data, SQLErr* err) {
    String text;
    err->toString(text);
    static_cast<ParseErrors*>(data)->texts.push_back(text.data());
  }
};

class ChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::startEngine();
    sqlInitialize();
    static ClsInitializer hook(&ChainTest::relocateRoots);
    current() = this;
    tables_ = new SQLTables(dir_.path().c_str(), 300, nullptr);
    from_ = new SQLTerms(deleteObjects, 8);
    parser_ = new SQLParser(nullptr, &ParseErrors::collect, &errors_);
  }
  void TearDown() override {
    SQLTerm::release(parser_);
    SQLTerm::release(from_);
    SQLTerm::release(tables_);
    current() = nullptr;
  }
  // The running test's roots, re-pointed when a test compacts the heap.
  static ChainTest*& current() {
    static ChainTest* test = nullptr;
    return test;
  }
  static void relocateRoots() {
    if (ChainTest* t = current()) {
      Heap::hpRelocate(&t->tables_);
      Heap::hpRelocate(&t->from_);
      Heap::hpRelocate(&t->parser_);
    }
  }
  // A fresh directory object, FROM list and parser over the same files.
  void restart() {
    TearDown();
    current() = this;
    tables_ = new SQLTables(dir_.path().c_str(), 300, nullptr);
    from_ = new SQLTerms(deleteObjects, 8);
    parser_ = new SQLParser(nullptr, &ParseErrors::collect, &errors_);
  }

  // Creates table name (lower-case file name) with integer column A
  // (indexed when asked) and character column B, one row per pair.
  void makeTable(const char* file, const char* a, const char* b, bool indexA,
                 std::initializer_list<std::pair<int, const char*>> rows) {
    SQLDBFFile* f = testing::createTable(
        dir_, file,
        testing::columnList({{a, SQLType::kInteger, 5, 0, indexA ? SQLColumn::kIndexed : 0}, {b, SQLType::kChar, 10}}));
    for (const auto& [n, text] : rows) {
      testing::appendRow(f, {static_cast<SQLConst*>(SQLIntConst::fromInt(n)), text != nullptr ? SQLCharConst::create(text, std::strlen(text)) : static_cast<SQLConst*>(nullptr)});
    }
    SQLTerm::release(f);
  }

  // The three small tables the chain and join-order tests share: T1 and T2
  // indexed on their integer column, T3 not.
  void makeSampleTables() {
    makeTable("t1", "A", "NM", true, {{1, "x"}, {2, "y"}, {3, "z"}, {2, "w"}});
    makeTable("t2", "C", "DS", true, {{2, "p"}, {3, "q"}, {5, "r"}});
    makeTable("t3", "E", "F", false, {{7, "s"}, {8, "t"}});
  }

  // Registers a recording file for the table before any iterator opens it.
  RecordingFile* record(const char* name) {
    String path;
    EXPECT_GE(tables_->resolvePath(name, path, 0, 0), 0);
    auto* f = new RecordingFile();
    f->setDataFileName(path.data());
    f->setSynchronizer(new SQLSynchronizer());
    f->setNames(name, path.data());
    tables_->files()->add(path.data(), f);
    return f;
  }

  // Appends an iterator over table name (with a correlation name) to FROM.
  SQLIterator* from(const char* name, const char* alias = nullptr) {
    auto* table = new SQLTable(name, nullptr, static_cast<SQLTables*>(tables_->addRef()), 1, 0);
    EXPECT_EQ(table->pendingError(), nullptr) << name;
    auto* it = new SQLIterator(table, 1);
    if (alias != nullptr) it->setAlias(alias);
    from_->append(it);
    return it;
  }

  // The WHERE text read among the FROM iterators, in normal form; null
  // for an empty text.
  SQLCondition* where(const std::string& text) {
    if (text.empty()) return nullptr;
    SQLParser& p = *parser_;
    p.setText("", 1, 1, true, "end of text");
    p.beginQueryScope();
    p.pushScope();
    for (uint32_t i = 0; i < from_->count(); ++i) {
      SQLIterator* it = from_->at(i)->asIterator();
      const bool aliased = it->alias() != nullptr;
      if (aliased) p.setText(it->alias(), 1, 1, false, "end of text");
      p.registerTable(it, it->SQLTable::name(), it->columns(), aliased, false, nullptr);
    }
    SQLCondition* c = p.parseConditionText(text.c_str(), "end of text", true, true);
    p.endQueryScope(nullptr);
    p.setText("", 1, 1, true, "end of text");
    EXPECT_NE(c, nullptr) << text << (errors_.texts.empty() ? "" : ": " + errors_.texts.back());
    SQLCondition* normal = c != nullptr ? c->normalize(0) : nullptr;
    SQLTerm::release(c);
    return normal;
  }

  // The chain of the FROM list, prepared as a query prepares it: the
  // tables first, then the condition attached.
  SQLIterator* chain(SQLCondition* condition) {
    for (uint32_t i = 0; i < from_->count(); ++i) from_->at(i)->prepare();
    SQLIterator* head = SQLIterator::buildChain(from_);
    return head->attachCondition(condition);
  }
  SQLIterator* chain(const std::string& text) { return chain(where(text)); }

  // The column named "Q.C" (or "C") among the FROM iterators.
  SQLColumn* column(const char* text) {
    for (uint32_t i = 0; i < from_->count(); ++i) {
      SQLTerms* columns = from_->at(i)->asIterator()->columns();
      for (uint32_t j = 0; columns != nullptr && j < columns->count(); ++j) {
        SQLColumn* c = columns->at(j)->asColumn();
        if (c != nullptr && c->matchesName(text) != 0) return c;
      }
    }
    ADD_FAILURE() << "no column " << text;
    return nullptr;
  }

  // Every row of the chain: the named columns' values joined by "|".
  std::vector<std::string> rows(SQLIterator* head, std::initializer_list<const char*> columns) {
    std::vector<std::string> out;
    for (int ok = head->first(); ok != 0; ok = head->next()) {
      std::string row;
      for (const char* name : columns) {
        if (!row.empty()) row += "|";
        row += testing::textOf(column(name)->evaluate());
      }
      out.push_back(row);
      if (out.size() > 1000) break;  // a runaway chain fails the comparison
    }
    return out;
  }

  static std::string plan(SQLIterator* head, int32_t options = 0) {
    String out;
    int32_t counter = 0;
    head->printPlan(out, 0, options, &counter);
    return out.data();
  }

  TempDir dir_;
  SQLTables* tables_ = nullptr;
  SQLTerms* from_ = nullptr;
  SQLParser* parser_ = nullptr;
  ParseErrors errors_;
};

}  // namespace lomasql::chaintest
