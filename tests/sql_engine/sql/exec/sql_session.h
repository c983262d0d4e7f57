// A connection for statement tests: a database directory with its table
// directory and parser, and the tables of the running transaction. run()
// takes SQL text through what the statement runner does (parse, commit
// before a definition, collect and lock the tables, join the transaction,
// prepare, execute, unlock, then commit in auto-commit mode or after a
// definition, roll back after a failure); query() also reads the rows of
// a query and its plan; a prepared statement runs again as a prepared
// statement of a connection does (its first run read again from its text
// when a table or view was dropped since the prepare; later runs kept while
// it may run again and its tables are unchanged, read again otherwise). Commit here
// applies the change buffers directly, without a recovery file. Each run is one native call,
// so the debug build compacts the heap between statements; the objects the
// session keeps live in cells that compaction re-points.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/vector.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/record_items.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/sql/exec/sql_query.h"
#include "sql_engine/sql/exec/sql_result.h"
#include "sql_engine/sql/exec/sql_statement.h"
#include "sql_engine/sql/exec/transaction_statement.h"
#include "sql_engine/sql/expr/data_epoch.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/parser/sql_parser.h"
#include "sql_engine/sql/sql_init.h"
#include "sql_engine/sql/store/sql_file.h"
#include "sql_engine/sql/store/table_directory.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"
#include "tests/sql_engine/sql/store/table_support.h"

namespace lomasql::testing {

// What a statement did: its update count and its error texts ("" when it
// succeeded), parse errors first.
struct Outcome {
  int32_t count = 0;
  std::string error;
  bool operator==(const Outcome& o) const { return count == o.count && error == o.error; }
};
inline std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "{" << o.count << ", \"" << o.error << "\"}";
}

// Writes texts[t] over the last width bytes of the (2t + 2)th record of the
// data file at path (every second record), as a file another program wrote
// may hold them; false when the file does not open. Reconnect first, so that
// no open file of the session holds the old bytes.
inline bool writeOverEverySecondRecord(const std::string& path, std::span<const char* const> texts, uint32_t width) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  if (!file.is_open()) return false;
  uint8_t head[12];
  file.read(reinterpret_cast<char*>(head), sizeof head);
  const uint32_t header = head[8] | head[9] << 8, record = head[10] | head[11] << 8;
  for (size_t t = 0; t < texts.size(); ++t) {
    file.seekp(static_cast<std::streamoff>(header + (2 * t + 1) * record + record - width));
    file.write(texts[t], width);
  }
  return file.good();
}

class SqlSession {
 public:
  SqlSession() {
    start();
    JniFrame frame;
    connect();
  }
  ~SqlSession() {
    JniFrame frame;
    disconnect();
  }
  // Ends this connection (its transaction rolled back) and opens a new one
  // on the same directory: nothing of the old one's passphrases or open
  // files is known to it.
  void reconnect() {
    JniFrame frame;
    disconnect();
    connect();
  }
  SqlSession(const SqlSession&) = delete;
  SqlSession& operator=(const SqlSession&) = delete;

  const TempDir& dir() const { return dir_; }
  SQLTables* directory() const { return cells().tables; }
  bool autoCommit() const { return autoCommit_; }

