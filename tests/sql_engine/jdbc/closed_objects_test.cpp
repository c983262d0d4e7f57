// The natives on closed objects and on objects another thread closes, called
// as Java calls them (the native bodies themselves, each inside the
// native-call guard, over fake Java objects that hold only their handles):
//  - every native family after its object, or an owner of it (statement,
//    connection), was closed or let go: a clear SQLException or the empty
//    answer, never a crash, and never a run or a binding reported as done;
//  - a result set read on one thread while another closes it, its
//    statement or its connection (the way java.sql closes them): each read
//    either finishes or throws, and the reader never touches freed rows;
//  - statements, a prepared statement and both metadata used on one thread
//    while java.sql closes their connection on another;
//  - one result set or statement used by two threads at once: the calls
//    take turns, every row is stepped onto once, no value is torn;
//  - the metadata peers handed to Java are freed with their owners.
// It is built for the race detector too (preset tsan).
#include <gtest/gtest.h>

#include <jni.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/jdbc/jni_natives.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"
#include "tests/sql_engine/jdbc/fake_java.h"
#include "tests/sql_engine/jdbc/native_frame.h"
#include "tests/sql_engine/jdbc/sql_layer_at_load.h"

namespace lomasql {
namespace {

using testing_jdbc::FakeJava;
using testing_jdbc::FakeObject;
using testing_jdbc::FakeString;
using testing_jdbc::inFrame;

constexpr int kRows = 300;  // rows of ITEMS: K = 0..299, C = 'c' K
constexpr int32_t kInvalidObject = 888;  // also "statement is closed"
constexpr int32_t kNoColumn = -159;      // a getter on a closed result set
constexpr int32_t kNoColumnName = -143;  // findColumn on a closed result set

// One native call as Java makes it: inside the guard, on this thread's env.
template <class F>
auto call(F&& f) {
  return inFrame(std::forward<F>(f));
}

// The Java objects of one connection: its statement with a query's result
// set and metadata, a prepared statement with one placeholder, and the
// connection's metadata.
struct JavaObjects {
  FakeObject driver, connection, statement, prepared, resultSet, resultSetMeta, databaseMeta;
};

// What java.sql's Connection.close does: the result set let go, the
// statements closed and let go, then the connection (a missing one, handle
// 0, just answers "invalid object").
void closeLikeJava(JavaObjects& o, JNIEnv* env) {
  {
    const jint handle = o.resultSet.This;
    o.resultSet.This = 0;
    call([&] { return jni::ResultSet_destroy(env, o.resultSet.get(), handle), 0; });
  }
  for (FakeObject* s : {&o.statement, &o.prepared}) {
    const jint handle = s->This;
    call([&] { return jni::Statement_closeN(env, s->get()), 0; });
    s->This = 0;
    call([&] { return jni::Statement_destroy(env, s->get(), handle), 0; });
  }
  const jint handle = o.connection.This;
  call([&] { return jni::Connection_closeN(env, o.connection.get()), 0; });
  o.connection.This = 0;
  call([&] { return jni::Connection_destroy(env, o.connection.get(), handle), 0; });
}

class ClosedObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_.This = call([&] { return jni::Driver_constructN(java_.env(), driver_.get()); });
    ASSERT_NE(driver_.This, 0);
    JavaObjects setup = open();
    ASSERT_NE(setup.connection.This, 0);
    update(setup, "CREATE TABLE ITEMS (K INTEGER, C CHAR(8))");
    for (int k = 0; k < kRows; ++k) {
      update(setup, "INSERT INTO ITEMS (K, C) VALUES (" + std::to_string(k) + ", 'c" + std::to_string(k) + "')");
    }
    closeAsJava(setup);
  }
  void TearDown() override {
    call([&] { return jni::Driver_destroy(java_.env(), driver_.get(), driver_.This), 0; });
    EXPECT_TRUE(java_.takeThrown().empty());
  }

