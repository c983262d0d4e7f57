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
#include "tariff_current/model/versions/branch_201510.h"
#include "tariff_data.h"
#include "tariff_current/model/versions/branch_201010_lookups.h"
#include "tariff_current/model/versions/branch_201110.h"
#include "tariff_current/model/versions/branch_201210.h"
#include "tariff_current/model/versions/branch_201310_lookups.h"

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
  std::set<role> uncalled = {};  // the roles of rules the version does not have
  std::set<role> retold = {};    // rules told anew with their table (other default)
};
// The roles of rules only some versions have: the tables by generation of
// the listed risks' drivers and holder age, the classic-car tables.
const std::set<role> kByGeneration = {role::kh_light_drivers_old, role::kh_listed_holder_age_old,
                                      role::vk_listed_holder_age_old, role::tk_listed_holder_age_old};
const std::set<role> kClassicCars = {role::vk_classic_value, role::vk_classic_deductible,
                                     role::tk_classic_value, role::tk_classic_deductible};
std::set<role> joined(std::initializer_list<std::set<role>> parts) {
  std::set<role> out;
  for (const std::set<role>& p : parts) out.insert(p.begin(), p.end());
  return out;
}
const version_case kVersions[] = {
    {202010, &kLookups202010, joined({{role::adjustment}, kByGeneration})},
    {201910, &kLookups201910, joined({{role::adjustment}, kByGeneration})},
    {201810, &kLookups201810, joined({{role::adjustment}, kByGeneration})},
    {201805, &kLookups201805, joined({{role::financing}, kByGeneration})},
    {201710, &kLookups201710, joined({{role::financing}, kClassicCars, kByGeneration})},
    {201703, &kLookups201703, joined({{role::financing}, kClassicCars, kByGeneration})},
    {201610, &kLookups201610, joined({{role::financing}, kClassicCars}),
     {role::kh_car_home, role::vk_car_home, role::tk_car_home}},
    {201605, &kLookups201605, joined({{role::financing}, kClassicCars})},
    {201510, &kLookups201510, joined({{role::financing}, kClassicCars}),
     {role::kh_listed_strength, role::kh_home_motorcycle, role::vk_youngtimer_value}},
};

using lookup_set = std::set<std::pair<std::string, std::string>>;  // lookup, covers

