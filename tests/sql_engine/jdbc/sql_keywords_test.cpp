// The keyword answer: the engine's keywords that SQL-92 does not reserve, in
// the engine's order.
#include <gtest/gtest.h>

#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/jdbc/sql_keywords.h"

namespace lomasql {
namespace {

TEST(SqlKeywords, TheThirtyFourWordsInTheEnginesOrder) {
  foundationInitialize();
  String answer("old");
  sqlKeywordsAnswer(answer);
  EXPECT_STREQ(
      "AUTOINCREMENT,B,BINARY,BLOB,LKT,CLOB,D,DBASE,ENCODED,FN,IMAGE,INDEX,MODIFY,MONEY,NUM,PACK,REINDEX,"
      "RESTORE,SQL_TSI_DAY,SQL_TSI_HOUR,SQL_TSI_MINUTE,SQL_TSI_MONTH,SQL_TSI_QUARTER,SQL_TSI_SECOND,"
      "SQL_TSI_WEEK,SQL_TSI_YEAR,T,TEXT,TINYINT,TRANS,TS,VARBINARY,VERIFY,X",
      answer.data());
}

}  // namespace
}  // namespace lomasql