  // A connection with every kind of object open, as the Java driver makes them.
  JavaObjects open() {
    JavaObjects o;
    o.driver = driver_;
    JNIEnv* env = java_.env();
    FakeString url("JDBC:ODBC:LOMA:" + dir_.path());
    o.connection.This = call([&] { return jni::Driver_connectN(env, driver_.get(), url.get(), nullptr); });
    o.statement.This = call([&] { return jni::Connection_createStatementN(env, o.connection.get()); });
    o.databaseMeta.This = call([&] { return jni::Connection_getMetaDataN(env, o.connection.get()); });
    if (!tableMade_) return o;
    FakeString query("SELECT K, C FROM ITEMS");
    o.resultSet.This = call([&] { return jni::Statement_executeQueryN(env, o.statement.get(), query.get()); });
    o.resultSetMeta.This = call([&] { return jni::ResultSet_getMetaDataN(env, o.resultSet.get()); });
    FakeString text("SELECT C FROM ITEMS WHERE K = ?");
    o.prepared.This = call([&] { return jni::Connection_prepareStatementN(env, o.connection.get(), text.get()); });
    EXPECT_TRUE(java_.takeThrown().empty());
    return o;
  }

  void update(JavaObjects& o, const std::string& text) {
    FakeString sql(text);
    call([&] { return jni::Statement_executeUpdate(java_.env(), o.statement.get(), sql.get()); });
    const std::vector<int32_t> thrown = java_.takeThrown();
    EXPECT_TRUE(thrown.empty()) << text << ": " << java_.lastReason();
    tableMade_ = true;
  }

  void closeAsJava(JavaObjects& o) {
    closeLikeJava(o, java_.env());
    java_.takeThrown();
  }

  FakeJava java_;  // the test thread's
  testing::TempDir dir_;
  FakeObject driver_;
  bool tableMade_ = false;
};

// What is run through the natives with a passphrase leaves no copy of it in
// freed memory, once run and closed: neither the SQL text read from Java,
// nor the texts the parser and a prepared statement made of it.
TEST_F(ClosedObjects, APassphraseLeavesNoCopyInFreedMemory) {
  const std::string secret = "Zq4geheimWort77";
  JavaObjects o = open();
  update(o, "CREATE ENCODED ('" + secret + "') TABLE SEC (K INTEGER, M VARCHAR(300))");
  update(o, "INSERT INTO SEC (K, M) VALUES (1, 'ein Memo')");
  update(o, "PASSPHRASE '" + secret + "' FOR SEC");
  FakeString text("PASSPHRASE '" + secret + "' FOR SEC");
  FakeObject prepared;
  prepared.This = call([&] { return jni::Connection_prepareStatementN(java_.env(), o.connection.get(), text.get()); });
  ASSERT_NE(prepared.This, 0) << java_.lastReason();
  call([&] { return jni::PreparedStatement_executeUpdate(java_.env(), prepared.get()), 0; });
  EXPECT_TRUE(java_.takeThrown().empty()) << java_.lastReason();
  const jint handle = prepared.This;
  call([&] { return jni::Statement_closeN(java_.env(), prepared.get()), 0; });
  prepared.This = 0;
  call([&] { return jni::Statement_destroy(java_.env(), prepared.get(), handle), 0; });
  closeAsJava(o);
  EXPECT_FALSE(Heap::freedMemoryHoldsForTesting(secret.data(), secret.size()));
}

// ---- natives after a close ----

// How a native must answer on a closed object: a thrown SQLException with
// one of the codes, or (kEmpty) the empty answer or such an exception.
enum class Answer { kThrows, kEmpty };

struct NativeCase {
  const char* name;
  Answer answer;
  // True when the native answered something: a handle, a row, a value, true.
  std::function<bool(JNIEnv*, JavaObjects&)> run;
};

