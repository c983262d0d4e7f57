// The engine as the Java host gets it on Windows: lomasql.dll loaded by
// LoadLibrary, its natives found by name and called as a JVM calls them
// (over a stand-in Java environment). The DLL exports no load hook, so its
// load-time work (the heap, the call guard, the value classes, the parser's
// grammar) must have run by the time LoadLibrary returns: a driver, a
// connection, a statement and a query work at the first call.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/sql_engine/foundation/store/temp_dir.h"
#include "tests/sql_engine/jdbc/fake_java.h"

namespace lomasql {
namespace {

using testing_jdbc::FakeJava;
using testing_jdbc::FakeObject;
using testing_jdbc::FakeString;

template <class F>
F native(HMODULE dll, const char* name) {
  FARPROC p = GetProcAddress(dll, name);
  EXPECT_NE(p, nullptr) << name;
  return reinterpret_cast<F>(reinterpret_cast<void*>(p));
}

TEST(DllLoad, NativesServeFromTheFirstCallAfterLoadLibrary) {
  // Beside the test program: the first place LoadLibrary looks.
  HMODULE dll = LoadLibraryW(L"lomasql.dll");
  ASSERT_NE(dll, nullptr) << "LoadLibrary failed: " << GetLastError();
  using Construct = jint (*)(JNIEnv*, jobject);
  using Connect = jint (*)(JNIEnv*, jobject, jstring, jobject);
  using MakeStatement = jint (*)(JNIEnv*, jobject);
  using Update = jint (*)(JNIEnv*, jobject, jstring);
  using Query = jint (*)(JNIEnv*, jobject, jstring);
  using Next = jboolean (*)(JNIEnv*, jobject);
  using GetInt = jint (*)(JNIEnv*, jobject, jint);
  auto construct = native<Construct>(dll, "Java_com_loma_sql_Driver_constructN");
  auto connect = native<Connect>(dll, "Java_com_loma_sql_Driver_connectN");
  auto createStatement = native<MakeStatement>(dll, "Java_com_loma_sql_Connection_createStatementN");
  auto executeUpdate = native<Update>(dll, "Java_com_loma_sql_Statement_executeUpdateN");
  auto executeQuery = native<Query>(dll, "Java_com_loma_sql_Statement_executeQueryN");
  auto next = native<Next>(dll, "Java_com_loma_sql_ResultSet_next");
  auto getInt = native<GetInt>(dll, "Java_com_loma_sql_ResultSet_getInt");
  ASSERT_FALSE(HasFailure());

  testing::TempDir dir;
  FakeJava java;
  JNIEnv* env = java.env();
  FakeObject driver{0};
  driver.This = construct(env, driver.get());
  ASSERT_NE(driver.This, 0);
  FakeString url("JDBC:ODBC:LOMA:" + dir.path());
  FakeObject connection{connect(env, driver.get(), url.get(), nullptr)};
  ASSERT_NE(connection.This, 0) << java.lastReason();
  FakeObject statement{createStatement(env, connection.get())};
  ASSERT_NE(statement.This, 0) << java.lastReason();
  FakeString create("CREATE TABLE TB (K INTEGER INDEX, NAME CHAR(10))");
  FakeString insert("INSERT INTO TB (K, NAME) VALUES (42, 'M\xc3\xbcller')");
  executeUpdate(env, statement.get(), create.get());
  EXPECT_EQ(executeUpdate(env, statement.get(), insert.get()), 1) << java.lastReason();
  FakeString select("SELECT K FROM TB WHERE K = 42");
  FakeObject rows{executeQuery(env, statement.get(), select.get())};
  ASSERT_NE(rows.This, 0) << java.lastReason();
  ASSERT_TRUE(next(env, rows.get()));
  EXPECT_EQ(getInt(env, rows.get(), 1), 42);
  EXPECT_FALSE(next(env, rows.get()));
  EXPECT_TRUE(java.takeThrown().empty()) << java.lastReason();
}

}  // namespace
}  // namespace lomasql
