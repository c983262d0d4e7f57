// SQLTables: the table directory of one database directory (one per
// connection, one per recovery run). It turns table and view names into file
// paths, hands out the table files from the driver's registry of open files
// (one synchronizer per table path), creates and registers the file object
// of a new table, deletes table and view files, keeps the passphrases of
// enciphered tables, and lists the directory's tables.
//
// Contracts:
//  - A name becomes a path only when it follows the identifier rule (a
//    letter, then letters, digits or '_', at most 30 characters); the path is
//    the directory, '/', the name lower-cased and the extension (".dbf",
//    ".vw", or ".d" for the LKT kind). The directory itself is never
//    case-folded. Names are known upper-cased (code page 850 letters too).
//  - It makes no SQLErr: results are a file (one reference for the caller),
//    a count or a truth value, and the calling statement words the error.
//  - Passphrases are kept in clear only because encoders are built from
//    them; they are wiped when replaced or destroyed and never written to a
//    file, a log or a message.
//  - Mutex order: the directory's mutex, then the registry's.
#pragma once

#include <cstdint>
#include <vector>

#include "sql_engine/foundation/heap/fast_mutex_sem.h"
#include "sql_engine/foundation/terms/sql_term.h"
#include "sql_engine/sql/store/sql_files.h"

namespace lomasql {

class SQLFile;
class SQLFiles;
class SQLSynchronizer;
class SQLTerms;
class String;
class StringTable;

// What an opening of a table noted for opening it again: the directory's
// generation then, the registry hash of the path, the upper-case name and
// the path, in one heap block the holder owns and relocates (one pointer in
// the holder, which stays small enough for the heap to move).
struct TableNote {
  struct Block {
    uint64_t generation;
    uint32_t hash;
    uint32_t fileSerial;  // the file object handed out last (see SQLFiles::claimFree)
    SQLFiles::ClaimHint hint;  // where a claim of it found it last
    char* text;  // owned, a block of its own: NAME, a NUL, the path, a NUL
  };
  Block* block = nullptr;
  TableNote() = default;
  TableNote(const TableNote&) = delete;
  TableNote& operator=(const TableNote&) = delete;
  ~TableNote() { forget(); }
  void forget();
  void relocate();
};

class SQLTables : public SQLTerm {
 public:
  static constexpr uint32_t kMaxNameLength = 30;

  // Copies the directory (none for null or empty); takes over the registry
  // reference, or makes a registry of 300 buckets.
  SQLTables(const char* directory, uint32_t cacheSize, SQLFiles* files);
  ~SQLTables() override;
  SQLTables(const SQLTables&) = delete;
  SQLTables& operator=(const SQLTables&) = delete;
  void relocate() override;