std::vector<NativeCase> nativeCases() {
  static FakeString query("SELECT K FROM ITEMS"), update("UPDATE ITEMS SET C = 'x' WHERE K < 0"), name("K"),
      value("v"), table("ITEMS"), any("%");
  using O = JavaObjects;
  return {
      // Statement: running must never report success.
      {"Statement.executeQueryN", Answer::kThrows,
       [](JNIEnv* env, O& o) { return jni::Statement_executeQueryN(env, o.statement.get(), query.get()) != 0; }},
      {"Statement.executeQueryOnlyN", Answer::kThrows,
       [](JNIEnv* env, O& o) { return jni::Statement_executeQueryOnlyN(env, o.statement.get(), query.get()) != 0; }},
      {"Statement.executeUpdate", Answer::kThrows,
       [](JNIEnv* env, O& o) { return jni::Statement_executeUpdate(env, o.statement.get(), update.get()) != 0; }},
      {"Statement.execute", Answer::kThrows,
       [](JNIEnv* env, O& o) { return jni::Statement_execute(env, o.statement.get(), update.get()) != JNI_FALSE; }},
      {"Statement.getResultSetN", Answer::kEmpty,
       [](JNIEnv* env, O& o) { return jni::Statement_getResultSetN(env, o.statement.get()) != 0; }},
      {"Statement.getPlan", Answer::kEmpty,
       [](JNIEnv* env, O& o) { return jni::Statement_getPlan(env, o.statement.get()) != nullptr; }},
      {"Statement.cancel", Answer::kEmpty, [](JNIEnv* env, O& o) { return jni::Statement_cancel(env, o.statement.get()), false; }},
      {"Statement.closeN", Answer::kEmpty, [](JNIEnv* env, O& o) { return jni::Statement_closeN(env, o.statement.get()), false; }},
      // Prepared statement: neither binding nor running is taken.
      {"PreparedStatement.setInt", Answer::kThrows,
       [](JNIEnv* env, O& o) { return jni::PreparedStatement_setInt(env, o.prepared.get(), 1, 7), false; }},
      {"PreparedStatement.setString", Answer::kThrows,
       [](JNIEnv* env, O& o) { return jni::PreparedStatement_setString(env, o.prepared.get(), 1, value.get()), false; }},
      // Nothing bound from a closed result set; the reason stays pending on it.
      {"PreparedStatement.setFromRS", Answer::kEmpty,
       [](JNIEnv* env, O& o) { return jni::PreparedStatement_setFromRS(env, o.prepared.get(), 1, o.resultSet.get(), 1), false; }},
      {"PreparedStatement.clearParameters", Answer::kEmpty,
       [](JNIEnv* env, O& o) { return jni::PreparedStatement_clearParameters(env, o.prepared.get()), false; }},
      {"PreparedStatement.executeQueryN", Answer::kThrows,
       [](JNIEnv* env, O& o) {
         jni::PreparedStatement_setInt(env, o.prepared.get(), 1, 7);
         return jni::PreparedStatement_executeQueryN(env, o.prepared.get()) != 0;
       }},
      {"PreparedStatement.isQueryN", Answer::kThrows,
       [](JNIEnv* env, O& o) { return jni::PreparedStatement_isQueryN(env, o.prepared.get()) != JNI_FALSE; }},
      {"PreparedStatement.executeUpdate", Answer::kThrows,
       [](JNIEnv* env, O& o) {
         jni::PreparedStatement_setInt(env, o.prepared.get(), 1, 7);
         return jni::PreparedStatement_executeUpdate(env, o.prepared.get()) != 0;
       }},
      // Result set: a getter throws; the cursor answers no row.
      {"ResultSet.next", Answer::kEmpty, [](JNIEnv* env, O& o) { return jni::ResultSet_next(env, o.resultSet.get()) != JNI_FALSE; }},
      {"ResultSet.nextRow", Answer::kEmpty,
       [](JNIEnv* env, O& o) { return jni::ResultSet_nextRow(env, o.resultSet.get(), env->NewByteArray(64)) >= 0; }},
      {"ResultSet.getInt", Answer::kThrows, [](JNIEnv* env, O& o) { return jni::ResultSet_getInt(env, o.resultSet.get(), 1), false; }},
      {"ResultSet.getString", Answer::kThrows,
       [](JNIEnv* env, O& o) { return jni::ResultSet_getString(env, o.resultSet.get(), 2) != nullptr; }},
      {"ResultSet.setCurrent", Answer::kEmpty,
       [](JNIEnv* env, O& o) { return jni::ResultSet_setCurrent(env, o.resultSet.get(), 0) != JNI_FALSE; }},
      {"ResultSet.getRowCount", Answer::kEmpty,
       [](JNIEnv* env, O& o) { return jni::ResultSet_getRowCount(env, o.resultSet.get()) != 0; }},
      {"ResultSet.findColumn", Answer::kThrows,
       [](JNIEnv* env, O& o) { return jni::ResultSet_findColumn(env, o.resultSet.get(), name.get()) != 0; }},
      {"ResultSet.getType", Answer::kEmpty, [](JNIEnv* env, O& o) { return jni::ResultSet_getType(env, o.resultSet.get(), 1) != 0; }},
      {"ResultSet.closeN", Answer::kEmpty, [](JNIEnv* env, O& o) { return jni::ResultSet_closeN(env, o.resultSet.get()), false; }},
      // Metadata of the result set: it describes nothing any more.
      {"ResultSetMetaData.getColumnCount", Answer::kEmpty,
       [](JNIEnv* env, O& o) { return jni::ResultSetMetaData_getColumnCount(env, o.resultSetMeta.get()) != 0; }},
      {"ResultSetMetaData.getColumnType", Answer::kEmpty,
       [](JNIEnv* env, O& o) { return jni::ResultSetMetaData_getColumnType(env, o.resultSetMeta.get(), 1) != 0; }},
      // Connection: a closed one makes no statements (0, nothing thrown).
      {"Connection.createStatementN", Answer::kEmpty,
       [](JNIEnv* env, O& o) { return jni::Connection_createStatementN(env, o.connection.get()) != 0; }},
      {"Connection.prepareStatementN", Answer::kEmpty,
       [](JNIEnv* env, O& o) { return jni::Connection_prepareStatementN(env, o.connection.get(), query.get()) != 0; }},
      {"Connection.commitN", Answer::kEmpty, [](JNIEnv* env, O& o) { return jni::Connection_commitN(env, o.connection.get()), false; }},
      {"Connection.isClosed", Answer::kEmpty,
       [](JNIEnv* env, O& o) { return jni::Connection_isClosed(env, o.connection.get()) == JNI_FALSE; }},
      // Its metadata: a closed connection's still answers from the directory.
      {"DatabaseMetaData.isReadOnly", Answer::kEmpty,
       [](JNIEnv* env, O& o) { return jni::DatabaseMetaData_isReadOnly(env, o.databaseMeta.get()) != JNI_FALSE; }},
      {"DatabaseMetaData.getColumnsN", Answer::kEmpty,
       [](JNIEnv* env, O& o) {
         const jint rs = jni::DatabaseMetaData_getColumnsN(env, o.databaseMeta.get(), nullptr, nullptr, table.get(), any.get());
         if (rs != 0) jni::ResultSet_destroy(env, nullptr, rs);
         return false;
       }},
  };
}

