// Bodies of the DatabaseMetaData natives: product and driver names and
// versions, terms, limits, capability flags, the keyword and function
// lists, the connection's URL and read-only flag, the catalog queries
// (tables, table types, columns, index information, types), which answer
// the handle of a new result set or 0 when they cannot be answered, and
// the catalog queries the engine has no catalog for, which answer no result
// set (0). Every answer first finds the peer ("invalid object" otherwise); a
// required name that is null throws "invalid argument" before that. Texts
// go to Java unconverted: they are ASCII.
#include "sql_engine/jdbc/jni_natives.h"

#include <initializer_list>

#include "sql_engine/foundation/terms/java_exceptions.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/jdbc/database_meta_data_peer.h"
#include "sql_engine/jdbc/driver_url.h"
#include "sql_engine/jdbc/java_text.h"
#include "sql_engine/jdbc/result_set_peer.h"
#include "sql_engine/jdbc/peer_lookup.h"
#include "sql_engine/jdbc/sql_keywords.h"

namespace lomasql::jni {
namespace {

// Answers a Java metadata object's questions about the product, its limits, its capabilities and
// its catalog. Fixed answers go through small helpers that check the peer and then give a
// constant; the others look the peer up and ask it, or fill a text from a shared list. A catalog
// query hands Java the int handle of a result set, with 0 for none. A failure is a pending Java
// exception beside a neutral value (null, 0 or false), so the value alone does not tell a failure
// from a real answer. Nothing here keeps state between calls.
constexpr const char* kProductName = "LOMASQL";

// The check comes first so that no Java string is made once an exception is pending. NewStringUTF
// copies the characters, so text stays the caller's; the callers pass constants.
jstring textAnswer(JNIEnv* env, jobject self, const char* text) {
  return peerExists(env, self, PeerKind::kDatabaseMetaData) ? env->NewStringUTF(text) : nullptr;
}

jstring versionAnswer(JNIEnv* env, jobject self) {
  if (!peerExists(env, self, PeerKind::kDatabaseMetaData)) return nullptr;
  // The buffer is filled only once the object is known to be valid, and it may go at the return
  // because NewStringUTF has copied its characters by then.
  String version;
  driverVersionString(version);
  return env->NewStringUTF(version.data());
}

// The 0 for an invalid object is also a regular answer of many limits, so only the pending
// exception tells the two apart.
jint numberAnswer(JNIEnv* env, jobject self, jint value) { return peerExists(env, self, PeerKind::kDatabaseMetaData) ? value : 0; }

// The && binds tighter than the ?:, so this reads (exists && value) ? true : false. The peer test
// has to stand on the left: with value first, a capability that is false would skip the test and
// an invalid object would go unreported.
jboolean flagAnswer(JNIEnv* env, jobject self, bool value) {
  return peerExists(env, self, PeerKind::kDatabaseMetaData) && value ? JNI_TRUE : JNI_FALSE;
}

// A catalog query without a catalog: 0 (no result set) after the checks.
jint noResultSet(JNIEnv* env, jobject self, std::initializer_list<jstring> required) {
  // The names are tested in the order given and the first null ends the call, before the peer is
  // looked at: a null table on an invalid object reports the argument, not the object. An empty
  // list goes straight to the peer check.
  for (jstring name : required) {
    if (name == nullptr) {
      throwInvalidArgument(env);
      return 0;
    }
  }
  // Called for its exception alone. The answer is 0 whether or not the peer exists, so the result
  // is not used.
  peerExists(env, self, PeerKind::kDatabaseMetaData);
  return 0;
}

// The peer of this library behind a Java DatabaseMetaData, or null after
// "invalid object".
SQLDatabaseMetaData* metaDataPeer(JNIEnv* env, const PeerRef& peer) {
  // An empty reference means that the lookup has already thrown; throwing again here would be a
  // second exception on top of a pending one.
  if (!peer) return nullptr;
  // The pointer is borrowed from peer and takes no reference of its own, so the caller has to keep
  // its PeerRef for as long as it uses the result.
  auto* metaData = dynamic_cast<SQLDatabaseMetaData*>(peer.get());
  if (metaData == nullptr) throwInvalidObject(env);  // a peer of another build
  return metaData;
}

// The handle Java gets for a catalog answer: the result set peer's, with
// the creation reference handed to Java's registration; 0 for none.
jint handOut(SQLResultSet* resultSet) {
  if (resultSet == nullptr) return 0;
  // The handle is read before the release because the reference given up here may be the last one,
  // after which the object could not be read any more.
  const jint handle = resultSet->handle();
  SQLTerm::release(resultSet);
  return handle;
}

// A catalog query about one table, whose name is required.
jint tableCatalog(JNIEnv* env, jobject self, jstring table, SQLResultSet* (SQLDatabaseMetaData::*query)(const char*)) {
  // Tested before the conversion below, so that a null name is reported as an argument error and
  // is never converted.
  if (table == nullptr) {
    throwInvalidArgument(env);
    return 0;
  }
  JavaUtfChars name(env, table);
  // Kept in a local until the return: the query below runs on a raw pointer taken from it.
  PeerRef peer = lookUpPeer(env, self, PeerKind::kDatabaseMetaData);
  SQLDatabaseMetaData* metaData = metaDataPeer(env, peer);
  // Both the peer and the converted name are needed. If either is missing the query is not run and
  // Java gets 0; a query that yields no result set also ends as 0, through handOut.
  return metaData != nullptr && name.get() != nullptr ? handOut((metaData->*query)(name.get())) : 0;
}

using TextAnswer = int (*)(String&);

// For texts that depend on no particular object: fill is a plain function, so the peer is looked
// up only to reject an invalid object and need not be cast to the engine's class.
jstring computedText(JNIEnv* env, jobject self, TextAnswer fill) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kDatabaseMetaData);
  if (!peer) return nullptr;
  String text;
  // The int that fill returns is not looked at; Java gets whatever text was put into the buffer.
  fill(text);
  return env->NewStringUTF(text.data());
}

}  // namespace


