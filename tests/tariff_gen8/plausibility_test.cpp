// Every plausibility text of the model reached through a whole calculation,
// byte for byte, from the passing base case with the few inputs a rule is
// about changed; and the base case itself computes its premium.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "case_fixture.h"
#include "gen8_tables.h"

namespace {

using S = std::pair<int, double>;

// One expected failure. The changes are applied to a fresh base case in list order, and the name
// identifies the case in a failure report, because some texts belong to more than one case:
// "VN-Alter fehlt" is expected for rows 8 and 9.
struct rule_case {
  const char* name;
  std::vector<S> changes;
  int32_t code;
  const char* text;
};

// Shortens the table below, where nearly all cases expect this code; the mileage rule is the one
// that reports a different one.
constexpr int32_t k21 = RC_PLAUSIBILITY;

// A generation-8 module of product 15 (VK09 of line 20, TK09 of line 70)
// with the line the product table gives it.
std::vector<S> module_of_line(double module, double line) {
  // The table is flat, three values to a row: product, module and line. Row r therefore starts at
  // 3 * r, and its line is at 3 * r + 2.
  const double* t = tarvo8_table_range_lookup8_0254;
  for (int r = 0; r < gen8_tables::range_lookup8_0254_rows; ++r) {
    // Exact comparison of doubles is fine for small whole numbers such as 15 and 158, which a
    // double holds without rounding.
    if (t[3 * r] == 15 && t[3 * r + 1] == module) {
      // A non-fatal check, because the fatal gtest assertions work only in functions returning
      // void. On a mismatch the changes are still returned, so the cases that use them run and
      // show what follows from the changed table.
      EXPECT_EQ(t[3 * r + 2], line) << "module " << module;
      return {{slot::PRODUKT, 15}, {slot::PRODUKTBAUSTEIN, module}};
    }
  }
  // Reached when no row matches product and module. The failure is recorded and an empty list
  // returned, so the remaining cases can still be built, but those based on this list then run
  // without their module.
  ADD_FAILURE() << "module " << module << " not in the product table";
  return {};
}

// The first list is taken by value and extended, so a shared base such as the car or a line is not
// altered. The second list goes to the end: if both set the same slot, its value is applied last
// and wins.
std::vector<S> join(std::vector<S> a, const std::vector<S>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Builds the table on each call rather than as a static array, because module_of_line reports
// through gtest and so has to run inside a test.
std::vector<rule_case> cases() {
  const auto line_20_or_more = module_of_line(158, 20);
  const auto line_70 = module_of_line(159, 70);
  // The risk code of a passenger car decides which rule answers the same input. A vehicle age of
  // -1 gives "Fahrzeugalter fehlt" for risk code 3 in row 6, but "Fahrzeugalter bei Erwerb ist
  // negativ!" for the car.
  const std::vector<S> car = {{slot::WKZ_NORK, 112}};
  // Texts hold umlauts as single bytes such as \xfc. A hex escape takes in every hex digit that
  // follows, so a literal has to be split before a letter from a to f: "pr\xfc" "fen" would
  // otherwise read the f as part of the number, while "f\xfcr" needs no split. A case must also
  // get past the rules checked before its own. Generation 7 with module 81 stops at a module rule,
  // whereas with module 1 it reaches the start date rule of row 28.
  return {
      {"use code", {{slot::NUTZUNGSART, 3}}, k21, "(1) Bitte Nutzungsart eingeben."},
      {"module of generation 9", {{slot::PRODUKT, 15}, {slot::PRODUKTBAUSTEIN, 160}}, k21,
       "Die eingebenen Produktbausteine gelten erst ab Tarifgeneration 9"},
      {"KHDL09 before 8", {{slot::PRODUKTBAUSTEIN, 74}, {slot::TARIFGENERATION_NORK, 7}}, k21,
       "Produktbausteine KH09,VK09,TK09,KHDL09,VKDL09 gelten erst ab Tarifgeneration 8"},
      {"KH09 before 8", {{slot::PRODUKT, 15}, {slot::PRODUKTBAUSTEIN, 157}, {slot::TARIFGENERATION_NORK, 7}}, k21,
       "Produktbausteine KH09,VK09,TK09 gelten erst ab Tarifgeneration 8"},
      {"KH08 before 7", {{slot::PRODUKT, 15}, {slot::PRODUKTBAUSTEIN, 151}, {slot::TARIFGENERATION_NORK, 6}}, k21,
       "Produktbausteine KH08,VK08 und TK08 gelten erst ab Tarifgeneration 7"},
      {"old company module in 8", {{slot::PRODUKTBAUSTEIN, 68}}, k21,
       "Nur Produktbausteine KH09,VK09,TK09,KHDL09,VKDL09 gelten ab Tarifgeneration 8"},
      {"old module in 8", {{slot::PRODUKT, 15}, {slot::PRODUKTBAUSTEIN, 128}}, k21,
       "Nur Produktbausteine KH09,VK09,TK09 gelten ab Tarifgeneration 8"},
      {"company module in 7 (text says 8)", {{slot::PRODUKTBAUSTEIN, 28}, {slot::TARIFGENERATION_NORK, 7}}, k21,
       "Nur Produktbausteine KH08,VK08,TK08,KHDL08,VKDL08 gelten ab Tarifgeneration 8"},
      {"module in 7 (text says 8)", {{slot::PRODUKT, 15}, {slot::PRODUKTBAUSTEIN, 128}, {slot::TARIFGENERATION_NORK, 7}},
       k21, "Nur Produktbausteine KH08,VK08,TK08 gelten ab Tarifgeneration 8"},
      {"KH09 in 9", {{slot::PRODUKT, 15}, {slot::PRODUKTBAUSTEIN, 157}, {slot::TARIFGENERATION_NORK, 9}}, k21,
       "ab Tarifgeneration 8 gelten die neuen Produktbausteine"},
      {"module 81 before 8", {{slot::PRODUKTBAUSTEIN, 81}, {slot::TARIFGENERATION_NORK, 7}}, k21,
       "die Velmora Produktbausteine gelten ab Tarifgeneration 8"},
      {"module 148 in 7", {{slot::PRODUKT, 15}, {slot::PRODUKTBAUSTEIN, 148}, {slot::TARIFGENERATION_NORK, 7}}, k21,
       "ab Tarifgeneration 7 gelten die neuen Produktbausteine KH08,VK08,TK08"},
      {"generation 9", {{slot::PRODUKTBAUSTEIN, 1}, {slot::TARIFGENERATION_NORK, 9}}, k21,
       "Die Tarifgenerationen gr\xf6\xdf" "er 8 gelten nicht f\xfcr diesen Tarif. Bitte \xe4" "ndern Sie die "
       "Tarifgeneration oder den Produktbaustein."},
      {"guarantee of 3 years", {{slot::TARIFGARANTIE_BIS, 20120101}}, k21, "Tarifgarantie gibt es nur f\xfcr max 2 Jahre"},
      // Fehlerpruefung
      {"row 1", {{slot::PRODUKTBAUSTEIN_SCHUTZBRIEF, 71}, {slot::SELBSTBETEILIGUNG, 75}}, k21,
       "Schutzbrief gilt nur in Verbindung mit Abschluss einer VK-Deckung"},
      {"row 2", {{slot::PRODUKTBAUSTEIN_SCHUTZBRIEF, 72}, {slot::SELBSTBETEILIGUNG, 25}}, k21,
       "Schutzbrief gilt nur in Verbindung mit Abschluss einer TK-Deckung"},
      {"row 3", {{slot::PRODUKTBAUSTEIN_SCHUTZBRIEF, 71}, {slot::SELBSTBETEILIGUNG, 5}}, k21,
       "Schutzbrief gilt nur in Verbindung mit Abschluss einer Kasko-Deckung"},
      {"row 4", {{slot::WKZ_NORK, 140}}, k21, "Bitte verwenden sie die WKZ 141"},
      {"row 5", {{slot::KLAUSEL_RABATTSCHUTZ, 2}}, k21, "Rabattschutz wird nur f\xfcr PKW angeboten"},
      {"row 6", {{slot::WKZ_NORK, 3}, {slot::KFZ_ALTER, -1}}, k21, "Fahrzeugalter fehlt"},
      {"row 7", {{slot::WKZ_NORK, 3}, {slot::ERSTZULASSUNG_VN, 20110101}}, k21, "Fahrzeugalter fehlt"},
      {"row 8", {{slot::WKZ_NORK, 3}, {slot::GEBURTSTAG_VN, 20100101}}, k21, "VN-Alter fehlt"},
      {"row 9", {{slot::WKZ_NORK, 3}, {slot::GEBURTSTAG_VN, 0}}, k21, "VN-Alter fehlt"},
      {"row 10", {{slot::WKZ_NORK, 3}, {slot::GEBURTSTAG_VN, 18900101}}, k21,
       "VN ist \xe4lter als 110 Jahre, bitte Geburtsdatum pr\xfc" "fen."},
      {"row 11", {{slot::DA, 9}}, k21, "Deckung fehlt"},
      {"row 12", {{slot::ZAHLWEISE_NORK, 239}}, k21, "ab Tarifgeneration 7 gilt monatliche Zahlweise mit 7 Ratenzuschlag"},
      {"row 13", {{slot::WKZ_NORK, 826}, {slot::WAGNISSTAeRKE_NORK, 500}, {slot::DA, 13}}, k21, "Bitte Neuwert eingeben"},
      {"row 14", {{slot::WKZ_NORK, 541}, {slot::WAGNISSTAeRKE_NORK, 500}, {slot::DA, 21}}, k21, "Bitte Neuwert eingeben"},
      {"row 15", {{slot::ERD_OBERLEITUNG_BEARBEITUNGSSCHAeDEN, 1}}, k21,
       "Erd- und Oberleitungssch\xe4" "den nicht f\xfcr diese WKZ"},
      {"row 16", {{slot::ERD_OBERLEITUNGSSCHAeDEN, 1}}, k21, "Erd- und Oberleitungssch\xe4" "den nicht f\xfcr diese WKZ"},
      {"row 17", {{slot::KIPPER, 1}}, k21, "Kipper nicht f\xfcr diese WKZ"},
      {"row 18", {{slot::ZUSCHLAG_BBB, 1}}, k21, "Brems-,Betriebs- und Bruchsch\xe4" "den nicht f\xfcr diese WKZ"},
      {"row 19", {{slot::ZWEITWAGEN, 1}, {slot::FAHRLEISTUNG_NORK, 50}}, k21, "Zweitwagenrabatt: Jahres-km fehlt"},
      {"row 20", {{slot::WKZ_NORK, 251}, {slot::FAHRLEISTUNG_NORK, 50}}, k21, "Jahres-km fehlt"},
      {"row 21", {{slot::ZWEITWAGEN, 1}, {slot::FAHRLEISTUNG_NORK, 12001}}, k21, "Zweitwagen nur bis 12.000 Jahres-km"},
      {"row 22", {{slot::ZWEITWAGEN, 1}, {slot::VN_HALTER, 1}, {slot::PRODUKTBAUSTEIN, 1},
                  {slot::TARIFGENERATION_NORK, 6}}, k21, "Zweitwagen nicht bei abw. Halter"},
      {"row 23", {{slot::ZWEITWAGEN, 1}, {slot::VN_HALTER, 1}}, k21, "Zweitwagen nicht bei abw. Halter"},
      {"row 24", {{slot::TARIFGRUPPE_NORK, 13}, {slot::VN_HALTER, 1}}, k21,
       "Werksangeh\xf6rigenrabatt nicht bei abw. Halter"},
      {"row 25", {{slot::PRODUKTBAUSTEIN, 1}, {slot::TARIFGENERATION_NORK, 1}, {slot::PRAeMIENSTICHTAG, 20050101},
                  {slot::ZN_NACHLASS_EINGABE, 5}}, k21, "Zweigniederlassungsrabatt erst ab Tarifgeneration 2"},
      {"row 26", {{slot::WKZ_NORK, 301}, {slot::WAGNISSTAeRKE_NORK, 10}}, k21,
       "die Nutzlast ist kleiner/gleich 1 Tonne, Einstufung: Lieferwagen?"},
      {"row 27", {{slot::PRAeMIENSTICHTAG, 20090930}}, k21, "der Tarif beginnt am 1.10.2009"},
      {"row 28", {{slot::PRODUKTBAUSTEIN, 1}, {slot::TARIFGENERATION_NORK, 7}, {slot::PRAeMIENSTICHTAG, 20080901}}, k21,
       "der Tarif beginnt am 1.10.2008"},
      {"row 29", {{slot::PRODUKTBAUSTEIN, 1}, {slot::TARIFGENERATION_NORK, 5}, {slot::PRAeMIENSTICHTAG, 20070831}}, k21,
       "der Tarif beginnt am 1.10.2007"},
      {"row 30", {{slot::PRODUKTBAUSTEIN, 1}, {slot::TARIFGENERATION_NORK, 4}, {slot::PRAeMIENSTICHTAG, 20060831}}, k21,
       "der Tarif beginnt am 1.10.2006"},
      {"row 31", {{slot::WKZ_NORK, 251}, {slot::PRODUKTBAUSTEIN, 1}, {slot::TARIFGENERATION_NORK, 4},
                  {slot::PRAeMIENSTICHTAG, 20061001}}, k21, "Diese Wagniskennziffer gibt es nicht f\xfcr diesen Tarif"},
      {"row 32", join(line_20_or_more, {{slot::DA, 20}}), k21, "Bitte Selbstbeteiligung eingeben"},
      {"row 33", {{slot::WKZ_NORK, 251}, {slot::AUFBAUART_NORK, 5}}, k21, "Aufbauart passt nicht zur Wagniskennziffer (LKW)"},
      {"row 34", {{slot::WKZ_NORK, 581}, {slot::AUFBAUART_NORK, 5}}, k21,
       "Aufbauart passt nicht zur Wagniskennziffer (Anh\xe4" "nger)"},
      {"row 35", join(line_70, {{slot::DA, 21}, {slot::KLAUSEL_RABATTSCHUTZ, 2}}), k21, "Rabattschutz nur f\xfcr PKW erlaubt"},
      {"row 36", {{slot::WKZ_NORK, 813}, {slot::ZN_NACHLASS_EINGABE, -1}}, k21, "Kundenwertstufe nicht f\xfcr Zollkennzeichen"},
      {"row 37", {{slot::WKZ_NORK, 251}, {slot::AUFBAUART_NORK, 0}}, k21, "Bitte Aufbauart eingeben"},
      {"row 38", {{slot::WKZ_NORK, 18}, {slot::PRODUKTBAUSTEIN, 29}, {slot::TARIFGENERATION_NORK, 5}}, k21,
       "Produktbaustein SK gibt es nicht f\xfcr diese WKZ. Bitte geben Sie den Produktbaustein VK ein"},
      {"row 39", {{slot::WKZ_NORK, 18}, {slot::PRODUKT, 15}, {slot::PRODUKTBAUSTEIN, 130}, {slot::TARIFGENERATION_NORK, 5}},
       k21, "Produktbaustein SK gibt es nicht f\xfcr diese WKZ. Bitte geben Sie den Produktbaustein VK ein"},
      {"row 40", join(line_70, {{slot::DA, 21}, {slot::ZUSCHLAG_GAP, 1}}), k21, "Gapdeckung gibt es nur f\xfcr Vollkasko"},
      {"row 41", join(line_70, {{slot::DA, 21}, {slot::ZUSCHLAG_BBB, 1}, {slot::WKZ_NORK, 251}, {slot::AUFBAUART_NORK, 1}}),
       k21, "Brems-, Betriebs- und Bruchsch\xe4" "den gibt es nur f\xfcr Vollkasko"},
      // further rules
      {"company in product 15", {{slot::MITGLIEDSART, 1}, {slot::PRODUKT, 15}, {slot::PRODUKTBAUSTEIN, 157}}, k21,
       "Firmen im Produkt YBN (291) abbilden"},
      {"generation 9 before 2010-10", {{slot::PRODUKTBAUSTEIN, 77}, {slot::TARIFGENERATION_NORK, 9}, {slot::AENDERUNGSGRUND, 2}},
       k21, "der neue Tarif beginnt gilt nicht vor dem 1.10.2010"},
      {"Schutzbrief 132", {{slot::PRODUKT, 15}, {slot::PRODUKTBAUSTEIN, 151}, {slot::TARIFGENERATION_NORK, 7},
                           {slot::PRAeMIENSTICHTAG, 20090101}, {slot::PRODUKTBAUSTEIN_SCHUTZBRIEF, 132}}, k21,
       "Produktbaustein Schutzbrief werden ab Tarifgeneration 7 nicht mehr angeboten"},
      {"Schutzbrief 55", {{slot::PRODUKTBAUSTEIN_SCHUTZBRIEF, 55}}, k21,
       "Produktbaustein Schutzbrief wird ab Tarifgeneration 7 nicht mehr angeboten"},
      {"FDL", {{slot::TARIFGRUPPE_NORK, 15}, {slot::VN_HALTER, 1}}, k21, "FDL nicht bei abw Halter"},
      {"QZR/FDL", {{slot::TARIFGRUPPE_NORK, 61}, {slot::VN_HALTER, 5}}, k21, "QZR/FDL nicht bei abw Halter"},
      {"FDL_Normal", {{slot::TARIFGRUPPE_NORK, 15}, {slot::VN_HALTER, 5}}, k21, "FDL_Normal nicht bei abw Halter"},
      {"FDL under 888, other vehicle", {{slot::TARIFGRUPPE_NORK, 15}, {slot::VN_HALTER, 1}, {slot::AENDERUNGSGRUND, 888},
                                        {slot::WKZ_NORK, 3}}, k21, "FDL nicht bei abw Halter"},
      {"FDL under 888, car below 7", join(car, {{slot::TARIFGRUPPE_NORK, 15}, {slot::VN_HALTER, 1}, {slot::AENDERUNGSGRUND, 888},
                                                {slot::PRODUKTBAUSTEIN, 1}, {slot::TARIFGENERATION_NORK, 6}}),
       k21, "FDL nicht bei abw Halter"},
      {"discount protection 65", join(car, {{slot::SELBSTBETEILIGUNG, 25}, {slot::KLAUSEL_RABATTSCHUTZ, 2},
                                            {slot::PRODUKTBAUSTEIN, 65}, {slot::TARIFGENERATION_NORK, 6}}),
       k21, "'Rabattschutz f\xfcr KH gibt es nur in kombination mit VK'"},
      {"discount protection 148", join(car, {{slot::SELBSTBETEILIGUNG, 25}, {slot::KLAUSEL_RABATTSCHUTZ, 2},
                                             {slot::PRODUKT, 15}, {slot::PRODUKTBAUSTEIN, 148},
                                             {slot::TARIFGENERATION_NORK, 6}}),
       k21, "'Rabattschutz f\xfcr KH gibt es nur in kombination mit VK'"},
      {"motorcycle power", {{slot::WKZ_NORK, 18}, {slot::WAGNISSTAeRKE_NORK, 12}}, k21,
       "Das Krad hat mehr als 11 KW. Bitte \xe4" "ndern Sie die WKZ auf 003 ab."},
      {"old risk code", {{slot::WKZ_NORK, 301}, {slot::WAGNISSTAeRKE_NORK, 20}}, k21,
       "Diese Wagniskennziffer gibt es nicht in diesem Tarif"},
      {"weight of 100 kg", {{slot::WKZ_NORK, 571}, {slot::WAGNISSTAeRKE_NORK, 100}}, k21,
       "Zul\xe4ssiges Gesamtgewicht pr\xfc" "fen, da Eingabe unter 100 KG!"},
      {"mileage below 100 (the code-20 rule)", join(car, {{slot::FAHRLEISTUNG_NORK, 99}}), RC_PLAUSIBILITY_SINGLE,
       "'Bitte Jahreskilometer pr\xfc" "fen, da Eingabe unter 100 km !'"},
      {"negative vehicle age", join(car, {{slot::KFZ_ALTER, -1}}), k21, "Fahrzeugalter bei Erwerb ist negativ!"},
      {"negative holding", join(car, {{slot::ERSTZULASSUNG_VN, 20110101}}), k21, "Besitzdauer negativ"},
      {"partner below 16", join(car, {{slot::GESCHLECHT_PARTNER, 2}}), k21, "alter_partner ist kleiner als 16"},
      {"partner above 99", join(car, {{slot::GESCHLECHT_PARTNER, 2}, {slot::GEBURTSDATUM_PARTNER, 19000101}}), k21,
       "alter_partner ist gr\xf6\xdf" "er als 99"},
      {"driver circle", {{slot::FAHRERKREIS, 8}}, k21, "Bitte korrekten Fahrerkreis gem\xe4\xdf AKB ausw\xe4hlen."},
      {"dangerous goods", {{slot::WKZ_NORK, 351}, {slot::AUFBAUART_NORK, 1}, {slot::GEFAHRGUT_NORK, -1}}, k21,
       "Gefahrgut wurde nicht eingegeben"},
      {"tariff 2009 discount protection", join(car, {{slot::KLAUSEL_RABATTSCHUTZ, 4}}), k21,
       "Erstmaliger Klausel Rabattschutz nicht erlaubt"},
      {"tariff 2009 discount above 20", {{slot::ZN_NACHLASS_EINGABE, -20.5}}, k21,
       "KH Zweigniederlassungsrabatt ist auf 20 begrenzt"},
      {"tariff 2009 surcharge", {{slot::ZN_NACHLASS_EINGABE, 0.5}}, k21,
       "KH-Zuschlag f\xfcr Zweigniederlassung gibt es nicht"},
  };
}

// Each case must fail with its own code and text, which also shows that no other rule answers
// first. Adding or reordering rules in the model can therefore break cases whose own rule has not
// changed.
TEST(Gen8Plausibility, EveryRuleTextThroughAWholeCalculation) {
  for (const rule_case& c : cases()) {
    // A new fixture for each case, so neither inputs nor message bytes carry over from the one
    // before.
    case_fixture f;
    for (const auto& [s, v] : c.changes) f.in[s] = v;
    // The return value only says that the call failed; the reason is in the code checked next.
    EXPECT_EQ(f.run(), 1) << c.name;
    EXPECT_EQ(f.code, c.code) << c.name;
    const std::size_t n = std::strlen(c.text);
    // Compared as strings up to the first NUL, so that a mismatch prints both texts. The bytes
    // after that are left to the loop below.
    EXPECT_EQ(std::string(f.message, std::strlen(f.message)), std::string(c.text)) << c.name;
    // Runs from the terminator to the end of the message area, which must be all NUL. ASSERT is
    // fatal in the test body, so the first stray byte ends the test and the remaining cases do not
    // run.
    for (std::size_t i = n; i < kMessageBytes; ++i) ASSERT_EQ(f.message[i], 0) << c.name;
    EXPECT_EQ(f.out[0], -1) << c.name;   // no output written
  }
}

// Guards the rule cases as well: if the base case itself failed a rule, a case could fail for a
// reason other than its own changes.
TEST(Gen8Plausibility, BaseCasePassesAndPricesTariff2009) {
  case_fixture f;
  EXPECT_EQ(f.run(), 0);
  EXPECT_EQ(f.code, 0);
  // The full 250, with no tax taken out. For a passenger car the premium is divided by 1.19, which
  // would give 250 / 1.19 = 210.08, as the library entry cases expect.
  EXPECT_EQ(f.out[0], 250);
  EXPECT_EQ(f.out[1], 999);
  EXPECT_EQ(f.out[2], 999);
  // Two samples, the first byte and the last of the 401 that a failure would fill, stand for the
  // whole message.
  EXPECT_EQ(static_cast<unsigned char>(f.message[0]), 0x5A);   // untouched on success
  EXPECT_EQ(static_cast<unsigned char>(f.message[400]), 0x5A);

  // A premium basis of zero or below is priced as 10 and is not an error. The library entry cases
  // place this before the tax: a car with a basis of -5 costs 10 / 1.19, rounded to 8.4.
  for (double basis : {0.0, -5.0}) {
    case_fixture g;
    g.with({{slot::PRAeMIENGRUNDLAGE, basis}});
    EXPECT_EQ(g.run(), 0);
    EXPECT_EQ(g.out[0], 10) << basis;
  }
  case_fixture h;
  // 123.455 has no exact double, so its value in cents need not be exactly 12345.5. The rounding
  // has to accept a value this close to the half and go up.
  h.with({{slot::PRAeMIENGRUNDLAGE, 123.455}});
  EXPECT_EQ(h.run(), 0);
  // Exact equality: the result must be the very double that the literal 123.46 denotes, not just
  // something close to it.
  EXPECT_EQ(h.out[0], 123.46);
}

// The accepted side of limits whose rejected side is in the table above. When a limit moves, a
// case here and its partner there have to move together.
TEST(Gen8Plausibility, BoundariesThatPass) {
  // Examples of the pairs: 12000 km passes for a second car and 12001 fails, a motorcycle passes
  // with 11 and fails with 12, a weight of 101 passes and 100 fails, a discount of -20 passes and
  // -20.5 fails. Deductibles 70 and 80 pass with Schutzbrief 71, while 75 between them is refused.
  // Driver circle 8 is refused on its own but passes with change reason 28 or membership 1.
  const std::vector<std::vector<S>> passing = {
      {{slot::PRODUKTBAUSTEIN_SCHUTZBRIEF, 71}, {slot::SELBSTBETEILIGUNG, 70}},
      {{slot::PRODUKTBAUSTEIN_SCHUTZBRIEF, 71}, {slot::SELBSTBETEILIGUNG, 80}},
      {{slot::ZWEITWAGEN, 1}, {slot::FAHRLEISTUNG_NORK, 12000}},
      {{slot::WKZ_NORK, 201}, {slot::ERD_OBERLEITUNGSSCHAeDEN, 1}, {slot::AENDERUNGSGRUND, 888}},
      {{slot::WKZ_NORK, 18}, {slot::WAGNISSTAeRKE_NORK, 11}},
      {{slot::WKZ_NORK, 571}, {slot::WAGNISSTAeRKE_NORK, 101}},
      {{slot::ZN_NACHLASS_EINGABE, -20}},
      {{slot::FAHRERKREIS, 8}, {slot::AENDERUNGSGRUND, 28}},
      {{slot::FAHRERKREIS, 8}, {slot::MITGLIEDSART, 1}},
  };
  for (const auto& changes : passing) {
    case_fixture f;
    for (const auto& [s, v] : changes) f.in[s] = v;
    // Only acceptance is checked, not the premium. The message is streamed so that a failure shows
    // the text of the rule that refused the case.
    EXPECT_EQ(f.run(), 0) << f.message;
  }
}

}  // namespace
