// The tariff versions 10/2018 to 10/2015, each as its differences from the
// next newer one: every text a version adds, changes or no longer reports,
// reached with its exact bytes, and the values its changed rules compute,
// read from the state at the end of the call. Tariff selection sends each
// version's product modules to its branch.
//
// Cases start from a passenger car that the version accepts. Values set "at
// the branch" are put into the state at the branch's entry, where the common
// rules before it would otherwise answer first; a vehicle other than a
// passenger car is given a plain module of the version there, as the tables
// may map the version's modules of a line of cover to workshop tariffs only.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kernel_runtime/guarded_math.h"
#include "model_fixture.h"
#include "older_versions.h"
#include "tariff_current/model/blocks.h"
#include "tariff_current/model/versions/branch_201510.h"
#include "tariff_current/model/versions/branch_body.h"
#include "tariff_data.h"

namespace tarvo_test {
namespace {

using namespace tarvo_model;

// The hook in run() and run_fixture() compares the finished block with this index. It must stay
// the number of the block directly before the branches: a smaller index would set the values
// before common rules that may still overwrite them or end the call.
constexpr int kBeforeBranch = 12;  // the telematics block, the last before the branches

using assignments = std::vector<std::pair<var, double>>;

// One row of the parameter table. text(), outcome() and access_error() fill it by position as an
// aggregate, so the order of the members is part of their contract, and a constructor or a member
// inserted in the middle would break them or shift values silently. A row normally uses either
// `text` or `absent`; `expected` can go with both.
struct version_case {
  std::string name;
  // Year and month of the version as one number: 10/2018 is 201810.
  double tarif;
  // The line of cover: 10 is liability, 20 full own-damage and 70 partial own-damage cover.
  double sparte;
  // Set on the contract before the call, so these values pass through the common rules and also
  // work without a hook.
  assignments input;
  // Written into the state by the hook as the last step, so a module given here wins over the
  // plain module.
  assignments at_branch;
  // Replaces the module by the lowest one that selects `tarif` for product 15. Needed where the
  // vehicle is no passenger car and a workshop module would draw a workshop text first.
  bool plain_module = false;
  std::string text;      // UTF-8: the text that ends the call; "" for none of `absent`
  std::string absent;    // UTF-8: a text the version does not report here
  // Compared after the text checks, so it holds for calls that end with a text as well: the state
  // at that moment is what counts.
  assignments expected;  // values at the end of the call
  // Compared only if `text` is not empty. The positional helpers leave it at 21; access_error()
  // sets 1 afterwards.
  int32_t code = 21;     // of `text`
};

// googletest finds this by argument-dependent lookup and prints the name in a failure instead of
// the raw bytes of the struct.
void PrintTo(const version_case& t, std::ostream* os) { *os << t.name; }

// The first module of `produkt` that selects `tarif` (no workshop tariff).
double first_module(double produkt, double tarif) {
  // The modules are whole numbers held in doubles, so the steps are exact and == is a valid test.
  // The search goes upwards from 1 to 399 and therefore gives the lowest matching module.
  for (double b = 1; b < 400; ++b)
    if (select_tariff(produkt, b) == tarif) return b;
  // No module up to 399 selects the version. The callers write the result into PRODUKTBAUSTEIN
  // unchecked, so a case that relies on it would then run with module 0.
  return 0;
}

// Runs one case in two stages: the inputs go onto the contract, and the hook changes the state
// once the last common block is done. `branch_entered` must be false on entry; it turns true only
// if the call gets that far, which tells a text of the branch from one of a common rule.
recorded run(const version_case& t, bool* branch_entered) {
  // The car may carry a module of another line of cover here, which is why the hook sets SPARTE
  // again.
  contract c = version_car(t.tarif, t.sparte);
  // Applied after the car is built, so an input replaces what the fixture chose: PRODUKTBAUSTEIN
  // 271 takes the place of the module found in the tables.
  for (const auto& [v, x] : t.input) c.set(v, x);
  hooks h;
  // The lambda holds references to the case and the flag. That is enough because the hook is
  // needed only during call_recorded() below.
  h.after_block = [&](int block, model_state& m) {
    if (block != kBeforeBranch) return;
    *branch_entered = true;
    // Set in every case, even when the car already has the wanted line, so the branch sees the
    // same SPARTE whichever module the tables offered.
    m.set(SPARTE, t.sparte);
    // Only the module changes, not PRODUKT or TARIF: the version was already selected from the
    // car's own module.
    if (t.plain_module) m.set(PRODUKTBAUSTEIN, first_module(15, t.tarif));
    // Must stay last, so that a case can override both SPARTE and the plain module set just
    // before.
    for (const auto& [v, x] : t.at_branch) m.set(v, x);
  };
  // The record keeps code, message and outputs together with the final value of each variable,
  // which the checks read as r[v].
  return call_recorded(c, h);
}

// A text the version reports.
version_case text(std::string name, double tarif, double sparte, assignments input,
                  assignments at_branch, std::string text, bool plain_module = false) {
  // `absent` and `expected` stay empty and the code keeps its default of 21, so a case built here
  // checks the exact message and code only. with_values() adds values to it.
  return {std::move(name), tarif, sparte, std::move(input), std::move(at_branch), plain_module,
          std::move(text), "", {}};
}
// What a changed rule computes, and a text it no longer reports.
version_case outcome(std::string name, double tarif, double sparte, assignments input,
                     assignments at_branch, assignments expected, std::string absent = "",
                     bool plain_module = false) {
  // `text` stays empty, so neither the code nor the way the call ends is checked. The call may
  // stop with some other text; what counts is that `absent` is not the message and that the values
  // in `expected` were reached.
  return {std::move(name), tarif, sparte, std::move(input), std::move(at_branch), plain_module,
          "", std::move(absent), std::move(expected)};
}

// A text case that also checks values at the end of the call.
version_case with_values(version_case c, assignments expected) {
  // Takes the case by value and hands it back, so it can wrap a text() call directly inside an
  // initializer list.
  c.expected = std::move(expected);
  return c;
}

// These texts are UTF-8 here and go through cp1252() before each comparison, as the model reports
// them in that code page. This one is expected for the modules of workshop tariffs 1 and 3 (271
// and 274 in 10/2018); module 270, with tariff 2, gets kDriverProtection instead.
const std::string kWorkshopCar = "Der Werkstatt-Tarif gilt nur für PKW. (WKZ 112)";
const std::string kDriverProtection = "Der Fahrerschutz gilt nur für PKW. (WKZ 112, 115)";
const std::string kWorkshopElectric = "Keine Werkstattbindung für Elektro- und Hybridfahrzeuge zulässig.";
const std::string kBonusKh = "Rabattschutz KH kann erst ab SF4 eingeschlossen werden.";
const std::string kBonusVk = "Rabattschutz VK kann erst ab SF4 eingeschlossen werden.";
const std::string kAccompanied = "Begleitetes Fahren nur für PKW (WKZ 112, 115).";
const std::string kTariffGroup = "Bitte zulässige Tarifgruppe eingeben.";
// The cases take ages on both sides of the limit: 25 draws the text, 35 and 40 do not.
const std::string kClassicAge = "Oldtimer müssen mindestens 30 Jahre alt sein.";
const std::string kYoungtimerMileage = "Die jährliche Fahrleistung für Youngtimer beträgt maximal 10.000 km.";
const std::string kForeignClaimsWorkshop = "Der Auslandschadenschutz gilt nicht im Werkstatt-Tarif.";
// Expected with SSB_SLG 13 for modules of workshop tariffs 2 and 3, not of 1. In 10/2016 modules
// 226 and 230 report it and 227 does not.
const std::string kStatutoryCover = "Die gesetzliche Deckung ist bei Fahrerschutz nicht zulässig.";
// The limit is tested at its edge: ALTER_VN 24 reports, 25 does not, and MITGLIEDSART 60 is exempt
// even at 24.
const std::string kProtectionAge =
    "Der Versicherungsnehmer bzw. Geschäftsführer muss mindestens 25 Jahre alt sein, damit Fahrerschutz "
    "abgeschlossen werden kann.";
// Expected for a module of workshop tariff 1 (204) and not for one of tariff 2 (207).
const std::string kBonusInWorkshop = "Rabattschutz kann nicht in den Werkstatt-Tarif eingeschlossen werden.";
const std::string kGapInWorkshop = "Die GAP-Klausel kann nicht in den Werkstatt-Tarif eingeschlossen werden.";
const std::string kHolderBirthDate = "Bitte geben Sie das Geburtsdatum des VN an.";
const std::string kSecondCarCodes =
    "Zweitwagennachlass nur für WKZ 3,14,24,30,31,127. Bitte Vertragsnummer PKW-Anbindung entfernen.";
const std::string kClassicDeductible = "Die ausgewählte Selbstbeteiligung ist für diese WKZ nicht zugelassen.";

// A table-access error of an exact lookup: code 1 at the end of the call.
version_case access_error(std::string name, double tarif, double sparte, assignments at_branch,
                          const std::string& table) {
  // The table name is put between the quotes as given, including a suffix such as (Faktor),
  // because the whole message is compared. There are no inputs: the key that misses the table is
  // set at the branch.
  version_case c{std::move(name), tarif, sparte, {}, std::move(at_branch), false,
                 "Fehler bei Tabellenzugriff in '" + table + "'.", "", {}};
  // Set after the aggregate is built because `code` is the last member and the list above stops
  // before it. Without this the check would expect the 21 of a plausibility text.
  c.code = 1;
  return c;
}

// The value the CSV file of a lookup gives.
double csv(const std::string& lookup, std::map<var, double> keys) { return table_value(lookup, keys); }

// The workshop tariff each product module of a version gives.
std::vector<version_case> workshop_modules(double tarif, double produkt,
                                           std::initializer_list<std::pair<double, double>> modules) {
  // Each pair becomes one case on a liability car of the version. Product and module are set at
  // the branch, so tariff selection is over by then and the case tests the branch's own mapping
  // from module to WERKSTATT_TARIF.
  std::vector<version_case> out;
  // The numbers are cast to int for the case name, for example workshop_201510_15_204.
  // std::to_string of a double would add a decimal point, which googletest does not accept in a
  // test name.
  for (const auto& [module, workshop] : modules)
    out.push_back(outcome("workshop_" + std::to_string(int(tarif)) + "_" + std::to_string(int(produkt)) +
                              "_" + std::to_string(int(module)),
                          tarif, 10, {}, {{PRODUKT, produkt}, {PRODUKTBAUSTEIN, module}},
                          {{WERKSTATT_TARIF, workshop}}));
  return out;
}

// Builds the whole table, one group per version from the newest to the oldest. Where a rule
// changed, a case of the next newer version often stands beside the older one with the same
// values, so that the difference itself is tested. Expected factors are literals where the rule
// fixes them and csv() lookups where they come from a table.
std::vector<version_case> cases() {
  // Some values are worked out from dates. With the key date 20181101 the oldest driver of circle
  // 7 is 99 years old in 10/2018, hence the birth date 19191101; 10/2019 takes 110 years, hence
  // 19081101. In the holder cases FAKTOR_VN_HALTER is preset to 1 where the rule must leave it
  // alone.
  std::vector<version_case> all = {
      // 10/2018.
      text("workshop_car_2018", 201810, 10, {{PRODUKTBAUSTEIN, 271}, {WKZ_NORK, 3}}, {}, kWorkshopCar),
      text("workshop_plus_car_2018", 201810, 10, {{PRODUKTBAUSTEIN, 274}, {WKZ_NORK, 3}}, {}, kWorkshopCar),
      text("driver_protection_2018", 201810, 10, {{PRODUKTBAUSTEIN, 270}, {WKZ_NORK, 3}}, {}, kDriverProtection),
      text("workshop_electric_2018", 201810, 10, {{PRODUKTBAUSTEIN, 271}, {ANTRIEBSART, 4}}, {}, kWorkshopElectric),
      text("bonus_protection_kh_2018", 201810, 10, {{SF_KLASSE, 30}, {KLAUSEL_RABATTSCHUTZ, 2}}, {}, kBonusKh),
      text("bonus_protection_vk_2018", 201810, 20, {{SF_KLASSE, 30}, {KLAUSEL_RABATTSCHUTZ, 3}}, {}, kBonusVk),
      text("generation_2018", 201810, 10, {}, {{TARIFGENERATION_NORK, 22}},
           "Der Tarif 201805 gilt erst ab Tarifgeneration 23."),
      outcome("owner_light_holder_6_2018", 201810, 10, {}, {{WKZ, 14}, {VN_HALTER, 6}}, {{FAKTOR_VN_HALTER, 1.2}}),
      outcome("owner_motorcycle_holder_6_2018", 201810, 10, {}, {{WKZ, 3}, {VN_HALTER, 6}}, {{FAKTOR_VN_HALTER, 1.12}}),
      outcome("owner_light_holder_2_2018", 201810, 10, {}, {{WKZ, 14}, {VN_HALTER, 2}, {FAKTOR_VN_HALTER, 1}},
              {{FAKTOR_VN_HALTER, 1}}),
      outcome("owner_motorcycle_holder_6_2019", 201910, 10, {}, {{WKZ, 3}, {VN_HALTER, 6}, {FAKTOR_VN_HALTER, 1}},
              {{FAKTOR_VN_HALTER, 1}}),
      outcome("oldest_of_circle_7_2018", 201810, 10, {},
              {{FAHRERKREIS, 7}, {PRAeMIENSTICHTAG_ORIGINAL, 20181101}},
              {{GEBURTSDATUM_AELTESTER, 19191101}, {ALTER_AELTESTER_FAHRER, 99}}),
      outcome("oldest_of_circle_7_2019", 201910, 10, {},
              {{FAHRERKREIS, 7}, {PRAeMIENSTICHTAG_ORIGINAL, 20181101}},
              {{GEBURTSDATUM_AELTESTER, 19081101}, {ALTER_AELTESTER_FAHRER, 110}}),
      outcome("accompanied_motorcycle_2018", 201810, 10, {},
              {{GEBURTSDATUM_BEGLEITETESFAHREN, 20020101}, {WKZ_NORK, 3}},
              {{ALTER_BEGLEITETES_FAHREN, 19}}, kAccompanied, true),
      outcome("bonus_protection_kh_70_2018", 201810, 10, {},
              {{AENDERUNGSGRUND, 70}, {SF_KLASSE, 30}, {KLAUSEL_RABATTSCHUTZ, 2}}, {}, kBonusKh),
      outcome("bonus_protection_vk_70_2018", 201810, 20, {},
              {{AENDERUNGSGRUND, 70}, {SF_KLASSE, 30}, {KLAUSEL_RABATTSCHUTZ, 2}}, {}, kBonusVk),
  };
  // For WKZ 581 the adjustment is 1.05 from generation 19 and 1 at generation 18. For 451 the
  // factor is preset to 7 and must still be 7 at the end, which shows that the rule skips it
  // rather than computing 1. Type class 35 misses the two own-damage tables of 10/2015 while 34 is
  // found, and in 10/2018 class 35 no longer causes that error in full own-damage cover.
  const std::vector<version_case> v201805 = {
      outcome("tariff_group_2018_05", 201805, 10, {{TARIFGRUPPE_NORK, 11}}, {}, {}, kTariffGroup),
      text("tariff_group_2018_10", 201810, 10, {{TARIFGRUPPE_NORK, 11}}, {}, kTariffGroup),
      outcome("adjustment_2018_05", 201805, 20, {},
              {{WKZ, 581}, {WKZ_NORK, 581}, {TARIFGENERATION_NORK, 19}}, {{FAKTOR_ANPASSUNG, 1.05}}),
      outcome("adjustment_127_2018_05", 201805, 20, {},
              {{WKZ, 127}, {WKZ_NORK, 127}, {TARIFGENERATION_NORK, 19}}, {{FAKTOR_ANPASSUNG, 1}}),
      outcome("adjustment_generation_18_2018_05", 201805, 20, {},
              {{WKZ, 581}, {WKZ_NORK, 581}, {TARIFGENERATION_NORK, 18}}, {{FAKTOR_ANPASSUNG, 1}}),
      outcome("adjustment_exempt_2018_05", 201805, 20, {},
              {{WKZ, 451}, {WKZ_NORK, 451}, {TARIFGENERATION_NORK, 19}, {FAKTOR_ANPASSUNG, 7}},
              {{FAKTOR_ANPASSUNG, 7}}),
      outcome("adjustment_2018_10", 201810, 20, {},
              {{WKZ, 581}, {WKZ_NORK, 581}, {TARIFGENERATION_NORK, 19}}, {{FAKTOR_ANPASSUNG, 1}}),
      outcome("financing_2_2018_05", 201805, 10, {}, {{FINANZIERUNG, 2}}, {{FAKTOR_FZ_FINANZIERUNG, 1}}),
      outcome("financing_3_2018_05", 201805, 10, {}, {{FINANZIERUNG, 3}}, {{FAKTOR_FZ_FINANZIERUNG, 1.05}}),
      outcome("financing_2_2018_10", 201810, 10, {}, {{FINANZIERUNG, 2}},
              {{FAKTOR_FZ_FINANZIERUNG, csv("range_lookup_0518", {{FINANZIERUNG, 2}, {SPARTE, 10}})}}),
      outcome("bonus_protection_2018_05", 201805, 10, {},
              {{TARIFGENERATION_NORK, 17}, {SF_KLASSE, 50}, {KLAUSEL_RABATTSCHUTZ, 2}},
              {{FAKTOR_RABATTSCHUTZ, csv("range_lookup_0996", {{TARIFGENERATION_NORK, 17}, {SPARTE, 10}, {KLAUSEL_RABATTSCHUTZ, 2}})}}),
      outcome("bonus_protection_class_83_2018_05", 201805, 10, {},
              {{TARIFGENERATION_NORK, 17}, {SF_KLASSE, 83}, {KLAUSEL_RABATTSCHUTZ, 2}}, {{FAKTOR_RABATTSCHUTZ, 1}}),
      outcome("bonus_protection_2018_10", 201810, 10, {},
              {{TARIFGENERATION_NORK, 17}, {SF_KLASSE, 50}, {KLAUSEL_RABATTSCHUTZ, 2}}, {{FAKTOR_RABATTSCHUTZ, 1}}),
      text("classic_age_2018_10", 201810, 20, {},
           {{WKZ, 700}, {WKZ_NORK, 700}, {KFZ_ALTER, 25}, {SSB_SLG, 999}}, kClassicAge, true),
      outcome("classic_700_2018_05", 201805, 20, {},
              {{WKZ, 700}, {WKZ_NORK, 700}, {KFZ_ALTER, 25}, {SSB_SLG, 999}, {NEUWERT, 5000}},
              {{FAKTOR_SSB_SLG, 0}, {NEUWERT, 5000}, {KFZ_ALTER, 25}}, kClassicAge, true),
      outcome("classic_700_deductible_2018_05", 201805, 20, {},
              {{WKZ, 700}, {WKZ_NORK, 700}, {KFZ_ALTER, 35}, {SSB_SLG, 999}}, {{FAKTOR_SSB_SLG, 0}},
              kClassicDeductible, true),
      text("classic_age_2018_05", 201805, 20, {}, {{WKZ, 650}, {WKZ_NORK, 650}, {ERSTZULASSUNG, 19950101}},
           kClassicAge, true),
      outcome("user_circle_kh_2018_05", 201805, 10, {}, {{FAHRERKREIS, 2}}, {{NUTZERKREIS, 4}, {FAKTOR_NUTZERKREIS, 1.2}}),
      outcome("user_circle_vk_2018_05", 201805, 20, {}, {{FAHRERKREIS, 2}}, {{NUTZERKREIS, 4}, {FAKTOR_NUTZERKREIS, 1.2}}),
      outcome("user_circle_tk_2018_05", 201805, 70, {}, {{FAHRERKREIS, 2}}, {{NUTZERKREIS, 4}, {FAKTOR_NUTZERKREIS, 1.2}}),
      outcome("user_circle_tk_2018_10", 201810, 70, {}, {{FAHRERKREIS, 2}}, {{NUTZERKREIS, 4}, {FAKTOR_NUTZERKREIS, 1.15}}),
      access_error("type_class_35_vk_2018_05", 201805, 20, {{WAGNISSTAeRKE_NORK, 35}},
                   "T_PKW_Typklasse_KM_VK_201510 (Faktor)"),
      access_error("type_class_35_tk_2018_05", 201805, 70, {{WAGNISSTAeRKE_NORK, 35}},
                   "T_PKW_Typklasse_KM_TK_201510 (Faktor)"),
      outcome("type_class_34_vk_2018_05", 201805, 20, {}, {{WAGNISSTAeRKE_NORK, 34}}, {},
              "Fehler bei Tabellenzugriff in 'T_PKW_Typklasse_KM_VK_201510 (Faktor)'."),
      outcome("type_class_35_vk_2018_10", 201810, 20, {}, {{WAGNISSTAeRKE_NORK, 35}}, {},
              "Fehler bei Tabellenzugriff in 'T_PKW_Typklasse_KM_VK_201510 (Faktor)'."),
  };
  // The groups are constants, so this copies them. The order of appending is the order in which
  // googletest lists the cases.
  all.insert(all.end(), v201805.begin(), v201805.end());
  // WKZ 250 shows who owns the vehicle age: 10/2017 keeps the preset 10, while 05/2018 computes 41
  // from the first registration in 1980. A youngtimer leaves the mileage limit at 29 years in
  // 10/2017, so 12000 km is reported for a registration in 1993 (28 years) but not for 1992 (29
  // years); 05/2018 still reports it at 29. Modules 244 and 182 lie just below the version's first
  // ones, 245 and 183.
  const std::vector<version_case> v201710 = {
      outcome("classic_250_2017_10", 201710, 10, {},
              {{WKZ, 250}, {WKZ_NORK, 250}, {KFZ_ALTER, 10}, {ERSTZULASSUNG, 19800101}}, {{KFZ_ALTER, 10}},
              kClassicAge, true),
      outcome("classic_250_2018_05", 201805, 10, {},
              {{WKZ, 250}, {WKZ_NORK, 250}, {KFZ_ALTER, 10}, {ERSTZULASSUNG, 19800101}}, {{KFZ_ALTER, 41}},
              kClassicAge, true),
      outcome("youngtimer_29_2017_10", 201710, 10,
              {{WKZ_NORK, 115}, {ERSTZULASSUNG, 19920101}, {FAHRLEISTUNG_NORK, 12000}}, {}, {{KFZ_ALTER, 29}},
              kYoungtimerMileage, true),
      text("youngtimer_28_2017_10", 201710, 10,
           {{WKZ_NORK, 115}, {ERSTZULASSUNG, 19930101}, {FAHRLEISTUNG_NORK, 12000}}, {}, kYoungtimerMileage, true),
      text("youngtimer_29_2018_05", 201805, 10,
           {{WKZ_NORK, 115}, {ERSTZULASSUNG, 19920101}, {FAHRLEISTUNG_NORK, 12000}}, {}, kYoungtimerMileage, true),
      text("youngtimer_new_value_2017_10", 201710, 70,
           {{WKZ_NORK, 115}, {ERSTZULASSUNG, 19950101}, {FAHRLEISTUNG_NORK, 8000}, {NEUWERT, 0}}, {},
           "Bitte Neuwert eingeben.", true),
      outcome("classic_new_value_2017_10", 201710, 20, {},
              {{WKZ, 650}, {WKZ_NORK, 650}, {NEUWERT, 0}, {KFZ_ALTER, 40}}, {}, "Bitte Neuwert eingeben.", true),
      text("generation_2017_10", 201710, 10, {{AENDERUNGSGRUND, 2}, {TARIFGENERATION_NORK, 21}}, {},
           "Der Tarif 201710 gilt erst ab Tarifgeneration 22."),
      outcome("generation_22_2017_10", 201710, 10, {{AENDERUNGSGRUND, 2}, {TARIFGENERATION_NORK, 22}}, {}, {},
              "Der Tarif 201710 gilt erst ab Tarifgeneration 22."),
      text("modules_private_2017_10", 201710, 10, {}, {{PRODUKTBAUSTEIN, 244}},
           "Bitte Produktbausteine des aktuellen Tarifs verwenden."),
      text("modules_firm_2017_10", 201710, 10, {}, {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 182}},
           "Bitte Produktbausteine des aktuellen Tarifs verwenden."),
      outcome("modules_firm_183_2017_10", 201710, 10, {}, {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 183}}, {},
              "Bitte Produktbausteine des aktuellen Tarifs verwenden."),
      outcome("classic_650_vk_2017_10", 201710, 20, {},
              {{WKZ, 650}, {WKZ_NORK, 650}, {NEUWERT, 5000}, {SSB_SLG, 999}, {KFZ_ALTER, 40}},
              {{NEUWERT, 5000}, {FAKTOR_SSB_SLG, 0}}, kClassicDeductible, true),
      outcome("classic_650_tk_2017_10", 201710, 70, {},
              {{WKZ, 650}, {WKZ_NORK, 650}, {NEUWERT, 5000}, {SSB_SLG, 999}, {KFZ_ALTER, 40}},
              {{NEUWERT, 5000}, {FAKTOR_SSB_SLG, 99}}, kClassicDeductible, true),
      text("classic_650_vk_2018_05", 201805, 20, {},
           {{WKZ, 650}, {WKZ_NORK, 650}, {NEUWERT, 5000}, {SSB_SLG, 999}, {ERSTZULASSUNG, 19800101}},
           kClassicDeductible, true),
  };
  all.insert(all.end(), v201710.begin(), v201710.end());
  // Rate of deductible 21 in the table 03/2017 uses. The expected surcharge takes it as a
  // percentage of the equipment value above 2500: 6000 leaves 3500, so rate * 3500 * 0.01. At
  // exactly 2500 the surcharge is 0, and the preset 7 proves that the rule writes this 0.
  const double rate_2017_03 = csv("range_lookup_0768", {{SSB_SLG, 21}});
  // The same deductible in the table of 10/2017, where the first 5000 are free: of 6000 only 1000
  // are charged.
  const double rate_2017_10 = csv("range_lookup_0767", {{SSB_SLG, 21}});
  // The two foreign-claims cases show an order inside the branch. With module 238 the branch
  // itself computes WERKSTATT_TARIF 1 and no text comes; with 1 already present at entry the text
  // is reported. The check therefore reads the value from before the branch sets it, and moving it
  // behind that step would make the first case fail.
  const std::vector<version_case> v201703 = {
      text("generation_2017_03", 201703, 10, {{AENDERUNGSGRUND, 2}, {TARIFGENERATION_NORK, 20}}, {},
           "Der Tarif 2017/03 gilt erst ab Tarifgeneration 21."),
      outcome("generation_21_2017_03", 201703, 10, {{AENDERUNGSGRUND, 2}, {TARIFGENERATION_NORK, 21}}, {}, {},
              "Der Tarif 2017/03 gilt erst ab Tarifgeneration 21."),
      text("modules_private_2017_03", 201703, 10, {}, {{PRODUKTBAUSTEIN, 233}},
           "Bitte Produktbausteine des aktuellen Tarifs verwenden."),
      text("modules_firm_2017_03", 201703, 10, {}, {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 171}},
           "Bitte Produktbausteine des aktuellen Tarifs verwenden."),
      outcome("workshop_electric_2017_03", 201703, 10, {}, {{PRODUKTBAUSTEIN, 238}, {ANTRIEBSART, 4}},
              {{WERKSTATT_TARIF, 1}}, kWorkshopElectric),
      outcome("workshop_plus_electric_2017_03", 201703, 10, {}, {{PRODUKTBAUSTEIN, 241}, {ANTRIEBSART, 6}},
              {{WERKSTATT_TARIF, 3}}, kWorkshopElectric),
      text("workshop_electric_2017_10", 201710, 10, {}, {{PRODUKTBAUSTEIN, 249}, {ANTRIEBSART, 4}}, kWorkshopElectric),
      outcome("brake_cover_car_2017_03", 201703, 20, {}, {{KLAUSEL_BBB, 1}}, {{FAKTOR_BREMSBETRIEBSBRUCH, 1}}),
      outcome("brake_cover_truck_2017_03", 201703, 20, {}, {{KLAUSEL_BBB, 1}, {WKZ, 251}},
              {{FAKTOR_BREMSBETRIEBSBRUCH, 1.25}}, "", true),
      outcome("brake_cover_car_2017_10", 201710, 20, {}, {{KLAUSEL_BBB, 1}}, {{FAKTOR_BREMSBETRIEBSBRUCH, 1.25}}),
      outcome("extra_equipment_2017_03", 201703, 20, {},
              {{WKZ, 127}, {WKZ_NORK, 127}, {SONDERZUBEHOeRWERT, 6000}, {SSB_SLG, 21}, {TARIFGENERATION_NORK, 23}},
              {{ZUSATZBEITRAG_MEHRWERT, rate_2017_03 * 3500 * 0.01}}, "", true),
      outcome("extra_equipment_2500_2017_03", 201703, 70, {},
              {{WKZ, 127}, {WKZ_NORK, 127}, {SONDERZUBEHOeRWERT, 2500}, {SSB_SLG, 21}, {ZUSATZBEITRAG_MEHRWERT, 7}},
              {{ZUSATZBEITRAG_MEHRWERT, 0}}, "", true),
      outcome("extra_equipment_2017_10", 201710, 20, {},
              {{WKZ, 127}, {WKZ_NORK, 127}, {SONDERZUBEHOeRWERT, 6000}, {SSB_SLG, 21}, {TARIFGENERATION_NORK, 23}},
              {{ZUSATZBEITRAG_MEHRWERT, rate_2017_10 * 1000 * 0.01}}, "", true),
      outcome("contract_work_2017_03", 201703, 20, {}, {{WKZ_NORK, 781}, {LOHNAUFTRAGSFAHRTEN, 1}},
              {{FAKTOR_LOHNAUFTRAGSFAHRTEN, 1.15}}, "", true),
      outcome("contract_work_784_2017_03", 201703, 10, {},
              {{WKZ, 784}, {WKZ_NORK, 784}, {LOHNAUFTRAGSFAHRTEN, 1}, {BAP, 5}}, {{FAKTOR_LOHNAUFTRAGSFAHRTEN, 1.15}},
              "", true),
      outcome("contract_work_784_2017_10", 201710, 10, {},
              {{WKZ, 784}, {WKZ_NORK, 784}, {LOHNAUFTRAGSFAHRTEN, 1}, {BAP, 5}}, {{FAKTOR_LOHNAUFTRAGSFAHRTEN, 1.8}},
              "", true),
      outcome("competitor_452_2017_03", 201703, 10, {}, {{WKZ_NORK, 452}, {KONKURRENZVORVERSICHERER, 1}},
              {{FAKTOR_KONKURRENZABWERBUNG, 1}}, "", true),
      outcome("competitor_452_2017_10", 201710, 10, {}, {{WKZ_NORK, 452}, {KONKURRENZVORVERSICHERER, 1}},
              {{FAKTOR_KONKURRENZABWERBUNG, 0.9}}, "", true),
      outcome("adjustment_452_2017_03", 201703, 20, {},
              {{WKZ, 452}, {WKZ_NORK, 452}, {TARIFGENERATION_NORK, 19}, {FAKTOR_ANPASSUNG, 7}},
              {{FAKTOR_ANPASSUNG, csv("range_lookup_0051", {{TARIFGENERATION_NORK, 19}, {SPARTE, 20}, {WKZ, 452}})}},
              "", true),
      text("no_liability_premium_452_2017_03", 201703, 10, {}, {{WKZ, 452}, {WKZ_NORK, 452}},
           "Es konnte kein KH-Beitrag ermittelt werden.", true),
      text("no_full_own_damage_premium_452_2017_03", 201703, 20, {}, {{WKZ, 452}, {WKZ_NORK, 452}},
           "Es konnte kein Vollkasko-Beitrag ermittelt werden.", true),
      text("no_partial_own_damage_premium_452_2017_03", 201703, 70, {}, {{WKZ, 452}, {WKZ_NORK, 452}},
           "Es konnte kein Teilkasko-Beitrag ermittelt werden.", true),
      outcome("foreign_claims_workshop_2017_03", 201703, 10, {{KLAUSEL_AUSLANDSCHADENSCHUTZ, 1}},
              {{PRODUKTBAUSTEIN, 238}}, {{WERKSTATT_TARIF, 1}}, kForeignClaimsWorkshop),
      text("foreign_claims_workshop_at_entry_2017_03", 201703, 10, {},
           {{KLAUSEL_AUSLANDSCHADENSCHUTZ, 1}, {WERKSTATT_TARIF, 1}}, kForeignClaimsWorkshop),
  };
  // The cases that follow test the driver protection checks, which 03/2017 no longer makes:
  // protection_age_2017_03 has ALTER_VN 24 with module 237 and must not report.
  all.insert(all.end(), v201703.begin(), v201703.end());
  // Each limit has a case on both sides: ALTER_VN 24 and 25, generation 18 and 19. Generation 14
  // is tested too and gives the same text as 18. For a firm's motorcycle the youngest driver
  // becomes 18 and ALTER_VN stays 41, while 03/2017 gives 25 and raises ALTER_VN to 50.
  const std::vector<version_case> v201610 = {
      text("statutory_cover_2016_10", 201610, 10, {}, {{PRODUKTBAUSTEIN, 226}, {SSB_SLG, 13}}, kStatutoryCover),
      text("statutory_cover_plus_2016_10", 201610, 10, {}, {{PRODUKTBAUSTEIN, 230}, {SSB_SLG, 13}}, kStatutoryCover),
      text("statutory_cover_firm_2016_10", 201610, 10, {}, {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 153}, {SSB_SLG, 13}},
           kStatutoryCover),
      outcome("statutory_cover_workshop_2016_10", 201610, 10, {}, {{PRODUKTBAUSTEIN, 227}, {SSB_SLG, 13}}, {},
              kStatutoryCover),
      text("protection_age_2016_10", 201610, 10, {}, {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 157}, {ALTER_VN, 24}},
           kProtectionAge),
      text("protection_age_driver_2016_10", 201610, 10, {}, {{PRODUKTBAUSTEIN, 226}, {ALTER_VN, 24}}, kProtectionAge),
      outcome("protection_age_25_2016_10", 201610, 10, {}, {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 157}, {ALTER_VN, 25}},
              {}, kProtectionAge),
      outcome("protection_age_firm_2016_10", 201610, 10, {},
              {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 157}, {ALTER_VN, 24}, {MITGLIEDSART, 60}}, {}, kProtectionAge),
      outcome("protection_age_2017_03", 201703, 10, {}, {{PRODUKTBAUSTEIN, 237}, {ALTER_VN, 24}}, {}, kProtectionAge),
      text("generation_2016_10", 201610, 10, {{AENDERUNGSGRUND, 2}, {TARIFGENERATION_NORK, 18}}, {},
           "Der Tarif 2016/05 gilt erst ab Tarifgeneration 19."),
      text("generation_14_2016_10", 201610, 10, {{AENDERUNGSGRUND, 2}, {TARIFGENERATION_NORK, 14}}, {},
           "Der Tarif 2016/05 gilt erst ab Tarifgeneration 19."),
      outcome("generation_19_2016_10", 201610, 10, {{AENDERUNGSGRUND, 2}, {TARIFGENERATION_NORK, 19}}, {}, {},
              "Der Tarif 2016/05 gilt erst ab Tarifgeneration 19."),
      text("modules_private_2016_10", 201610, 10, {}, {{PRODUKTBAUSTEIN, 210}},
           "Bitte Produktbausteine des aktuellen Tarifs verwenden."),
      text("modules_firm_2016_10", 201610, 10, {}, {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 138}},
           "Bitte Produktbausteine des aktuellen Tarifs verwenden."),
      outcome("car_home_kh_2016_10", 201610, 10, {}, {{WOHNEIGENTUMSART, 7}}, {{FAKTOR_WOHNEIGENTUM, 1.08}}),
      outcome("car_home_vk_2016_10", 201610, 20, {}, {{WOHNEIGENTUMSART, 7}}, {{FAKTOR_WOHNEIGENTUM, 1.04}}),
      outcome("car_home_tk_2016_10", 201610, 70, {}, {{WOHNEIGENTUMSART, 7}}, {{FAKTOR_WOHNEIGENTUM, 1.04}}),
      outcome("car_home_kh_2017_03", 201703, 10, {}, {{WOHNEIGENTUMSART, 7}}, {{FAKTOR_WOHNEIGENTUM, 1.07}}),
      outcome("firm_motorcycle_drivers_2016_10", 201610, 10, {},
              {{WKZ, 3}, {WKZ_NORK, 3}, {MITGLIEDSART, 60}, {HUBRAUM, 500}, {ALTER_VN, 41}},
              {{ALTER_JUeNGSTER_FAHRER, 18}, {ALTER_VN, 41}}, "", true),
      outcome("firm_motorcycle_drivers_2017_03", 201703, 10, {},
              {{WKZ, 3}, {WKZ_NORK, 3}, {MITGLIEDSART, 60}, {HUBRAUM, 500}, {ALTER_VN, 41}},
              {{ALTER_JUeNGSTER_FAHRER, 25}, {ALTER_VN, 50}}, "", true),
  };
  all.insert(all.end(), v201610.begin(), v201610.end());
  // Each version knows only its own modules: 226 belongs to 10/2016 and draws no statutory cover
  // text here, though the same values do in the group before. The check for outdated private
  // modules ends at 210; 211 passes it although the version's own modules start at 212.
  const std::vector<version_case> v201605 = {
      text("statutory_cover_2016_05", 201605, 10, {}, {{PRODUKTBAUSTEIN, 219}, {SSB_SLG, 13}}, kStatutoryCover),
      text("statutory_cover_driver_2016_05", 201605, 10, {{PRODUKTBAUSTEIN, 215}, {SSB_SLG, 13}}, {}, kStatutoryCover),
      text("statutory_cover_firm_2016_05", 201605, 10, {}, {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 146}, {SSB_SLG, 13}},
           kStatutoryCover),
      outcome("statutory_cover_workshop_2016_05", 201605, 10, {}, {{PRODUKTBAUSTEIN, 216}, {SSB_SLG, 13}}, {},
              kStatutoryCover),
      outcome("statutory_cover_newer_module_2016_05", 201605, 10, {}, {{PRODUKTBAUSTEIN, 226}, {SSB_SLG, 13}}, {},
              kStatutoryCover),
      text("protection_age_2016_05", 201605, 10, {}, {{PRODUKTBAUSTEIN, 215}, {ALTER_VN, 24}}, kProtectionAge),
      text("generation_2016_05", 201605, 10, {{AENDERUNGSGRUND, 2}, {TARIFGENERATION_NORK, 18}}, {},
           "Der Tarif 2016/05 gilt erst ab Tarifgeneration 19."),
      text("modules_private_2016_05", 201605, 10, {}, {{PRODUKTBAUSTEIN, 210}},
           "Bitte Produktbausteine des aktuellen Tarifs verwenden."),
      outcome("modules_private_211_2016_05", 201605, 10, {}, {{PRODUKTBAUSTEIN, 211}}, {},
              "Bitte Produktbausteine des aktuellen Tarifs verwenden."),
      text("modules_firm_2016_05", 201605, 10, {}, {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 138}},
           "Bitte Produktbausteine des aktuellen Tarifs verwenden."),
  };
  all.insert(all.end(), v201605.begin(), v201605.end());
  // Kept in one variable because the text at generation 17 and its absence at generation 18 must
  // compare the same bytes.
  const std::string generation_2015 =
      "Der Tarif mit den Deckungen KH15, VK15, TK15, KHW15, VKW15, TKW15, KHFS15 gilt ab Tarifgeneration 18.";
  // Bonus protection in a workshop module depends on the line of cover: value 2 is reported in
  // liability, values 3 and 4 in full own-damage cover, where 2 passes. Private modules 165 and
  // 200 are refused, but 164 is not. The linked second car is checked from TARIFGENERATION 13, so
  // 12 passes, whereas 05/2016 reports at 12 as well. A birth date in 1910 passes here and is
  // reported in 05/2016; one in 1900 is reported here too.
  const std::vector<version_case> v201510 = {
      outcome("adjustment_2015_10", 201510, 20, {},
              {{WKZ, 581}, {WKZ_NORK, 581}, {TARIFGENERATION_NORK, 19}, {FAKTOR_ANPASSUNG, 7}},
              {{FAKTOR_ANPASSUNG, csv("range_lookup_0054", {{TARIFGENERATION_NORK, 19}, {SPARTE, 20}, {WKZ, 581}})}},
              "", true),
      outcome("adjustment_451_2015_10", 201510, 20, {},
              {{WKZ, 451}, {WKZ_NORK, 451}, {TARIFGENERATION_NORK, 19}, {FAKTOR_ANPASSUNG, 7}},
              {{FAKTOR_ANPASSUNG, csv("range_lookup_0054", {{TARIFGENERATION_NORK, 19}, {SPARTE, 20}, {WKZ, 451}})}},
              "", true),
      text("generation_2015_10", 201510, 10, {{AENDERUNGSGRUND, 2}, {TARIFGENERATION_NORK, 17}}, {}, generation_2015),
      outcome("generation_18_2015_10", 201510, 10, {{AENDERUNGSGRUND, 2}, {TARIFGENERATION_NORK, 18}}, {}, {},
              generation_2015),
      text("modules_private_2015_10", 201510, 10, {}, {{PRODUKTBAUSTEIN, 165}},
           "Bitte Produktbausteine des aktuellen Tarifs verwenden."),
      text("modules_private_200_2015_10", 201510, 10, {}, {{PRODUKTBAUSTEIN, 200}},
           "Bitte Produktbausteine des aktuellen Tarifs verwenden."),
      outcome("modules_private_164_2015_10", 201510, 10, {}, {{PRODUKTBAUSTEIN, 164}}, {},
              "Bitte Produktbausteine des aktuellen Tarifs verwenden."),
      text("modules_firm_2015_10", 201510, 10, {}, {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 125}},
           "Bitte Produktbausteine des aktuellen Tarifs verwenden."),
      outcome("modules_firm_88_2015_10", 201510, 10, {}, {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 88}}, {},
              "Bitte Produktbausteine des aktuellen Tarifs verwenden."),
      text("statutory_cover_2015_10", 201510, 10, {{PRODUKTBAUSTEIN, 207}, {SSB_SLG, 13}}, {}, kStatutoryCover),
      text("statutory_cover_firm_2015_10", 201510, 10, {}, {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 134}, {SSB_SLG, 13}},
           kStatutoryCover),
      outcome("statutory_cover_workshop_2015_10", 201510, 10, {}, {{PRODUKTBAUSTEIN, 206}, {SSB_SLG, 13}}, {},
              kStatutoryCover),
      // Before the driver ages: the youngest driver's age is not yet computed
      // (05/2016 reports after it).
      with_values(text("statutory_cover_first_2015_10", 201510, 10, {},
                       {{PRODUKTBAUSTEIN, 207}, {SSB_SLG, 13}, {ALTER_JUeNGSTER_FAHRER, 99}}, kStatutoryCover),
                  {{ALTER_JUeNGSTER_FAHRER, 99}}),
      with_values(text("statutory_cover_after_ages_2016_05", 201605, 10, {},
                       {{PRODUKTBAUSTEIN, 215}, {SSB_SLG, 13}, {ALTER_JUeNGSTER_FAHRER, 99}}, kStatutoryCover),
                  {{ALTER_JUeNGSTER_FAHRER, 41}}),
      outcome("protection_age_2015_10", 201510, 10, {}, {{PRODUKTBAUSTEIN, 207}, {ALTER_VN, 24}}, {{WERKSTATT_TARIF, 2}},
              kProtectionAge),
      text("bonus_in_workshop_kh_2015_10", 201510, 10, {}, {{PRODUKTBAUSTEIN, 204}, {SF_KLASSE, 50}, {KLAUSEL_RABATTSCHUTZ, 2}},
           kBonusInWorkshop),
      outcome("bonus_in_workshop_vk_2_2015_10", 201510, 20, {},
              {{PRODUKTBAUSTEIN, 204}, {SF_KLASSE, 50}, {KLAUSEL_RABATTSCHUTZ, 2}}, {}, kBonusInWorkshop),
      text("bonus_in_workshop_vk_3_2015_10", 201510, 20, {},
           {{PRODUKTBAUSTEIN, 204}, {SF_KLASSE, 50}, {KLAUSEL_RABATTSCHUTZ, 3}}, kBonusInWorkshop),
      text("bonus_in_workshop_vk_4_2015_10", 201510, 20, {},
           {{PRODUKTBAUSTEIN, 204}, {SF_KLASSE, 50}, {KLAUSEL_RABATTSCHUTZ, 4}}, kBonusInWorkshop),
      outcome("bonus_in_workshop_driver_2015_10", 201510, 10, {},
              {{PRODUKTBAUSTEIN, 207}, {SF_KLASSE, 50}, {KLAUSEL_RABATTSCHUTZ, 2}}, {}, kBonusInWorkshop),
      text("gap_in_workshop_kh_2015_10", 201510, 10, {{PRODUKTBAUSTEIN, 205}, {KLAUSEL_GAP, 1}}, {}, kGapInWorkshop),
      text("gap_in_workshop_vk_2015_10", 201510, 20, {{PRODUKTBAUSTEIN, 205}, {KLAUSEL_GAP, 1}}, {}, kGapInWorkshop),
      text("gap_in_workshop_tk_2015_10", 201510, 70, {{PRODUKTBAUSTEIN, 205}, {KLAUSEL_GAP, 1}}, {}, kGapInWorkshop),
      outcome("holder_birth_date_2015_10", 201510, 10, {}, {{WKZ, 14}, {GEBURTSDATUM_VN, 19100101}}, {},
              kHolderBirthDate),
      text("holder_birth_date_1900_2015_10", 201510, 10, {}, {{WKZ, 14}, {GEBURTSDATUM_VN, 19000101}}, kHolderBirthDate),
      text("holder_birth_date_2016_05", 201605, 10, {}, {{WKZ, 14}, {GEBURTSDATUM_VN, 19100101}}, kHolderBirthDate),
      text("second_car_codes_2015_10", 201510, 10, {}, {{VERTRAGSNUMMER_PKW_ANBINDUNG, 20000000001.0}, {TARIFGENERATION, 13}},
           kSecondCarCodes),
      outcome("second_car_codes_generation_12_2015_10", 201510, 10, {},
              {{VERTRAGSNUMMER_PKW_ANBINDUNG, 20000000001.0}, {TARIFGENERATION, 12}}, {}, kSecondCarCodes),
      text("second_car_codes_generation_12_2016_05", 201605, 10, {},
           {{VERTRAGSNUMMER_PKW_ANBINDUNG, 20000000001.0}, {TARIFGENERATION, 12}}, kSecondCarCodes),
  };
  all.insert(all.end(), v201510.begin(), v201510.end());
  // The pairs are {module, workshop tariff}, and 0 stands for a module without a workshop tariff.
  // This version gives 1 and 2 only; tariff 3 appears from 05/2016 on.
  for (auto& c : workshop_modules(201510, 15, {{204, 1}, {205, 1}, {206, 1}, {207, 2}, {201, 0}}))
    all.push_back(c);
  // Product 291 has its own module numbers but the same sequence of tariffs: 131 to 133 give 1 and
  // 134 gives 2, like 204 to 206 and 207 of product 15.
  for (auto& c : workshop_modules(201510, 291, {{131, 1}, {132, 1}, {133, 1}, {134, 2}, {128, 0}}))
    all.push_back(c);
  // From this version on the module of tariff 2 comes before the three of tariff 1 and the one of
  // tariff 3 comes last: 215, then 216 to 218, then 219. In 10/2015 the module of tariff 2 was the
  // highest, so the older list cannot simply be shifted.
  for (auto& c : workshop_modules(201605, 15, {{216, 1}, {217, 1}, {218, 1}, {215, 2}, {219, 3}, {212, 0}}))
    all.push_back(c);
  for (auto& c : workshop_modules(201605, 291, {{143, 1}, {144, 1}, {145, 1}, {142, 2}, {146, 3}, {139, 0}}))
    all.push_back(c);
  // For product 15 the numbers rise by 11 with each version from here to 10/2018: 226 here was 215
  // in 05/2016.
  for (auto& c : workshop_modules(201610, 15, {{227, 1}, {228, 1}, {229, 1}, {226, 2}, {230, 3}, {223, 0}}))
    all.push_back(c);
  for (auto& c : workshop_modules(201610, 291, {{154, 1}, {155, 1}, {156, 1}, {153, 2}, {157, 3}, {150, 0}}))
    all.push_back(c);
  for (auto& c : workshop_modules(201703, 15, {{238, 1}, {239, 1}, {240, 1}, {237, 2}, {241, 3}, {234, 0}}))
    all.push_back(c);
  // Product 291 breaks that step between 10/2016 and 03/2017, where the numbers rise by 22, from
  // 153 to 175. The numbers must be listed and not computed.
  for (auto& c : workshop_modules(201703, 291, {{176, 1}, {177, 1}, {178, 1}, {175, 2}, {179, 3}, {172, 0}}))
    all.push_back(c);
  for (auto& c : workshop_modules(201710, 15, {{249, 1}, {250, 1}, {251, 1}, {248, 2}, {252, 3}, {245, 0}}))
    all.push_back(c);
  for (auto& c : workshop_modules(201710, 291, {{187, 1}, {188, 1}, {189, 1}, {186, 2}, {190, 3}, {183, 0}}))
    all.push_back(c);
  for (auto& c : workshop_modules(201805, 15, {{260, 1}, {261, 1}, {262, 1}, {259, 2}, {263, 3}, {256, 0}}))
    all.push_back(c);
  for (auto& c : workshop_modules(201805, 291, {{198, 1}, {199, 1}, {200, 1}, {197, 2}, {201, 3}, {194, 0}}))
    all.push_back(c);
  for (auto& c : workshop_modules(201810, 15, {{271, 1}, {272, 1}, {273, 1}, {270, 2}, {274, 3}, {267, 0}}))
    all.push_back(c);
  for (auto& c : workshop_modules(201810, 291, {{209, 1}, {210, 1}, {211, 1}, {208, 2}, {212, 3}, {205, 0}}))
    all.push_back(c);
  return all;
}