// Fixed texts.
jstring DatabaseMetaData_getDatabaseProductName(JNIEnv* env, jobject self) { return textAnswer(env, self, kProductName); }
// The driver gives the product's own name, and the two version texts below likewise come from one
// helper, so a caller cannot tell driver and database apart by them.
jstring DatabaseMetaData_getDriverName(JNIEnv* env, jobject self) { return textAnswer(env, self, kProductName); }
jstring DatabaseMetaData_getDatabaseProductVersion(JNIEnv* env, jobject self) { return versionAnswer(env, self); }
jstring DatabaseMetaData_getDriverVersion(JNIEnv* env, jobject self) { return versionAnswer(env, self); }
// The three terms are words for a caller's messages and promise no support: getCatalogsN,
// getSchemasN and getProceduresN answer 0, and the flags for catalogs and schemas in statements
// are false.
jstring DatabaseMetaData_getCatalogTerm(JNIEnv* env, jobject self) { return textAnswer(env, self, "CATALOG"); }
jstring DatabaseMetaData_getSchemaTerm(JNIEnv* env, jobject self) { return textAnswer(env, self, "SCHEMA"); }
jstring DatabaseMetaData_getProcedureTerm(JNIEnv* env, jobject self) { return textAnswer(env, self, "PROCEDURE"); }
jstring DatabaseMetaData_getCatalogSeparator(JNIEnv* env, jobject self) { return textAnswer(env, self, "."); }
// In JDBC a single space, not an empty text, says that identifiers cannot be quoted.
jstring DatabaseMetaData_getIdentifierQuoteString(JNIEnv* env, jobject self) { return textAnswer(env, self, " "); }
// The C++ literal is an escape itself: Java receives one backslash.
jstring DatabaseMetaData_getSearchStringEscape(JNIEnv* env, jobject self) { return textAnswer(env, self, "\\"); }
jstring DatabaseMetaData_getExtraNameCharacters(JNIEnv* env, jobject self) { return textAnswer(env, self, ""); }
jstring DatabaseMetaData_getSystemFunctions(JNIEnv* env, jobject self) { return textAnswer(env, self, ""); }

