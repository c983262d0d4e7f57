// SQLParser: turns the text of one SQL statement into one statement object,
// or into nothing when the text is wrong. A recursive-descent parser over
// the tokenizer's codes: every production is a member function that works
// on the current token and the one status word, and returns the parser so
// that a caller writes a production and then tests ok().
//
// Contracts:
//  - One thread at a time: the owner (a connection) holds its lock from
//    setting the error handler until it has cleared the failure mark.
//  - Errors reach the caller only through the error handler, called with an
//    error object that lives only during the call (the handler copies it).
//    The failure mark is set by every report and never cleared by a parse:
//    after a failure, the owner clears it with setFailed(0).
//  - Syntax errors are "hard": the first one of a reading is reported and
//    the reading winds down without consuming input. Name, rule and type
//    errors are "soft": reported where found, parsing goes on.
//  - The parser, its tokenizer and its name table live on the engine heap
//    and are re-pointed by compaction; no text the parser reports contains
//    a passphrase, and the copy of the statement text is wiped after each
//    parse.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_term.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/sql/parser/identifier_table.h"
#include "sql_engine/sql/parser/token_codes.h"
#include "sql_engine/sql/parser/tokenizer.h"

namespace lomasql {

class SQLAssign;
class SQLColumn;
class SQLAlias;
class SQLCondition;
class SQLConst;
class SQLEncoder;
class SQLExpr;
class SQLFunc;
class SQLOrder;
class SQLQuery;
class SQLStatement;
class SQLSubquery;
class SQLTable;
class SQLTerms;
class SQLType;

using ParseErrorHandler = void (*)(void* userData, SQLErr* error);

// Makes the operator prototypes every parser shares and registers their
// relocation; runs at library load (sqlInitialize). 1 on success.
int makeParserOperators();

struct SourcePosition {
  int32_t line = 0;
  int32_t column = 0;
};

class SQLParser : public SQLTerm {
 public:
  // Status word bits.
  static constexpr uint32_t kHardError = 0x01;
  static constexpr uint32_t kAbsent = 0x02;
  static constexpr uint32_t kNameError = 0x10;
  static constexpr uint32_t kTypeMismatch = 0x40;
  static constexpr uint32_t kSoftBits = ~kHardError;

  // Aggregate context bits.
  static constexpr uint32_t kAggHaving = 0x01;
  static constexpr uint32_t kAggRefused = 0x02;
  static constexpr uint32_t kAggSelectItem = 0x04;
  static constexpr uint32_t kAggSeen = 0x10;

  // Kind flags of resolveName.
  static constexpr uint32_t kFindSecond = 0x0800;
  static constexpr uint32_t kTableScope = 0x2000;
  static constexpr uint32_t kLookUp = 0x4000;
  static constexpr uint32_t kQuiet = 0x8000;

  // tables: the connection's table directory (a reference is handed over;
  // null allowed). userData is re-pointed after compaction: null or the
  // start of a heap block (the connection passes itself).
  SQLParser(SQLTerm* tables, ParseErrorHandler handler, void* userData);
  SQLParser(const SQLParser&) = delete;
  SQLParser& operator=(const SQLParser&) = delete;
  ~SQLParser() override;
  void relocate() override;

  void init(SQLTerm* tables, ParseErrorHandler handler, void* userData);
  int setErrorHandler(ParseErrorHandler handler, void* userData);
  int setFailed(int value) {
    failed_ = value;
    return 1;
  }
  int failed() const { return failed_; }
  SQLTerm* tables() const { return tables_; }

