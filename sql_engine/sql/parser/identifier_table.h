// The parser's name table: every name a statement may use while it is read
// (function names, FROM tables under their names or aliases, their columns,
// select-list aliases, columns of a table being defined), each declared in
// a numbered scope. SQLIdTable keeps the entries and the stack of open
// scopes; SQLIdInfo is what a name stands for.
//
// Contracts:
//  - Several entries may share a name; the newest is found first.
//  - An info's owner is not counted: the statement under construction holds
//    the objects, the table only points at them. Infos are deleted only by
//    reset() and by the table's destruction.
//  - Scope numbers start at 1 and are not reused until reset(); scope 0
//    means visible everywhere. At most kStackSlots - 1 scopes are open at
//    once: more than a statement within the parser's nesting bound opens.
//  - keepEntries() makes the present entries outlast resetToKept(), which
//    removes only the entries inserted since: the table is then exactly as it
//    was when they were kept (same chains, same order). Kept infos must not
//    be changed by the statements read in between.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/heap/heap_object.h"
#include "sql_engine/foundation/text/hash_tab.h"

namespace lomasql {

class SQLTerm;

// Item kinds (low byte of the kind word) and namespaces (high half).
namespace idkind {
inline constexpr uint32_t kTable = 0x1;
inline constexpr uint32_t kColumn = 0x2;
inline constexpr uint32_t kType = 0x4;
inline constexpr uint32_t kKeyword = 0x8;
inline constexpr uint32_t kFunction = 0x10;
inline constexpr uint32_t kConstant = 0x20;
inline constexpr uint32_t kColumns = 0x10000;
inline constexpr uint32_t kFunctions = 0x20000;
inline constexpr uint32_t kTables = 0x40000;
inline constexpr uint32_t kNamespaces = 0xFFFF0000u;
}  // namespace idkind

// The display text of an item kind ("table name", "column name", ...).
const char* kindName(uint32_t kind);

class SQLIdInfo : public HeapObject {
 public:
  // Adopts scopes (a 0-terminated heap array, or null for none).
  SQLIdInfo(uint32_t kind, int32_t* scopes, SQLTerm* owner);
  SQLIdInfo(const SQLIdInfo&) = delete;
  SQLIdInfo& operator=(const SQLIdInfo&) = delete;
  ~SQLIdInfo() override;
  void relocate() override;

  SQLTerm* owner() const { return owner_; }
  int setOwner(SQLTerm* owner) {
    owner_ = owner;
    return 1;
  }
  const char* name() const { return name_; }
  void setName(const char* name) { name_ = name; }
  uint32_t kind() const { return kind_; }
  uint32_t itemKind() const { return kind_ & 0xFFFF; }
  uint32_t namespaces() const { return kind_ & idkind::kNamespaces; }
  // The 0-terminated scope list, or null for none.
  const int32_t* scopes() const { return scopes_; }
  // Puts number at the front unless it is listed already; 1.
  int addScope(int32_t number);
  int32_t scopeCount() const;
  // Adds every scope of other (in its order, each at the front); 0 for null.
  int inheritScopes(const SQLIdInfo* other);

 private:
  SQLTerm* owner_;   // what the name stands for; not counted
  const char* name_; // the key text of the entry holding this info; not owned
  uint32_t kind_;    // item kind | namespaces
  int32_t* scopes_;  // owned 0-terminated heap array, or null
};

class SQLIdTable : public HashTab {
 public:
  // A query level opens a scope of its own and one for each table or
  // query of its FROM: room for every level the parser's nesting bound
  // (200) lets through, so that a name of a deep subquery still resolves in
  // its own scopes.
  static constexpr int32_t kStackSlots = 1000;

  explicit SQLIdTable(uint32_t requestedSize);
  ~SQLIdTable() override;
  void relocate() override;
  int freeValue(void** valueCell) override;

  // Removes every entry, closes every scope, restarts scope numbering.
  void reset();
  // Marks every present entry as kept.
  void keepEntries();
  // Removes the entries not kept, closes every scope, restarts scope
  // numbering.
  void resetToKept();
  uint32_t keptCount() const { return keptCount_; }
  // Opens scope number (0: a new number); the scope opened, 0 when all are
  // open already.
  int32_t pushScope(int32_t number);
  int popScope();
  int32_t nextScopeNumber() const { return lastScope_ + 1; }
  // The open scopes innermost first, 0-terminated.
  const int32_t* openScopes() const { return stack_ + top_; }
  int32_t innermostScope() const { return stack_[top_]; }

  // Declares name with info in scopes' first number (null: the innermost
  // open scope). Returns the info of a conflicting entry (same name, a
  // shared namespace, in the innermost open scope, scope 0 or one of
  // scopes), or null.
  SQLIdInfo* insert(const char* name, SQLIdInfo* info, const int32_t* scopes);
  // The newest entry of name sharing a namespace and visible in scopes (null:
  // the open scopes); with continueSearch, the next one after the last find.
  SQLIdInfo* lookup(const char* name, const int32_t* scopes, uint32_t namespaces, bool continueSearch);

 private:
  int32_t* stack_;     // owned heap array of kStackSlots scope numbers
  int32_t top_;        // index of the innermost open scope (kStackSlots - 1: none)
  int32_t lastScope_;  // last scope number handed out
  uint32_t keptCount_; // entries marked kept
};

}  // namespace lomasql
