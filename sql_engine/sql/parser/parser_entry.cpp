// The parser's entry points, token operations, error reports, statement
// dispatch, transaction statements and the select-list copy.
#include <cstring>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/foundation/values/sql_expr.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/sql/exec/sql_statement.h"
#include "sql_engine/sql/exec/transaction_statement.h"
#include "sql_engine/sql/parser/sql_parser.h"
#include "sql_engine/sql/parser/token_table.h"

namespace lomasql {

namespace {

// Turns the text of a statement or expression into a tree, or gives null when an error was
// reported. setInput copies the text, points the tokenizer at it and reads the first token, so a
// production decides by looking at the current token. status_ tells how the last step went and
// advance clears it, while failed_ remembers a report across later tokens. A hard error stops the
// token operations; name and type errors let parsing go on, and the result is dropped at the end.
// Both whole-text entries finish by releasing the placeholders and wiping the text.
constexpr uint32_t kIdTableBuckets = 300;
const char* const kDefaultEndName = "end of input";

// Writes a string token (its decoded text with its quotes) so that the
// tokenizer reads it back as the same text; an open string stays open.
void appendEscapedString(String& out, const char* text, bool closed) {
  const uint32_t length = static_cast<uint32_t>(std::strlen(text));
  // Without this return the unsigned length - 1 below would wrap around for an empty text.
  if (length == 0) return;
  const char quote = text[0];
  // A closed 'ab' has length 4, so its body is 4 - 1 - 1 = 2 characters; an open 'ab has length 3
  // and also gives 2. A lone quote is never taken for its own closing quote.
  const bool hasClose = closed && length >= 2;
  out.appendChar(quote);
  appendStringLiteralBody(out, text + 1, length - 1 - (hasClose ? 1 : 0), quote);
  if (hasClose) out.appendChar(quote);
}

}  // namespace

SQLParser::SQLParser(SQLTerm* tables, ParseErrorHandler handler, void* userData)
    : inputOffset_(0),
      inputText_(nullptr),
      queryScope_(nullptr),
      conditionContext_(0),
      idTable_(nullptr),
      endOfInputName_(nullptr),
      errorUserData_(nullptr),
      errorHandler_(nullptr),
      failed_(0),
      status_(0),
      functionPrototypes_(nullptr),
      token_(tok::kIllegal),
      outerJoinTable_(nullptr),
      outerJoins_(nullptr),
      openParens_(0),
      currentTable_(nullptr),
      besideScope_(nullptr),
      placeholders_(nullptr),
      queryMode_(0),
      aggregateContext_(kAggRefused),
      tables_(nullptr),
      selectionQuery_(nullptr),
      tokenizer_(nullptr),
      rowSourcesRead_(0),
      nesting_(0) {
  // The pointers must be null by now, because init releases the old value of those it sets.
  init(tables, handler, userData);
}

SQLParser::~SQLParser() {
  // Must come first: it reads both the text and the tokenizer, which are freed below.
  wipeInput();
  Heap::hpDelete(inputText_);
  delete queryScope_;
  delete idTable_;
  Heap::hpDelete(endOfInputName_);
  SQLTerm::release(functionPrototypes_);
  SQLTerm::release(placeholders_);
  SQLTerm::release(tables_);
  SQLTerm::release(selectionQuery_);
  SQLTerm::release(outerJoins_);
  delete tokenizer_;
  currentTable_ = nullptr;
}

// Passes the address of each pointer so that it can be updated when the heap moves blocks. That
// includes pointers the destructor does not free, such as currentTable_ and besideScope_: they
// would go stale just the same.
void SQLParser::relocate() {
  Heap::hpRelocate(&inputText_);
  Heap::hpRelocate(&queryScope_);
  Heap::hpRelocate(&idTable_);
  Heap::hpRelocate(&endOfInputName_);
  Heap::hpRelocate(&errorUserData_);
  Heap::hpRelocate(&functionPrototypes_);
  Heap::hpRelocate(&outerJoinTable_);
  Heap::hpRelocate(&outerJoins_);
  Heap::hpRelocate(&currentTable_);
  Heap::hpRelocate(&besideScope_);
  Heap::hpRelocate(&placeholders_);
  Heap::hpRelocate(&tables_);
  Heap::hpRelocate(&selectionQuery_);
  Heap::hpRelocate(&tokenizer_);
}

void SQLParser::init(SQLTerm* tables, ParseErrorHandler handler, void* userData) {
  // The parser takes over the caller's reference to the tables. Passing the list it already holds
  // must not release it, or tables_ would be left dangling.
  if (tables != tables_) SQLTerm::release(tables_);
  tables_ = tables;
  token_ = tok::kIllegal;
  delete queryScope_;
  queryScope_ = nullptr;
  delete idTable_;
  idTable_ = new SQLIdTable(kIdTableBuckets);
  registerFunctionNames();
  conditionContext_ = 0;
  errorHandler_ = handler;
  errorUserData_ = userData;
  failed_ = 0;
  Heap::hpDelete(endOfInputName_);
  endOfInputName_ = nullptr;
  outerJoinTable_ = nullptr;
  SQLTerm::release(outerJoins_);
  outerJoins_ = nullptr;
  aggregateContext_ = kAggRefused;
  queryMode_ = 0;
  currentTable_ = nullptr;
  SQLTerm::release(placeholders_);
  placeholders_ = nullptr;
  SQLTerm::release(selectionQuery_);
  selectionQuery_ = nullptr;
  delete tokenizer_;
  tokenizer_ = nullptr;
}

int SQLParser::setErrorHandler(ParseErrorHandler handler, void* userData) {
  errorHandler_ = handler;
  errorUserData_ = userData;
  return 1;
}

int SQLParser::nextChar(void* self) {
  auto* parser = static_cast<SQLParser*>(self);
  if (parser->inputText_ == nullptr) return -1;
  // Going through unsigned char keeps bytes from 0x80 up positive, so 0xFF comes back as 255 and
  // not as the -1 that means the end. The offset does not move past the final zero, so further
  // calls keep answering -1.
  const unsigned char c = static_cast<unsigned char>(parser->inputText_[parser->inputOffset_]);
  if (c == 0) return -1;
  ++parser->inputOffset_;
  return c;
}

void SQLParser::wipeInput() {
  // The text may hold a passphrase: it does not outlive the parse in clear.
  if (inputText_ != nullptr) std::memset(inputText_, 0, std::strlen(inputText_));
  if (tokenizer_ != nullptr) tokenizer_->wipeText();
}

void SQLParser::setInput(CharSource source, void* sourceData, int32_t line, int32_t column, const char* text,
                         bool reset, const char* endName) {
  // The old text has to be overwritten before its block is freed, as the pointer is gone
  // afterwards.
  wipeInput();
  Heap::hpDelete(inputText_);
  inputText_ = Heap::hpStrDup(text != nullptr ? text : "");
  inputOffset_ = 0;
  Heap::hpDelete(endOfInputName_);
  endOfInputName_ = Heap::hpStrDup(endName != nullptr ? endName : kDefaultEndName);
  if (tokenizer_ != nullptr) {
    tokenizer_->reset(source, sourceData, line, column);
  } else {
    // parseSelect parks its tokenizer and sets the pointer to null, so the select-list pass gets a
    // second one here and the parked one keeps its place in the statement.
    tokenizer_ = new SQLTokenizer(source, sourceData, line, column);
  }
  // The select-list pass comes without reset, because it needs the scopes that the FROM clause has
  // just filled.
  if (reset) {
    status_ = 0;
    currentTable_ = nullptr;
    besideScope_ = nullptr;
    viewsTooDeep_ = false;
    delete queryScope_;
    queryScope_ = nullptr;
    queryMode_ = 0;
    conditionContext_ = 0;
    openParens_ = 0;
    outerJoinTable_ = nullptr;
    SQLTerm::release(outerJoins_);
    outerJoins_ = nullptr;
    if (idTable_->count() > 0) resetNames();
  }
  // Comes last, since reading the first token already calls the source, which for setText reads
  // inputText_ at inputOffset_.
  advance();
}

// Line and column say where counting starts. The select-list pass gives the list's place in the
// statement, so its errors point into the original text.
void SQLParser::setText(const char* text, int32_t line, int32_t column, bool reset, const char* endName) {
  setInput(&SQLParser::nextChar, this, line, column, text, reset, endName);
}

void SQLParser::resetNames() {
  // The function names stay from one statement to the next: only the names
  // a statement declared go.
  if (idTable_->keptCount() != 0) {
    idTable_->resetToKept();
    return;
  }
  // With no kept names to fall back to, the table is emptied completely and the function names
  // have to be entered again.
  idTable_->reset();
  registerFunctionNames();
}

SQLStatement* SQLParser::parse(const char* text, const char* endName) {
  return parseWholeText(text, endName, false);
}

SQLStatement* SQLParser::parsePrepared(const char* text, const char* endName) {
  return parseWholeText(text, endName, true);
}

SQLStatement* SQLParser::parseWholeText(const char* text, const char* endName, bool prepared) {
  setText(text, 1, 1, true, endName);
  rowSourcesRead_ = 0;
  SQLStatement* statement = nullptr;
  if (prepared) {
    parseStatementWithPlaceholders(statement, false);
  } else {
    parseStatement(statement, false);
  }
  // Both tests are needed: a name error sets a status bit that the next advance clears, and only
  // failed_ still knows of it at the end.
  bool bad = !ok() || failed_ != 0;
  // With a null endName the rest of the text is not checked, so a statement followed by more
  // tokens is accepted.
  if (!bad && endName != nullptr) bad = !expectEnd(endName).ok();
  if (bad) {
    SQLTerm::release(statement);
    statement = nullptr;
  }
  // A statement read from one row source names no other table, view or
  // subquery anywhere: what its reader may keep depends on that table only.
  if (statement != nullptr && rowSourcesRead_ == 1) statement->setSingleSource(1);
  delete queryScope_;
  queryScope_ = nullptr;
  resetNames();
  currentTable_ = nullptr;
  SQLTerm::release(placeholders_);
  placeholders_ = nullptr;
  // The outer-join pairs point at the statement's tables without holding
  // them: a statement that failed half-way released its tables, and the
  // next heap compaction would follow the pairs into freed memory.
  outerJoinTable_ = nullptr;
  SQLTerm::release(outerJoins_);
  outerJoins_ = nullptr;
  wipeInput();
  return statement;
}

SQLExpr* SQLParser::parseExpressionText(const char* text, const char* endName, uint32_t aggregateContext,
                                        bool prepared, bool keepNames) {
  // keepNames leaves the scopes and declared names of an earlier parse in place, so that the
  // expression can refer to them.
  setText(text, 1, 1, !keepNames, endName);
  SQLTerm::release(placeholders_);
  placeholders_ = prepared ? new SQLTerms(0, 10) : nullptr;
  const uint32_t savedContext = aggregateContext_;
  aggregateContext_ = aggregateContext;
  SQLExpr* expression = nullptr;
  parseExpression(expression, false, true, false);
  bool bad = !ok() || failed_ != 0;
  // Unlike parseWholeText, this checks for the end even without an endName.
  if (!bad) bad = !expectEnd(endName != nullptr ? endName : kDefaultEndName).ok();
  if (bad) {
    SQLTerm::release(expression);
    expression = nullptr;
  }
  aggregateContext_ = savedContext;
  if (!keepNames) {
    resetNames();
    currentTable_ = nullptr;
  }
  SQLTerm::release(placeholders_);
  placeholders_ = nullptr;
  wipeInput();
  return expression;
}

// ---- token operations ----

bool SQLParser::advance() {
  // This clears hard errors too, so callers must test hardError before they move on, as accept and
  // expect do.
  status_ = 0;
  token_ = tokenizer_ != nullptr ? tokenizer_->next() : tok::kEndOfInput;
  // An open comment is reported at once. An illegal token only gives false here; reportExpected
  // names it when the grammar finds it in place of what it wanted.
  if (token_ == tok::kOpenComment) {
    reportOpenComment();
    return false;
  }
  return token_ != tok::kIllegal;
}

SQLParser& SQLParser::accept(uint32_t code) {
  if (hardError()) return *this;
  if (token_ == code) {
    advance();
  } else {
    // Overwrites the whole status, which is why a hard error has to return before this point.
    status_ = kAbsent;
  }
  return *this;
}

SQLParser& SQLParser::expect(uint32_t code) {
  // After a hard error a chain of expect calls does nothing, so only the first fault is reported.
  if (hardError()) return *this;
  if (token_ != code) {
    reportExpected(tokenName(code));
  } else {
    advance();
  }
  return *this;
}

SQLParser& SQLParser::expectEnd(const char* what) {
  // The test is for the end of input whatever the argument says; what only supplies the wording of
  // the report.
  if (hardError() || token_ == tok::kEndOfInput) return *this;
  reportExpected(what);
  return *this;
}

const char* SQLParser::tokenText() const { return tokenizer_ != nullptr ? tokenizer_->text() : ""; }

SourcePosition SQLParser::position() const {
  if (tokenizer_ == nullptr) return {};
  return {tokenizer_->line(), tokenizer_->column()};
}

// ---- error reports ----

void SQLParser::report(int32_t code, const char* text1, const char* text2, SourcePosition at, uint32_t bit) {
  if (errorHandler_ != nullptr) {
    auto* err = new SQLErr(code, text1, text2, at.line, at.column);
    errorHandler_(errorUserData_, err);
    // The error object lives only for the duration of the handler's call.
    delete err;
  }
  // The bit decides how parsing continues: kHardError makes productions give up, while kNameError
  // and kTypeMismatch let them go on and find further errors.
  status_ |= bit;
  failed_ = 1;
}

void SQLParser::reportError(int32_t code, const char* text1, const char* text2, SourcePosition at) {
  report(code, text1, text2, at, kNameError);
}

// Level kMaxNesting is still accepted and the next one refused. The caller has to test ok() and
// return, as parseFromItem does; the hard error keeps the outer levels from reporting again.
SQLParser::Nesting::Nesting(SQLParser& parser) : parser_(parser), ok_(++parser.nesting_ <= kMaxNesting) {
  if (!ok_ && !parser.hardError()) {
    parser.report(814, "Statement nested too deeply", nullptr, parser.position(), kHardError);
  }
}

// Bounds trees that grow in a loop, where Nesting sees no recursion: in parseQuery each UNION
// makes the query so far the left child of a new one, so a long chain becomes a deep tree.
bool SQLParser::ChainLinks::add(uint32_t weight) {
  links_ += weight;
  parser_.chainDepth_ += weight;
  if (parser_.chainDepth_ <= kMaxChainDepth) return true;
  if (!parser_.hardError()) {
    parser_.report(814, "Statement nested too deeply", nullptr, parser_.position(), kHardError);
  }
  return false;
}

void SQLParser::reportExpected(const char* what) {
  if (hardError()) return;
  String detail(what != nullptr ? what : "");
  detail.append(", got ");
  if (token_ == tok::kEndOfInput) {
    // At the end of the text, reportExpected("statement") gives "statement, got end of input"; in
    // the select-list pass the name is "end of select list".
    detail.append(endOfInputName_ != nullptr ? endOfInputName_ : kDefaultEndName);
  } else {
    detail.append(tokenName(token_));
    if (token_ == tok::kIllegal) {
      detail.append(" '");
      detail.append(tokenText());
      detail.append("'");
    }
  }
  report(-131, "Expected", detail.data(), position(), kHardError);
}

void SQLParser::reportOpenComment() { report(-131, "Open comment", nullptr, position(), kHardError); }

void SQLParser::reportUndefined(const char* kindText) {
  // Takes the name from the current token, so it must be called before advancing past it. The two
  // reports below work the same way.
  String detail(tokenText());
  detail.append(" undefined");
  report(-143, kindText, detail.data(), position(), kNameError);
}

void SQLParser::reportAmbiguous(const char* kindText) {
  String detail(tokenText());
  detail.append(" ambiguous");
  report(-144, kindText, detail.data(), position(), kNameError);
}

void SQLParser::reportDefinedTwice(const char* kindText) {
  String detail(tokenText());
  detail.append(" defined twice");
  report(-110, kindText, detail.data(), position(), kNameError);
}

void SQLParser::reportTypeMismatch(SQLType* expected, SQLType* actual, SourcePosition at) {
  String detail("expected ");
  // A type that is missing or writes nothing shows as a question mark; with both missing the text
  // is "expected ? , got ? ".
  if (expected == nullptr || expected->toSQL(detail) == 0) detail.append("? ");
  detail.append(", got ");
  if (actual == nullptr || actual->toSQL(detail) == 0) detail.append("? ");
  report(-131, "Type mismatch,", detail.data(), at, kTypeMismatch);
}

// ---- statements ----

SQLParser& SQLParser::parseStatement(SQLStatement*& out, bool allowNone) {
  delete queryScope_;
  queryScope_ = nullptr;
  out = nullptr;
  // The statement forms in the order they are tried; each answers absent,
  // consuming nothing, when its first keyword is not there. The grammars of
  // queries, INSERT, DELETE, UPDATE, CREATE, ALTER, DROP, PASSPHRASE and
  // VERIFY join this list ahead of and behind the transaction statements.
  using Form = SQLParser& (SQLParser::*)(SQLStatement*&);
  static constexpr Form kForms[] = {&SQLParser::parseQueryStatement, &SQLParser::parseInsert, &SQLParser::parseDelete, &SQLParser::parseUpdate,
                                    &SQLParser::parseCreateTable, &SQLParser::parseAlter, &SQLParser::parseDrop,
                                    &SQLParser::parsePassphrase,   &SQLParser::parseVerify,
                                    &SQLParser::parseTransaction};
  for (Form form : kForms) {
    if ((status_ & ~kAbsent) != 0) break;
    // Removes the absent answer of the form before, so that it is not taken for the outcome of the
    // next one.
    status_ &= ~kAbsent;
    (this->*form)(out);
    if (out != nullptr) break;
  }
  if (out == nullptr && !allowNone) reportExpected("statement");
  // A form can deliver a complete statement despite name or type errors, and such a statement must
  // not reach the caller.
  if (failed_ != 0) {
    SQLTerm::release(out);
    out = nullptr;
  }
  return *this;
}

SQLParser& SQLParser::parseStatementWithPlaceholders(SQLStatement*& out, bool allowNone) {
  SQLTerm::release(placeholders_);
  placeholders_ = new SQLTerms(0, 10);
  parseStatement(out, allowNone);
  if (out != nullptr) {
    out->bindParameters(placeholders_);
  } else {
    SQLTerm::release(placeholders_);
  }
  // The list has gone to the statement or been released, so the pointer is dropped; otherwise
  // parseWholeText would release it a second time.
  placeholders_ = nullptr;
  return *this;
}

SQLParser& SQLParser::parseTransaction(SQLStatement*& out) {
  int32_t kind;
  if (isAt(tok::kBegin)) {
    kind = SQLTransaction::kBegin;
  } else if (isAt(tok::kCommit)) {
    kind = SQLTransaction::kCommit;
  } else if (isAt(tok::kRollback)) {
    kind = SQLTransaction::kRollback;
  } else {
    status_ = kAbsent;
    return *this;
  }
  advance();
  accept(tok::kTransaction);
  // The word TRANSACTION is optional. For a plain BEGIN, accept leaves kAbsent, which would look
  // as if no statement had been found.
  clearStatus(kAbsent);
  // Advancing past the keyword can itself fail hard, for instance on an open comment.
  out = hardError() ? nullptr : new SQLTransaction(kind);
  return *this;
}

uint32_t SQLParser::copySelectList(String& out) {
  if (tokenizer_ == nullptr) return tok::kEndOfInput;
  uint32_t code = token_;
  // The token that ends the copy becomes the current one: the grammar goes
  // on with it (FROM, or the error it names).
  struct Current {
    uint32_t& token;
    uint32_t& code;
    ~Current() { token = code; }
  } current{token_, code};
  // Counts SELECTs still waiting for their FROM. In "(SELECT A FROM T) FROM U" the inner SELECT
  // raises it to 1, the first FROM lowers it to 0 and is copied, and the second ends the copy.
  int32_t depth = 0;
  int32_t line = tokenizer_->line();
  int32_t column = tokenizer_->column();  // column of the copy's end
  for (;;) {
    if (code == tok::kFrom) {
      if (depth == 0) return code;
      --depth;
    }
    // Ends the copy without a report; parseSelect's expect for FROM then names the token found.
    if (code == tok::kEndOfInput || code == tok::kIllegal || code == tok::kOpenComment) return code;
    if (code == tok::kSelect) ++depth;
    // Place the token at its own line and column, so that the second
    // reading reports positions in the statement text.
    for (; line < tokenizer_->line(); ++line) {
      out.appendChar('\n');
      column = 1;
    }
    // If A stands at column 8 and B at 12 after a comma at 9, the copy has reached column 10 and
    // gets two spaces. Skipped comments turn into blanks in the same way.
    for (; column < tokenizer_->column(); ++column) out.appendChar(' ');
    const uint32_t before = out.length();
    if (code == tok::kStringConstant || code == tok::kOpenString) {
      // The tokenizer hands out strings decoded, so a plain append could end the string early on
      // the second reading.
      appendEscapedString(out, tokenizer_->text(), code == tok::kStringConstant);
    } else {
      out.append(tokenizer_->text());
    }
    column += static_cast<int32_t>(out.length() - before);
    code = tokenizer_->next();
  }
}

}  // namespace lomasql