// The closes a native may come after: of the object itself, or of an owner,
// by the calls java.sql makes (Java keeps its copy of a let-go handle, as
// a second thread still holding the object would).
struct CloseCase {
  const char* name;
  std::function<void(JNIEnv*, JavaObjects&)> close;
};

std::vector<CloseCase> closeCases() {
  return {
      {"result set closed", [](JNIEnv* env, JavaObjects& o) { jni::ResultSet_closeN(env, o.resultSet.get()); }},
      {"result set let go", [](JNIEnv* env, JavaObjects& o) { jni::ResultSet_destroy(env, o.resultSet.get(), o.resultSet.This); }},
      {"statements closed",
       [](JNIEnv* env, JavaObjects& o) {
         jni::Statement_closeN(env, o.statement.get());
         jni::Statement_closeN(env, o.prepared.get());
       }},
      {"statements let go",
       [](JNIEnv* env, JavaObjects& o) {
         jni::Statement_destroy(env, o.statement.get(), o.statement.This);
         jni::Statement_destroy(env, o.prepared.get(), o.prepared.This);
       }},
      {"connection closed", [](JNIEnv* env, JavaObjects& o) { jni::Connection_closeN(env, o.connection.get()); }},
      {"connection let go", [](JNIEnv* env, JavaObjects& o) { jni::Connection_destroy(env, o.connection.get(), o.connection.This); }},
  };
}

// Whether the native's object is closed by that close.
bool reaches(const CloseCase& c, const NativeCase& n) {
  const std::string closed = c.name, native = n.name;
  const bool onResultSet = native.rfind("ResultSet", 0) == 0;  // ResultSet and its metadata
  const bool onStatement = native.rfind("Statement", 0) == 0 || native.rfind("PreparedStatement", 0) == 0;
  if (closed.rfind("result set", 0) == 0) return onResultSet || native == "PreparedStatement.setFromRS";
  if (closed.rfind("statements", 0) == 0) return onResultSet || onStatement;
  return true;  // the connection's close reaches everything it made
}