  // ---- entry ----
  // One statement; ? not allowed. endName names the end of the text in
  // messages ("end of input" when null); with endName, text after a
  // complete statement is an error.
  SQLStatement* parse(const char* text, const char* endName);
  // One statement whose ? become its parameters, numbered in parse order.
  SQLStatement* parsePrepared(const char* text, const char* endName);
  // One value expression in the given aggregate context (kAggRefused: no
  // aggregate allowed); ? become placeholders when prepared. keepNames
  // reads it among the names declared so far (the tables of a query being
  // read) instead of a fresh name table.
  SQLExpr* parseExpressionText(const char* text, const char* endName, uint32_t aggregateContext,
                               bool prepared, bool keepNames = false);
  SQLTerms* placeholders() const { return placeholders_; }
  // Row sources the last whole-text parse read: every table or view name,
  // query in FROM and subquery counts one.
  uint32_t rowSourcesRead() const { return rowSourcesRead_; }

  void setInput(CharSource source, void* sourceData, int32_t line, int32_t column, const char* text,
                bool reset, const char* endName);
  void setText(const char* text, int32_t line, int32_t column, bool reset, const char* endName);

  // ---- token operations ----
  bool ok() const { return status_ == 0; }
  uint32_t status() const { return status_; }
  void clearStatus(uint32_t mask) { status_ &= ~mask; }
  bool hardError() const { return (status_ & kHardError) != 0; }
  bool advance();
  bool isAt(uint32_t code) const { return !hardError() && token_ == code; }
  SQLParser& accept(uint32_t code);
  SQLParser& expect(uint32_t code);
  SQLParser& expectEnd(const char* what);
  uint32_t token() const { return token_; }
  const char* tokenText() const;
  SourcePosition position() const;

  // ---- error reports ----
  void reportError(int32_t code, const char* text1, const char* text2, SourcePosition at);
  void reportExpected(const char* what);
  void reportUndefined(const char* kindText);
  void reportAmbiguous(const char* kindText);
  void reportDefinedTwice(const char* kindText);
  void reportTypeMismatch(SQLType* expected, SQLType* actual, SourcePosition at);
  void reportOpenComment();

  // ---- statements ----
  SQLParser& parseStatement(SQLStatement*& out, bool allowNone);
  SQLParser& parseStatementWithPlaceholders(SQLStatement*& out, bool allowNone);
  SQLParser& parseTransaction(SQLStatement*& out);
  // Copies the select list's tokens into out, each at its line and column,
  // up to the FROM of this query; returns the code that ended the copy.
  uint32_t copySelectList(String& out);

  // ---- names ----
  // Opens a new scope; with every scope open, the statement is refused
  // with 814 (its names would land in an outer scope and clash there).
  int32_t pushScope();
  int popScope() { return idTable_->popScope(); }
  int32_t nextScopeNumber() const { return idTable_->nextScopeNumber(); }
  SQLIdTable* idTable() const { return idTable_; }
  SQLParser& resolveName(SQLIdInfo*& out, uint32_t kindFlags, bool optional);
  // Registers a table of a FROM clause or of a statement: iterator is what
  // the name stands for (an iterator over the table, or a view), name its
  // own name, columns its column list (may be null). With withAlias an
  // identifier that follows declares the alias (*aliasOut receives it).
  // keepCurrent leaves the table's scope open and the table current.
  SQLParser& registerTable(SQLTerm* iterator, const char* name, SQLTerms* columns, bool withAlias,
                           bool keepCurrent, SQLIdInfo** infoOut);
  SQLParser& columnReference(SQLExpr*& out, bool optional);
  SQLIdInfo* queryScope() const { return queryScope_; }
  // Opens a query's scope list over the enclosing one's (the query grammar).
  void beginQueryScope();
  void endQueryScope(SQLIdInfo* saved);
  SQLIdInfo* currentTable() const { return currentTable_; }
  void setCurrentTable(SQLIdInfo* info) { currentTable_ = info; }