class OlderVersion : public testing::TestWithParam<version_case> {};

// Each check depends on which fields the case fills, so one body serves texts, absences and
// computed values. The order matters for diagnosis: first that the branch was reached, then the
// message, then the values.
TEST_P(OlderVersion, ReportsItsTextsAndComputesItsRules) {
  const version_case& t = GetParam();
  bool branch_entered = false;
  const recorded r = run(t, &branch_entered);
  // Fatal, because without the hook the values at the branch were never set and each later check
  // would judge a call the case does not describe.
  ASSERT_TRUE(branch_entered) << "a common rule answered first: " << r.message;
  if (!t.text.empty()) {
    EXPECT_EQ(r.code, t.code);
    EXPECT_EQ(r.message, cp1252(t.text));
    // The exported call offers no hook, so it can repeat only cases that need nothing set at the
    // branch. The table condition is part of this: without a module of the wanted line,
    // version_car() takes another line and only the hook could correct SPARTE.
    if (t.at_branch.empty() && !t.plain_module && line_of_tables(t.tarif, t.sparte)) {
      // The same through the exported entry point, which writes no outputs.
      contract c = version_car(t.tarif, t.sparte);
      // The contract is built afresh in the same order as in run(), so the second call starts from
      // the same inputs and not from anything the first one left.
      for (const auto& [v, x] : t.input) c.set(v, x);
      const result e = call_msg(c);
      EXPECT_EQ(e.code, t.code);
      EXPECT_EQ(e.message, cp1252(t.text));
      // The value out[0] holds before the call. Finding it unchanged shows that a call ending with
      // a text leaves the caller's outputs alone.
      EXPECT_EQ(e.out[0], -7.0);
    }
  }
  // Only the final message is compared. This also passes when the call is accepted or ends with
  // another text.
  if (!t.absent.empty()) {
    EXPECT_NE(r.message, cp1252(t.absent));
  }
  // EXPECT_DOUBLE_EQ tolerates a few units in the last place, as products such as rate * 3500 *
  // 0.01 may be multiplied in another order by the model. The message is printed too, since an
  // early end is a likely reason for a missing value.
  for (const auto& [v, x] : t.expected) EXPECT_DOUBLE_EQ(r[v], x) << "variable " << v << "; " << r.message;
}