  // With cancelAtProgress the statement is cancelled from its first
  // progress report on, as a cancel from another thread would mark it.
  Outcome run(const std::string& text, bool cancelAtProgress = false) {
    JniFrame frame;
    errors().clear();
    SQLStatement* s = cells().parser->parse(text.c_str(), "end of text");
    cells().parser->setFailed(0);
    if (s == nullptr) return {0, withoutDir(joinedErrors())};
    if (cancelAtProgress) s->setProgress(&cancelStatement, s, 0, 0);
    Outcome outcome = execute(s);
    outcome.error = withoutDir(outcome.error);
    SQLTerm::release(s);
    return outcome;
  }
  // With on, the rows query() and executePrepared() give name each value's
  // type code after its text ("v1:t1|v2:t2|...").
  void setTypedCells(bool on) { typedCells_ = on; }
  // Runs a query like run(); rows receives its rows as "v1|v2|..." over
  // its visible columns (a NULL, an empty slot or an empty text reads
  // "NULL", trailing blanks of fixed-width texts dropped) and plan, when
  // given, its plan text.
  Outcome query(const std::string& text, std::vector<std::string>* rows, std::string* plan = nullptr) {
    JniFrame frame;
    errors().clear();
    SQLStatement* s = cells().parser->parse(text.c_str(), "end of text");
    cells().parser->setFailed(0);
    if (s == nullptr) return {0, withoutDir(joinedErrors())};
    Outcome outcome = execute(s, rows, plan);
    outcome.error = withoutDir(outcome.error);
    SQLTerm::release(s);
    return outcome;
  }
  // The rows of a query as query() gives them, or its error as the one line.
  std::vector<std::string> rowsOrError(const std::string& text) {
    std::vector<std::string> rows;
    const Outcome o = query(text, &rows);
    if (!o.error.empty()) rows = {o.error};
    return rows;
  }
  // Parses a statement with parameters, kept for executePrepared(); false
  // when it does not parse.
  bool prepare(const std::string& text) {
    JniFrame frame;
    errors().clear();
    SQLTerm::release(cells().prepared);
    const uint64_t mark = SQLTables::definitionMark();
    cells().prepared = cells().parser->parsePrepared(text.c_str(), "end of text");
    cells().parser->setFailed(0);
    preparedText_ = text;
    preparedMark_ = mark;
    preparedFresh_ = true;
    preparedRanWell_ = false;
    return cells().prepared != nullptr;
  }
  // Runs the prepared statement again with these parameter values (taken
  // over; null leaves a parameter without a value); rows, when given,
  // receives a query's rows as query() gives them. The statement is the
  // one read by prepare() for its first run, unless a table or view was
  // dropped or a table rewritten since (the text is read again then); later runs keep it only when
  // the run before succeeded and it is ready to run again over the same
  // tables, and read the text again otherwise.
  Outcome executePrepared(std::vector<SQLConst*> values, std::vector<std::string>* rows = nullptr) {
    JniFrame frame;
    errors().clear();
    SQLStatement* kept = cells().prepared;
    const bool keep = (preparedFresh_ && preparedMark_ == SQLTables::definitionMark()) ||
                      (kept != nullptr && preparedRanWell_ && kept->readyToRunAgain() != 0);
    preparedFresh_ = false;
    if (!keep) {
      SQLTerm::release(cells().prepared);
      preparedMark_ = SQLTables::definitionMark();
      cells().prepared = cells().parser->parsePrepared(preparedText_.c_str(), "end of text");
      cells().parser->setFailed(0);
    }
    SQLStatement* s = cells().prepared;
    if (s == nullptr) {
      for (SQLConst* v : values) SQLTerm::release(v);
      preparedRanWell_ = false;
      return {0, withoutDir(joinedErrors())};
    }
    s->setParameterValues(static_cast<uint32_t>(values.size()), values.data());
    for (SQLConst* v : values) SQLTerm::release(v);
    s->setCancelled(0);
    Outcome outcome = execute(s, rows);
    outcome.error = withoutDir(outcome.error);
    preparedRanWell_ = outcome.error.empty();
    // A statement that may not run again is read again for the next run.
    if (s->asQuery() == nullptr && !(preparedRanWell_ && s->mayRunAgain() != 0)) {
      SQLTerm::release(cells().prepared);
      cells().prepared = nullptr;
    }
    return outcome;
  }
  // Runs the statement prepare() read once more as it stands, without the
  // check a connection makes before it runs a kept statement again: for
  // tests of a statement's own handling of a later run (a table gone since
  // it was read). Its tables are opened by its own prepare, after the
  // locking, so it suits a query only.
  Outcome executeParsedAgain(std::vector<SQLConst*> values, std::vector<std::string>* rows = nullptr) {
    JniFrame frame;
    errors().clear();
    SQLStatement* s = cells().prepared;
    s->setParameterValues(static_cast<uint32_t>(values.size()), values.data());
    for (SQLConst* v : values) SQLTerm::release(v);
    Outcome outcome = execute(s, rows);
    outcome.error = withoutDir(outcome.error);
    preparedFresh_ = false;
    preparedRanWell_ = outcome.error.empty();
    return outcome;
  }
  // The text a statement prints ("<none>" when it does not parse).
  std::string printed(const std::string& text) {
    JniFrame frame;
    errors().clear();
    SQLStatement* s = cells().parser->parse(text.c_str(), "end of text");
    cells().parser->setFailed(0);
    String out;
    if (s != nullptr) s->toSQL(out);
    SQLTerm::release(s);
    return s != nullptr ? out.data() : "<none>";
  }
  // Every row of a table as "v1|v2|..." over its visible columns, read
  // through the directory's file (the running transaction's changes
  // merged); one entry "<error text>" when the table cannot be opened.
  std::vector<std::string> rows(const char* table) {
    JniFrame frame;
    return rowsOf(cells().tables, table);
  }
  // The same, through a directory of its own (its own open files, so what
  // the files on disk hold), opening with the given passphrase.
  std::vector<std::string> rowsOnDisk(const char* table, const char* passphrase = nullptr) {
    JniFrame frame;
    auto* fresh = new SQLTables(dir_.path().c_str(), 300, nullptr);
    if (passphrase != nullptr) fresh->setPassphrase(passphrase, table);
    std::vector<std::string> out = rowsOf(fresh, table);
    SQLTerm::release(fresh);
    return out;
  }
  // The text with the directory's path replaced by "<dir>".
  std::string withoutDir(std::string text) const {
    for (size_t at = text.find(dir_.path()); at != std::string::npos; at = text.find(dir_.path())) {
      text.replace(at, dir_.path().size(), "<dir>");
    }
    return text;
  }

