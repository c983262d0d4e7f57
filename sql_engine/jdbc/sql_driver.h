// SQLDriver: the native peer of com.loma.sql.Driver, where the engine is
// entered. It checks URLs, makes connections for a database directory,
// keeps per directory its lock file, its recovery files and whether it
// needs recovery (DatabaseDirectory), and replays logs on request.
//
// Contracts:
//  - The driver's lock guards the connection list and the directories.
//    Lock order: a connection's lock, then the driver's, then a
//    connection's list lock (the error hand-over), then a statement's state
//    lock; a commit takes the driver's lock while it holds its connection's.
//  - Connections hold a reference to their driver, so releasing the
//    driver's handle never frees it under a live connection; the driver
//    lists its connections without references (each removes itself).
//  - One open-file registry per driver, shared by every connection and by
//    recovery.
//  - A directory that was removed, replaced or moved away (its lock file is
//    no longer the one the driver holds) is forgotten at the next connect
//    to its path, its unused open files with it, once none of its
//    connections is open; until then that connect is refused (821).
//  - A directory nothing uses any more (its last connection gone, or a
//    recover with none open) and with nothing due (DatabaseDirectory::idle)
//    is forgotten: its open files are closed (their cached pages go with
//    them), its lock file is let go, so another process may work in it, and
//    the next connect takes the lock anew and reads the directory afresh.
//    A directory that needs recovery keeps its lock until it is recovered.
//  - Making a driver sets the process's NUMERIC decimals to six
//    (FixedPoint::setDefaultDecimals), for good.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sql_engine/foundation/heap/fast_mutex_sem.h"
#include "sql_engine/foundation/terms/jni_object.h"

namespace lomasql {

class DatabaseDirectory;
struct RecoveryPassphrase;
class SQLConnection;
class SQLErr;
class SQLFiles;
class SQLRecoveryFile;
class SQLTerms;

class SQLDriver : public JNIObject {
 public:
  SQLDriver();
  ~SQLDriver() override;
  SQLDriver(const SQLDriver&) = delete;
  SQLDriver& operator=(const SQLDriver&) = delete;
  void relocate() override;
  JNIObject* asDriverPeer() override { return this; }

  // A new connection (one reference for the caller) for an accepted URL,
  // or none: for a URL that is not the engine's (*refused stays null), or
  // with *refused set to a copy of the reasons (the directory is held by
  // another driver, or needs recovery), owned by the caller.
  SQLConnection* connect(const char* url, SQLErr** refused);
  // Clears the directory's errors, then replays, packs and clears its logs.
  // 1 on success; otherwise 0 and *errors receives a copy of what the
  // directory holds (possibly none), owned by the caller. passphrases: the
  // keys of enciphered tables the logs name (DatabaseDirectory::recover).
  int recover(const char* url, SQLErr** errors, const std::vector<RecoveryPassphrase>* passphrases = nullptr);

  // For commits: a log of the connection's directory marked in use, or
  // none while the directory needs recovery or that log still holds
  // changes. tables: the names of the tables the commit writes
  // (SQLRecoveryFile::tablesOf), or none for any. The pending clear of
  // every other log that names one of them (of every other log, for none)
  // is on disk when it returns; the log's header read and those syncs run
  // after the driver's lock is let go, so commits wait for the device in
  // parallel.
  SQLRecoveryFile* acquireRecoveryFile(DatabaseDirectory* directory, const std::vector<std::string>* tables = nullptr);
  void releaseRecoveryFile(DatabaseDirectory* directory, SQLRecoveryFile* log);
  // Before a statement rewrites tables outside the log (DDL): every
  // pending clear of the directory's logs on disk. None, or the error,
  // which also makes the directory need recovery (as addError); a copy of
  // the directory's errors when it needs recovery already.
  SQLErr* settleLogs(DatabaseDirectory* directory);
  // The directory needs recovery because of err: kept in its chain and
  // handed to every connection of that directory.
  void addError(DatabaseDirectory* directory, const SQLErr& err);
  // A copy of the directory's chain (none when it is usable).
  SQLErr* directoryErrors(DatabaseDirectory* directory);

  void addConnection(SQLConnection* connection);
  // The last connection of a directory to leave puts the pending clears of
  // its logs on disk.
  void removeConnection(SQLConnection* connection);
  // A connection that let go of everything it had open, before it lets go
  // of its directory: the directory is forgotten when nothing else uses it.
  void leaveDirectory(DatabaseDirectory* directory);
  uint32_t connectionCount();
  SQLFiles* files() const { return files_; }

 private:
  // The directory of a normalised URL, made when new; under the lock.
  DatabaseDirectory* directoryFor(const char* normalizedUrl);
  // Whether a connection of the directory is open; under the lock.
  bool hasConnections(const DatabaseDirectory* directory) const;
  // Forgets the directory when nobody but the list and holders more
  // references hold it, no connection lists it, nothing of it is due and
  // no open file of it is in use; under the lock.
  void forgetIfUnused(DatabaseDirectory* directory, int32_t holders);
  // The replay of recover, under its holds of the tables.
  int recoverHeld(const char* normalizedUrl, SQLErr** errors, const std::vector<RecoveryPassphrase>* passphrases);

  SQLTerms* connections_;  // owned list, no references
  SQLTerms* directories_;  // owned list, one reference each
  SQLFiles* files_;        // one reference: the shared open-file registry
  FastMutexSem lock_;
};

}  // namespace lomasql