  // ---- operands ----
  SQLParser& parseLiteral(SQLExpr*& out, bool optional);
  SQLParser& parseTypedLiteral(SQLExpr*& out, bool optional);
  SQLParser& parseSystemConstant(SQLExpr*& out, bool optional);
  SQLParser& parseAggregate(SQLExpr*& out, bool optional);
  int checkAggregateOperand();
  int checkArgument(SQLFunc* prototype, int32_t index, SQLExpr* argument, SourcePosition at, int32_t count);
  int unifyTypes(SQLExpr* first, SQLExpr* second, SourcePosition at);
  SQLParser& parseExpressionList(SQLTerms*& out, bool optional);
  SQLParser& parseIntegerConstant(int32_t& out, bool optional);
  SQLParser& parseStringConstant(String& out);
  SQLParser& parseComparisonOperator(int32_t& out);
  SQLParser& parseQuantifier(int32_t& out);
  uint32_t aggregateContext() const { return aggregateContext_; }
  void setAggregateContext(uint32_t context) { aggregateContext_ = context; }

  // ---- expressions ----
  SQLParser& parseExpression(SQLExpr*& out, bool optional, bool ownParens, bool rowValue);
  SQLParser& parseArithmetic(SQLExpr*& out, int level, bool optional);
  SQLParser& parseFunctionCall(SQLExpr*& out, bool optional);
  SQLParser& parseEscape(SQLExpr*& out, bool optional);

  // ---- conditions ----
  // Condition context bits.
  static constexpr uint32_t kLeftOperand = 0x01;
  static constexpr uint32_t kAfterOr = 0x02;
  static constexpr uint32_t kInList = 0x04;
  static constexpr uint32_t kSeveralTables = 0x08;
  static constexpr uint32_t kMarkedRight = 0x10;
  // Query mode bit: inside the WHERE clause of a SELECT.
  static constexpr uint32_t kWhereOfSelect = 0x100;

  // level 0 OR, 1 AND, 2 NOT, 3 a predicate.
  SQLParser& parseCondition(SQLCondition*& out, int level, bool optional);
  // WHERE, HAVING and parenthesised conditions. parenFloor: for a
  // condition in a parenthesis a predicate opened, the count of pending
  // parentheses with that one; an expression that closes it (a group
  // "(a + 1) = 2", a row value "(a, b) IN ...") ends the condition there,
  // so the AND and OR after it join it at the level of the parenthesis.
  SQLParser& parseSearchCondition(SQLCondition*& out, bool optional, uint32_t parenFloor = 0);
  // One condition text read like parseExpressionText; whereOfSelect reads
  // it as the WHERE clause of a SELECT (where the outer-join mark may
  // stand).
  SQLCondition* parseConditionText(const char* text, const char* endName, bool whereOfSelect, bool keepNames);
  // For a comparison: unifies the operand types; 1 for other conditions.
  int checkComparisonTypes(SQLCondition* condition, SourcePosition at);
  uint32_t queryMode() const { return queryMode_; }
  void setQueryMode(uint32_t mode) { queryMode_ = mode; }
  // The subquery of a predicate (EXISTS, IN, ALL/ANY/SOME) is read by the
  // query grammar, which installs its reader here: it reads a parenthesised
  // query's body at SELECT (leftList: the expressions its select items must
  // match, or null) and answers absent elsewhere when optional.
  using SubqueryReader = SQLParser& (*)(SQLParser& parser, SQLSubquery*& out, SQLTerms* leftList, bool optional);
  static void setSubqueryReader(SubqueryReader reader);
  SQLParser& parseSubquery(SQLSubquery*& out, SQLTerms* leftList, bool optional);