TEST_F(ClosedObjects, EveryNativeAfterItsObjectOrAnOwnerClosedThrowsOrAnswersEmpty) {
  for (const CloseCase& closing : closeCases()) {
    for (const NativeCase& native : nativeCases()) {
      SCOPED_TRACE(std::string(native.name) + " after " + closing.name);
      JavaObjects o = open();
      ASSERT_NE(o.resultSet.This, 0);
      call([&] { return closing.close(java_.env(), o), 0; });
      java_.takeThrown();
      const bool answered = call([&] { return native.run(java_.env(), o); });
      const std::vector<int32_t> thrown = java_.takeThrown();
      if (reaches(closing, native)) {
        if (native.answer == Answer::kThrows) {
          EXPECT_FALSE(thrown.empty()) << "a failure reported as success";
        } else {
          EXPECT_TRUE(!answered || !thrown.empty()) << "an answer from a closed object";
        }
        for (int32_t code : thrown) {
          EXPECT_TRUE(code == kInvalidObject || code == kNoColumn || code == kNoColumnName) << "code " << code;
        }
      }
      closeAsJava(o);
    }
  }
}

// ---- closes racing a reader ----

// What another thread does to the reader's objects, the way java.sql does it.
struct RacingClose {
  const char* name;
  void (*close)(JNIEnv*, JavaObjects&);
};

constexpr RacingClose kRacingCloses[] = {
    {"connection closed natively", [](JNIEnv* env, JavaObjects& o) { call([&] { return jni::Connection_closeN(env, o.connection.get()), 0; }); }},
    {"connection closed by java.sql", [](JNIEnv* env, JavaObjects& o) {
       JavaObjects copy = o;  // the reader keeps its own copies of the handles
       closeLikeJava(copy, env);
     }},
    {"statement let go", [](JNIEnv* env, JavaObjects& o) {
       call([&] { return jni::Statement_destroy(env, o.statement.get(), o.statement.This), 0; });
     }},
    {"result set closed", [](JNIEnv* env, JavaObjects& o) { call([&] { return jni::ResultSet_closeN(env, o.resultSet.get()), 0; }); }},
    {"statement runs again", [](JNIEnv* env, JavaObjects& o) {
       FakeString again("SELECT K FROM ITEMS WHERE K < 3");
       call([&] { return jni::Statement_executeQueryN(env, o.statement.get(), again.get()), 0; });
     }},
};

TEST_F(ClosedObjects, AResultSetReadWhileAnotherThreadClosesItOrItsOwners) {
  constexpr int kRounds = 12;
  for (const RacingClose& racing : kRacingCloses) {
    SCOPED_TRACE(racing.name);
    for (int round = 0; round < kRounds; ++round) {
      JavaObjects o = open();
      ASSERT_NE(o.resultSet.This, 0);
      std::atomic<int> rowsRead{0};
      std::vector<int32_t> readerThrew;
      std::thread reader([&] {
        FakeJava java;
        JNIEnv* env = java.env();
        FakeObject resultSet = o.resultSet, meta = o.resultSetMeta;  // the reader's own copies
        // Reads until the rows end or a native throws: each call finishes
        // or throws, whatever the other thread does meanwhile.
        // Every other row comes with its copy, as the driver reads rows.
        jbyteArray copy = env->NewByteArray(FakeJava::kArrayLength);
        for (int row = 0; row < kRows; ++row) {
          if (row % 2 == 1) {
            if (!call([&] { return jni::ResultSet_nextRow(env, resultSet.get(), copy) >= 0; })) break;
          } else if (!call([&] { return jni::ResultSet_next(env, resultSet.get()); })) {
            break;
          }
          const jint k = call([&] { return jni::ResultSet_getInt(env, resultSet.get(), 1); });
          call([&] { return jni::ResultSet_getString(env, resultSet.get(), 2); });
          call([&] { return jni::ResultSetMetaData_getColumnName(env, meta.get(), 1); });
          std::vector<int32_t> thrown = java.takeThrown();
          if (!thrown.empty()) {
            readerThrew = thrown;
            break;
          }
          EXPECT_EQ(k, row) << "rows in order while the result set is open";
          rowsRead.store(row + 1);
        }
        std::vector<int32_t> thrown = java.takeThrown();
        readerThrew.insert(readerThrew.end(), thrown.begin(), thrown.end());
      });
      while (rowsRead.load() < 1 + round * 3 % 40 && rowsRead.load() < kRows) std::this_thread::yield();
      racing.close(java_.env(), o);
      reader.join();
      for (int32_t code : readerThrew) EXPECT_TRUE(code == kInvalidObject || code == kNoColumn) << "code " << code;
      java_.takeThrown();
      closeAsJava(o);
    }
  }
}