  // Whether a name may name a table or view file. On Windows the name of a
  // device (isDeviceName) may not: its file name would open the device.
  static bool isValidName(const char* name);
  // Whether the name, in any case, is one that Windows keeps for a device
  // in every directory and with every extension: CON, PRN, AUX, NUL, COM0
  // to COM9, LPT0 to LPT9. No new table or view takes one on any system,
  // so that every database directory stays usable on Windows.
  static bool isDeviceName(const char* name);
  // The path of a name: 1 from the name cache, 0 built, -1 (empty path) for
  // a name that breaks the identifier rule. The cache holds table paths: a
  // view's path (view set) is always built.
  int resolvePath(const char* name, String& path, int view, int lkt);
  // Appends a CHAR value per table (".dbf") and view (".vw") file whose name
  // matches the pattern ('*' and '?', any case; none: all) and whose type the
  // type text asks for ("TABLE", "VIEW"; none: both). The number appended.
  uint32_t listTables(SQLTerms* out, const char* pattern, const char* typeText);
  // The opened file of a table, or none; wrongPassphrase tells a passphrase
  // failure. With reopen an open file is opened afresh without its index.
  // reason, when given, receives why a file that exists could not be opened
  // (the store's error: which file, what is wrong), or stays as it was.
  SQLFile* openTable(const char* name, int* wrongPassphrase, int reopen, String* reason = nullptr);
  // openTable(name, wrongPassphrase, 0) for a statement that opens the same
  // table run after run: while nothing in the directory changed since the
  // opening noted in note, the noted path finds the free file object
  // without the name's checks, path lookup and hashing; otherwise (or when
  // none is free) openTable decides and note is made anew.
  // A free file object whose column list is prefer (the one the statement
  // was read with) is taken before the others.
  SQLFile* reopenTable(const char* name, TableNote* note, int* wrongPassphrase, SQLTerms* prefer = nullptr);
  // The registered, not yet written file object of a new table; none when a
  // file object of that path is registered, for the LKT kind, or a bad name.
  SQLFile* createTable(const char* name, int lkt);
  // Undoes createTable after the table's files could not be written: the
  // name and its file objects are forgotten.
  void abandonTable(const char* name);
  int dropTable(const char* name);
  int dropView(const char* name);
  // A process-wide mark that every drop of a table or view and every
  // rewrite of a table's files (ALTER TABLE, PACK, the settling of a
  // failed rewrite) advances, a rewrite once the table's file objects stand
  // on the new files. A statement is read without its tables' locks: a
  // drop (then perhaps a new table or view of the name) or a rewrite that
  // ran meanwhile may have left it naming files that are gone, or columns
  // at places they no longer have; a statement whose mark moved before it
  // holds its tables' locks is read again from its text.
  static uint64_t definitionMark();
  static void noteRewrite();
  // The synchronizers (a reference each) of this directory's tables whose
  // rewrite a failing disk left unsettled (file_swap.h), for the caller to
  // settle under each one's exclusive lock. Such a table without any file
  // object is settled here: under the registry's mutex, so that none is
  // made meanwhile.
  std::vector<SQLSynchronizer*> unsettledTables();
  // Test seam: called by openTable when a new file object has read the
  // table's headers and has not yet joined the table's other file objects
  // (null: none). Process-wide.
  using OpenedHook = void (*)(SQLFile* file);
  static void setOpenedHook(OpenedHook hook);
  // The passphrase of a table (none: the default passphrase).
  void setPassphrase(const char* passphrase, const char* name);
  // Sets out to the passphrase that applies to the name (empty when none).
  void passphraseFor(const char* name, String& out);
  // Sets out to the passphrase registered for that very table; false (out
  // empty) when the table has none of its own.
  bool ownPassphrase(const char* name, String& out);

  SQLFiles* files() const { return files_; }
  const char* directory() const { return directory_; }

 private:
  // NAME and its path; false for a bad name.
  bool nameAndPath(const char* name, String& upper, String& path, int view, int lkt, int* cached);
  // With the mutex held: the cached path of NAME (kept in the cache, valid
  // while the mutex is held and the cache unchanged), or none after the
  // path is built into built.
  const char* pathOf(const char* upper, const char* name, String& built, int view, int lkt);
  // With the mutex held: the passphrase that applies to NAME where it is
  // kept ("" for none); valid while the mutex is held.
  const char* passphraseOf(const char* upper);
  // The passphrase registered for the name itself, or null; the caller
  // holds the directory mutex.
  const char* registeredFor(const char* name) const;
  SQLFile* openFound(SQLFile* file, const char* passphrase, int reopen, int* wrongPassphrase, bool failedOpenIsWrong,
                     String* reason);
  SQLFile* openNoting(const char* name, int* wrongPassphrase, int reopen, String* reason, TableNote* note,
                      SQLTerms* prefer = nullptr);
  // With the mutex held: notes NAME's path as of this generation.
  void noteOpened(TableNote* note, const char* upper, const char* path, const SQLFile* file) const;

  char* directory_;           // owned heap copy, or null
  StringTable* cache_;        // NAME -> path
  SQLFiles* files_;           // one reference
  char* defaultPassphrase_;   // owned heap copy, or null
  StringTable* passphrases_;  // NAME -> passphrase, or null until the first
  FastMutexSem mutex_;
  // Advanced (under mutex_) whenever what a name opens may have changed: a
  // table made, dropped or abandoned, a view dropped, a passphrase set.
  uint64_t generation_;
};

}  // namespace lomasql