// Fixed numbers; 0 means no limit is known.
jint DatabaseMetaData_getDriverMajorVersion(JNIEnv* env, jobject self) { return numberAnswer(env, self, kDriverMajorVersion); }
jint DatabaseMetaData_getDriverMinorVersion(JNIEnv* env, jobject self) { return numberAnswer(env, self, kDriverMinorVersion); }
// In java.sql.Connection 2 is TRANSACTION_READ_COMMITTED. The value has to stay among those
// supportsTransactionIsolationLevel accepts, or the default would be a level the driver says it
// lacks.
jint DatabaseMetaData_getDefaultTransactionIsolation(JNIEnv* env, jobject self) { return numberAnswer(env, self, 2); }
// This and the column count below are real limits, unlike the zeros that follow. They are written
// out here rather than taken from a shared constant, so a change of the limit elsewhere does not
// reach them.
jint DatabaseMetaData_getMaxColumnNameLength(JNIEnv* env, jobject self) { return numberAnswer(env, self, 30); }
jint DatabaseMetaData_getMaxColumnsInTable(JNIEnv* env, jobject self) { return numberAnswer(env, self, 250); }
jint DatabaseMetaData_getMaxBinaryLiteralLength(JNIEnv* env, jobject self) { return numberAnswer(env, self, 0); }
jint DatabaseMetaData_getMaxCatalogNameLength(JNIEnv* env, jobject self) { return numberAnswer(env, self, 0); }
jint DatabaseMetaData_getMaxCharLiteralLength(JNIEnv* env, jobject self) { return numberAnswer(env, self, 0); }
jint DatabaseMetaData_getMaxColumnsInGroupBy(JNIEnv* env, jobject self) { return numberAnswer(env, self, 0); }
jint DatabaseMetaData_getMaxColumnsInIndex(JNIEnv* env, jobject self) { return numberAnswer(env, self, 0); }
jint DatabaseMetaData_getMaxColumnsInOrderBy(JNIEnv* env, jobject self) { return numberAnswer(env, self, 0); }
jint DatabaseMetaData_getMaxColumnsInSelect(JNIEnv* env, jobject self) { return numberAnswer(env, self, 0); }
jint DatabaseMetaData_getMaxConnections(JNIEnv* env, jobject self) { return numberAnswer(env, self, 0); }
jint DatabaseMetaData_getMaxCursorNameLength(JNIEnv* env, jobject self) { return numberAnswer(env, self, 0); }
jint DatabaseMetaData_getMaxIndexLength(JNIEnv* env, jobject self) { return numberAnswer(env, self, 0); }
jint DatabaseMetaData_getMaxProcedureNameLength(JNIEnv* env, jobject self) { return numberAnswer(env, self, 0); }
jint DatabaseMetaData_getMaxRowSize(JNIEnv* env, jobject self) { return numberAnswer(env, self, 0); }
jint DatabaseMetaData_getMaxSchemaNameLength(JNIEnv* env, jobject self) { return numberAnswer(env, self, 0); }
jint DatabaseMetaData_getMaxStatementLength(JNIEnv* env, jobject self) { return numberAnswer(env, self, 0); }
jint DatabaseMetaData_getMaxStatements(JNIEnv* env, jobject self) { return numberAnswer(env, self, 0); }
jint DatabaseMetaData_getMaxTableNameLength(JNIEnv* env, jobject self) { return numberAnswer(env, self, 0); }
jint DatabaseMetaData_getMaxTablesInSelect(JNIEnv* env, jobject self) { return numberAnswer(env, self, 0); }
jint DatabaseMetaData_getMaxUserNameLength(JNIEnv* env, jobject self) { return numberAnswer(env, self, 0); }