  // ---- queries ----
  // Installs the query grammar as the reader of subqueries and of view
  // definitions; runs at library load.
  static void installQueryGrammar();
  // A query at statement level ("SELECT" or "(" first; absent otherwise).
  SQLParser& parseQueryStatement(SQLStatement*& out);
  // A query expression with UNION [ALL], INTERSECT and MINUS (left
  // associative, parentheses group). mode: 1 a computed item needs an alias
  // and * is refused, 2 subquery (ORDER BY refused), 4 statement, 0 a view
  // with column names. leftList (one reference taken over, may be null):
  // the expressions the select items must match in number and type.
  SQLParser& parseQuery(SQLQuery*& out, bool optional, uint32_t mode, SQLTerms* leftList);
  // One SELECT: the select list is copied, FROM read, then the copy parsed.
  SQLParser& parseSelect(SQLQuery*& out, bool optional, uint32_t mode, SQLTerms* leftList);
  // A table or view with an optional alias, or a parenthesised query.
  // enclosing: the scopes the query whose FROM this is inherited (null for
  // none); a parenthesised query sees those, never the items beside it.
  SQLParser& parseFromItem(SQLTerm*& out, bool optional, const SQLIdInfo* enclosing);
  SQLParser& parseSelectItem(SQLExpr*& out, bool optional);
  SQLParser& parseOrderItem(SQLOrder*& out);
  // A GROUP BY or ORDER BY item: a select-list position or a column,
  // resolved against the selection query (-152 when it names no item).
  SQLParser& selectionReference(SQLOrder*& out);
  // A column name of a view being defined.
  SQLParser& declareAlias(SQLAlias*& out, bool optional);
  // The rest of CREATE VIEW after its keywords.
  SQLParser& parseViewDefinition(SQLStatement*& out);

  // ---- definitions ----
  SQLParser& parseTypeSpec(SQLType*& out, bool optional);
  SQLParser& parseLength(int32_t& out, bool optional);
  // The identifier naming a table or view to be created; out is its name
  // (empty when none was read).
  SQLParser& parseTableName(String& out, bool optional);
  // A column definition: declares its name in the current table's scope
  // (info receives the entry, whose owner the caller sets to the column it
  // makes) and reads its type (a new reference) and key flags (1 INDEX,
  // 2 UNIQUE, 4 PRIMARY KEY).
  SQLParser& parseColumnDefinition(SQLIdInfo*& info, SQLType*& type, int32_t& flags, bool optional);
  SQLParser& parseEncoding(SQLEncoder*& out);
  // Reports -134 at `at` for a type without a JDBC type code.
  void refuseUnsupportedType(SQLType* type, SourcePosition at);
  // A column definition as a new column of table (may be null) owning its
  // name's entry; null when no definition was read.
  SQLColumn* parseNewColumn(SQLTerm* table);

  // ---- table statements ----
  // A table or view named by an identifier: the table opened at once
  // through the directory, else the view read from its view file by a
  // parser of its own. out receives a new reference or nothing; optional
  // answers nothing (status unchanged) when no identifier is there.
  SQLParser& parseTableReference(SQLTable*& out, bool optional);
  // parseTableReference, then the table registered under its name (and
  // with aliasAllowed an alias that follows); out is what the name stands
  // for in the statement. keepScope leaves the table's scope open and the
  // table current (ALTER TABLE, VERIFY TABLE).
  SQLParser& parseTableWithAlias(SQLTable*& out, bool optional, bool aliasAllowed, bool keepScope);
  // CREATE TABLE (only with tablesAllowed) and CREATE VIEW (view files).
  SQLParser& parseCreate(SQLStatement*& out, bool tablesAllowed);
  SQLParser& parseCreateTable(SQLStatement*& out) { return parseCreate(out, true); }
  SQLParser& parseAlter(SQLStatement*& out);
  SQLParser& parseDrop(SQLStatement*& out);
  SQLParser& parsePassphrase(SQLStatement*& out);
  SQLParser& parseVerify(SQLStatement*& out);
  // The rest of CREATE VIEW after its two keywords (the view's name, its
  // column names, AS and the query), read by the query grammar, which
  // installs it; out receives the view. Without a reader CREATE VIEW is a
  // syntax error.
  using ViewDefinitionReader = SQLParser& (*)(SQLParser& parser, SQLStatement*& out);
  static void setViewDefinitionReader(ViewDefinitionReader reader);
  // The first keyword of a statement form: consumed (true), or absent
  // without consuming anything (false).
  bool beginStatement(uint32_t keyword);
  // out = statement, unless a hard error is pending: then it is released.
  SQLParser& finishStatement(SQLStatement* statement, SQLStatement*& out);