// The other families on one thread while java.sql closes the connection on
// another: statements run, a prepared statement bound and run, the
// connection's metadata asked for a catalog, the result set's metadata
// read. Every call finishes or throws a closed object's error (or the
// cancel of a run the close stopped); nothing is reported done on a
// closed statement.
TEST_F(ClosedObjects, EveryFamilyUsedWhileAnotherThreadClosesTheConnection) {
  constexpr int kRounds = 10;
  constexpr int32_t kCancelled = 820;
  for (int round = 0; round < kRounds; ++round) {
    JavaObjects o = open();
    ASSERT_NE(o.prepared.This, 0);
    std::atomic<int> calls{0};
    std::vector<int32_t> unexpected;
    std::thread user([&] {
      FakeJava java;
      JNIEnv* env = java.env();
      JavaObjects mine = o;  // the user's own copies of the handles
      FakeString query("SELECT K FROM ITEMS WHERE K < 5"), table("ITEMS"), any("%");
      for (int n = 0; n < 400; ++n) {
        switch (n % 4) {
          case 0: {
            const jint rs = call([&] { return jni::Statement_executeQueryN(env, mine.statement.get(), query.get()); });
            if (rs != 0) call([&] { return jni::ResultSet_next(env, FakeObject{rs}.get()); });
            break;
          }
          case 1: {
            call([&] { return jni::PreparedStatement_setInt(env, mine.prepared.get(), 1, n), 0; });
            const jint rs = call([&] { return jni::PreparedStatement_executeQueryN(env, mine.prepared.get()); });
            if (rs != 0) call([&] { return jni::ResultSet_getString(env, FakeObject{rs}.get(), 1) != nullptr; });
            break;
          }
          case 2: {
            const jint rs = call([&] {
              return jni::DatabaseMetaData_getColumnsN(env, mine.databaseMeta.get(), nullptr, nullptr, table.get(), any.get());
            });
            if (rs != 0) call([&] { return jni::ResultSet_destroy(env, nullptr, rs), 0; });
            call([&] { return jni::DatabaseMetaData_isReadOnly(env, mine.databaseMeta.get()); });
            break;
          }
          default:
            call([&] { return jni::ResultSetMetaData_getColumnCount(env, mine.resultSetMeta.get()); });
            call([&] { return jni::ResultSetMetaData_getColumnName(env, mine.resultSetMeta.get(), 1) != nullptr; });
        }
        for (int32_t code : java.takeThrown()) {
          if (code != kInvalidObject && code != kNoColumn && code != kCancelled) unexpected.push_back(code);
        }
        calls.store(n + 1);
      }
    });
    while (calls.load() < 1 + round * 11 % 60) std::this_thread::yield();
    JavaObjects closing = o;
    closeLikeJava(closing, java_.env());
    user.join();
    java_.takeThrown();
    EXPECT_TRUE(unexpected.empty()) << "first unexpected code " << (unexpected.empty() ? 0 : unexpected[0]);
  }
}

// ---- one object shared by two threads ----

// A text of column C as the rows hold it ("c" and a key), or -1.
int keyOfText(jstring text) {
  if (text == nullptr) return -1;
  const std::string& t = reinterpret_cast<FakeString*>(text)->text;
  if (t.size() < 2 || t[0] != 'c' || t.find_first_not_of("0123456789", 1) != std::string::npos) return -1;
  const int k = std::stoi(t.substr(1));
  return k < kRows ? k : -1;
}

// What two threads do at once with one connection's objects; each side is
// given its own environment and copies of the handles, and answers the
// codes it met that no sharing may cause.
struct SharedUse {
  const char* name;
  std::function<void(FakeJava&, JavaObjects, std::atomic<int>*, std::vector<std::string>*)> side[2];
};

