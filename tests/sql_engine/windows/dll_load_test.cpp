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

// A native by the name a JVM looks up: on 32-bit Windows its stdcall
// decoration, "_", the name, "@" and the bytes of its arguments (JNIEnv* and
// the object included); on 64-bit Windows the name as it is.
template <class F>
F native(HMODULE dll, const char* name, int argumentBytes) {
#if defined(_WIN64)
  const std::string exported = name;
  (void)argumentBytes;
#else
  const std::string exported = "_" + std::string(name) + "@" + std::to_string(argumentBytes);
#endif
  FARPROC p = GetProcAddress(dll, exported.c_str());
  EXPECT_NE(p, nullptr) << exported;
  return reinterpret_cast<F>(reinterpret_cast<void*>(p));
}

TEST(DllLoad, NativesServeFromTheFirstCallAfterLoadLibrary) {
  // Beside the test program: the first place LoadLibrary looks.
  HMODULE dll = LoadLibraryW(L"lomasql.dll");
  ASSERT_NE(dll, nullptr) << "LoadLibrary failed: " << GetLastError();
  using Construct = jint(JNICALL*)(JNIEnv*, jobject);
  using Connect = jint(JNICALL*)(JNIEnv*, jobject, jstring, jobject);
  using MakeStatement = jint(JNICALL*)(JNIEnv*, jobject);
  using Update = jint(JNICALL*)(JNIEnv*, jobject, jstring);
  using Query = jint(JNICALL*)(JNIEnv*, jobject, jstring);
  using Next = jboolean(JNICALL*)(JNIEnv*, jobject);
  using GetInt = jint(JNICALL*)(JNIEnv*, jobject, jint);
  constexpr int kPointer = static_cast<int>(sizeof(void*));
  auto construct = native<Construct>(dll, "Java_com_loma_sql_Driver_constructN", 2 * kPointer);
  auto connect = native<Connect>(dll, "Java_com_loma_sql_Driver_connectN", 4 * kPointer);
  auto createStatement =
      native<MakeStatement>(dll, "Java_com_loma_sql_Connection_createStatementN", 2 * kPointer);
  auto executeUpdate = native<Update>(dll, "Java_com_loma_sql_Statement_executeUpdateN", 3 * kPointer);
  auto executeQuery = native<Query>(dll, "Java_com_loma_sql_Statement_executeQueryN", 3 * kPointer);
  auto next = native<Next>(dll, "Java_com_loma_sql_ResultSet_next", 2 * kPointer);
  auto getInt = native<GetInt>(dll, "Java_com_loma_sql_ResultSet_getInt", 2 * kPointer + 4);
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
