// Every plausibility text of the common rules, reached through tarvo_msg by
// an input that passes every earlier rule, with its code and exact bytes.
// Rules that no input can reach (an earlier rule always answers first) are
// reached through the frame with the state changed at an inspector point.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "tariff_current/model/rule_table.h"

namespace tarvo_test {
namespace {

using namespace tarvo_model;

// One expected report. The lists below build these cases, all_cases joins them, and the
// parameterized test calls make, sends the contract through call_msg and compares code and text.
// make is a function and not a finished contract because private_car probes the tables and has an
// expectation of its own: run inside the test, a failure there is charged to the case that needed
// the contract. The name becomes part of the test name, so it must be unique and hold only
// letters, digits and underscores.
struct text_case {
  std::string name;
  std::function<contract()> make;
  int32_t code;
  std::string text;
};

// A firm contract in product YBN with a module of the version.
contract firm(double tarif = 202010, double wkz = 112) {
  contract c = private_car(tarif, 10);
  c.set(MITGLIEDSART_ORIGNIAL, 1).set(PRODUKT, 291).set(WKZ_NORK, wkz);
  c.set(PRODUKTBAUSTEIN, module_for(291, tarif, 0));
  return c;
}
contract car(double tarif = 202010, double sparte = 0) { return private_car(tarif, sparte); }
// Takes the contract by value, so the caller's base stays as it was and can serve several cases.
// Values are applied in list order; if a variable is named twice, the last one counts.
contract with(contract c, std::initializer_list<std::pair<var, double>> values) {
  for (const auto& [v, x] : values) c.set(v, x);
  return c;
}
// A contract of a partner line in product YBN.
contract partner_line(double bap, double tarif, std::initializer_list<std::pair<var, double>> values) {
  // The membership kind stays that of the private car, unlike in firm(). The case's own values are
  // applied last, so they can replace the generation, the date or even the product and module
  // chosen here.
  contract c = car(tarif);
  c.set(BAP, bap).set(PRODUKT, 291).set(PRODUKTBAUSTEIN, module_for(291, tarif, 0));
  return with(c, values);
}
// An operation kind the admissible-kinds table lists (placeholder or real).
double admissible_betriebsart() {
  // Returns the smallest kind from 1 to 999 whose lookup does not answer 99, and 0 if there is
  // none. The value 99 itself is passed over, since its result could not be told from the answer
  // for a kind that is not listed. Searching keeps the case independent of which kinds the tables
  // happen to list.
  for (double b = 1; b < 1000; ++b)
    if (b != 99 && probe(range_lookup_0178, {{BETRIEBSART, b}}) != 99) return b;
  return 0;
}

// Umlauts are written as single Latin-1 bytes, so the expected texts do not depend on the encoding
// of the source. They are separate literals for a reason: a hex escape takes in all hex digits
// that follow, so an e4 escape directly before "der" would swallow the d and the e. Literals are
// joined only after their escapes have been read.
#define AE "\xe4"
#define OE "\xf6"
#define UE "\xfc"

// Each case takes a contract that passes and changes just enough to reach one rule. When a case
// gets a neighbour's text, an earlier rule has answered, so look at the values the two cases share
// before changing the expected text.
std::vector<text_case> normalisation_cases() {
  // The cases that use this date capture it by value, because their closures run long after this
  // function has returned. A capture by reference would read a dead local.
  const double gf = 19700515;
  // The gf cases build on one pair of values, usage 3 and the managing director's birth date, and
  // add one deviation each: another holder, risk code 251, or a further driver's date. The two
  // private cases split the pair instead: one sets only the usage, the other only the date. The
  // guarantee case sets 20230101 against base dates of 20210101, so a span of two years to the day
  // is already expected to be reported.
  return {
      {"any_driver_circle", [] { return with(car(), {{FAHRERKREIS, 2}, {GEBURTSDATUM_AELTESTER, 19600101}}); }, 21,
       "Beliebiger Fahrerkreis nicht mit Fahrerrolle JFA oder AFA zul" AE "ssig."},
      {"gf_holder", [=] { return with(firm(), {{NUTZUNGSART, 3}, {GEBURTSDATUM_GESCHAEFTSFUEHRER, gf}, {VN_HALTER, 1}}); },
       21, "Wenn ein Gesch" AE "ftsf" UE "hrer als Fahrer vorliegt, darf kein abweichender Halter eingegeben werden."},
      {"gf1", [=] { return with(firm(202010, 251), {{NUTZUNGSART, 3}, {GEBURTSDATUM_GESCHAEFTSFUEHRER, gf}}); }, 21,
       "Fahrer GF1: Fahrzeug muss Krad, PKW oder Wohnmobil sein."},
      {"gf2", [=] { return with(firm(), {{NUTZUNGSART, 3}, {GEBURTSDATUM_GESCHAEFTSFUEHRER, gf}, {GEBURTSDATUM_JUeNGSTER_M, 20000101}}); },
       21, "Fahrer GF2: Nur der Gesch" AE "ftsf" UE "hrer und dessen Partner sind als Fahrer zugelassen."},
      {"gf3", [=] { return with(firm(), {{NUTZUNGSART, 3}, {GEBURTSDATUM_GESCHAEFTSFUEHRER, gf}, {GEBURTSDATUM_JUeNGSTER_W, 20000101}}); },
       21, "Fahrer GF3: Nur der Gesch" AE "ftsf" UE "hrer und dessen Partner sind zugelassene Fahrer."},
      {"gf4", [=] { return with(firm(), {{NUTZUNGSART, 3}, {GEBURTSDATUM_GESCHAEFTSFUEHRER, gf}, {GEBURTSDATUM_AELTESTER, 19500101}}); },
       21, "Fahrer GF4: Es d" UE "rfen nur Gesch" AE "ftsf" UE "hrer und Partner fahren."},
      {"gf_vehicle_private", [] { return with(car(), {{NUTZUNGSART, 3}}); }, 21,
       "Ein Gesch" AE "ftsf" UE "hrerfahrzeug kann nur im Firmengesch" AE "ft vorliegen."},
      {"gf_private", [=] { return with(car(), {{GEBURTSDATUM_GESCHAEFTSFUEHRER, gf}}); }, 21,
       "Der Gesch" AE "ftsf" UE "hrer als Fahrer ist nur bei Firmen erlaubt."},
      {"usage", [] { return with(car(), {{NUTZUNGSART, 9}}); }, 21, "Bitte Nutzungsart eingeben."},
      {"usage_courier", [] { return with(car(), {{NUTZUNGSART, 8}}); }, 21,
       "Nutzungsart ist Kurier-, Express- oder Paketservicedienst - Bitte Betriebsart " AE "ndern."},
      {"usage_delivery", [] { return with(car(), {{NUTZUNGSART, 7}}); }, 21,
       "Nutzungsart ist Auslieferungsfahrzeug oder Pflegedienst - Bitte Betriebsart " AE "ndern."},
      {"guarantee", [] { return with(car(), {{TARIFGARANTIE_BIS, 20230101}}); }, 21, "Die Tarifgarantie gilt maximal 2 Jahre."},
  };
}

std::vector<text_case> contract_cases() {
  return {
      {"second_car_mileage", [] { return with(car(), {{VERTRAGSNUMMER_PKW_ANBINDUNG, 4711}, {WKZ_NORK, 3}, {FAHRLEISTUNG_NORK, 12001}}); },
       21, "Die Zweitwagenregelung ist bei einer Fahrleistung " UE "ber 12.000 km nicht zul" AE "ssig."},
      {"carport", [] { return with(car(), {{WKZ_NORK, 120}, {GARAGE, 2}}); }, 21, "Abstellplatz Carport f" UE "r Oldtimer nicht erlaubt."},
      {"short_term", [] { return with(car(), {{AENDERUNGSGRUND, 94}}); }, 21,
       "Ein kurzfristiger Vertrag ist nur mit Zahlweise Einmalbeitrag anzulegen."},
      {"gf_other_holder", [] { return with(firm(), {{NUTZUNGSART, 2}, {GEBURTSDATUM_GESCHAEFTSFUEHRER, 19700101}, {VN_HALTER, 1}}); },
       21, "Ein abweichender Halter beim Gesch" AE "ftsf" UE "hrerfahrzeug ist nicht erlaubt."},
      {"holder_firm", [] { return with(car(201810), {{VN_HALTER, 6}}); }, 21, "Abweichender Halter = Firma ist nicht erlaubt."},
      {"holder_kind", [] { return with(car(), {{VN_HALTER, 6}}); }, 21, "Diese Halterart darf nur bei Firmenkunden verwendet werden."},
      {"no_driver", [] { return with(car(), {{FAHRERKREIS, 0}, {GEBURTSDATUM_FAHRER_VN, 0}}); }, 21,
       "Mindestens ein Fahrer muss angegeben werden."},
      {"firm_product", [] { return with(car(), {{MITGLIEDSART_ORIGNIAL, 1}}); }, 21,
       "Bei Firmen muss der Vertrag mit Produkt YBN angelegt werden."},
      {"no_cover", [] { return with(car(), {{SSB_SLG, 9}}); }, 21, "Die Deckung fehlt."},
      {"deductible", [] { return with(car(202010, 20), {{SSB_SLG, 20}}); }, 21, "Bitte Selbstbeteiligung eingeben."},
      {"payment", [] { return with(car(), {{ZAHLWEISE_NORK, 52}}); }, 21, "Bitte Zahlweise ohne Ratenzuschlag ausw" AE "hlen."},
      {"new_value_826", [] { return with(car(202010, 10), {{WKZ_NORK, 826}, {WAGNISSTAeRKE_NORK, 500}}); }, 21, "Bitte Neuwert eingeben."},
      {"weight", [] { return with(car(), {{WKZ_NORK, 571}, {WAGNISSTAeRKE_NORK, 50}}); }, 21,
       "Zul" AE "ssiges Gesamtgewicht pr" UE "fen, da Eingabe unter 100 kg!"},
      {"second_car_km", [] { return with(car(), {{VERTRAGSNUMMER_PKW_ANBINDUNG, 4711}, {WKZ_NORK, 3}, {FAHRLEISTUNG_NORK, 50}}); },
       21, "Zweitwagenregelung: bitte Jahreskilometer eingeben."},
      {"second_car_holder", [] { return with(car(), {{VERTRAGSNUMMER_PKW_ANBINDUNG, 4711}, {WKZ_NORK, 3}, {VN_HALTER, 1}}); },
       21, "Zweitwagenregelung nicht mit abweichendem Halter m" OE "glich."},
      {"factory_discount", [] { return with(car(), {{TARIFGRUPPE_NORK, 13}, {VN_HALTER, 1}}); }, 21,
       "Werksangeh" OE "rigenrabatt nicht mit abweichendem Halter m" OE "glich."},
      {"body_truck", [] { return with(car(), {{WKZ_NORK, 251}, {AUFBAUART_NORK, 99999}}); }, 21,
       "Aufbauart passt nicht zur Wagniskennziffer (LKW)."},
      {"body_trailer", [] { return with(car(), {{WKZ_NORK, 581}, {AUFBAUART_NORK, 99999}, {WAGNISSTAeRKE_NORK, 5000}}); }, 21,
       "Aufbauart passt nicht zur Wagniskennziffer (Anh" AE "nger)."},
      {"body_missing", [] { return with(car(), {{WKZ_NORK, 251}, {AUFBAUART_NORK, 0}}); }, 21, "Bitte Aufbauart eingeben."},
      {"dangerous_goods", [] { return with(car(), {{WKZ_NORK, 401}, {GEFAHRGUT_NORK, -1}}); }, 21, "Bitte Gefahrgut eingeben."},
      {"erdb", [] { return with(car(202010, 20), {{KLAUSEL_ERDB, 1}}); }, 21,
       "Erd-, Bearbeitungs- und Oberleitungssch" AE "den sind nur in der Haftpflicht versicherbar."},
      {"erduo", [] { return with(car(202010, 20), {{KLAUSEL_ERDUO, 1}}); }, 21,
       "Erd- und Oberleitungssch" AE "den sind nur in der Haftpflicht versicherbar."},
      {"gap", [] { return with(car(202010, 10), {{KLAUSEL_GAP, 1}}); }, 21, "Die Gapdeckung gibt es nur in Vollkasko."},
      {"bbb_line", [] { return with(car(202010, 10), {{KLAUSEL_BBB, 1}}); }, 21,
       "Brems-, Betriebs- und Bruchsch" AE "den gibt es nur in Vollkasko."},
      {"bbb_541", [] { return with(car(202010, 20), {{KLAUSEL_BBB, 1}, {WKZ_NORK, 541}, {WAGNISSTAeRKE_NORK, 5000}}); }, 21,
       "Brems-, Betriebs- und Bruchsch" AE "den nicht f" UE "r WKZ 541."},
      {"bbb_251_old", [] { return with(car(201703, 20), {{KLAUSEL_BBB, 1}}); }, 21,
       "Brems-, Betriebs- und Bruchsch" AE "den gibt es nur f" UE "r Wagnisse ab WKZ 251."},
      {"bbb_risk", [] { return with(car(202010, 20), {{KLAUSEL_BBB, 1}, {WKZ_NORK, 3}}); }, 21,
       "Brems-, Betriebs- und Bruchsch" AE "den k" OE "nnen f" UE "r dieses Wagnis nicht abgeschlossen werden."},
      {"erdb_251", [] { return with(car(202010, 10), {{KLAUSEL_ERDB, 1}}); }, 21, "Erd- und Bearbeitungssch" AE "den nur f" UE "r Wagnisse ab WKZ 251."},
      {"erduo_251", [] { return with(car(202010, 10), {{KLAUSEL_ERDUO, 1}}); }, 21,
       "Erd-, Oberleitungs- und Bearbeitungssch" AE "den nur f" UE "r Wagnisse ab WKZ 251."},
      {"ybn_risk", [] { return with(car(), {{WKZ_NORK, 72}}); }, 21, "Die eingegebene WKZ muss im Produkt YBN bearbeitet werden."},
      {"drive", [] { return with(car(), {{ANTRIEBSART, 0}}); }, 21, "Bitte Antriebsart ausw" AE "hlen."},
  };
}

// Mostly one risk code or one date per case. The mileage case is the only one in all the lists
// that expects code 20; the others expect 21.
std::vector<text_case> risk_cases() {
  // Moves a finished contract to product 291 without making it a firm, which firm() would do. The
  // module is looked up for 202010, so this helper fits only contracts of that tariff.
  auto ybn = [](contract c) {
    c.set(PRODUKT, 291).set(PRODUKTBAUSTEIN, module_for(291, 202010, 0));
    return c;
  };
  // Ages follow from the base reference date 20210101: a birth date of 20100101 makes the partner
  // 11, below the limit of 16, and 19100101 makes him 111, above 110. The dated risk codes use the
  // first day of the month before their start, for example 20170901 for 01.10.2017. The three
  // special_ cases share driver circle 4 and change reason 28. Risk code 3 gives the car text, a
  // firm the firm text, and with neither of them the tariff text is left.
  return {
      {"mileage", [] { return with(car(), {{FAHRLEISTUNG_NORK, 99}}); }, 20, "'Bitte Jahreskilometer pr" UE "fen. Eingabe unter 100 km!'"},
      {"vehicle_age", [] { return with(car(), {{WKZ_NORK, 3}, {KFZ_ALTER, -1}}); }, 21, "Das Fahrzeugalter beim Erwerb kann nicht negativ sein."},
      {"krad1", [] { return with(car(), {{WKZ_NORK, 1}}); }, 21,
       "1)Krad pr" UE "fen: Die Wagniskennziffer 001 f" UE "r Kleinkraftr" AE "der gibt es nicht mehr. Bitte Wagniskennziffer 003 verwenden."},
      {"krad2", [] { return with(car(), {{WKZ_NORK, 14}}); }, 21,
       "2)Krad pr" UE "fen: Das Krad hat mehr als 11 Kilowatt. Bitte verwenden Sie die Wagniskennziffer 003."},
      {"krad3", [] { return with(car(), {{WKZ_NORK, 16}, {WAGNISSTAeRKE_NORK, 10}}); }, 21,
       "3)Krad pr" UE "fen: Bitte verwenden Sie die Wagniskennziffer 014."},
      {"krad4", [] { return with(car(), {{WKZ_NORK, 26}, {WAGNISSTAeRKE_NORK, 10}}); }, 21,
       "4)Krad pr" UE "fen: Bitte verwenden Sie die Wagniskennziffer 024."},
      {"krad5", [] { return with(car(201210), {{WKZ_NORK, 14}, {WAGNISSTAeRKE_NORK, 10}, {PRAeMIENSTICHTAG_ORIGINAL, 20130301}}); },
       21, "5)Krad pr" UE "fen: Die Wagniskennziffer 014 ist ab 01.04.2013 und ab Tarifgeneration 13 verwendbar."},
      {"krad6", [] { return with(car(201210), {{WKZ_NORK, 24}, {WAGNISSTAeRKE_NORK, 10}, {PRAeMIENSTICHTAG_ORIGINAL, 20130301}}); },
       21, "6)Krad pr" UE "fen: Die Wagniskennziffer 024 ist ab 01.04.2013 und ab Tarifgeneration 13 verwendbar."},
      {"discount_protection", [] { return with(car(202010, 10), {{WKZ_NORK, 3}, {KLAUSEL_RABATTSCHUTZ, 2}}); }, 21,
       "Rabattschutz wird nur f" UE "r PKW angeboten."},
      {"use_072", [=] { return ybn(with(car(), {{WKZ_NORK, 63}})); }, 21, "Bitte verwenden Sie die Wagniskennziffer 072."},
      {"use_172", [] { return with(car(), {{WKZ_NORK, 717}}); }, 21, "Bitte verwenden Sie die Wagniskennziffer 172."},
      {"use_140", [] { return with(car(), {{WKZ_NORK, 141}}); }, 21, "Bitte verwenden Sie die Wagniskennziffer 140."},
      {"use_150", [] { return with(car(), {{WKZ_NORK, 159}}); }, 21, "Bitte verwenden Sie die Wagniskennziffer 150."},
      {"use_163", [=] { return ybn(with(car(), {{WKZ_NORK, 162}})); }, 21, "Bitte verwenden Sie die Wagniskennziffer 163."},
      {"use_014", [] { return with(car(), {{WKZ_NORK, 12}, {WAGNISSTAeRKE_NORK, 10}, {AENDERUNGSGRUND, 39}}); }, 21,
       "Bitte verwenden Sie die Wagniskennziffer 014."},
      {"use_024", [] { return with(car(), {{WKZ_NORK, 22}, {WAGNISSTAeRKE_NORK, 10}, {AENDERUNGSGRUND, 39}}); }, 21,
       "Bitte verwenden Sie die Wagniskennziffer 024."},
      {"use_824", [] { return with(car(), {{WKZ_NORK, 823}}); }, 21, "Bitte verwenden Sie die Wagniskennziffer 824."},
      {"retired_risk", [] { return with(car(), {{WKZ_NORK, 202}}); }, 21, "Die ausgew" AE "hlte Wagniskennziffer ist nicht mehr zugelassen."},
      {"first_registration", [] { return with(car(), {{WKZ_NORK, 451}, {ERSTZULASSUNG, 0}}); }, 21, "Bitte Erstzulassungsdatum eingeben."},
      {"risk_452_date", [] { return with(car(), {{WKZ_NORK, 452}, {PRAeMIENSTICHTAG_ORIGINAL, 20170901}}); }, 21,
       "Das Wagnis 452 kann erst ab dem 01.10.2017 ausgew" AE "hlt werden."},
      {"risk_120_date", [] { return with(car(), {{WKZ_NORK, 120}, {PRAeMIENSTICHTAG_ORIGINAL, 20180401}}); }, 21,
       "Das Wagnis kann erst ab dem 01.05.2018 ausgew" AE "hlt werden."},
      {"risk_700_date", [] { return with(car(), {{WKZ_NORK, 700}, {PRAeMIENSTICHTAG_ORIGINAL, 20180901}}); }, 21,
       "Das Wagnis kann erst ab dem 01.10.2018 ausgew" AE "hlt werden."},
      {"courier_use", [] { return with(car(), {{NUTZUNGSART, 8}, {BETRIEBSART, 10017}, {WKZ_NORK, 401}}); }, 21,
       "Die Nutzung ist Kurier- und Paketdienst, bitte Wagniskennziffer " AE "ndern."},
      {"courier_business", [] { return with(car(), {{BETRIEBSART, 10017}, {WKZ_NORK, 401}}); }, 21,
       "Betriebsart = Kurier- und Paketdienst, Wagniskennziffer entspricht nicht der Betriebsart."},
      {"accompanied_old", [] { return with(car(), {{GEBURTSDATUM_BEGLEITETESFAHREN, 20000101}}); }, 21,
       "Begleiteter Fahrer ist " AE "lter als 18, bitte pr" UE "fen."},
      {"accompanied_young", [] { return with(car(), {{GEBURTSDATUM_BEGLEITETESFAHREN, 20100101}}); }, 21,
       "Bitte Geburtsdatum des Teilnehmers am begleiteten Fahren korrigieren."},
      {"special_age", [] { return with(car(), {{FAHRERKREIS, 5}}); }, 21,
       "Die Sondereinstufung f" UE "r VN - ehemaliger Teilnehmer am begleiteten Fahren - gilt nur bis zum Alter 19."},
      {"special_car", [] { return with(car(), {{FAHRERKREIS, 4}, {AENDERUNGSGRUND, 28}, {WKZ_NORK, 3}}); }, 21,
       "Die Sondereinstufung SF 1 - Teilnehmer am begleiteten Fahren - ist nur f" UE "r PKW zul" AE "ssig."},
      {"special_firm", [] { return with(firm(), {{FAHRERKREIS, 4}, {AENDERUNGSGRUND, 28}}); }, 21,
       "Die Sondereinstufung - Teilnehmer am begleiteten Fahren - gilt nicht f" UE "r Firmen."},
      {"special_tariff", [] { return with(car(), {{FAHRERKREIS, 4}, {AENDERUNGSGRUND, 28}}); }, 21,
       "Die Sondereinstufung - Teilnehmer am begleiteten Fahren - gilt nur f" UE "r Tarif 10/2010."},
      {"gf_any_driver", [] { return with(firm(), {{NUTZUNGSART, 3}, {GEBURTSDATUM_GESCHAEFTSFUEHRER, 19700515}, {FAHRERKREIS, 0}}); },
       21, "Beim Gesch" AE "ftsf" UE "hrerfahrzeug sind keine beliebigen Fahrer zugelassen."},
      {"firm_circle", [] { return with(firm(), {{FAHRERKREIS, 7}}); }, 21, "Keine beliebigen Fahrer bei Firmen zul" AE "ssig."},
      {"partner_young", [] { return with(car(), {{GEBURTSDATUM_PARTNER, 20100101}}); }, 21, "Der Partner ist j" UE "nger als 16 Jahre."},
      {"partner_old", [] { return with(car(), {{GEBURTSDATUM_PARTNER, 19100101}}); }, 21, "Der Partner ist " AE "lter als 110 Jahre."},
      {"holder_age_missing", [] { return with(car(), {{GEBURTSDATUM_VN, 20220101}}); }, 21, "Das VN-Alter fehlt."},
      {"holder_age_enter", [] { return with(car(), {{GEBURTSDATUM_VN, 0}}); }, 21, "Bitte das VN-Alter eingeben."},
      {"holder_age_old", [] { return with(car(), {{GEBURTSDATUM_VN, 19000101}}); }, 21,
       "Der VN ist " AE "lter als 110 Jahre. Bitte Geburtsdatum pr" UE "fen."},
  };
}

// Covers the numbered start texts from a table, then adds single cases for contract start,
// telematics and business kinds.
std::vector<text_case> tariff_start_cases() {
  struct start { int rule; double tarif, generation, date; };
  // Each date is the first day of the month before the start named in the text. Rule 4, for
  // example, pairs 20120301 with 01.04.2012. Rules 1 and 19 share tariff 202010 and generation 26,
  // so the date alone separates them: 20100901 reaches the first, 20200901 the last.
  const start starts[] = {
      {1, 202010, 26, 20100901}, {2, 201110, 10, 20110901}, {3, 201210, 12, 20120901},
      {4, 201110, 12, 20120301}, {5, 201310, 12, 20120901}, {6, 201310, 13, 20130301},
      {7, 201510, 14, 20130901}, {8, 201510, 15, 20140401}, {9, 201510, 16, 20140901},
      {10, 201510, 17, 20150401}, {11, 201510, 18, 20150901}, {12, 201605, 19, 20160401},
      {13, 201610, 20, 20160901}, {14, 201703, 21, 20170201}, {15, 201710, 22, 20170901},
      {16, 201805, 23, 20180401}, {17, 201810, 24, 20180901}, {18, 201910, 25, 20190901},
      {19, 202010, 26, 20200901},
  };
  // Indexed by rule number. Rules count from 1, so entry 0 is only a filler; a new rule needs its
  // row above and its date here at the same position.
  const char* from[] = {"", "01.10.2010", "01.10.2011", "01.10.2012", "01.04.2012", "01.10.2012", "01.04.2013",
                        "01.10.2013", "01.05.2014", "01.10.2014", "01.05.2015", "01.10.2015", "01.05.2016",
                        "01.10.2016", "01.03.2017", "01.10.2017", "01.05.2018", "01.10.2018", "01.10.2019",
                        "01.10.2020"};
  std::vector<text_case> cases;
  for (const start& s : starts) {
    // Captures a copy of the row, since the table is gone when the case runs. The text needs no
    // capture: it is put together here, while the list is built.
    cases.push_back({"start_" + std::to_string(s.rule),
                     [s] {
                       // Replaces the generation that private_car derived from the tariff. That
                       // one suits a reference date in 2021, whereas these rules need the
                       // generation that belongs to the early date: 201510 appears with 14 to 18,
                       // while generation_for gives 18 alone.
                       return with(car(s.tarif), {{TARIFGENERATION_NORK, s.generation},
                                                  {PRAeMIENSTICHTAG_ORIGINAL, s.date}});
                     },
                     21,
                     "Tarifbeginn_pr" UE "fen" + std::to_string(s.rule) + ": Der Tarif gilt ab dem " +
                         from[s.rule] + "."});
  }
  cases.push_back({"contract_start", [] { return with(car(), {{VERTRAGSBEGINN, 0}}); }, 21, "Bitte Vertragsbeginn eingeben."});
  // The tariff model alone is not enough for this text; risk code 3 takes the place of the car
  // code 112.
  cases.push_back({"telematics", [] { return with(car(), {{TARIFMODELL, 4}, {WKZ_NORK, 3}}); }, 21,
                   "Telematik kann nur f" UE "r PKW abgeschlossen werden."});
  // 1000000 is the smallest number with seven digits. Generation 15 is the last one before the
  // limit of 16 named in the text, and it has to be set by hand because private_car would give
  // 201310 generation 17.
  cases.push_back({"seven_digits_early", [] { return with(firm(201310), {{TARIFGENERATION_NORK, 15}, {BETRIEBSART, 1000000}}); }, 21,
                   "Die 7-stelligen Betriebsarten gelten erst ab Tarifgeneration 16."});
  // The counterpart of the case before: generation 26 comes from the base contract, so a kind of
  // three digits is now the one reported.
  cases.push_back({"seven_digits_needed", [] { return with(firm(), {{BETRIEBSART, 500}}); }, 21,
                   "Ab Tarifgeneration 16 sind 7-stellige Betriebsarten zu erfassen."});
  // Has the seven digits that generation 26 asks for, so the length rule is passed and the check
  // of the kind itself answers.
  cases.push_back({"business_kind", [] { return with(firm(), {{BETRIEBSART, 9999998}}); }, 21,
                   "Bitte zul" AE "ssige Betriebsart erfassen."});
  // The kind found by admissible_betriebsart is below 1000. It therefore needs a generation under
  // 16, or the rule on seven digits would answer before the staff count of -1 is looked at.
  cases.push_back({"firm_size", [] {
                     return with(firm(201310), {{TARIFGENERATION_NORK, 15}, {BETRIEBSART, admissible_betriebsart()},
                                                {BETRIEBSGROESSE, -1}});
                   },
                   21, "Betriebsgr" OE "\xdf" "e: Bitte geben Sie die Anzahl der Mitarbeiter an."});
  return cases;
}

// The texts with the KWS numbers 15, 22, 25 and 29 have no case here; the two tests at the end
// prove them on a changed or hand-made state.
std::vector<text_case> customer_value_cases() {
  const char* fix = " Bitte korrigieren.";
  // Runs while the list is built, so capturing by reference is fine here. The texts of KWS 09 and
  // KWS 23 do without the helper because they end without the closing request.
  auto t = [&](const std::string& s) { return s + fix; };
  // Most values lie one step beyond the limit in the text: -21 for 20 percent, -11 for 10, -9 for
  // 8. The rest of the input selects which limit applies. Under 201210, -21 with change reason 28
  // reaches KWS 02 and its 20 percent, while -11 with the base reason 1 reaches KWS 03 and its 10.
  // In the same way SF_KLASSE_KH 50 leads to KWS 10, and the base value 10 to KWS 11.
  return {
      {"kws00", [] { return with(car(), {{KWS_EINGABE, -1}, {WKZ_NORK, 250}}); }, 21,
       t("KWS 00: Kundenwertstufe f" UE "r die Wagnisse 120, 250, 350, 650 nicht zul" AE "ssig.")},
      {"kws01", [] { return with(car(201210), {{KWS_EINGABE, -21}, {PRAeMIENSTICHTAG_ORIGINAL, 20130101}}); }, 21,
       t("KWS 01: Die PKW-Kundenwertstufe zum 01.01.2013 betr" AE "gt maximal 20 Prozent.")},
      {"kws02", [] { return with(car(201210), {{KWS_EINGABE, -21}, {AENDERUNGSGRUND, 28}}); }, 21,
       t("KWS 02: Die PKW-Kundenwertstufe betr" AE "gt maximal 20 Prozent.")},
      {"kws03", [] { return with(car(201210), {{KWS_EINGABE, -11}}); }, 21,
       t("KWS 03: Die PKW-Kundenwertstufe betr" AE "gt maximal 10 Prozent.")},
      {"kws04", [] { return with(car(201110), {{KWS_EINGABE, -11}}); }, 21,
       t("KWS 04: Die PKW-Kundenwertstufe betr" AE "gt maximal 10 Prozent.")},
      {"kws05", [] { return with(car(), {{KWS_EINGABE, -11}, {WKZ_NORK, 3}}); }, 21,
       t("KWS 05: Die Kundenwertstufe betr" AE "gt maximal 10 Prozent.")},
      {"kws06", [] { return with(car(), {{KWS_EINGABE, 3}}); }, 21, t("KWS 06: Die Kundenwertstufe muss negativ sein.")},
      {"kws07", [] { return partner_line(3, 201310, {{KWS_EINGABE, -26}, {TARIFGENERATION_NORK, 14}, {PRAeMIENSTICHTAG_ORIGINAL, 20140101}, {SF_KLASSE_KH, 50}}); },
       21, t("KWS 07: Die PKW-Kundenwertstufe im LUNO-Tarif betr" AE "gt maximal 25 Prozent.")},
      {"kws08", [] { return partner_line(3, 201310, {{KWS_EINGABE, -16}, {TARIFGENERATION_NORK, 14}, {WKZ_NORK, 3}}); }, 21,
       t("KWS 08: Die Kundenwertstufe im LUNO-Tarif betr" AE "gt maximal 15 Prozent.")},
      {"kws09", [] { return with(car(), {{BAP, 3}}); }, 21, "KWS 09: Den LUNO-Tarif bitte im Produkt YBN erfassen."},
      {"kws10", [] { return with(car(201210), {{KWS_EINGABE, -21}, {PRAeMIENSTICHTAG_ORIGINAL, 20140101}, {SF_KLASSE_KH, 50}}); },
       21, t("KWS 10: Die PKW-Kundenwertstufe zum 01.01.2014 betr" AE "gt maximal 20 Prozent.")},
      {"kws11", [] { return with(car(201210), {{KWS_EINGABE, -11}, {PRAeMIENSTICHTAG_ORIGINAL, 20140101}}); }, 21,
       t("KWS 11: Die PKW-Kundenwertstufe zum 01.01.2014 betr" AE "gt maximal 10 Prozent.")},
      {"kws12", [] { return with(car(201310), {{KWS_EINGABE, -21}, {TARIFGENERATION_NORK, 14}, {PRAeMIENSTICHTAG_ORIGINAL, 20140101}, {SF_KLASSE_KH, 50}}); },
       21, t("KWS 12: Die PKW-Kundenwertstufe zum 01.01. betr" AE "gt maximal 20 Prozent.")},
      {"kws13", [] { return with(car(201310), {{KWS_EINGABE, -11}, {TARIFGENERATION_NORK, 14}, {PRAeMIENSTICHTAG_ORIGINAL, 20140101}}); },
       21, t("KWS 13: Die PKW-Kundenwertstufe zum 01.01. betr" AE "gt maximal 10 Prozent.")},
      {"kws14", [] { return with(car(201310), {{KWS_EINGABE, -21}, {TARIFGENERATION_NORK, 14}}); }, 21,
       t("KWS 14: Die PKW-Kundenwertstufe betr" AE "gt maximal 20 Prozent.")},
      {"kws16", [] { return with(car(201310), {{KWS_EINGABE, -11}, {TARIFGENERATION_NORK, 15}}); }, 21,
       t("KWS 16: Die PKW-Kundenwertstufe betr" AE "gt maximal 10 Prozent.")},
      {"kws17", [] { return partner_line(3, 201310, {{KWS_EINGABE, -26}, {TARIFGENERATION_NORK, 14}, {AENDERUNGSGRUND, 28}}); }, 21,
       t("KWS 17: Die PKW-Kundenwertstufe betr" AE "gt maximal 25 Prozent.")},
      {"kws18", [] { return partner_line(3, 201510, {{KWS_EINGABE, -16}}); }, 21,
       t("KWS 18: Die PKW-Kundenwertstufe betr" AE "gt maximal 15 Prozent.")},
      {"kws19", [] { return partner_line(3, 201310, {{KWS_EINGABE, -16}, {TARIFGENERATION_NORK, 14}, {PRAeMIENSTICHTAG_ORIGINAL, 20140101}}); },
       21, t("KWS 19: Die PKW-Kundenwertstufe im LUNO-Tarif betr" AE "gt maximal 15 Prozent.")},
      {"kws20", [] { return partner_line(3, 201510, {{KWS_EINGABE, -16}, {AENDERUNGSGRUND, 28}}); }, 21,
       t("KWS 20: Die Kundenwertstufe im LUNO-Tarif betr" AE "gt ab TG 15 maximal 15 Prozent.")},
      {"kws21", [] { return with(car(201510), {{KWS_EINGABE, -11}}); }, 21,
       t("KWS 21: Die Kundenwertstufe betr" AE "gt ab TG 15 maximal 10 Prozent.")},
      {"kws23", [] { return with(car(), {{BAP, 6}}); }, 21, "KWS 23: Den Arvelund - Tarif bitte im Produkt YBN erfassen."},
      {"kws24", [] { return partner_line(6, 201510, {{KWS_EINGABE, -16}}); }, 21,
       t("KWS 24: Die Kundenwertstufe bei Arvelund - Vertr" AE "gen betr" AE "gt maximal 15 Prozent.")},
      {"kws26", [] { return partner_line(3, 201703, {{KWS_EINGABE, -9}, {AENDERUNGSGRUND, 28}}); }, 21,
       t("KWS 26: Die Kundenwertstufe betr" AE "gt im Tarif 201703 maximal 8 Prozent f" UE "r Pkw.")},
      {"kws27", [] { return with(car(), {{KWS_EINGABE, -6}}); }, 21,
       t("KWS 27: Die Kundenwertstufe betr" AE "gt ab Tarif 201703 maximal 5 Prozent f" UE "r Pkw.")},
      {"kws28", [] { return partner_line(3, 202010, {{KWS_EINGABE, -14}, {WKZ_NORK, 115}, {VERTRAGSBEGINN, 20191201}}); }, 21,
       t("KWS 28: Die Kundenwertstufe betr" AE "gt maximal 13 Prozent.")},
      {"kws30", [] {
         // partner_line keeps the private membership kind, so the firm kind is set afterwards.
         // Risk code 115 with the private kind leads to KWS 33 instead, there with a level of -9.
         contract c = partner_line(3, 202010, {{KWS_EINGABE, -1}, {WKZ_NORK, 115}});
         return with(c, {{MITGLIEDSART_ORIGNIAL, 1}});
       },
       21, t("KWS 30: Keine Kundenwertstufe f" UE "r Nicht-Pkw Firmenvertr" AE "ge ab Tarif 201710 zul" AE "ssig.")},
      {"kws31", [] { return partner_line(3, 201710, {{KWS_EINGABE, -12}, {VERTRAGSBEGINN, 20180101}}); }, 21,
       t("KWS 31: Die Kundenwertstufe betr" AE "gt f" UE "r Tarif 201710 zum Beginn 01.01.2018 maximal 11 Prozent f" UE "r Pkw.")},
      {"kws32", [] { return partner_line(3, 202010, {{KWS_EINGABE, -9}}); }, 21,
       t("KWS 32: Die Kundenwertstufe betr" AE "gt maximal 8 Prozent f" UE "r Pkw.")},
      {"kws33", [] { return partner_line(3, 202010, {{KWS_EINGABE, -9}, {WKZ_NORK, 115}}); }, 21,
       t("KWS 33: Die Kundenwertstufe betr" AE "gt maximal 8 Prozent.")},
  };
}

// Pairs a tariff with a generation it does not accept while the reference date stays at 20210101,
// so the mismatch alone is reported.
std::vector<text_case> generation_cases() {
  struct row { double tarif, generation; std::string text; };
  // The first twelve rows are too new for their tariff, the last six too old. From 201510 on, they
  // lie one step above or below what generation_for returns: 201703 accepts 21, so 22 gives text 8
  // and 20 gives text 1 of the second group. The four oldest tariffs jump straight to 18. The
  // newest tariff, 202010, has only the row below.
  const row rows[] = {
      {201010, 18, "1) Bitte ab Tarifgeneration 18"}, {201110, 18, "2) Bitte ab Tarifgeneration 18"},
      {201210, 18, "3) Bitte ab Tarifgeneration 18"}, {201310, 18, "4) Bitte ab Tarifgeneration 18"},
      {201510, 19, "5) Bitte ab Tarifgeneration 19"}, {201605, 20, "6) Bitte ab Tarifgeneration 20"},
      {201610, 21, "7) Bitte ab Tarifgeneration 21"}, {201703, 22, "8) Bitte ab Tarifgeneration 22"},
      {201710, 23, "9) Bitte ab Tarifgeneration 23"}, {201805, 24, "10) Bitte ab Tarifgeneration 24"},
      {201810, 25, "11) Bitte ab Tarifgeneration 25"}, {201910, 26, "12) Bitte ab Tarifgeneration 26"},
      {201703, 20, "1) Bitte f" UE "r den Tarif 201703 Tarifgeneration 21"},
      {201710, 21, "2) Bitte f" UE "r den Tarif 201710 Tarifgeneration 22"},
      {201805, 22, "3) Bitte f" UE "r den Tarif 201805 Tarifgeneration 23"},
      {201810, 23, "4) Bitte f" UE "r den Tarif 201810 Tarifgeneration 24"},
      {201910, 24, "5) Bitte f" UE "r den Tarif 201910 Tarifgeneration 25"},
      {202010, 25, "6) Bitte f" UE "r den Tarif 202010 Tarifgeneration 26"},
  };
  std::vector<text_case> cases;
  for (const row& r : rows) {
    // The two groups end differently, and the wording tells them apart: only texts with "ab
    // Tarifgeneration" go on to ask for current covers. A new row must keep that phrase, or leave
    // it out, to get the right ending.
    const bool from = r.text.find("ab Tarifgeneration") != std::string::npos;
    // The cast to int matters: std::to_string of a double would give 201703.000000, and a point is
    // not allowed in a gtest name. The generation is part of the name because a tariff such as
    // 201703 occurs in both groups.
    cases.push_back({"generation_" + std::to_string(static_cast<int>(r.tarif)) + "_" +
                         std::to_string(static_cast<int>(r.generation)),
                     [r] { return with(car(r.tarif), {{TARIFGENERATION_NORK, r.generation}}); }, 21,
                     r.text + (from ? " aktuelle Deckungen ausw" AE "hlen." : " ausw" AE "hlen.")});
  }
  return cases;
}


// The module rules of the versions from 05/2016: eleven codes per product
// in the order KH, VK, TK, KF, KW, VW, TW, KWF, KSB, VSB, TSB.
std::vector<text_case> new_module_cases() {
  // Only the first code per product is stored; the other ten follow from their position. The
  // suffix is text and not a number because it is pasted into cover names.
  struct version { double tarif; std::string sfx; double first15, first291; };
  // For product 15 the blocks join without a gap: 201910 covers 278 to 288, and 202010 starts at
  // 289. For product 291 there is a gap after 201610, which ends at 160 while 201703 starts at
  // 172, so a first code cannot be worked out from the row below it.
  const version versions[] = {
      {202010, "202", 289, 227}, {201910, "192", 278, 216}, {201810, "182", 267, 205},
      {201805, "181", 256, 194}, {201710, "172", 245, 183}, {201703, "171", 234, 172},
      {201610, "162", 223, 150}, {201605, "161", 212, 139},
  };
  // The values serve as offsets from the first code, so their order must be the order in which the
  // codes are numbered. For 202010 and product 15, VW is 289 + 5 = 294; for product 291 it is 227
  // + 5 = 232.
  enum { KH, VK, TK, KF, KW, VW, TW, KWF, KSB, VSB, TSB };
  std::vector<text_case> cases;
  // Eight versions, two products and eleven rules give 176 cases.
  for (const version& v : versions) {
    for (int p = 0; p < 2; ++p) {
      const double product = p == 0 ? 15 : 291;
      const double first = p == 0 ? v.first15 : v.first291;
      auto code = [first](int role) { return first + role; };
      // The wording changed with 202010; the older versions share the other sentence.
      const std::string solo = v.tarif == 202010 ? "Bei WerkstattBonus ist KH-Solo nicht m" OE "glich."
                                                 : "Im Werkstatt-Tarif ist KH-Solo nicht m" OE "glich.";
      const std::string vw_tw = "Bitte w" AE "hlen Sie zur KH-Deckung die Deckung VW" + v.sfx + " oder TW" + v.sfx + " aus.";
      // One combination has its own text: 201610 with product 15 names VW16, without the third
      // digit. Product 291 of the same version uses the regular suffix 162. Only the kw_bundle
      // rule uses this string; kwf_bundle keeps the regular one.
      const std::string vw_tw_kw =
          v.tarif == 201610 && p == 0 ? "Bitte w" AE "hlen Sie zur KH-Deckung die Deckung VW16 oder TW162 aus." : vw_tw;
      // The full stop appears for product 15 only. The comparison is exact, so the two forms must
      // not be merged.
      const std::string vk_tk = "Bitte w" AE "hlen Sie zur KH-Deckung die Deckung VK" + v.sfx + " oder TK" + v.sfx +
                                (p == 0 ? " aus." : " aus");
      struct rule { std::string name; std::vector<std::pair<var, double>> values; std::string text; };
      // Each rule combines a main module with a partner that does not go with it. For 202010 and
      // product 15, kasko_bundle sets main module 291 (TK) with 293 (KW) in the bundle and expects
      // the request for KH202 or KF202; tsb sets 291 with 297 (KSB) and expects TSB202. In the
      // first rule the bundle value -1 stands in place of a module code.
      const std::vector<rule> rules = {
          {"kasko_without_kh", {{PRODUKTBAUSTEIN, code(VW)}, {PRODUKTBAUSTEIN_BUeNDEL, -1}},
           "Bitte w" AE "hlen Sie zur Kaskodeckung eine Haftpflichtdeckung aus."},
          {"solo_kw", {{AENDERUNGSGRUND, 4}, {PRODUKTBAUSTEIN, code(KW)}}, solo},
          {"solo_kwf", {{AENDERUNGSGRUND, 4}, {PRODUKTBAUSTEIN, code(KWF)}}, solo},
          {"kw_bundle", {{PRODUKTBAUSTEIN, code(KW)}, {PRODUKTBAUSTEIN_BUeNDEL, code(KH)}}, vw_tw_kw},
          {"kwf_bundle", {{PRODUKTBAUSTEIN, code(KWF)}, {PRODUKTBAUSTEIN_BUeNDEL, code(KH)}}, vw_tw},
          {"kh_bundle", {{PRODUKTBAUSTEIN, code(KF)}, {PRODUKTBAUSTEIN_BUeNDEL, code(KW)}}, vk_tk},
          {"kasko_bundle", {{PRODUKTBAUSTEIN, code(TK)}, {PRODUKTBAUSTEIN_BUeNDEL, code(KW)}},
           "Bitte w" AE "hlen Sie zur Kaskodeckung die Deckung KH" + v.sfx + " oder KF" + v.sfx + " aus."},
          {"workshop_bundle", {{PRODUKTBAUSTEIN, code(TW)}, {PRODUKTBAUSTEIN_BUeNDEL, code(KH)}},
           "Bitte w" AE "hlen Sie zur Kaskodeckung die Deckung KW" + v.sfx + " oder KWF" + v.sfx + " aus."},
          {"ksb", {{PRODUKTBAUSTEIN, code(KWF)}, {PRODUKTBAUSTEIN_SCHUTZBRIEF, code(VSB)}},
           "Bitte w" AE "hlen Sie den Schutzbrief KSB" + v.sfx + " aus."},
          {"vsb", {{PRODUKTBAUSTEIN, code(VW)}, {PRODUKTBAUSTEIN_SCHUTZBRIEF, code(KSB)}},
           "Zur Vollkaskodeckung muss der Schutzbrief VSB" + v.sfx + " gew" AE "hlt werden."},
          {"tsb", {{PRODUKTBAUSTEIN, code(TK)}, {PRODUKTBAUSTEIN_SCHUTZBRIEF, code(KSB)}},
           "Zur Teilkaskodeckung muss der Schutzbrief TSB" + v.sfx + " gew" AE "hlt werden."},
      };
      for (const rule& r : rules) {
        // Version, product and rule name together keep the test names unique, as the same rule
        // name returns in each of the sixteen rounds.
        cases.push_back({"modules_" + std::to_string(static_cast<int>(v.tarif)) + "_" +
                             std::to_string(static_cast<int>(product)) + "_" + r.name,
                         [v, product, r] {
                           // car() first fills in a module for product 15. Each rule sets
                           // PRODUKTBAUSTEIN itself, so that module does not survive the change of
                           // product. The closure holds copies of the version, the product and the
                           // rule, since all of them are locals of loops that have ended when it
                           // runs.
                           contract c = car(v.tarif);
                           c.set(PRODUKT, product);
                           for (const auto& [var_, x] : r.values) c.set(var_, x);
                           return c;
                         },
                         21, r.text});
      }
    }
  }
  return cases;
}

// The module rules of 10/2010 to 10/2015 (kinds A to J), codes in the
// order KH, VK, TK, KHW, VKW, TKW, KHFS, KHSB, VKSB, TKSB (0: none).
std::vector<text_case> old_module_cases() {
  // The codes are written out in full here, one row of ten per product, because they do not follow
  // a fixed offset: for 201010 and product 15, KH is 166 but KHW is 160 and TKW 165.
  struct version {
    double tarif;
    double codes[2][10];
    // Lists just the kinds a version has; A and B occur only for 201510, and H is absent from
    // 201110 and 201010. The array index is the product index of the loop below: 0 for product 15,
    // 1 for 291.
    std::vector<std::pair<char, std::array<std::string, 2>>> texts;   // kind, text per product
  };
  const std::string w = "Bitte w" AE "hlen Sie";
  // For texts that both products share. Where they differ, the pair is written out.
  auto same = [](const std::string& t) { return std::array<std::string, 2>{t, t}; };
  // Wording and punctuation vary by version and product and are compared byte for byte, so they
  // must not be unified. Kind E of 201510 ends with a full stop for product 15 and without one for
  // 291, and the texts of 201110 and 201010 have none at all.
  const std::vector<version> versions = {
      {201510,
       {{201, 202, 203, 204, 205, 206, 207, 208, 209, 210}, {128, 129, 130, 131, 132, 133, 134, 135, 136, 137}},
       {{'A', same(w + " zur Kaskodeckung eine Haftpflichdeckung aus.")},
        {'B', same("Der Werkstatt-Tarif kann nur mit Kasko versichert werden.")},
        {'C', same("Im Werkstatt-Tarif ist KH-Solo nicht m" OE "glich.")},
        {'D', same(w + " zur KH-Deckung die Deckung VKW15 oder TKW15 aus.")},
        {'E', {w + " zur KH-Deckung die Deckung VK15 oder TK15 aus.", w + " zur KH-Deckung die Deckung VK15 oder TK15 aus"}},
        {'F', same(w + " zur Kaskodeckung die Deckung KH15 oder KHFS15 aus.")},
        {'G', same(w + " zur Kaskodeckung die Deckung KHW15 aus.")},
        {'H', same(w + " den Schutzbrief KHSB15 aus.")},
        {'I', same("Zur Vollkaskodeckung muss der Schutzbrief VKSB15 gew" AE "hlt werden.")},
        {'J', same("Zur Teilkaskodeckung muss der Schutzbrief TKSB15 gew" AE "hlt werden.")}}},
      {201310,
       {{191, 192, 193, 194, 195, 196, 197, 198, 199, 200}, {116, 117, 118, 119, 120, 121, 122, 123, 124, 125}},
       {{'C', same("Im Werkstatt-Tarif ist KH-Solo nicht m" OE "glich.")},
        {'D', same(w + " zur KH-Deckung die Deckung VKW13 oder TKW13 aus.")},
        {'E', {w + " zur KH-Deckung die Deckung VK13 oder TK13 aus.", w + " zur KH-Deckung die Deckung VK13 oder TK13 aus"}},
        {'F', same(w + " zur Kaskodeckung die Deckung KH13 oder KHFS13 aus.")},
        {'G', same(w + " zur Kaskodeckung die Deckung KHW13 aus.")},
        {'H', same(w + " den Schutzbrief KHSB13 aus.")},
        {'I', same("Zur Vollkaskodeckung muss der Schutzbrief VKSB13 gew" AE "hlt werden.")},
        {'J', same("Zur Teilkaskodeckung muss der Schutzbrief TKSB13 gew" AE "hlt werden.")}}},
      {201210,
       {{181, 182, 183, 184, 185, 186, 187, 188, 189, 190}, {106, 107, 108, 109, 110, 111, 112, 113, 114, 115}},
       {{'C', same("Im Werkstatt-Tarif ist KH-Solo nicht m" OE "glich.")},
        {'D', same(w + " zur KH-Deckung die Deckung VKW12 oder TKW12 aus.")},
        {'E', {w + " zur KH-Deckung die Deckung VK12 oder TK12 aus.", w + " zur KH-Deckung die Deckung VK12 oder TK12 aus"}},
        {'F', same(w + " zur Kaskodeckung die Deckung KH12 oder KHFS12 aus.")},
        {'G', same(w + " zur Kaskodeckung die Deckung KHW12 aus.")},
        {'H', same(w + " den Schutzbrief KHSB12 aus.")},
        {'I', same("Zur Vollkasko-Deckung muss der Schutzbrief VKSB12 gew" AE "hlt werden.")},
        {'J', same("Zur Teilkasko-Deckung muss der Schutzbrief TKSB12 gew" AE "hlt werden.")}}},
      {201110,
       {{172, 173, 174, 175, 176, 177, 0, 0, 179, 180}, {97, 98, 99, 100, 101, 102, 0, 0, 104, 105}},
       {{'C', same("Werkstatt-Tarif KH-Solo ist nicht m" OE "glich")},
        {'D', same(w + " zur KH-Deckung die Deckung VKW11 oder TKW11 aus")},
        {'E', {w + " zur KH-Deckung die Deckung VK11 oder TK11 aus", "Bitte w" AE "hlen sSie zur KH-Deckung die Deckung VK11 oder TK11 aus"}},
        {'F', same(w + " zur Kaskodeckung die Deckung KH11 aus")},
        {'G', same(w + " zur Kaskodeckung die Deckung KHW11 aus")},
        {'I', same("Zur Vollkasko-Deckung muss der Schutzbrief VKSB11 gew" AE "hlt werden")},
        {'J', same("Zur Teilkasko-Deckung muss der Schutzbrief TKSB11 gew" AE "hlt werden")}}},
      {201010,
       {{166, 167, 168, 160, 161, 165, 0, 0, 169, 170}, {90, 91, 92, 77, 78, 89, 0, 0, 93, 95}},
       {{'C', same("Werkstatt-Tarif KH-Solo ist nicht m" OE "glich")},
        {'D', {w + " zur KH-Deckung die Deckung VKW10 oder TWK10 aus", w + " zur KH-Deckung die Deckung VKW10 oder TKW10 aus"}},
        {'E', same(w + " zur KH-Deckung die Deckung VK10 oder TK10 aus")},
        {'F', same(w + " zur Kaskodeckung die Deckung KH10 aus")},
        {'G', same(w + " zur Kaskodeckung die Deckung KHW10 aus")},
        {'I', same("Zur Vollkasko-Deckung muss der Schutzbrief VKSB10 gew" AE "hlt werden")},
        {'J', same("Zur Teilkasko-Deckung muss der Schutzbrief TKSB10 gew" AE "hlt werden")}}},
  };
  // Indexes into a code row and must keep its order. The entries that are 0 in some versions, KHFS
  // and KHSB, are not used by any kind in the switch, so a 0 never ends up in a contract as a
  // module.
  enum { KH, VK, TK, KHW, VKW, TKW, KHFS, KHSB, VKSB, TKSB };
  std::vector<text_case> cases;
  for (const version& v : versions) {
    for (int p = 0; p < 2; ++p) {
      // Points into the local version table. It is read only while the values are collected; the
      // closure below takes the finished list of values and not this pointer.
      const double* c = v.codes[p];
      for (const auto& [kind, texts] : v.texts) {
        std::vector<std::pair<var, double>> values;
        // Turns a kind into the input that provokes it. A kind without a branch would leave the
        // list empty, and the case would run with the module found for product 15, so a new letter
        // in the texts needs a branch here.
        switch (kind) {
          case 'A': values = {{PRODUKTBAUSTEIN, c[VKW]}, {PRODUKTBAUSTEIN_BUeNDEL, -1}}; break;
          // Leaves the deductible at the base value 0 and names no bundle module; the workshop
          // module alone is to be reported.
          case 'B': values = {{PRODUKTBAUSTEIN, c[KHW]}}; break;
          // Uses the same main module as B. The deductible of 21 sets C and D apart from it, so
          // that in 201510, where B exists, their own texts can be reached.
          case 'C': values = {{AENDERUNGSGRUND, 4}, {PRODUKTBAUSTEIN, c[KHW]}, {SELBSTBETEILIGUNG, 21}}; break;
          case 'D': values = {{PRODUKTBAUSTEIN, c[KHW]}, {PRODUKTBAUSTEIN_BUeNDEL, c[KH]}, {SELBSTBETEILIGUNG, 21}}; break;
          // E and D are mirror images: here the plain module is the main one and the workshop
          // module sits in the bundle. For 201510 and product 15 that is 201 with 204, while D has
          // 204 with 201.
          case 'E': values = {{PRODUKTBAUSTEIN, c[KH]}, {PRODUKTBAUSTEIN_BUeNDEL, c[KHW]}}; break;
          case 'F': values = {{PRODUKTBAUSTEIN, c[VK]}, {PRODUKTBAUSTEIN_BUeNDEL, c[KHW]}}; break;
          case 'G': values = {{PRODUKTBAUSTEIN, c[VKW]}, {PRODUKTBAUSTEIN_BUeNDEL, c[KH]}}; break;
          case 'H': values = {{PRODUKTBAUSTEIN, c[KH]}, {PRODUKTBAUSTEIN_SCHUTZBRIEF, c[VKSB]}}; break;
          case 'I': values = {{PRODUKTBAUSTEIN, c[VK]}, {PRODUKTBAUSTEIN_SCHUTZBRIEF, c[TKSB]}}; break;
          case 'J': values = {{PRODUKTBAUSTEIN, c[TK]}, {PRODUKTBAUSTEIN_SCHUTZBRIEF, c[VKSB]}}; break;
        }
        const double product = p == 0 ? 15 : 291;
        cases.push_back({"modules_" + std::to_string(static_cast<int>(v.tarif)) + "_" +
                             std::to_string(static_cast<int>(product)) + "_" + std::string(1, kind),
                         [v, product, values] {
                           // As in the newer versions, the module from car() is replaced, because
                           // each kind sets PRODUKTBAUSTEIN.
                           contract k = car(v.tarif);
                           k.set(PRODUKT, product);
                           for (const auto& [var_, x] : values) k.set(var_, x);
                           return k;
                         },
                         21, texts[p]});
      }
    }
  }
  return cases;
}

// The single source of the parameterized test. A list that is not named here compiles but is not
// run.
std::vector<text_case> all_cases() {
  std::vector<text_case> all;
  // The lists run in this order, but each case builds its own contract, so no case depends on
  // another.
  for (auto part : {normalisation_cases(), contract_cases(), risk_cases(), tariff_start_cases(),
                    customer_value_cases(), generation_cases(), new_module_cases(),
                    old_module_cases()})
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of text_case.
// Without it, a failure would show the raw bytes of the structure in place of the name.
void PrintTo(const text_case& c, std::ostream* os) { *os << c.name; }

// Adds no set-up. gtest reports its cases under CommonRules/PlausibilityText, while the plain
// tests further down appear under PlausibilityText alone, which matters for test filters.
class PlausibilityText : public testing::TestWithParam<text_case> {};

TEST_P(PlausibilityText, ReachedThroughTarvoMsgWithItsBytes) {
  const text_case& c = GetParam();
  // The contract is built only here, inside the running test. If private_car finds no module for
  // the wanted line, its message appears with this case, next to the text that then came out.
  const result r = call_msg(c.make());
  EXPECT_EQ(r.code, c.code) << r.message;
  EXPECT_EQ(r.message, c.text);
  // call_msg filled the buffer with another byte, so a NUL in the last of the 401 places shows
  // that the call wrote up to the end and not just behind the text.
  EXPECT_EQ(r.bytes[400], '\0');
  EXPECT_EQ(r.out[0], -7.0);   // outputs are not written after a report
}

// gtest rejects names that are repeated or contain other characters than letters, digits and
// underscores, and does so before a single case runs.
INSTANTIATE_TEST_SUITE_P(CommonRules, PlausibilityText, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<text_case>& info) { return info.param.name; });

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// Texts whose rule an earlier rule always pre-empts for real inputs: the
// state is changed right after the block that precedes the rule, so the
// rule and its text are still proven on the real frame.
struct preempted_case {
  // Unlike text_case it holds a finished contract, because the test that uses it builds the
  // contracts in its own body.
  const char* name;
  contract c;
  int block;   // changed after this block ran
  std::function<void(tarvo_model::model_state&)> change;
  const char* text;
};

// Runs the whole frame through call_recorded and changes the state once, between two blocks. The
// contract itself must pass the earlier rules, and the change then makes the wanted rule the first
// one to hold.
TEST(PlausibilityText, PreemptedRulesStillReportTheirText) {
  using namespace tarvo_model;
  contract car = private_car();
  contract luno_moto = private_car(201510);
  // Product and module change together for the same reason as in partner_line. The copy below
  // differs only in BAP, so the two level texts are told apart by that value alone.
  luno_moto.set(BAP, 3).set(PRODUKT, 291).set(PRODUKTBAUSTEIN, module_for(291, 201510, 0)).set(WKZ_NORK, 3);
  contract arvelund_moto = luno_moto;
  arvelund_moto.set(BAP, 6);
  // In the first case 12001 kilometres alone are not reported, as no second contract is linked;
  // only the flag set after block 1 brings in the limit of 12,000. In the other two the level is
  // set to -1 after block 6, once the defaults have been applied; set in the contract, it would be
  // overwritten with 0.
  const preempted_case cases[] = {
      // The second-car flag is only set for the risk codes whose mileage rule comes first.
      {"second_car_mileage_limit", with(car, {{FAHRLEISTUNG_NORK, 12001}}), 1,
       [](model_state& m) { m.set(ZWEITWAGEN, 1); },
       "Zweitwagenregelung gilt nur bis 12.000 Jahreskilometer."},
      // The LUNO and Arvelund defaults set the level of motorcycles from TG 15 to 0.
      {"kws22", luno_moto, 6, [](model_state& m) { m.set(KWS_EINGABE, -1); },
       "KWS 22: Keine Kundenwertstufe f\xfcr Kr\xe4" "der ab TG 15 im LUNO-Tarif m\xf6glich. Bitte korrigieren."},
      {"kws25", arvelund_moto, 6, [](model_state& m) { m.set(KWS_EINGABE, -1); },
       "KWS 25: Keine Kundenwertstufe f\xfcr Kr\xe4" "der im Arvelund - Tarif m\xf6glich. Bitte korrigieren."},
  };
  for (const preempted_case& p : cases) {
    const int block = p.block;
    auto change = p.change;
    // The hook is called after each block that runs, so the number is compared and the change is
    // made at that one point only. The first and last members are left empty, and the inspector
    // skips empty functions.
    const hooks h{{}, [block, change](int b, model_state& m) {
                    if (b == block) change(m);
                  }, {}};
    const recorded r = call_recorded(p.c, h);
    EXPECT_EQ(r.code, 21) << p.name << ": " << r.message;
    EXPECT_EQ(r.message, p.text) << p.name;
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// KWS 15 and KWS 29 can never be the first rule to hold (KWS 14 and KWS 05
// hold for every input they hold for); their rows are checked on a state.
TEST(PlausibilityText, RowsThatAnEarlierRowAlwaysPreempts) {
  using namespace tarvo_model;
  struct row { const char* prefix; std::initializer_list<std::pair<var, double>> values; const char* text; };
  // Each row names the variables its condition needs; KWS 15 gets -21, one step beyond 20 percent,
  // and KWS 29 gets -11, one step beyond 10. Here TARIF and STICHTAG are set directly, since no
  // block runs that could derive them from the input.
  const row rows[] = {
      {"KWS 15", {{KWS_EINGABE, -21}, {BAP, 0}, {WKZ_NORK, 112}, {TARIF, 201310}, {STICHTAG, 2},
                  {TARIFGENERATION_NORK, 14}, {AENDERUNGSGRUND, 28}},
       "KWS 15: Die PKW-Kundenwertstufe betr\xe4gt maximal 20 Prozent. Bitte korrigieren."},
      {"KWS 29", {{KWS_EINGABE, -11}, {BAP, 0}, {WKZ_NORK, 115}, {TARIF, 202010}},
       "KWS 29: Die Kundenwertstufe betr\xe4gt ab Tarif 201703 maximal 10 Prozent. Bitte korrigieren."},
  };
  // Looks the rule up by the start of its text, so the test does not depend on its position in the
  // table.
  for (const row& r : rows) {
    // Without this flag the test would pass if no row carried the prefix, because the checks
    // inside the loop would simply not run.
    bool found = false;
    for (const plausibility_rule& rule : customer_value_rules()) {
      // Rows without a text are passed over before a string is made from the pointer, which must
      // not be null. rfind with position 0 can match only at the very start, so a number mentioned
      // later in a text does not count.
      if (rule.text == nullptr || std::string(rule.text).rfind(r.prefix, 0) != 0) continue;
      found = true;
      model_state m;
      // Gives each variable an explicit 0 before the row's values go in, so the condition sees
      // nothing but chosen values. The order matters: run afterwards, this loop would wipe out the
      // row.
      for (int v = 0; v < kVarCount; ++v) m.set(static_cast<var>(v), 0);
      for (const auto& [v, x] : r.values) m.set(v, x);
      // Proves only that the row holds for this state. That an earlier row would answer first for
      // a real input is not tested here.
      EXPECT_TRUE(rule.holds(m)) << r.prefix;
      EXPECT_EQ(rule.code, 21);
      EXPECT_EQ(std::string(rule.text), r.text);
    }
    EXPECT_TRUE(found) << r.prefix;
  }
}

}  // namespace
}  // namespace tarvo_test
