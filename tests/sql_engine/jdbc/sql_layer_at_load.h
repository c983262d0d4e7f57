// Starts the SQL layer as the library starts it at load, before any test of
// the program runs: its shared nodes must exist, with their relocation
// registered, before the first heap compaction (subqueries need its query
// grammar too). Including this header registers it once per program.
#pragma once

#include <gtest/gtest.h>

#include "sql_engine/sql/sql_init.h"
#include "tests/sql_engine/sql/store/table_support.h"

namespace lomasql::testing_jdbc {

class SqlLayerAtLoad : public ::testing::Environment {
 public:
  void SetUp() override {
    testing::startEngine();
    ASSERT_EQ(sqlInitialize(), 1);
  }
};

[[maybe_unused]] inline ::testing::Environment* const g_sqlLayerAtLoad =
    ::testing::AddGlobalTestEnvironment(new SqlLayerAtLoad);

}  // namespace lomasql::testing_jdbc