lookup_set from_branch(const version_lookups& map, bool exact) {
  lookup_set out;
  for (std::size_t r = 0; r < kRoleCount; ++r) {
    if (map.fn[r] == nullptr) continue;  // a rule the version does not have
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
    for (std::size_t r = 0; r < kRoleCount; ++r) {
      SCOPED_TRACE(std::to_string(v.tarif) + " " + kRoleInfo[r].name);
      if (v.uncalled.count(static_cast<role>(r))) {
        EXPECT_EQ(v.map->fn[r], nullptr);
      } else {
        EXPECT_NE(name_of(v.map->fn[r]), "?");
      }
    }
}

TEST(BranchCatalogue, AReplacedLookupKeepsKeysOperatorsResultAndDefault) {
  for (std::size_t i = 1; i < std::size(kVersions); ++i) {
  for (std::size_t r = 0; r < kRoleCount; ++r) {
    if (kVersions[i - 1].map->fn[r] == nullptr || kVersions[i].map->fn[r] == nullptr) continue;
    const catalogue_entry& newer = catalogue().at(name_of(kVersions[i - 1].map->fn[r]));
    const catalogue_entry& older = catalogue().at(name_of(kVersions[i].map->fn[r]));
    // A rule that turns from a range to an exact table changes its keys with
    // it; the version's own tests pin what it reads.
    if (newer.exact != older.exact || kVersions[i].retold.count(static_cast<role>(r))) continue;
    SCOPED_TRACE(std::to_string(kVersions[i].tarif) + " " + kRoleInfo[r].name);
    EXPECT_EQ(older.keys, newer.keys);
    EXPECT_EQ(older.result_column, newer.result_column);
    EXPECT_EQ(older.result_columns, newer.result_columns);
    EXPECT_EQ(older.column_name, newer.column_name);
    if (!newer.exact) {
      EXPECT_EQ(older.on_miss, newer.on_miss);
    }
  }
  }
}

TEST(BranchCatalogue, TheDefaultsTheRulesTestAreTheCatalogues) {
  const auto default_of = [](const version_lookups& map, role r) {
    const std::string& miss = catalogue().at(name_of(map[r])).on_miss;
    EXPECT_EQ(miss.rfind("default:", 0), 0u) << miss;
    return std::stod(miss.substr(8));
  };
  // A rule the version does not have compares nothing.
  const auto expect_default = [&](const version_lookups& map, role r, double expected) {
    if (map[r] != nullptr) {
      EXPECT_EQ(default_of(map, r), expected) << kRoleInfo[static_cast<int>(r)].name;
    }
  };
  for (const version_case& v : kVersions) {
    expect_default(*v.map, role::mileage, kNoMileage);
    expect_default(*v.map, role::tk_deductible, kNoDeductible);
    expect_default(*v.map, role::vk_classic_deductible, kNoDeductible);
    expect_default(*v.map, role::tk_classic_deductible, kNoDeductible);
    expect_default(*v.map, role::vk_deductible, kNoVkDeductible);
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

// The 10/2010 branch names its tables by roles of its own.
lookup_set from_branch_201010(bool exact) {
  lookup_set out;
  for (std::size_t r = 0; r < kRoleCount201010; ++r) {
    const std::string name = name_of(kLookups201010.fn[r]);
    if (catalogue().at(name).exact != exact) continue;
    out.emplace(name, exact ? "" : kRoleInfo201010[r].covers);
  }
  return out;
}

TEST(BranchCatalogue, Branch201010CallsExactlyItsLookupsUnderTheirCovers) {
  for (std::size_t r = 0; r < kRoleCount201010; ++r)
    ASSERT_NE(name_of(kLookups201010.fn[r]), "?") << kRoleInfo201010[r].name;
  EXPECT_EQ(difference(from_branch_201010(false), from_catalogue(201010, false)), "");
  EXPECT_EQ(difference(from_branch_201010(true), from_catalogue(201010, true)), "");
}

// 10/2013: its map of the newer roles and the tables it chooses by
// generation, together.
TEST(BranchCatalogue, Branch201310CallsExactlyItsLookupsUnderTheirCovers) {
  for (bool exact : {false, true}) {
    lookup_set branch = from_branch(kLookups201310, exact);
    for (std::size_t r = 0; r < kExtraRoleCount201310; ++r) {
      const std::string name = name_of(kExtraLookups201310.fn[r]);
      ASSERT_NE(name, "?") << kExtraRoleInfo201310[r].name;
      if (catalogue().at(name).exact == exact) branch.emplace(name, exact ? "" : kExtraRoleInfo201310[r].covers);
    }
    EXPECT_EQ(difference(branch, from_catalogue(201310, exact)), "") << (exact ? "exact" : "range");
  }
}

// 10/2012: its map and the tables of the statements it adds. Its one
// collection table serves every cover.
TEST(BranchCatalogue, Branch201210CallsExactlyItsLookupsUnderTheirCovers) {
  for (bool exact : {false, true}) {
    lookup_set branch;
    for (const auto& [name, covers] : from_branch(kLookups201210, exact))
      branch.emplace(name, name == "range_lookup_0631" ? "" : covers);
    for (std::size_t r = 0; r < kExtraRoleCount201210; ++r) {
      const std::string name = name_of(kExtraLookups201210.fn[r]);
      ASSERT_NE(name, "?") << kExtraRoleInfo201210[r].name;
      if (catalogue().at(name).exact == exact) branch.emplace(name, exact ? "" : kExtraRoleInfo201210[r].covers);
    }
    EXPECT_EQ(difference(branch, from_catalogue(201210, exact)), "") << (exact ? "exact" : "range");
  }
}

// 10/2011: its map and the other risks' tariff groups of the own-damage
// covers. Its one collection table serves every cover.
TEST(BranchCatalogue, Branch201110CallsExactlyItsLookupsUnderTheirCovers) {
  for (bool exact : {false, true}) {
    lookup_set branch;
    for (const auto& [name, covers] : from_branch(kLookups201110, exact))
      branch.emplace(name, name == "range_lookup_0629" ? "" : covers);
    for (std::size_t r = 0; r < kExtraRoleCount201110; ++r) {
      const std::string name = name_of(kExtraLookups201110.fn[r]);
      ASSERT_NE(name, "?") << kExtraRoleInfo201110[r].name;
      if (catalogue().at(name).exact == exact) branch.emplace(name, exact ? "" : kExtraRoleInfo201110[r].covers);
    }
    EXPECT_EQ(difference(branch, from_catalogue(201110, exact)), "") << (exact ? "exact" : "range");
  }
}

}  // namespace
}  // namespace tarvo_test