// The case name becomes the test name, so names must be unique in the whole table and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Versions2018To2015, OlderVersion, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<version_case>& info) { return info.param.name; });

// The delivered own-damage deductible tables need not list the light
// risks: a fixture version gives them one factor and leaves every other
// table to the version, so the listed-risk rules after the deductible run.
double fixture_deductible(const double* const*, uint8_t*, error_record*) { return 0.9; }
template <class V>
struct with_light_deductibles : V {
  // Hides the member of the same name in V; with() gives a set in which these two roles are
  // replaced and the others remain. It takes effect only where the branch is instantiated with the
  // derived type, as run_fixture() does.
  static constexpr version_lookups kLookups = V::kLookups.with(
      {{role::vk_deductible, fixture_deductible}, {role::tk_deductible, fixture_deductible}});
};

// Through the frame, the fixture branch of V in place of the registered one.
template <class V, class Fixture = with_light_deductibles<V>>
recorded run_fixture(double sparte, assignments at_branch) {
  // Only the tariff number of V is used for the contract, so the common blocks run just as they do
  // for the real version.
  contract c = version_car(V::kTarif, sparte);
  hooks h;
  h.after_block = [&](int block, model_state& m) {
    // No flag records that this point was reached. If a common rule ends the call earlier, its
    // message stays in the record, and the code or past_listed_factors() assertion of the test
    // shows it.
    if (block != kBeforeBranch) return;
    m.set(SPARTE, sparte);
    m.set(PRODUKTBAUSTEIN, first_module(15, V::kTarif));
    for (const auto& [v, x] : at_branch) m.set(v, x);
    // Runs inside the hook, after all values are set, and on the same state the frame goes on
    // with. That is how the fixture's results end up in the record.
    branch::run_branch<Fixture>(m);
    // Set after the fixture has run, because until then the state must still carry the version's
    // own TARIF. As a result r[TARIF] cannot be used in these tests.
    m.set(TARIF, 0);  // the registered branch must not run after it
  };
  return call_recorded(c, h);
}

