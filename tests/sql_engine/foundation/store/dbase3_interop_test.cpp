// dBASE III tables written by an independent tool (python3-dbf, run at test
// time) open and read correctly, and a record the engine appends reads back
// in that tool. Skipped when the tool is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "sql_engine/foundation/store/dbf_file.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"

namespace lomasql {
namespace {

using testing::TempDir;

std::string python() {
  return std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") == 0 ? "/usr/bin/python3" : "python3";
}

bool toolAvailable(const std::string& py) {
  return std::system((py + " -W ignore -c 'import dbf' >/dev/null 2>&1").c_str()) == 0;
}

std::string text(DBFFile& f, const char* field) {
  uint32_t slot = f.findField(field);
  return std::string(reinterpret_cast<char*>(f.fieldPtr(slot)), f.fieldLength(slot));
}

TEST(DBase3Interop, TableOfAnIndependentToolReadsCorrectly) {
  const std::string py = python();
  if (!toolAvailable(py)) GTEST_SKIP() << "python3-dbf is not installed";
  TempDir dir;
  const std::string path = dir.file("people.dbf");
  ASSERT_EQ(std::system((py + " -W ignore " STORE_FIXTURE_SCRIPT " " + path).c_str()), 0);
  DBFFile f;
  f.setName(path.c_str());
  ASSERT_EQ(f.open(nullptr), 1) << f.lastError();
  EXPECT_EQ(f.header()[0], 0x03);
  EXPECT_EQ(f.dataOffset(), 1u);
  EXPECT_EQ(f.recordCount(), 5u);
  EXPECT_EQ(f.freeHead(), 0u);
  EXPECT_EQ(f.freeCount(), 0u);
  struct Row { const char* name; const char* age; const char* born; int ok; const char* price; bool deleted; };
  const Row rows[] = {
      {"Anna        ", " 42", "19800517", 1, "   12.50", false},
      {"M\x81ller      ", "  7", "20170102", 0, " 1234.56", false},
      {"Zed         ", "  0", "        ", -1, "    0.00", false},
      {"Gone        ", " 99", "19991231", 1, "    1.00", true},
      {"Last        ", "100", "20000229", 1, "   -3.25", false},
  };
  ASSERT_EQ(f.goTop(), 1);
  for (const Row& row : rows) {
    EXPECT_EQ(text(f, "name"), row.name);
    EXPECT_EQ(text(f, "AGE"), row.age);
    EXPECT_EQ(text(f, "born"), row.born);
    EXPECT_EQ(f.getLogicalField(f.findField("ok")), row.ok) << row.name;
    EXPECT_EQ(text(f, "price"), row.price);
    EXPECT_EQ(f.fieldDecimals(f.findField("price")), 2u);
    EXPECT_EQ(f.isDeleted(), row.deleted) << row.name;
    f.next();
  }
  EXPECT_TRUE(f.isPhantom());

  // A record the engine appends is read by the tool, its true as the 'T'
  // the tool knows (the engine's own files take 'J').
  f.blankRecord();
  std::memcpy(f.fieldPtr(f.findField("name")), "Engine", 6);
  std::memcpy(f.fieldPtr(f.findField("age")), " 55", 3);
  std::memcpy(f.fieldPtr(f.findField("born")), "20240101", 8);
  ASSERT_EQ(f.setLogicalField(f.findField("ok"), true), 1);
  std::memcpy(f.fieldPtr(f.findField("price")), "    2.50", 8);
  ASSERT_EQ(f.appendRecord(1), 1);
  EXPECT_EQ(text(f, "ok"), "T");
  f.close();
  const std::string check = py + " -W ignore -c \"import dbf,sys; t=dbf.Table('" + path +
                            "'); t.open(); r=t[5]; sys.exit(0 if len(t)==6 and r.name.strip()=='Engine' "
                            "and r.age==55 and r.ok is True and abs(r.price-2.5)<1e-9 else 1)\"";
  EXPECT_EQ(std::system(check.c_str()), 0);
}

}  // namespace
}  // namespace lomasql
