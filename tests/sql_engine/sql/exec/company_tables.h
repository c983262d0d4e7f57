// The small company the query tests run over: employees (EMP), departments
// (DEPT) and project bookings (PROJ). Department 40 has an employee but no
// row in DEPT, department 50 no employee; MGR is NULL for the two bosses;
// no two texts differ only in letter case. L1, L2, N1 and N2 hold one
// column A for the set operations.
#pragma once

#include <vector>

#include "tests/sql_engine/sql/exec/query_text_support.h"

namespace lomasql::querytest {

inline const std::vector<TableSpec>& companyTables() {
  static const std::vector<TableSpec> tables = {
      {"EMP",
       {{"ID", 0, true},
        {"NAME", 10},
        {"DEPT", 0, true},
        {"SAL", 0},
        {"MGR", 0}},
       {{num(1), str("ALICE"), num(10), num(5000), null()},
        {num(2), str("BOB"), num(10), num(4000), num(1)},
        {num(3), str("CARL"), num(20), num(4000), num(1)},
        {num(4), str("DORA"), num(20), num(3000), num(3)},
        {num(5), str("EVA"), num(30), num(6000), null()},
        {num(6), str("FRED"), num(40), num(3500), num(5)},
        {num(7), str("GRETA"), num(20), num(4500), num(3)}}},
      {"DEPT",
       {{"DNO", 0, true},
        {"DNAME", 10},
        {"LOC", 10}},
       {{num(10), str("SALES"), str("BERLIN")},
        {num(20), str("IT"), str("HAMBURG")},
        {num(30), str("HR"), str("BERLIN")},
        {num(50), str("LEGAL"), str("KOELN")}}},
      {"PROJ",
       {{"PID", 0}, {"EMPID", 0, true},
        {"HOURS", 0}},
       {{num(100), num(1), num(10)},
        {num(101), num(1), num(20)},
        {num(102), num(2), num(5)},
        {num(103), num(3), num(7)},
        {num(104), num(3), num(7)},
        {num(105), num(6), num(1)}}},
      // Small one-column tables for the set operations.
      {"L1", {{"A", 0}}, {{num(1)}, {num(1)}, {null()}}},
      {"L2", {{"A", 0}}, {{num(1)}, {null()}}},
      {"N1", {{"A", 0}}, {{num(3)}, {num(1)}, {num(2)}}},
      {"N2", {{"A", 0}}, {{num(4)}, {num(3)}, {num(2)}}},
  };
  return tables;
}

}  // namespace lomasql::querytest