// Past the listed-risk factors: accepted, or no base premium in the tables.
bool past_listed_factors(const recorded& r) {
  // rfind with position 0 can match only at the start, so this is a prefix test. The prefix is
  // plain ASCII and needs no cp1252() conversion, and it covers the texts for liability, full and
  // partial own-damage cover alike. Both endings come after the factors under test, so these are
  // already in the state.
  return r.code == 0 || r.message.rfind("Es konnte kein ", 0) == 0;
}

// From 10/2016 on back, the light risks' drivers in liability and the
// listed risks' holder age come from the tables of generations above 14 (a
// lower generation ends the call at the generation check first); a firm
// motorcycle gets the partial cover's fixed holder factor 0.848.
TEST(OlderVersionTables, ListedRisksAboveGeneration14) {
  // The three lines of cover differ in the holder table, and only liability has the extra check of
  // the driver factor.
  for (double sparte : {10.0, 20.0, 70.0}) {
    SCOPED_TRACE(sparte);
    const recorded r = run_fixture<version_201610>(
        sparte, {{WKZ, 14}, {WKZ_NORK, 14}, {HUBRAUM, 125}, {TARIFGENERATION_NORK, 19}});
    // Fatal, since the factors below would be meaningless if the call had stopped before the rules
    // that set them.
    ASSERT_TRUE(past_listed_factors(r)) << r.message;
    const std::string holder = sparte == 10 ? "range_lookup_1273" : sparte == 20 ? "range_lookup_1274" : "range_lookup_1275";
    // The age is taken from the record because the branch may change it; a fixed number here would
    // tie the test to the fixture car. Exact equality holds because the table value is taken over
    // without rounding.
    EXPECT_EQ(r[FAKTOR_VN], csv(holder, {{WKZ_NORK, 14}, {ALTER_VN, r[ALTER_VN]}}));
    // This lookup is keyed by WKZ, whereas the holder table is keyed by WKZ_NORK. Both are 14
    // here, so the case does not tell them apart.
    if (sparte == 10) {
      EXPECT_EQ(r[FAKTOR_MITFAHRER],
                csv("range_lookup_0669", {{WKZ, 14}, {ALTER_JUeNGSTER_FAHRER, r[ALTER_JUeNGSTER_FAHRER]}}));
    }
  }
  const assignments motorcycle = {{WKZ, 3}, {WKZ_NORK, 3}, {HUBRAUM, 500}};
  // Two copies of the same risk that differ only in MITGLIEDSART, so a different holder factor can
  // only come from that value.
  assignments firm = motorcycle, private_holder = motorcycle;
  firm.push_back({MITGLIEDSART, 60});
  private_holder.push_back({MITGLIEDSART, 61});
  const recorded f = run_fixture<version_201610>(70, firm);
  ASSERT_TRUE(past_listed_factors(f)) << f.message;
  EXPECT_EQ(f[FAKTOR_VN], 0.848);
  const recorded p = run_fixture<version_201610>(70, private_holder);
  ASSERT_TRUE(past_listed_factors(p)) << p.message;
  EXPECT_EQ(p[FAKTOR_VN], csv("range_lookup_1275", {{WKZ_NORK, 3}, {ALTER_VN, p[ALTER_VN]}}));
  // 03/2017 rates the firm motorcycle from its table.
  const recorded older = run_fixture<version_201703>(70, firm);
  ASSERT_TRUE(past_listed_factors(older)) << older.message;
  // Checks only that the fixed factor is not used, without pinning the table value. The variable
  // holds the 03/2017 run, the newer of the two versions compared.
  EXPECT_NE(older[FAKTOR_VN], 0.848);
}

