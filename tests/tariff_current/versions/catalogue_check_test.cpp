// Each branch calls exactly the lookups the catalogue assigns to its version
// and cover: the lookups of its map, each under the covers whose section
// calls it, against the catalogue's callers column. A replaced lookup keeps
// the keys, operators, result column and default of the one it replaces,
// and the defaults the rules compare with are the catalogue's.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "tariff_current/lookups/lookup_directory.h"
#include "tariff_current/model/versions/branch_201910.h"
#include "tariff_data.h"

namespace tarvo_test {
namespace {

using namespace tarvo_model;

std::string name_of(lookup_fn fn) {
  for (const tariff_lookup_entry& e : kTariffLookups)
    if (e.fn == fn) return e.name;
  return "?";
}

struct version_case {
  int tarif;
  const version_lookups* map;
};
const version_case kVersions[] = {{202010, &kLookups202010}, {201910, &kLookups201910}};

using lookup_set = std::set<std::pair<std::string, std::string>>;  // lookup, covers

lookup_set from_branch(const version_lookups& map, bool exact) {
  lookup_set out;
  for (std::size_t r = 0; r < kRoleCount; ++r) {
    const std::string name = name_of(map.fn[r]);
    if (catalogue().at(name).exact != exact) continue;
    // The catalogue names no covers for the exact tables.
    out.emplace(name, exact ? "" : kRoleInfo[r].covers);
  }
  return out;
}

// The lookups only one side names, for a readable failure.
std::string difference(const lookup_set& branch, const lookup_set& listed) {
  std::string text;
  for (const auto& [name, covers] : branch)
    if (!listed.count({name, covers})) text += " branch only: " + name + " " + covers + ";";
  for (const auto& [name, covers] : listed)
    if (!branch.count({name, covers})) text += " catalogue only: " + name + " " + covers + ";";
  return text;
}

lookup_set from_catalogue(int tarif, bool exact) {
  lookup_set out;
  for (const auto& [name, e] : catalogue()) {
    if (e.exact != exact || !caller_versions(e.callers).count(tarif)) continue;
    out.emplace(name, caller_covers(e.callers));
  }
  return out;
}

TEST(BranchCatalogue, EachBranchCallsExactlyItsRangeLookupsUnderTheirCovers) {
  for (const version_case& v : kVersions) {
    SCOPED_TRACE(v.tarif);
    EXPECT_EQ(difference(from_branch(*v.map, false), from_catalogue(v.tarif, false)), "");
  }
}

TEST(BranchCatalogue, EachBranchCallsExactlyItsExactLookups) {
  for (const version_case& v : kVersions) {
    SCOPED_TRACE(v.tarif);
    EXPECT_EQ(difference(from_branch(*v.map, true), from_catalogue(v.tarif, true)), "");
  }
}

TEST(BranchCatalogue, EveryRoleNamesALookupOfTheDirectory) {
  for (const version_case& v : kVersions)
    for (std::size_t r = 0; r < kRoleCount; ++r)
      EXPECT_NE(name_of(v.map->fn[r]), "?") << v.tarif << " " << kRoleInfo[r].name;
}

TEST(BranchCatalogue, AReplacedLookupKeepsKeysOperatorsResultAndDefault) {
  for (std::size_t r = 0; r < kRoleCount; ++r) {
    const catalogue_entry& newer = catalogue().at(name_of(kLookups202010.fn[r]));
    const catalogue_entry& older = catalogue().at(name_of(kLookups201910.fn[r]));
    SCOPED_TRACE(kRoleInfo[r].name);
    EXPECT_EQ(older.keys, newer.keys);
    EXPECT_EQ(older.result_column, newer.result_column);
    EXPECT_EQ(older.result_columns, newer.result_columns);
    EXPECT_EQ(older.column_name, newer.column_name);
    if (!newer.exact) {
      EXPECT_EQ(older.on_miss, newer.on_miss);
    }
  }
}

TEST(BranchCatalogue, TheDefaultsTheRulesTestAreTheCatalogues) {
  const auto default_of = [](const version_lookups& map, role r) {
    const std::string& miss = catalogue().at(name_of(map[r])).on_miss;
    EXPECT_EQ(miss.rfind("default:", 0), 0u) << miss;
    return std::stod(miss.substr(8));
  };
  for (const version_case& v : kVersions) {
    EXPECT_EQ(default_of(*v.map, role::mileage), kNoMileage);
    EXPECT_EQ(default_of(*v.map, role::tk_deductible), kNoDeductible);
    EXPECT_EQ(default_of(*v.map, role::vk_classic_deductible), kNoDeductible);
    EXPECT_EQ(default_of(*v.map, role::tk_classic_deductible), kNoDeductible);
    EXPECT_EQ(default_of(*v.map, role::vk_deductible), kNoVkDeductible);
  }
}

TEST(BranchCatalogue, CallersColumnIsReadAsVersionsAndCovers) {
  EXPECT_EQ(caller_versions("10/2018\xe2\x80\x93"
                            "10/2020"),
            (std::set<int>{201810, 201910, 202010}));
  EXPECT_EQ(caller_versions("10/2018, 10/2019"), (std::set<int>{201810, 201910}));
  EXPECT_EQ(caller_versions("10/2020 VK/TK"), (std::set<int>{202010}));
  EXPECT_TRUE(caller_versions("common B (10/2018\xe2\x80\x93"
                              "10/2020)")
                  .empty());
  EXPECT_EQ(caller_covers("10/2020 VK/TK"), "VK/TK");
  EXPECT_EQ(caller_covers("10/2020"), "");
  EXPECT_EQ(caller_covers("10/2018, 10/2019"), "");
}

}  // namespace
}  // namespace tarvo_test
