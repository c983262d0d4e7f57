// SQLTerm: the reference-counted root of every SQL object (statements,
// expressions, values, types, table files, encoders, native peers).
//
// Reference counting: a new term has one holder (extra count 0). Storing a
// term one was given keeps that reference; sharing a kept term adds one with
// addRef(); every holder ends with SQLTerm::release(). Counts are atomic, so
// shared singletons may be held by statements on several threads.
//
// Listed terms: a term that other threads may find through a list holding no
// reference (a table's file objects in its synchronizer) is marked so at
// construction (markListed). Its last release always takes the locked
// decrement, so tryAddRef, asked under the list's mutex, either adds a
// reference before that release (which then finds a holder left) or fails
// after it; and it calls leaveLists() before any destruction begins, so the
// term is out of every such list before any part of it is torn down.
//
// Every term also has a serial number, fixed at construction and never
// changed by compaction: the order key of address-ordered term lists
// (SQLTerms::insertUnique), which stays valid when blocks move.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/heap/heap_object.h"

namespace lomasql {

class String;
class Vector;
class SQLTerms;
class SQLAssign;
class SQLColumn;
class SQLConnection;
class SQLExpr;
class SQLFile;
class SQLFunc;
class SQLIterator;
class SQLOrder;
class SQLPlaceHolder;
class SQLStatement;
class SQLStmt;
class SQLSynchronizer;
class SQLTable;
class SQLType;
class SQLVariable;

class SQLTerm : public HeapObject {
 public:
  SQLTerm();
  SQLTerm(const SQLTerm& other);  // a new term: count 0, its own serial
  SQLTerm& operator=(const SQLTerm&) { return *this; }  // counts and serials stay
  ~SQLTerm() override = default;

  // Identity by default.
  virtual int equals(SQLTerm* other);

  // Type tests: null here; a class answers its own with itself.
  virtual SQLAssign* asAssign() { return nullptr; }
  virtual SQLColumn* asColumn() { return nullptr; }
  virtual SQLConnection* asConnection() { return nullptr; }
  virtual SQLExpr* asExpr() { return nullptr; }
  virtual SQLFile* asFile() { return nullptr; }
  virtual SQLFunc* asFunc() { return nullptr; }
  virtual SQLIterator* asIterator() { return nullptr; }
  virtual SQLOrder* asOrder() { return nullptr; }
  virtual SQLPlaceHolder* asPlaceHolder() { return nullptr; }
  virtual SQLStatement* asStatement() { return nullptr; }
  virtual SQLStmt* asStmt() { return nullptr; }
  virtual SQLSynchronizer* asSynchronizer() { return nullptr; }
  virtual SQLTable* asTable() { return nullptr; }
  virtual SQLTerms* asTerms() { return nullptr; }
  virtual SQLType* asType() { return nullptr; }
  virtual SQLVariable* asVariable() { return nullptr; }

  // Base: warning "SQLTerm::clone: not supported" (102), null.
  virtual SQLTerm* clone();
  virtual int prepare() { return 1; }
  virtual int refersTo(SQLTerm* /*term*/) { return 0; }
  virtual int totalCount() { return 0; }
  virtual int execute() { return 0; }
  // Adds the tables this term touches to tables (each once) and marks the
  // ones it only reads in marks; flag 1: the term only reads.
  virtual void collectTables(SQLTerms* /*tables*/, Vector* /*marks*/, int /*flag*/) {}
  virtual void reset() {}
  // Appends the term's SQL text; 0 when nothing could be written.
  virtual int toSQL(String& /*out*/) { return 0; }

  SQLTerm* addRef();
  // A listed term: this with one reference more, or null when its last
  // holder has let go (its destruction has begun or is about to). Ask only
  // while the term cannot be freed meanwhile (under the mutex of the list
  // that names it, which leaveLists takes).
  SQLTerm* tryAddRef();
  // This with one reference more when nobody but its first holder holds it
  // (extraRefs() 0), else null: a claim of a free term that two threads
  // cannot both win. Ask only while the term cannot be freed meanwhile.
  SQLTerm* claimUnheld();
  // A listed term whose last holder has let go (other terms: false).
  bool isGoing() const;
  // Drops one reference; destroys the term at the last one and returns 1
  // then (and for null); 0 while holders remain.
  static int release(SQLTerm* term);
  // Equality that holds for two nulls and never calls through a null.
  static bool same(SQLTerm* a, SQLTerm* b) { return a == nullptr || b == nullptr ? a == b : a->equals(b) != 0; }

  int32_t extraRefs() const;  // holders beyond the first
  uint32_t serial() const { return serial_; }

 protected:
  // Marks a new term as listed (see above); in its constructor, before any
  // other thread can see it.
  void markListed();
  // Called once, on the releasing thread, when the last holder of a listed
  // term lets go, before its destructor runs: the term leaves every list
  // that names it without a reference.
  virtual void leaveLists() {}

 private:
  // Added to the count of a listed term while it lives; its last release
  // leaves kListed - 1 (below the mark: going).
  static constexpr int32_t kListed = 0x40000000;

  int32_t refs_;     // extra holders (+ kListed); touched only through std::atomic_ref
  uint32_t serial_;  // creation order, stable across compaction
};

// Process-wide switches of the SQL text forms (read and set without a lock).
// Each setter takes on (non-zero) or off and returns 1.
int isFullText();
int setFullText(int on);
int textFlag2();
int textFlag3();
int setTextFlag3(int on);
int textFlag4();
int setTextFlag4(int on);
int textFlag5();
int setTextFlag5(int on);
// Set (on the calling thread only) while a text is made that the engine
// will parse again, a view's file: names in it must resolve there as they
// did where the text came from.
int isStoredText();
int setStoredText(int on);

// Appends min(2 * level, 64) blanks.
String& appendIndent(String& out, int level);
String& appendNewline(String& out);
// The mask of the upper half of a 32-bit flag word.
inline constexpr int32_t minusOneHigh() { return -65536; }

}  // namespace lomasql