// 10/2015 rates a liability 450 like 117, on the base premium alone; 05/2016
// adds the summand to the premium before unit costs. A fixture base table
// gives 450 a premium. The youngtimer value factor of full own-damage cover
// defaults to 108.297 beyond the table's last new value.
double fixture_base(const double* const*, uint8_t*, error_record*) { return 400.25; }
// A summand other than zero is needed: with 0 the formulas with and without it would give the same
// premium.
double fixture_summand(const double* const*, uint8_t*, error_record*) { return 12.5; }
template <class V>
struct with_base : with_light_deductibles<V> {
  // Extends the set of the base struct and not that of V, so the deductible fixtures stay in force
  // next to the base premium and the summand.
  static constexpr version_lookups kLookups = with_light_deductibles<V>::kLookups.with(
      {{role::kh_base, fixture_base}, {role::kh_summand, fixture_summand}});
};

TEST(OlderVersionPremiumPaths, Liability450OnTheBasePremiumAlone) {
  const assignments risk = {{WKZ, 450}, {WKZ_NORK, 450}};
  // The second template argument replaces the default fixture, which has no base premium for 450.
  const recorded r = run_fixture<version_201510, with_base<version_201510>>(10, risk);
  // Here the call must be accepted: with a base premium from the fixture, the ending without a
  // premium that past_listed_factors() allows would be a failure.
  ASSERT_EQ(r.code, 0) << r.message;
  // Confirms that the fixture table was really read before the formula is judged by it.
  EXPECT_EQ(r[BASISWERT], 400.25);
  EXPECT_EQ(r[BASISWERT_NACH_STUeCKKOSTEN],
            round_half_up(2, r[BASISWERT] * r[FAKTOR_INKASSO] * r[FAKTOR_WKZ], nullptr));
  const recorded newer = run_fixture<version_201605, with_base<version_201605>>(10, risk);
  ASSERT_EQ(newer.code, 0) << newer.message;
  // The expected value is put together from factors in the record, multiplied in the same order
  // and rounded to two places, so exact comparison is possible. The summand is added before the
  // factors apply, so it is scaled by them as well.
  EXPECT_EQ(newer[BASISWERT_NACH_STUeCKKOSTEN],
            round_half_up(2, (newer[BASISWERT_VOR_STUeCKKOSTEN] + newer[SUMMAND]) * newer[FAKTOR_INKASSO] *
                                 newer[FAKTOR_WKZ], nullptr));
}