// Checks a getter pair's answers: well-formed values of some row, or the
// "no current row" refusal (the other thread moved past the last row).
void checkRead(FakeJava& java, jint k, jstring c, std::vector<std::string>* wrong) {
  const std::vector<int32_t> thrown = java.takeThrown();
  for (int32_t code : thrown) {
    if (code != kNoColumn) wrong->push_back("code " + std::to_string(code));
  }
  if (!thrown.empty()) return;
  if (k < 0 || k >= kRows) wrong->push_back("getInt gave " + std::to_string(k));
  if (keyOfText(c) < 0) wrong->push_back("getString gave a value of no row");
}

std::vector<SharedUse> sharedUses() {
  // Steps the result set to its end, reading each row: the rows it stepped onto.
  auto stepAndRead = [](FakeJava& java, JavaObjects o, std::atomic<int>* stepped, std::vector<std::string>* wrong) {
    JNIEnv* env = java.env();
    while (call([&] { return jni::ResultSet_next(env, o.resultSet.get()); }) != JNI_FALSE) {
      stepped->fetch_add(1);
      const jint k = call([&] { return jni::ResultSet_getInt(env, o.resultSet.get(), 1); });
      const jstring c = call([&] { return jni::ResultSet_getString(env, o.resultSet.get(), 2); });
      checkRead(java, k, c, wrong);
    }
  };
  return {
      {"two threads step and read one result set", {stepAndRead, stepAndRead}},
      {"one thread steps, the other reads the current row",
       {[](FakeJava& java, JavaObjects o, std::atomic<int>* stepped, std::vector<std::string>*) {
          JNIEnv* env = java.env();
          while (call([&] { return jni::ResultSet_next(env, o.resultSet.get()); }) != JNI_FALSE) stepped->fetch_add(1);
          stepped->fetch_add(1000000);  // the end, for the reader
        },
        [](FakeJava& java, JavaObjects o, std::atomic<int>* stepped, std::vector<std::string>* wrong) {
          JNIEnv* env = java.env();
          while (stepped->load() < 1000000) {
            const jint k = call([&] { return jni::ResultSet_getInt(env, o.resultSet.get(), 1); });
            const jstring c = call([&] { return jni::ResultSet_getString(env, o.resultSet.get(), 2); });
            checkRead(java, k, c, wrong);
          }
        }}},
      {"the statement runs again while its result set is read",
       {[](FakeJava& java, JavaObjects o, std::atomic<int>*, std::vector<std::string>* wrong) {
          JNIEnv* env = java.env();
          FakeString query("SELECT K, C FROM ITEMS");
          for (int run = 0; run < 20; ++run) {
            call([&] { return jni::Statement_executeQueryN(env, o.statement.get(), query.get()); });
            for (int32_t code : java.takeThrown()) wrong->push_back("run: code " + std::to_string(code));
          }
        },
        [](FakeJava& java, JavaObjects o, std::atomic<int>*, std::vector<std::string>* wrong) {
          JNIEnv* env = java.env();
          for (int n = 0; n < 2 * kRows; ++n) {
            if (call([&] { return jni::ResultSet_next(env, o.resultSet.get()); }) == JNI_FALSE) continue;
            const jint k = call([&] { return jni::ResultSet_getInt(env, o.resultSet.get(), 1); });
            const jstring c = call([&] { return jni::ResultSet_getString(env, o.resultSet.get(), 2); });
            checkRead(java, k, c, wrong);
          }
        }}},
      {"the update count and percent are read while the statement runs",
       {[](FakeJava& java, JavaObjects o, std::atomic<int>* stepped, std::vector<std::string>* wrong) {
          JNIEnv* env = java.env();
          FakeString update("UPDATE ITEMS SET C = C WHERE K < 10");
          for (int run = 0; run < 20; ++run) {
            const jint count = call([&] { return jni::Statement_executeUpdate(env, o.statement.get(), update.get()); });
            if (count != 10) wrong->push_back("update count " + std::to_string(count));
            for (int32_t code : java.takeThrown()) wrong->push_back("run: code " + std::to_string(code));
          }
          stepped->store(1);
        },
        [](FakeJava& java, JavaObjects o, std::atomic<int>* stepped, std::vector<std::string>* wrong) {
          JNIEnv* env = java.env();
          while (stepped->load() == 0) {
            const jint count = call([&] { return jni::Statement_getUpdateCount(env, o.statement.get()); });
            const jint percent = call([&] { return jni::Statement_getPercent(env, o.statement.get()); });
            if (count != 0 && count != 10) wrong->push_back("update count read " + std::to_string(count));
            if (percent < 0 || percent > 100) wrong->push_back("percent read " + std::to_string(percent));
          }
        }}},
  };
}