  // ---- data-change statements ----
  SQLParser& parseInsert(SQLStatement*& out);
  SQLParser& parseDelete(SQLStatement*& out);
  SQLParser& parseUpdate(SQLStatement*& out);
  // SET items separated by ","; only the first may be optional. out
  // receives a new list of SQLAssign.
  SQLParser& parseAssignments(SQLTerms*& out, bool optional);
  // One SET item: a column = value, or a parenthesised column list = a
  // parenthesised query. A column named by an earlier item (earlierTargets,
  // may be null, the columns appended to it) is refused.
  SQLParser& parseAssignment(SQLAssign*& out, bool optional, SQLTerms* earlierTargets);
  // The scopes of a data-change statement: its own and a query scope in
  // which its table's columns resolve; the enclosing query scope is
  // returned for closeChangeScope().
  SQLIdInfo* openChangeScope();
  void closeChangeScope(SQLIdInfo* enclosing);
  // Reports -192 at `at` when the table (a view) cannot be modified.
  void refuseUnmodifiable(SQLTable* table, SourcePosition at);
  // "(" column references separated by "," ")"; out receives a new list of
  // the columns found, count the number of items read.
  SQLParser& parseTargetColumns(SQLTerms*& out, uint32_t& count);
  // Reports -110 at `at` when targets holds a column of column's name.
  void refuseRepeatedTarget(SQLTerms* targets, SQLExpr* column, SourcePosition at);
  // Reports -192 at `at` when the column is one no change may write: the
  // record number, the placeholder column or a read-only key, also as the
  // column of a view over it.
  void refuseReadOnlyTarget(SQLExpr* column, SourcePosition at);

 private:
  // Both whole-statement entries: parse, check the end, and leave no names,
  // placeholders or input text behind whatever the outcome.
  SQLStatement* parseWholeText(const char* text, const char* endName, bool prepared);
  static int nextChar(void* self);
  void report(int32_t code, const char* text1, const char* text2, SourcePosition at, uint32_t bit);
  // Expressions and conditions read inside each other (function arguments,
  // subqueries) recurse; past kMaxNesting levels the statement is refused
  // (814) instead of the reading running out of stack. A Nesting lives for
  // the reading of one level; false when it refused the statement.
  static constexpr uint32_t kMaxNesting = 200;
  class Nesting {
   public:
    explicit Nesting(SQLParser& parser);
    ~Nesting() { --parser_.nesting_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    bool ok() const { return ok_; }

   private:
    SQLParser& parser_;
    bool ok_;
  };
  // A chain of one operator (a OR b OR c, a + b + c, A UNION B UNION C)
  // makes a tree as deep as the chain is long, and every walk of that tree
  // (a run, its text, its release) recurses that deep: past kMaxChainDepth
  // links along one path through nested chains the statement is refused
  // (814) instead of a walk running out of stack. A set operation's walk
  // takes several times an operator's stack: it counts as kSetLinkWeight
  // links. An IN list is no chain and has no such bound.
  static constexpr uint32_t kMaxChainDepth = 2000;
  static constexpr uint32_t kSetLinkWeight = 4;
  class ChainLinks {
   public:
    explicit ChainLinks(SQLParser& parser) : parser_(parser) {}
    ~ChainLinks() { parser_.chainDepth_ -= links_; }
    ChainLinks(const ChainLinks&) = delete;
    ChainLinks& operator=(const ChainLinks&) = delete;
    // One more link of the given weight; false when it refused the statement.
    bool add(uint32_t weight = 1);