// From 05/2018 on back the value factor of WKZ_NORK 127 comes from the
// 10/2015 base tables, not from the version's own base tables. The rule
// looks the factor up by WKZ: the case takes a listed WKZ and a strength
// for which both delivered 10/2015 tables hold a factor.
TEST(OlderVersionPremiumPaths, ValueFactorOf127From2015Tables) {
  // The lookup goes by WKZ while the rule is chosen by WKZ_NORK, so the case sets them apart: 18
  // finds the table row and 127 selects the rule.
  const double wkz = 18;
  const auto factor = [&](double sparte, double strength) {
    const std::string table = sparte == 20 ? "T_Grundbeitrag_VK_2015_10_Faktor" : "T_Grundbeitrag_TK_2015_10_Faktor";
    return csv(table, {{WKZ, wkz}, {WAGNISSTAeRKE, strength}});
  };
  double strength = 0;
  // Takes the first strength from 1 to 999 with a positive factor in both tables, so the test
  // follows the delivered data and needs no fixed strength. The second loop condition ends the
  // search at the first hit.
  for (double w = 1; w < 1000 && strength == 0; ++w)
    if (factor(20, w) > 0 && factor(70, w) > 0) strength = w;
  // Fails with its own reason if the delivered tables have no common strength, instead of
  // comparing against a factor of 0 further down.
  ASSERT_NE(strength, 0) << "no strength with a value factor in both tables";
  for (double sparte : {20.0, 70.0}) {
    SCOPED_TRACE(sparte);
    // WAGNISSTAeRKE is the table key and WAGNISSTAeRKE_NORK the quantity that is multiplied. The
    // 20000 is deliberately below the minimum of 28000, so the case also tests that lower limit.
    const recorded r = run_fixture<version_201805>(
        sparte, {{WKZ, wkz}, {WKZ_NORK, 127}, {WAGNISSTAeRKE, strength}, {WAGNISSTAeRKE_NORK, 20000}});
    ASSERT_TRUE(past_listed_factors(r)) << r.message;
    // The minimum replaces the 20000 of the case, so the table factor is multiplied by 28000 *
    // 0.00001 = 0.28; a factor of 2 would give 0.56. With the real quantity it would be 0.4, which
    // the check would notice.
    const double value = factor(sparte, strength) * 28000 * 0.00001;  // at least 28000 units
    // Full own-damage cover rounds the factor to three places, partial cover leaves it unrounded.
    // The exact comparison catches rounding in the wrong line.
    EXPECT_EQ(r[FAKTOR_MEHRWERT], sparte == 20 ? round_half_up(3, value, nullptr) : value);
  }
}