// java.sql objects may be shared between threads: calls on one result set
// or statement from two threads at once take turns. Each row is stepped
// onto once, and no getter answers a value of a row released meanwhile.
TEST_F(ClosedObjects, OneResultSetOrStatementUsedByTwoThreadsAtOnce) {
  constexpr int kRounds = 4;
  for (const SharedUse& use : sharedUses()) {
    SCOPED_TRACE(use.name);
    for (int round = 0; round < kRounds; ++round) {
      JavaObjects o = open();
      ASSERT_NE(o.resultSet.This, 0);
      std::atomic<int> stepped{0};
      std::vector<std::string> wrong[2];
      std::vector<std::thread> sides;
      for (int side = 0; side < 2; ++side) {
        sides.emplace_back([&, side] {
          FakeJava java;
          use.side[side](java, o, &stepped, &wrong[side]);
        });
      }
      for (std::thread& t : sides) t.join();
      for (const auto& w : wrong) {
        EXPECT_TRUE(w.empty()) << w.size() << " wrong answers, the first: " << w[0];
      }
      if (std::string(use.name).rfind("two threads step", 0) == 0) {
        EXPECT_EQ(stepped.load(), kRows) << "rows stepped onto";
      }
      closeAsJava(o);
    }
  }
}

// ---- metadata peers go with their owners ----

TEST_F(ClosedObjects, MetadataHandedToJavaIsFreedWithItsResultSetAndConnection) {
  auto cycleBytes = [&] {
    JavaObjects o = open();
    closeAsJava(o);
    jniGc();  // no call is active: compacts now
    return Heap::hpBytesUsed();
  };
  cycleBytes();
  const uint32_t settled = cycleBytes();
  uint32_t last = settled;
  for (int i = 0; i < 20; ++i) last = cycleBytes();
  EXPECT_EQ(settled, last) << "heap bytes grow with every connection whose metadata Java was given";
}

// Java may let go of none of its statements and result sets: the
// connection's close frees them all, and the heap is back where it was
// before the connection opened (the handle table too, which thousands of
// handles made grow).
TEST_F(ClosedObjects, AConnectionClosedWithEveryStatementLeftOpenGivesBackAllItHeld) {
  auto bytes = [] {
    jniGc();  // no call is active: compacts now
    return Heap::hpBytesUsed();
  };
  JNIEnv* env = java_.env();
  const uint32_t before = bytes();
  FakeString url("JDBC:ODBC:LOMA:" + dir_.path());
  FakeObject connection;
  connection.This = call([&] { return jni::Driver_connectN(env, driver_.get(), url.get(), nullptr); });
  ASSERT_NE(connection.This, 0);
  FakeString query("SELECT K, C FROM ITEMS WHERE K < 3");
  FakeString prepared("SELECT C FROM ITEMS WHERE K = ?");
  for (int i = 0; i < 400; ++i) {
    FakeObject statement, resultSet, preparedStatement;
    statement.This = call([&] { return jni::Connection_createStatementN(env, connection.get()); });
    resultSet.This = call([&] { return jni::Statement_executeQueryN(env, statement.get(), query.get()); });
    call([&] { return jni::ResultSet_next(env, resultSet.get()); });
    preparedStatement.This = call([&] { return jni::Connection_prepareStatementN(env, connection.get(), prepared.get()); });
    call([&] { return jni::PreparedStatement_setInt(env, preparedStatement.get(), 1, i % kRows), 0; });
    call([&] { return jni::PreparedStatement_executeQueryN(env, preparedStatement.get()); });
  }
  EXPECT_TRUE(java_.takeThrown().empty()) << java_.lastReason();
  EXPECT_GT(bytes(), before + 400000) << "the statements left open hold their rows";
  const jint handle = connection.This;
  call([&] { return jni::Connection_closeN(env, connection.get()), 0; });
  connection.This = 0;
  call([&] { return jni::Connection_destroy(env, connection.get(), handle), 0; });
  EXPECT_EQ(bytes(), before) << "heap bytes left behind by a closed connection";
}

}  // namespace
}  // namespace lomasql