   private:
    SQLParser& parser_;
    uint32_t links_ = 0;
  };
  void resetNames();
  // Fills functionPrototypes_ and registers every function name in scope 0.
  void registerFunctionNames();
  void wipeInput();
  // The expression grammar's pieces.
  SQLParser& parsePrimary(SQLExpr*& out, bool optional);
  // Applies the operators of level (and, for level 0, of level 1 first)
  // with left as the first left operand.
  SQLParser& continueArithmetic(SQLExpr*& out, int level, SQLExpr* left);
  // The prototype's build over arguments; a fold that fails with a value
  // fault (an overflow) is reported at the call's position.
  SQLExpr* buildChecked(SQLFunc* prototype, SQLTerms* arguments, SourcePosition at);
  SQLExpr* buildOperator(SQLFunc* prototype, SQLExpr* left, SQLExpr* right, SourcePosition at);
  SQLFunc* operatorAt(int level);
  // The predicate forms after a left operand (comparison, quantified,
  // BETWEEN, LIKE, IN, IS NULL).
  SQLParser& parsePredicate(SQLCondition*& out, bool optional);
  SQLParser& parsePredicateTail(SQLCondition*& out, SQLExpr* left, SourcePosition at);
  // The checks of the outer-join mark after a column; consumes the mark and
  // gives the marked column (or the column when there is no mark).
  SQLExpr* readOuterJoinMark(SQLExpr* column);
  SQLTerm* outerJoinParent(SQLTerm* table) const;
  // The name a table is registered under ("???" when none).
  const char* tableNameOf(SQLTerm* table);
  // The query grammar's pieces.
  SQLParser& parseQueryTerm(SQLQuery*& out, bool optional, uint32_t mode, SQLTerms* leftList, bool& parenthesised);
  SQLParser& readSelectList(SQLTerms*& out, SQLTerms* leftList);
  SQLParser& readOrderList(SQLTerms* list, bool orderItems);
  static SQLParser& readSubquery(SQLParser& parser, SQLSubquery*& out, SQLTerms* leftList, bool optional);
  static SQLParser& readViewDefinition(SQLParser& parser, SQLStatement*& out);

  uint32_t inputOffset_;          // next byte for the tokenizer, an offset into inputText_
  char* inputText_;               // owned copy of the statement text
  SQLIdInfo* queryScope_;         // owned: scopes visible to unqualified names
  uint32_t conditionContext_;     // flags of the condition grammar
  SQLIdTable* idTable_;           // owned name table with its scope stack
  char* endOfInputName_;          // owned: how messages name the end
  void* errorUserData_;           // first argument of the error handler
  ParseErrorHandler errorHandler_;
  int32_t failed_;                // failure mark
  uint32_t status_;               // status word of the production in progress
  SQLTerms* functionPrototypes_;  // one reference: the function prototypes
  uint32_t token_;                // the current token
  SQLTerm* outerJoinTable_;       // not owned
  SQLTerms* outerJoins_;          // owned, not owning: pairs (outer-joined table, its partner)
  uint32_t openParens_;           // parentheses consumed ahead of an expression
  uint32_t conditionFloor_ = 0;   // the current search condition's parenFloor
  bool droppingView_ = false;     // the table reference read is the one DROP VIEW names
  bool viewsTooDeep_ = false;     // a view read here, or inside a view read here, went past
                                  // the depth of views inside views
  bool readsViewFile_ = false;    // this parser reads a view's file for another parser
  SQLIdInfo* currentTable_;       // not owned: the table names resolve to
  SQLIdInfo* besideScope_;        // not owned: while a query in FROM is read, the scopes
                                  // of its FROM's query, for names found nowhere nearer
  SQLTerms* placeholders_;        // one reference while parsing prepared
  uint32_t queryMode_;
  SourcePosition aggregatePosition_;  // keyword of the last aggregate allowed
  uint32_t aggregateContext_;
  SQLTerm* tables_;               // one reference: the connection's table directory
  SQLTerm* selectionQuery_;       // one reference or null
  SQLTokenizer* tokenizer_;       // owned
  uint32_t rowSourcesRead_;       // row sources read since the whole-text parse began
  uint32_t nesting_;              // expressions and conditions being read inside each other
  uint32_t chainDepth_ = 0;       // links of the operator chains being read, outermost first
};

}  // namespace lomasql