 private:
  static std::vector<std::string> rowsOf(SQLTables* tables, const char* table) {
    int wrong = 0;
    SQLFile* file = tables->openTable(table, &wrong, 0);
    if (file == nullptr) return {wrong != 0 ? "<wrong passphrase>" : "<cannot open>"};
    std::vector<std::string> out;
    SQLTerms* columns = file->columns();
    for (int ok = file->firstRecord(); ok == 1; ok = file->nextRecord()) {
      std::string row;
      bool first = true;
      for (uint32_t i = 0; i < columns->count(); ++i) {
        SQLColumn* c = columns->at(i)->asColumn();
        if (c == nullptr || c->isRecordNumber()) continue;
        if (!first) row += '|';
        row += textOf(file->getValue(c->index()));
        first = false;
      }
      out.push_back(row);
    }
    SQLTerm::release(file);
    return out;
  }

 public:
  void commit() {
    SQLTerms* tx = cells().transaction;
    for (uint32_t i = 0; i < tx->count(); ++i) {
      SQLSynchronizer* sync = tx->at(i)->asSynchronizer();
      if (SQLErr* err = sync->lockExclusive(identity())) {
        ADD_FAILURE() << "commit lock refused";
        delete err;
        continue;
      }
      EXPECT_EQ(sync->prepareCommit(), 1);
      EXPECT_EQ(sync->applyBuffer(), 1);
      sync->unlockExclusive(identity());
      sync->releaseUpdate(identity());
    }
    tx->clear();
  }
  void rollback() {
    SQLTerms* tx = cells().transaction;
    for (uint32_t i = 0; tx != nullptr && i < tx->count(); ++i) {
      SQLSynchronizer* sync = tx->at(i)->asSynchronizer();
      sync->dropBuffer();
      sync->releaseUpdate(identity());
    }
    if (tx != nullptr) tx->clear();
  }

 private:
  struct Cells {
    SQLTables* tables = nullptr;
    SQLParser* parser = nullptr;
    SQLTerms* transaction = nullptr;  // synchronizers with update locks
    SQLTerms* identity = nullptr;     // the lock holder
    SQLStatement* prepared = nullptr; // one reference, or null
  };
  static Cells& cells() {
    static Cells c;
    return c;
  }
  static void relocateCells() {
    Heap::hpRelocate(&cells().tables);
    Heap::hpRelocate(&cells().parser);
    Heap::hpRelocate(&cells().transaction);
    Heap::hpRelocate(&cells().identity);
    Heap::hpRelocate(&cells().prepared);
  }
  static void start() {
    static const bool started = [] {
      foundationInitialize();
      valuesInitialize();
      sqlInitialize();
      static ClsInitializer hook(relocateCells);
      return true;
    }();
    (void)started;
  }
  static std::vector<std::string>& errors() {
    static std::vector<std::string> e;
    return e;
  }
  static void collect(void*, SQLErr* err) {
    String text;
    err->toString(text);
    errors().push_back(text.data());
  }
  static std::string joinedErrors() {
    std::string out;
    for (const std::string& e : errors()) {
      if (!out.empty()) out += " / ";
      out += e;
    }
    return out;
  }
  SQLTerm* identity() const { return cells().identity; }
  static int32_t cancelStatement(void* statement, int32_t) {
    static_cast<SQLStatement*>(statement)->setCancelled(1);
    return 0;
  }
  void connect() {
    cells().tables = new SQLTables(dir_.path().c_str(), 300, nullptr);
    cells().parser = new SQLParser(cells().tables->addRef(), &collect, nullptr);
    cells().transaction = new SQLTerms(deleteObjects, 4);
    cells().identity = new SQLTerms(deleteObjects, 1);
    autoCommit_ = true;
  }
  void disconnect() {
    rollback();
    SQLTerm::release(cells().prepared);
    SQLTerm::release(cells().parser);
    SQLTerm::release(cells().transaction);
    SQLTerm::release(cells().identity);
    SQLTerm::release(cells().tables);
    cells() = Cells{};
  }

