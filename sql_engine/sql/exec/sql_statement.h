// SQLStatement: the root of every executable statement (queries and set
// operations, INSERT, UPDATE, DELETE, table and view definitions, VERIFY,
// PASSPHRASE, transactions). It holds what every statement shares: the
// pending error, the parameter cells of a prepared statement, the progress
// callback with its share of the percent range, the cancelled and prepared
// flags and the update count.
//
// Contracts:
//  - Statements live on the engine heap and are reference counted; the
//    parameter cells hold one reference to their placeholder each.
//  - A failing operation stores an SQLErr with setError() and returns 0; the
//    execution core takes the pending error from there.
//  - setParameterValues() binds every cell afresh: a cell whose entry has no
//    value loses the value of the previous execution.
//  - The progress context is an opaque pointer that is re-pointed after heap
//    compaction, so it is null or the start of a heap block.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_term.h"
#include "sql_engine/sql/exec/run_cancel.h"

namespace lomasql {

class SQLConst;
class SQLDelete;
class SQLExpr;
class SQLInsert;
class SQLQuery;
class SQLResult;
class SQLTransaction;
class SQLUpdate;
class SQLVerifyTable;
class SQLView;
class String;

using ProgressCallback = int32_t (*)(void* context, int32_t percent);

class SQLStatement : public SQLTerm {
 public:
  static constexpr uint32_t kCancelled = 0x1;
  static constexpr uint32_t kPrepared = 0x2;
  static constexpr uint32_t kSingleSource = 0x4;  // read from one table reference and nothing else

  SQLStatement() = default;
  SQLStatement(const SQLStatement&) = delete;
  SQLStatement& operator=(const SQLStatement&) = delete;
  ~SQLStatement() override;
  void relocate() override;

  SQLStatement* asStatement() override { return this; }
  int equals(SQLTerm* /*other*/) override { return 0; }
  int toSQL(String& /*out*/) override { return 0; }

  // ---- statement protocol ----
  virtual int reportProgress() { return 0; }
  virtual SQLDelete* asDelete() { return nullptr; }
  virtual SQLInsert* asInsert() { return nullptr; }
  virtual SQLQuery* asQuery() { return nullptr; }
  virtual SQLTransaction* asTransaction() { return nullptr; }
  virtual SQLUpdate* asUpdate() { return nullptr; }
  virtual SQLVerifyTable* asVerifyTable() { return nullptr; }
  virtual SQLView* asView() { return nullptr; }
  virtual int closeFiles() { return 0; }
  // Appends the plan text at an indentation level; options: 0x2 and 0x4
  // (see explain()); counter numbers the plan's lines.
  virtual int printPlan(String& /*out*/, int32_t /*level*/, int32_t /*options*/, int32_t* /*counter*/) {
    return 0;
  }
  // 1 for statements that define or change tables or views: the execution
  // core commits the running transaction before them.
  virtual int isDDL() { return 0; }
  // 1 for statements that rewrite the tables they hold exclusively (ALTER
  // TABLE): refused with -191 "file is in use" rather than waiting while
  // another connection's statement runs on such a table or waits for it.
  virtual int refusesTablesInUse() { return 0; }
  // 1 (and *flag set to 1) when the statement can be shown to give no row
  // without reading a record.
  virtual int isProvablyEmpty(int32_t* /*flag*/) { return 0; }
  // The statement with its conditions in normal form (new reference), or null.
  virtual SQLStatement* normalized() { return nullptr; }
  virtual SQLResult* result() { return nullptr; }
  // An aggregate found in the statement's HAVING reports itself here (the
  // reference passes); a statement that does not group releases it: 0.
  virtual int addAggregate(SQLExpr* aggregate, int noSearch);
  virtual int setCancelled(int on);
  // Whether this statement, run and reset, may run again in place of a new
  // reading of its text (only its parameter values bound anew): 0 unless a
  // kind of statement proves it. readyToRunAgain also asks that every table
  // the statement read still has the definition it was read with, and then
  // opens those tables as reading the text does.
  virtual int mayRunAgain() { return 0; }
  virtual int readyToRunAgain() { return 0; }
  // The tables of a run of a statement that may run again, added as
  // collectTables(tables, marks, 1) adds them, without a walk of every term:
  // 1 when done; 0 when the statement cannot tell (the caller walks it).
  virtual int collectRunTables(SQLTerms* /*tables*/, Vector* /*marks*/) { return 0; }
  virtual int setProgress(ProgressCallback callback, void* context, uint32_t low, uint32_t high);

  // ---- shared state ----
  // Set on this node, or asked of the run on this thread by another thread
  // (see run_cancel.h).
  int isCancelled() const {
    if ((flags_ & kCancelled) != 0) return 1;
    return run_cancel::anyPending() && run_cancel::currentRunCancelled() ? 1 : 0;
  }
  int isPrepared() const { return (flags_ & kPrepared) != 0 ? 1 : 0; }
  int setPrepared(int on);
  // The parser's mark: the text named one table (or view) and no other row
  // source, subqueries included.
  int isSingleSource() const { return (flags_ & kSingleSource) != 0 ? 1 : 0; }
  void setSingleSource(int on) { flags_ = on != 0 ? (flags_ | kSingleSource) : (flags_ & ~kSingleSource); }
  // Deletes the pending error and keeps err (ownership passes); 1.
  int setError(SQLErr* err);
  SQLErr* pendingError() const { return error_; }
  // The pending error, which the caller now owns; the statement keeps none.
  SQLErr* takeError();
  int32_t updateCount() const { return updateCount_; }
  void setUpdateCount(int32_t count) { updateCount_ = count; }

  // Makes one cell per placeholder of list (in order) and consumes the
  // list's reference. A missing list, an empty one, or an entry that is no
  // placeholder leaves the statement without cells.
  void bindParameters(SQLTerms* list);
  uint32_t parameterCount() const { return parameterCount_; }
  // The placeholder of cell i (borrowed), null beyond the cells.
  SQLPlaceHolder* parameter(uint32_t i) const;
  // Before each execution: cell i gets values[i] (borrowed; the placeholder
  // takes its own reference; null leaves it unbound), for i below the
  // smaller of the two counts.
  void setParameterValues(uint32_t count, SQLConst* const* values);

  int explain(String& out, int firstOption, int secondOption);
  int applyProgress();
  // Maps a percent of this statement's own work into its share of the range.
  uint32_t scalePercent(uint32_t percent) const;
  ProgressCallback progressCallback() const { return progress_; }
  void* progressContext() const { return progressContext_; }
  uint32_t progressRange() const { return progressRange_; }

 private:
  void releaseParameters();

  SQLErr* error_ = nullptr;                 // owned pending error
  uint32_t parameterCount_ = 0;
  SQLPlaceHolder** parameters_ = nullptr;   // owned heap array, a reference per cell
  void* progressContext_ = nullptr;         // borrowed, re-pointed after compaction
  ProgressCallback progress_ = nullptr;
  uint32_t progressRange_ = 0;              // low percent | high percent << 8; 0: all
  uint32_t flags_ = 0;                      // kCancelled, kPrepared, kSingleSource
  int32_t updateCount_ = 0;                 // rows the last execution changed
};

}  // namespace lomasql