TEST(OlderVersionPremiumPaths, YoungtimerValueFactorDefault) {
  // The registration in 1995 and the 8000 km stay within the youngtimer limits, so no earlier text
  // ends the call. The new value of ten million lies far beyond the table and forces the default.
  const assignments youngtimer = {{WKZ, 115}, {WKZ_NORK, 115}, {ERSTZULASSUNG, 19950101},
                                  {FAHRLEISTUNG_NORK, 8000}, {NEUWERT, 10000000}};
  const recorded r = run_fixture<version_201510>(20, youngtimer);
  ASSERT_TRUE(past_listed_factors(r)) << r.message;
  EXPECT_EQ(r[FAKTOR_MEHRWERT], 108.297);
}

// Under the change reasons the common generation rules check, a generation
// below the version's ends the call there, before the branch's own check.
TEST(OlderVersionGeneration, TheCommonRuleAnswersFirst) {
  // AENDERUNGSGRUND is not set here, unlike in generation_2017_10, which sets it to 2 to get past
  // the common rule with the same generation 21. The wording shows which rule answered: the common
  // one names generation 22 in a text that starts with "2) ".
  contract c = version_car(201710, 10);
  c.set(TARIFGENERATION_NORK, 21);
  const result r = call_msg(c);
  EXPECT_EQ(r.code, 21);
  EXPECT_EQ(r.message, cp1252("2) Bitte für den Tarif 201710 Tarifgeneration 22 auswählen."));
}