// Capabilities the engine has.
jboolean DatabaseMetaData_allTablesAreSelectable(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
jboolean DatabaseMetaData_isCatalogAtStart(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
// Low means that NULL counts as less than any value: it comes first in ascending order and last in
// descending order. The four flags on the place of NULL exclude one another, so the other three,
// further down, have to stay false while this one is true.
jboolean DatabaseMetaData_nullsAreSortedLow(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
// An identifier written as orders is kept as ORDERS, so a tool has to look for the upper-case
// name. The flags for lower-case and mixed-case storage below are false to agree with this one.
jboolean DatabaseMetaData_storesUpperCaseIdentifiers(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
// The ANSI92 flags form a ladder of entry, intermediate and full, each level including the one
// before. Only the first is claimed, so a higher flag may not turn true while a lower one is
// false.
jboolean DatabaseMetaData_supportsANSI92EntryLevelSQL(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
jboolean DatabaseMetaData_supportsAlterTableWithAddColumn(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
jboolean DatabaseMetaData_supportsAlterTableWithDropColumn(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
jboolean DatabaseMetaData_supportsColumnAliasing(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
jboolean DatabaseMetaData_supportsCorrelatedSubqueries(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
jboolean DatabaseMetaData_supportsDataDefinitionAndDataManipulationTransactions(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
jboolean DatabaseMetaData_supportsDifferentTableCorrelationNames(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
jboolean DatabaseMetaData_supportsGroupBy(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
// The outer join flags go together: limited and general support are claimed, full outer joins are
// not. A true full flag would require this one to be true as well.
jboolean DatabaseMetaData_supportsLimitedOuterJoins(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
// The ODBC grammar levels are a ladder too: minimum is claimed, core and extended are not.
jboolean DatabaseMetaData_supportsMinimumSQLGrammar(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
jboolean DatabaseMetaData_supportsMultipleTransactions(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
jboolean DatabaseMetaData_supportsNonNullableColumns(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
// These two speak of statements, which stay usable after a transaction ends. Whether an open
// result set survives it is a separate question, answered by the supportsOpenCursors flags.
jboolean DatabaseMetaData_supportsOpenStatementsAcrossCommit(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
jboolean DatabaseMetaData_supportsOpenStatementsAcrossRollback(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
jboolean DatabaseMetaData_supportsOuterJoins(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
jboolean DatabaseMetaData_supportsSubqueriesInComparisons(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
jboolean DatabaseMetaData_supportsSubqueriesInExists(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
jboolean DatabaseMetaData_supportsSubqueriesInIns(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
jboolean DatabaseMetaData_supportsSubqueriesInQuantifieds(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
jboolean DatabaseMetaData_supportsTableCorrelationNames(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
jboolean DatabaseMetaData_supportsTransactions(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
jboolean DatabaseMetaData_supportsUnion(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
jboolean DatabaseMetaData_supportsUnionAll(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
// A file for each table implies local files, so this flag may be true only while usesLocalFiles
// is.
jboolean DatabaseMetaData_usesLocalFilePerTable(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
jboolean DatabaseMetaData_usesLocalFiles(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }

// Capabilities the engine lacks.
// A NULL concatenated reads as the empty text: NULL || 'x' is 'x'.
jboolean DatabaseMetaData_nullPlusNonNullIsNull(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
// Agrees with supportsStoredProcedures, which is false, and with getProceduresN, which has no
// result set to give.
jboolean DatabaseMetaData_allProceduresAreCallable(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
// A table definition commits the open transaction before and after it.
jboolean DatabaseMetaData_dataDefinitionCausesTransactionCommit(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
// Has to be false while the flag above is true: a definition that commits the transaction is not
// ignored in it.
jboolean DatabaseMetaData_dataDefinitionIgnoredInTransactions(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_doesMaxRowSizeIncludeBlobs(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_nullsAreSortedAtEnd(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_nullsAreSortedAtStart(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_nullsAreSortedHigh(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_storesLowerCaseIdentifiers(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_storesLowerCaseQuotedIdentifiers(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_storesMixedCaseIdentifiers(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_storesMixedCaseQuotedIdentifiers(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_storesUpperCaseQuotedIdentifiers(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_supportsANSI92FullSQL(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_supportsANSI92IntermediateSQL(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
// The five catalog flags agree with getCatalogsN, which gives no result set; the five schema flags
// below do the same for getSchemasN.
jboolean DatabaseMetaData_supportsCatalogsInDataManipulation(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_supportsCatalogsInIndexDefinitions(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_supportsCatalogsInPrivilegeDefinitions(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_supportsCatalogsInProcedureCalls(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_supportsCatalogsInTableDefinitions(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
// The general form of the question; supportsConv, which takes a pair of types, has to answer false
// for each pair as long as this is false.
jboolean DatabaseMetaData_supportsConvert(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_supportsCoreSQLGrammar(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_supportsDataManipulationTransactionsOnly(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
// With supportsOrderByUnrelated also false, a caller should sort by plain columns that are in the
// select list.
jboolean DatabaseMetaData_supportsExpressionsInOrderBy(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_supportsExtendedSQLGrammar(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_supportsFullOuterJoins(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
// GROUP BY itself is supported; this flag and the next one narrow it. With both false, a caller
// should group only by columns that the select list contains.
jboolean DatabaseMetaData_supportsGroupByBeyondSelect(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_supportsGroupByUnrelated(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_supportsIntegrityEnhancementFacility(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_supportsLikeEscapeClause(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_supportsMixedCaseIdentifiers(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_supportsMixedCaseQuotedIdentifiers(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_supportsMultipleResultSets(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
// A result set keeps its rows until it is closed: commits and rollbacks close none.
jboolean DatabaseMetaData_supportsOpenCursorsAcrossCommit(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
jboolean DatabaseMetaData_supportsOpenCursorsAcrossRollback(JNIEnv* env, jobject self) { return flagAnswer(env, self, true); }
jboolean DatabaseMetaData_supportsOrderByUnrelated(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
// Positioned delete and update work on the current row of a cursor, commonly one opened with
// SELECT FOR UPDATE, so the two agree with supportsSelectForUpdate being false.
jboolean DatabaseMetaData_supportsPositionedDelete(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_supportsPositionedUpdate(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_supportsSchemasInDataManipulation(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_supportsSchemasInIndexDefinitions(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_supportsSchemasInPrivilegeDefinitions(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_supportsSchemasInProcedureCalls(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_supportsSchemasInTableDefinitions(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_supportsSelectForUpdate(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }
jboolean DatabaseMetaData_supportsStoredProcedures(JNIEnv* env, jobject self) { return flagAnswer(env, self, false); }

// Catalog queries without a catalog: no result set.
jint DatabaseMetaData_getBestRowIdentifierN(JNIEnv* env, jobject self, jstring, jstring, jstring table, jint, jboolean) {
  // Only the table is required here. The parameters without a name are not looked at, so a null
  // catalog or schema raises no error.
  return noResultSet(env, self, {table});
}
jint DatabaseMetaData_getCrossReferenceN(JNIEnv* env, jobject self, jstring, jstring, jstring primaryTable, jstring, jstring, jstring foreignTable) {
  // Both tables are required. With the primary table given and the foreign one null, the loop
  // passes the first name and throws at the second.
  return noResultSet(env, self, {primaryTable, foreignTable});
}
jint DatabaseMetaData_getImportedKeysN(JNIEnv* env, jobject self, jstring, jstring, jstring table) {
  return noResultSet(env, self, {table});
}
jint DatabaseMetaData_getExportedKeysN(JNIEnv* env, jobject self, jstring, jstring, jstring table) {
  return noResultSet(env, self, {table});
}
jint DatabaseMetaData_getPrimaryKeysN(JNIEnv* env, jobject self, jstring, jstring, jstring table) {
  return noResultSet(env, self, {table});
}
jint DatabaseMetaData_getVersionColumnsN(JNIEnv* env, jobject self, jstring, jstring, jstring table) {
  return noResultSet(env, self, {table});
}
jint DatabaseMetaData_getTablePrivilegesN(JNIEnv* env, jobject self, jstring, jstring, jstring table) {
  return noResultSet(env, self, {table});
}
jint DatabaseMetaData_getProcedureColumnsN(JNIEnv* env, jobject self, jstring, jstring, jstring name, jstring) {
  // The required name is the third text argument; the last one is not examined and may be null.
  return noResultSet(env, self, {name});
}
jint DatabaseMetaData_getColumnPrivilegesN(JNIEnv* env, jobject self, jstring, jstring, jstring name, jstring) {
  return noResultSet(env, self, {name});
}
jint DatabaseMetaData_getProceduresN(JNIEnv* env, jobject self, jstring, jstring, jstring) {
  // No name is required, so a null pattern passes and only an invalid object raises an exception.
  return noResultSet(env, self, {});
}
jint DatabaseMetaData_getCatalogsN(JNIEnv* env, jobject self) {
  return noResultSet(env, self, {});
}
jint DatabaseMetaData_getSchemasN(JNIEnv* env, jobject self) {
  return noResultSet(env, self, {});
}

// Catalog queries the engine answers.
jint DatabaseMetaData_getTabsN(JNIEnv* env, jobject self, jstring, jstring, jstring pattern, jstring types) {
  // Neither text is required: a null pattern or type list raises no "invalid argument" here. Both
  // conversions live until the return, because getTables reads their characters during the call.
  JavaUtfChars patternChars(env, pattern), typeChars(env, types);
  PeerRef peer = lookUpPeer(env, self, PeerKind::kDatabaseMetaData);
  SQLDatabaseMetaData* metaData = metaDataPeer(env, peer);
  return metaData != nullptr ? handOut(metaData->getTables(patternChars.get(), typeChars.get())) : 0;
}

jint DatabaseMetaData_getTableTypesN(JNIEnv* env, jobject self) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kDatabaseMetaData);
  SQLDatabaseMetaData* metaData = metaDataPeer(env, peer);
  // The peer returns null when its query cannot be prepared or run; handOut turns that into 0.
  return metaData != nullptr ? handOut(metaData->getTableTypes()) : 0;
}

jint DatabaseMetaData_getColumnsN(JNIEnv* env, jobject self, jstring, jstring, jstring table, jstring) {
  // The table name alone selects the answer; the catalog, the schema and the last text argument
  // are not passed on.
  return tableCatalog(env, self, table, &SQLDatabaseMetaData::getColumns);
}

jint DatabaseMetaData_getIndexInfoN(JNIEnv* env, jobject self, jstring, jstring, jstring table, jboolean, jboolean) {
  // As with the columns, only the table name reaches the query; the two flags do not change the
  // answer.
  return tableCatalog(env, self, table, &SQLDatabaseMetaData::getIndexInfo);
}

jint DatabaseMetaData_getTypeInfoN(JNIEnv* env, jobject self) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kDatabaseMetaData);
  SQLDatabaseMetaData* metaData = metaDataPeer(env, peer);
  return metaData != nullptr ? handOut(metaData->getTypeInfo()) : 0;
}

// Answers from the connection.
jboolean DatabaseMetaData_isReadOnly(JNIEnv* env, jobject self) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kDatabaseMetaData);
  SQLDatabaseMetaData* metaData = metaDataPeer(env, peer);
  // False covers three cases: a connection that is not read-only, a peer whose connection has been
  // detached, and an invalid object, of which only the last leaves an exception.
  return metaData != nullptr && metaData->isReadOnly() ? JNI_TRUE : JNI_FALSE;
}

jstring DatabaseMetaData_getURL(JNIEnv* env, jobject self) {
  PeerRef peer = lookUpPeer(env, self, PeerKind::kDatabaseMetaData);
  SQLDatabaseMetaData* metaData = metaDataPeer(env, peer);
  // The text is the peer's own copy of the URL, so it can still be given after the connection has
  // been detached.
  return metaData != nullptr ? env->NewStringUTF(metaData->url()) : nullptr;
}

jstring DatabaseMetaData_getNumericFunctions(JNIEnv* env, jobject self) {
  // This list and the two after it are computed from the function catalogue on each call, so they
  // follow the catalogue without an edit here.
  return computedText(env, self, SQLDatabaseMetaData::numericFunctions);
}

jstring DatabaseMetaData_getStringFunctions(JNIEnv* env, jobject self) {
  return computedText(env, self, SQLDatabaseMetaData::stringFunctions);
}

jstring DatabaseMetaData_getTimeDateFunctions(JNIEnv* env, jobject self) {
  return computedText(env, self, SQLDatabaseMetaData::timeDateFunctions);
}

// Answers with arguments or about the login.
jboolean DatabaseMetaData_supportsConv(JNIEnv* env, jobject self, jint, jint) { return flagAnswer(env, self, false); }

jboolean DatabaseMetaData_supportsTransactionIsolationLevel(JNIEnv* env, jobject self, jint level) {
  // Accepts 0, 1 and 2, which JDBC names none, read uncommitted and read committed. Repeatable
  // read (4) and serializable (8) fall outside the range and give false, as does a negative level.
  return flagAnswer(env, self, level >= 0 && level <= 2);
}

jstring DatabaseMetaData_getSQLKeywords(JNIEnv* env, jobject self) {
  if (!peerExists(env, self, PeerKind::kDatabaseMetaData)) return nullptr;
  String keywords;
  // Filled after the peer check, so an invalid object costs no list; the local buffer may go once
  // NewStringUTF has copied it.
  sqlKeywordsAnswer(keywords);
  return env->NewStringUTF(keywords.data());
}

// A connection is opened without a user name: the engine has no login.
jstring DatabaseMetaData_getUserName(JNIEnv* env, jobject self) {
  // Called only to raise the exception for an invalid object. Null is returned either way, so Java
  // has to take a null without an exception as "no user".
  peerExists(env, self, PeerKind::kDatabaseMetaData);
  return nullptr;
}

}  // namespace lomasql::jni