  // A value of a result row as a reader sees it.
  static std::string cellText(SQLTerm* term) {
    SQLExpr* e = term != nullptr ? term->asExpr() : nullptr;
    SQLConst* v = e != nullptr ? e->asConst() : nullptr;
    if (v == nullptr || isNullConst(v)) return "NULL";
    String out;
    v->appendText(out);
    std::string text = out.data();
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text.empty() ? "NULL" : text;
  }
  // The value's type code after its text ("3:4"; "-" for a value without type).
  static std::string typedCellText(SQLTerm* term) {
    SQLExpr* e = term != nullptr ? term->asExpr() : nullptr;
    SQLConst* v = e != nullptr ? e->asConst() : nullptr;
    SQLType* type = v != nullptr ? v->type() : nullptr;
    return cellText(term) + ":" + (type != nullptr ? std::to_string(type->code()) : std::string("-"));
  }
  void readRows(SQLStatement* s, std::vector<std::string>* rows) const {
    SQLResult* result = s->result();
    if (result == nullptr) return;
    const uint32_t width = result->visibleWidth();
    for (DBSQLItem* row = result->firstRow(); row != nullptr && !result->atEnd(); row = result->nextRow()) {
      std::string line;
      for (uint32_t i = 0; i < width; ++i) {
        if (i > 0) line += '|';
        SQLTerm* cell = i < row->count() ? row->at(i) : nullptr;
        line += typedCells_ ? typedCellText(cell) : cellText(cell);
      }
      rows->push_back(line);
    }
  }

  Outcome execute(SQLStatement* s, std::vector<std::string>* rows = nullptr, std::string* plan = nullptr) {
    if (SQLTransaction* t = s->asTransaction()) {
      if (t->kind() == SQLTransaction::kBegin) autoCommit_ = false;
      if (t->kind() == SQLTransaction::kCommit) commit();
      if (t->kind() == SQLTransaction::kRollback) rollback();
      return {};
    }
    data_epoch::advanceRun();  // no subquery answers from an earlier run's rows
    const bool ddl = s->isDDL() != 0;
    if (ddl) commit();
    SQLTerms tables(deleteObjects, 4);
    Vector marks(keepObjects, 4);
    marks.setRelocateItems(0);  // marks are flags, not pointers
    // Tables only read are marked: they are locked but join no transaction.
    s->collectTables(&tables, &marks, 1);
    if (SQLErr* err = lockTables(&tables, &marks, identity())) {
      String text;
      err->toString(text);
      delete err;
      return {0, text.data()};
    }
    for (uint32_t i = 0; i < tables.count(); ++i) {
      if (marks.at(i) != nullptr) continue;
      SQLSynchronizer* sync = tables.at(i)->asSynchronizer();
      if (SQLErr* err = sync->lockUpdate(identity())) {
        ADD_FAILURE() << "update lock refused";
        delete err;
      } else if (cells().transaction->contains(sync) == 0) {
        cells().transaction->append(sync->addRef());
      }
    }
    // Read by readRows as a result set reads its statement's rows.
    if (SQLQuery* query = s->asQuery()) query->setRowsReadByCursor();
    const bool ok = s->prepare() != 0 && s->execute() != 0;
    Outcome outcome{s->updateCount(), ""};
    if (ok && rows != nullptr) readRows(s, rows);
    if (ok && plan != nullptr) {
      String text;
      int32_t counter = 0;
      s->printPlan(text, 0, 0, &counter);
      *plan = text.data();
    }
    if (!ok) {
      String text;
      if (s->pendingError() != nullptr) s->pendingError()->toString(text);
      outcome.error = text.length() > 0 ? text.data() : "failed without an error";
    }
    unlockTables(&tables, &marks, identity());
    s->reset();
    if (!ok) {
      rollback();
    } else if (autoCommit_ || ddl) {
      commit();
    }
    return outcome;
  }

  TempDir dir_;
  bool autoCommit_ = true;
  bool typedCells_ = false;  // rows name each value's type (setTypedCells)
  std::string preparedText_;     // the text prepare() was given
  bool preparedFresh_ = false;   // the prepared statement has not run yet
  uint64_t preparedMark_ = 0;    // the directory's definition mark before the text was last read
  bool preparedRanWell_ = false; // its last run succeeded
};

}  // namespace lomasql::testing