// Each version's product modules select its TARIF, and a passenger car of
// that TARIF is rated by its branch alone.
struct selection_case {
  double tarif;
  // First and last module of the version for products 15 and 291, both included.
  double first_15, last_15, first_291, last_291;
};
// The ranges hold eight modules for each product, except 10/2015 with seven. They must agree with
// the module numbers used in cases(), where the first module of each range appears with workshop
// tariff 0.
const selection_case kSelections[] = {
    {201810, 267, 274, 205, 212},
    {201805, 256, 263, 194, 201},
    {201710, 245, 252, 183, 190},
    {201703, 234, 241, 172, 179},
    {201610, 223, 230, 150, 157},
    {201605, 212, 219, 139, 146},
    {201510, 201, 207, 128, 134},
};

// Shows the version number in a failure instead of the bytes of five doubles.
void PrintTo(const selection_case& s, std::ostream* os) { *os << s.tarif; }

class OlderVersionSelection : public testing::TestWithParam<selection_case> {};

// Tests selection first on its own and then through a complete call without any hook, which proves
// that the version works from the contract alone and not only with values set at the branch.
TEST_P(OlderVersionSelection, ItsModulesReachItsBranch) {
  const selection_case& s = GetParam();
  // Goes one module beyond each end and compares two truth values, so it fails both when a module
  // of the range is missed and when a neighbour is taken in. For 10/2018 modules 267 to 274 must
  // select the version, and 266 and 275 must not.
  for (double b = s.first_15 - 1; b <= s.last_15 + 1; ++b)
    EXPECT_EQ(select_tariff(15, b) == s.tarif, b >= s.first_15 && b <= s.last_15) << b;
  for (double b = s.first_291 - 1; b <= s.last_291 + 1; ++b)
    EXPECT_EQ(select_tariff(291, b) == s.tarif, b >= s.first_291 && b <= s.last_291) << b;
  // Liability is only the preferred line: version_car() takes another one if the tables have no
  // liability module for the version. The checks below hold for whichever line it is.
  const recorded r = call_recorded(version_car(s.tarif, 10));
  EXPECT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(r[TARIF], s.tarif);
  // A call that ends without a premium would fail the code check, so this adds that the accepted
  // premium is a real amount above zero.
  EXPECT_GT(r.out[0], 0);
}

INSTANTIATE_TEST_SUITE_P(Versions2018To2015, OlderVersionSelection, testing::ValuesIn(kSelections),
                         [](const testing::TestParamInfo<selection_case>& info) {
                           // The cast drops the decimals, since a test name must not contain a
                           // decimal point; the result is a name such as 201810.
                           return std::to_string(int(info.param.tarif));
                         });

}  // namespace
}  // namespace tarvo_test
