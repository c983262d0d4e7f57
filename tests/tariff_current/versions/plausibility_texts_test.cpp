// Every plausibility text of the 10/2020 and 10/2019 branches, reached by
// an input that passes every earlier rule, with its code and exact bytes.
// The expected texts are written in UTF-8 here and converted, so a wrong
// byte escape in the kernel cannot hide behind the same escape in the test.
// Rules whose text a common rule reports first for every input (or whose
// condition the common rules rule out) are reached by setting the value at
// the entry of the branch.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "tariff_data.h"

namespace tarvo_test {
namespace {

using namespace tarvo_model;

// The test's hook acts after this block and also notes that the call got this far, which separates
// a text of the branch from the same text given by a common rule.
constexpr int kBeforeBranch = 12;  // the telematics block, the last before the branches
// A type class that no base-premium table holds.
constexpr double kNoRecord = 777;

using values = std::initializer_list<std::pair<var, double>>;

// One expected text and the way to reach it. The values in input are part of the contract and pass
// through all the common rules; those in at_branch are written into the running state after them.
// The helpers below fill the fields by position, so the order of the members matters.
struct text_case {
  // Serves as the suffix of the test name too, so it must be unique and consist of letters, digits
  // and underscores.
  std::string name;
  double tarif;
  double sparte;
  // Applied on top of the contract from private_car, so a case lists only what differs from it.
  std::vector<std::pair<var, double>> input;
  std::vector<std::pair<var, double>> at_branch;  // set at the branch's entry
  std::string text;                               // UTF-8
  // Also turns off the second check through call_msg, since that call has no hook to set the
  // module.
  bool plain_module = false;  // at the branch: a module of the version without workshop tariff
};

// googletest finds this function through the namespace of text_case, so it has to stay in the same
// one. Without it a failure would show the raw bytes of the struct.
void PrintTo(const text_case& t, std::ostream* os) { *os << t.name; }

// For a text that plain input can reach. With at_branch left empty, the test repeats the call
// through the exported entry point, unless the case is wrapped in other_vehicle.
text_case input_case(std::string name, double sparte, values input, std::string text,
                     double tarif = 202010) {
  // The initializer list is copied into the vector here, while the caller's braces are still
  // alive; text_case must not keep the list itself. plain_module is left out and takes its default
  // of false.
  return {std::move(name), tarif, sparte, input, {}, std::move(text)};
}
// For a text that needs a value set past the common rules. Both lists may be used together:
// workshop_bonus_plus_protection enters with module 296 as input and changes WKZ_NORK to 115 only
// at the branch.
text_case branch_case(std::string name, double sparte, values input, values at_branch,
                      std::string text, double tarif = 202010) {
  return {std::move(name), tarif, sparte, input, at_branch, std::move(text)};
}
// A vehicle other than a passenger car: the tables may map the version's
// modules of a line of cover only to workshop tariffs, which such a vehicle
// may not have, so the branch sees a plain module of the version.
text_case other_vehicle(text_case t) {
  // Works on its own copy and changes nothing but the flag, so it can wrap the result of
  // input_case and of branch_case alike.
  t.plain_module = true;
  return t;
}

// The first module of `produkt` that selects `tarif`: none of the
// versions' workshop tariffs.
double first_module(double produkt, double tarif) {
  // Tries the modules 1 to 399 in rising order and returns the lowest match, so the result follows
  // select_tariff and need not be kept up to date here for each version.
  for (double b = 1; b < 400; ++b)
    if (select_tariff(produkt, b) == tarif) return b;
  // 0 stands for no match below 400; real modules start at 1 in this search.
  return 0;
}

// Builds the list anew on each call; the suite at the end of the file calls it to create one test
// per entry. The entries follow the sections of the branch: general part, liability, full and
// partial own damage, then the 10/2019 cases.
std::vector<text_case> cases() {
  // Marks the contract as a managing director's car together with NUTZUNGSART 3. Each case then
  // adds one thing that is not allowed: any driver, a female or male driver, or an older one.
  const double managing_director = 19700515;
  // Expected for modules 293 and 296 of 10/2020, and for 296 even with WKZ_NORK 115. The 10/2019
  // cases spell out their own wording instead.
  const std::string workshop_car = "WerkstattBonus gilt nur für PKW. (WKZ 112)";
  // Shared by both versions, though the module that leads to it differs: 292 in 10/2020 and 281 in
  // 10/2019.
  const std::string driver_protection = "Der Fahrerschutz gilt nur für PKW. (WKZ 112, 115)";
  const std::string managers_car = "Beim Geschäftsführerfahrzeug dürfen nur GF und Partner fahren.";
  // The older of the two second-car code rules needs an input generation
  // below 19, which the generation check before it always answers.
  const std::string second_car =
      "Zweitwagennachlass nur für WKZ 3,14,24,30,31,127. Bitte Vertragsnummer PKW-Anbindung "
      "entfernen.";
  // Many entries carry values that only keep an earlier rule quiet. HUBRAUM 500 avoids the cubic
  // capacity text that 40 brings for WKZ 3, NEUWERT 20000 lets a classic car get as far as its
  // deductible, and a first registration in 1995 satisfies the 20 years of a youngtimer, one in
  // 1980 the 30 years of a classic. Removing such a value makes another text answer first. The
  // cases without a version at the end run under 202010.
  return {
      // General part.
      input_case("tariff_group", 10, {{TARIFGRUPPE_NORK, 11}},
                 "Bitte zulässige Tarifgruppe eingeben."),
      input_case("any_driver_23", 10, {{FAHRERKREIS, 3}},
                 "Beliebige Fahrer ab 23 - Einstufung gilt nur im Tarif 10/2010."),
      input_case("drivers_25_male", 10,
                 {{FAHRERKREIS, 7}, {AENDERUNGSGRUND, 28}, {GEBURTSDATUM_JUeNGSTER_M, 19970101}},
                 "Beliebige Fahrer ab 25 sind zugelassen. Es wurde jedoch ein Fahrer unter 25 "
                 "Jahren angelegt."),
      input_case("drivers_25_female", 10,
                 {{FAHRERKREIS, 8}, {AENDERUNGSGRUND, 28}, {GEBURTSDATUM_JUeNGSTER_W, 19970101}},
                 "Beliebige Fahrer ab 25 sind zugelassen. Es wurde jedoch eine Fahrerin unter 25 "
                 "Jahren angelegt."),
      input_case("drivers_65_male", 10,
                 {{FAHRERKREIS, 9}, {AENDERUNGSGRUND, 28}, {GEBURTSDATUM_JUeNGSTER_M, 19500101}},
                 "Beliebige Fahrer bis 65 sind zugelassen. Es wurde jedoch ein Fahrer über 65 "
                 "Jahren angelegt."),
      input_case("drivers_65_female", 10,
                 {{FAHRERKREIS, 8}, {AENDERUNGSGRUND, 28}, {GEBURTSDATUM_JUeNGSTER_W, 19500101}},
                 "Beliebige Fahrer bis 65 sind zugelassen. Es wurde jedoch eine Fahrerin über 65 "
                 "Jahren angelegt."),
      branch_case(
          "managers_car_circle", 10, {},
          {{NUTZUNGSART, 3}, {GEBURTSDATUM_GESCHAEFTSFUEHRER, managing_director}, {FAHRERKREIS, 2}},
          "Ein beliebiger Fahrerkreis ist beim Geschäftsführerfahrzeug nicht zulässig."),
      branch_case("managers_car_female", 10, {},
                  {{NUTZUNGSART, 3},
                   {GEBURTSDATUM_GESCHAEFTSFUEHRER, managing_director},
                   {GEBURTSDATUM_JUeNGSTER_W, 19900101}},
                  managers_car),
      branch_case("managers_car_male", 10, {},
                  {{NUTZUNGSART, 3},
                   {GEBURTSDATUM_GESCHAEFTSFUEHRER, managing_director},
                   {GEBURTSDATUM_JUeNGSTER_M, 19900101}},
                  managers_car),
      branch_case("managers_car_oldest", 10, {},
                  {{NUTZUNGSART, 3},
                   {GEBURTSDATUM_GESCHAEFTSFUEHRER, managing_director},
                   {GEBURTSDATUM_AELTESTER, 19500101}},
                  managers_car),
      input_case("driver_circle_9", 10, {{FAHRERKREIS, 9}},
                 "Bitte gültigen Fahrerkreis auswählen."),
      other_vehicle(branch_case("accompanied_driving", 10, {},
                                {{GEBURTSDATUM_BEGLEITETESFAHREN, 20040101}, {WKZ_NORK, 3}},
                                "Begleitetes Fahren nur für PKW (WKZ 112, 115).")),
      input_case("foreign_claims_cover", 20, {{KLAUSEL_AUSLANDSCHADENSCHUTZ, 1}},
                 "Der Einschluss des Auslandschadenschutzes ist nur für KH möglich."),
      other_vehicle(branch_case("foreign_claims_vehicle", 10, {},
                                {{KLAUSEL_AUSLANDSCHADENSCHUTZ, 1}, {WKZ_NORK, 3}},
                                "Der Auslandschadenschutz gilt nur für PKW oder PKW-Oldtimer.")),
      input_case("bonus_protection_kh", 10, {{SF_KLASSE, 30}, {KLAUSEL_RABATTSCHUTZ, 2}},
                 "Rabattschutz KH kann erst ab SF4 eingeschlossen werden."),
      input_case("bonus_protection_vk", 20, {{SF_KLASSE, 30}, {KLAUSEL_RABATTSCHUTZ, 3}},
                 "Rabattschutz VK kann erst ab SF4 eingeschlossen werden."),
      branch_case("bonus_protection_kh_70", 10, {},
                  {{AENDERUNGSGRUND, 70}, {SF_KLASSE, 30}, {KLAUSEL_RABATTSCHUTZ, 4}},
                  "Rabattschutz KH kann erst ab SF4 eingeschlossen werden."),
      branch_case("bonus_protection_vk_70", 20, {},
                  {{AENDERUNGSGRUND, 70}, {SF_KLASSE, 30}, {KLAUSEL_RABATTSCHUTZ, 4}},
                  "Rabattschutz VK kann erst ab SF4 eingeschlossen werden."),
      branch_case("bonus_protection_deductible", 20, {},
                  {{KLAUSEL_RABATTSCHUTZ, 3},
                   {SF_KLASSE, 40},
                   {BAP, 2},
                   {TARIFGENERATION_NORK, 16},
                   {SSB_SLG, 32}},
                  "Rabattschutz wird nicht für diese Selbstbeteiligung angeboten."),
      input_case("holder_postcode", 10, {{PLZ_HALTER, 0}},
                 "Die Postleitzahl des Halters wurde nicht übergeben."),
      input_case("workshop_bonus_car", 10, {{PRODUKTBAUSTEIN, 293}, {WKZ_NORK, 3}}, workshop_car),
      input_case("driver_protection_car", 10, {{PRODUKTBAUSTEIN, 292}, {WKZ_NORK, 3}},
                 driver_protection),
      input_case("workshop_bonus_plus_car", 10, {{PRODUKTBAUSTEIN, 296}, {WKZ_NORK, 3}},
                 workshop_car),
      branch_case("workshop_bonus_plus_protection", 10, {{PRODUKTBAUSTEIN, 296}},
                  {{WKZ_NORK, 115}, {PRODUKTBAUSTEIN, 296}}, workshop_car),
      input_case("workshop_bonus_electric", 10, {{PRODUKTBAUSTEIN, 293}, {ANTRIEBSART, 4}},
                 "Kein WerkstattBonus für Elektro- und Hybridfahrzeuge zulässig."),
      other_vehicle(input_case("classic_age", 10, {{WKZ_NORK, 120}},
                               "Oldtimer müssen mindestens 30 Jahre alt sein.")),
      other_vehicle(input_case("classic_new_value", 20,
                               {{WKZ_NORK, 120}, {ERSTZULASSUNG, 19800101}, {NEUWERT, 0}},
                               "Bitte Neuwert eingeben.")),
      other_vehicle(
          input_case("youngtimer_mileage", 10,
                     {{WKZ_NORK, 115}, {ERSTZULASSUNG, 19950101}, {FAHRLEISTUNG_NORK, 12000}},
                     "Die jährliche Fahrleistung für Youngtimer beträgt maximal 10.000 km.")),
      other_vehicle(
          input_case("youngtimer_age", 10, {{WKZ_NORK, 115}},
                     "Youngtimer müssen mindestens 20 Jahre alt sein, Oldtimer 30 Jahre.")),
      other_vehicle(input_case(
          "youngtimer_new_value", 70,
          {{WKZ_NORK, 115}, {ERSTZULASSUNG, 19950101}, {FAHRLEISTUNG_NORK, 8000}, {NEUWERT, 0}},
          "Bitte Neuwert eingeben.")),
      input_case("gap", 20, {{KLAUSEL_GAP, 1}},
                 "Die GAP-Versicherung kann nur in Kombination mit dem Merkmal Kredit oder Leasing "
                 "abgeschlossen werden."),
      branch_case("generation", 10, {}, {{TARIFGENERATION_NORK, 22}},
                  "Der Tarif 201805 gilt erst ab Tarifgeneration 23."),
      branch_case("modules_private", 10, {}, {{PRODUKTBAUSTEIN, 255}},
                  "Bitte Produktbausteine des aktuellen Tarifs verwenden."),
      branch_case("modules_firm", 10, {}, {{PRODUKT, 291}, {PRODUKTBAUSTEIN, 193}},
                  "Bitte Produktbausteine des aktuellen Tarifs verwenden."),
      branch_case("holder_birth_date", 10, {}, {{WKZ, 14}, {GEBURTSDATUM_VN, 0}},
                  "Bitte geben Sie das Geburtsdatum des VN an."),
      branch_case("fdl_holder", 10, {}, {{TARIFGRUPPE, 61}, {VN_HALTER, 5}},
                  "Der FDL-Tarif kann nicht mit abweichendem Halter abgeschlossen werden."),
      branch_case("youngest_driver_17", 10, {}, {{GEBURTSDATUM_FAHRER_VN, 1}, {ALTER_VN, 16}},
                  "Der jüngste Fahrer muss mindestens 17 Jahre alt sein."),
      branch_case("works_discount_holder", 10, {}, {{TARIFGRUPPE, 13}, {VN_HALTER, 1}},
                  "Werksangehörigenrabatt nicht mit abweichenden Haltern möglich."),
      input_case("partner_second_car_circle", 10, {{SF_KLASSE, 2}, {FAHRERKREIS, 2}},
                 "Die Partner-Zweitwagenregelung ist nur ohne beliebige Fahrer anwendbar."),
      branch_case(
          "partner_second_car_age", 10, {}, {{SF_KLASSE, 2}, {ALTER_VN, 24}},
          "Bei der Partner-Zweitwagenregelung müssen alle Fahrer mindestens 25 Jahre alt sein."),
      input_case("second_car_codes", 10, {{VERTRAGSNUMMER_PKW_ANBINDUNG, 20000000001.0}},
                 second_car),
      other_vehicle(branch_case(
          "second_car_number", 10, {},
          {{WKZ_NORK, 3}, {WKZ, 3}, {VERTRAGSNUMMER_PKW_ANBINDUNG, 19999999999.0}, {HUBRAUM, 500}},
          "Bitte geben Sie die richtige Vertragsnummer des PKW-Vertrages ein.")),
      other_vehicle(branch_case(
          "second_car_missing", 10, {}, {{WKZ_NORK, 3}, {WKZ, 3}, {ZWEITWAGEN, 1}, {HUBRAUM, 500}},
          "Zweitwagenregelung: Bitte geben Sie die Vertragsnummer des PKW-Vertrages ein.")),
      branch_case("second_car_holder", 10, {}, {{ZWEITWAGEN, 1}, {VN_HALTER, 1}},
                  "Die Zweitwagenregelung mit abweichendem Halter ist nicht zulässig."),
      other_vehicle(branch_case("cubic_capacity", 10, {},
                                {{WKZ, 3}, {WKZ_NORK, 3}, {HUBRAUM, 40}, {ANTRIEBSART, 99}},
                                "Bitte geben Sie den Hubraum in ccm an.")),
      other_vehicle(branch_case("cubic_capacity_drive", 10, {},
                                {{WKZ, 3}, {WKZ_NORK, 3}, {HUBRAUM, 40}, {ANTRIEBSART, -1}},
                                "Bitte geben Sie den Hubraum in ccm an.")),
      // Liability section.
      input_case("type_class", 10, {{WAGNISSTAeRKE_NORK, 26}},
                 "Bitte gültige Typklasse zwischen 10 und 25 eingeben."),
      branch_case("no_liability_premium", 10, {}, {{WAGNISSTAeRKE, kNoRecord}},
                  "Es konnte kein KH-Beitrag ermittelt werden."),
      // Full own-damage section.
      other_vehicle(
          input_case("classic_deductible_vk", 20,
                     {{WKZ_NORK, 120}, {ERSTZULASSUNG, 19800101}, {NEUWERT, 20000}, {SSB_SLG, 999}},
                     "Die ausgewählte Selbstbeteiligung ist für diese WKZ nicht zugelassen.")),
      other_vehicle(branch_case(
          "listed_deductible_vk", 20, {}, {{WKZ, 3}, {WKZ_NORK, 3}, {SSB_SLG, 999}, {HUBRAUM, 500}},
          "Die ausgewählte Selbstbeteiligung ist für dieses Wagnis nicht möglich.")),
      branch_case("no_full_own_damage_premium", 20, {}, {{WAGNISSTAeRKE, kNoRecord}},
                  "Es konnte kein Vollkasko-Beitrag ermittelt werden."),
      // Partial own-damage section.
      input_case("car_deductible_tk", 70, {{SSB_SLG, 999}},
                 "Diese Selbstbeteiligung wird nicht angeboten."),
      other_vehicle(
          input_case("classic_deductible_tk", 70,
                     {{WKZ_NORK, 120}, {ERSTZULASSUNG, 19800101}, {NEUWERT, 20000}, {SSB_SLG, 999}},
                     "Die ausgewählte Selbstbeteiligung ist für diese WKZ nicht zugelassen.")),
      other_vehicle(branch_case(
          "listed_deductible_tk", 70, {}, {{WKZ, 3}, {WKZ_NORK, 3}, {SSB_SLG, 999}, {HUBRAUM, 500}},
          "Die ausgewählte Selbstbeteiligung ist für diese WKZ nicht zugelassen.")),
      branch_case("no_partial_own_damage_premium", 70, {}, {{WAGNISSTAeRKE, kNoRecord}},
                  "Es konnte kein Teilkasko-Beitrag ermittelt werden."),
      // 10/2019: its own workshop texts; everything else as 10/2020.
      input_case("workshop_car_2019", 10, {{PRODUKTBAUSTEIN, 282}, {WKZ_NORK, 3}},
                 "Der Werkstatt-Tarif gilt nur für PKW. (WKZ 112)", 201910),
      input_case("workshop_plus_car_2019", 10, {{PRODUKTBAUSTEIN, 285}, {WKZ_NORK, 3}},
                 "Der Werkstatt-Tarif gilt nur für PKW. (WKZ 112)", 201910),
      input_case("workshop_electric_2019", 10, {{PRODUKTBAUSTEIN, 282}, {ANTRIEBSART, 6}},
                 "Keine Werkstattbindung für Elektro- und Hybridfahrzeuge zulässig.", 201910),
      input_case("driver_protection_2019", 10, {{PRODUKTBAUSTEIN, 281}, {WKZ_NORK, 3}},
                 driver_protection, 201910),
      input_case("tariff_group_2019", 10, {{TARIFGRUPPE_NORK, 11}},
                 "Bitte zulässige Tarifgruppe eingeben.", 201910),
      branch_case("generation_2019", 10, {}, {{TARIFGENERATION_NORK, 22}},
                  "Der Tarif 201805 gilt erst ab Tarifgeneration 23.", 201910),
  };
}

// Needs no state of its own; it only gives the tests below their text_case parameter.
class BranchText : public testing::TestWithParam<text_case> {};

// Runs one case through the hooked call, where the entry into the branch can be observed, and
// then, if no hook was needed to reach the text, once more through call_msg.
TEST_P(BranchText, ReachedWithItsBytes) {
  const text_case& t = GetParam();
  contract c = private_car(t.tarif, t.sparte);
  // Set after private_car has filled the contract, so a case's value replaces the default of the
  // same variable.
  for (const auto& [v, x] : t.input) c.set(v, x);
  // Stays false when a common rule ends the call before block 12 has finished.
  bool branch_entered = false;
  hooks h;
  h.after_block = [&](int block, model_state& m) {
    if (block != kBeforeBranch) return;
    // Set for every case, including those that change nothing at the branch, because the check
    // after the call relies on it.
    branch_entered = true;
    // Product 15 is used for the search whatever the case, and the version comes from the case, so
    // the module belongs to 202010 or 201910 as required.
    if (t.plain_module) m.set(PRODUKTBAUSTEIN, first_module(15, t.tarif));
    // Written last, so these values win over the input, over results of the earlier blocks and
    // over the plain module. They are set in the order listed.
    for (const auto& [v, x] : t.at_branch) m.set(v, x);
  };
  const recorded r = call_recorded(c, h);
  // Code and text alone would not tell who answered: a common rule with the same wording would
  // satisfy both checks below. The message is printed to show which rule stepped in.
  EXPECT_TRUE(branch_entered) << "a common rule answered first: " << r.message;
  // All plausibility texts share code 21, so only the comparison of the text tells one rule from
  // another.
  EXPECT_EQ(r.code, 21);
  // The kernel's texts are in Windows-1252, where ü is the single byte FC, while the UTF-8 literal
  // holds the two bytes C3 BC. Comparing without the conversion would fail for each text with an
  // umlaut.
  EXPECT_EQ(r.message, cp1252(t.text));
  // Both conditions are needed: a value in at_branch or a plain module exists only inside the
  // hook, and without it the exported call would end with a different text or none.
  if (t.at_branch.empty() && !t.plain_module) {
    // The same through the exported entry point, which writes no outputs.
    const result e = call_msg(c);
    EXPECT_EQ(e.code, 21);
    // No hook runs in this call, so the proof that the branch gave the answer comes from the
    // recorded call above.
    EXPECT_EQ(e.message, cp1252(t.text));
    EXPECT_EQ(e.out[0], -7.0);
  }
}

// ValuesIn copies the list when the tests are registered, so the temporary vector from cases() may
// go away afterwards.
INSTANTIATE_TEST_SUITE_P(Versions2020And2019, BranchText, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<text_case>& info) {
                           // googletest accepts only letters, digits and underscores here and
                           // stops on a duplicate, which is why the 10/2019 twins of 10/2020 cases
                           // end in _2019.
                           return info.param.name;
                         });

}  // namespace
}  // namespace tarvo_test
