// The plausibility tables of the general part of tariff version 10/2020,
// each in rule order; older versions reuse them unless they name their own.
// Constant data visible to every version, so that an older version's table
// made of these rows is constant too: no table is filled at load time, when
// the order in which files initialise their statics is unspecified.
#pragma once

#include "tariff_current/model/model_state.h"
#include "tariff_current/model/rule_table.h"

namespace tarvo_model::checks_202010 {

// The age in years of a driver born on `date`, in the calendar year.
inline double age_in_year(model_state& m, var date) {
  // A date held as YYYYMMDD is divided by 10000, so 19850923 becomes 1985.0923 and rounds to 1985.
  // Month and day add at most .1231, so rounding never reaches the next year. The result is the
  // age reached by the end of the year: in 2020 this driver counts as 35 even before the birthday.
  // The literal is split because the f after \xfc would otherwise be read as another hex digit.
  return m[KALENDERJAHR] - m.round(m.div(m[date], 10000,
                                         "Pr\xfc"
                                         "fungen"),
                                   0);
}
// Circle 8 is in this set and in capped_circle, so it is held to both the lower limit of 25 and
// the upper limit of 65.
inline bool young_circle(const model_state& m) { return one_of(m[FAHRERKREIS], {7, 8}); }
inline bool capped_circle(const model_state& m) { return one_of(m[FAHRERKREIS], {9, 8}); }
// The date comparison doubles as a test that a date was entered: an empty 0 fails it, and usage 3
// alone does not make the rules for managers' cars apply.
inline bool managers_car(const model_state& m) {
  return m[NUTZUNGSART] == 3 && m[GEBURTSDATUM_GESCHAEFTSFUEHRER] > 19000000;
}
// All three conditions must hold. The rules on free driver circles and on the minimum age of 25
// share this test, so a change to the class list moves both.
inline bool partner_second_car(const model_state& m) {
  return m[MITGLIEDSART] == 61 && one_of(m[SF_KLASSE], {2, 3, 4, 8, 11, 21, 31, 41, 51}) &&
         m[WKZ_NORK] == 112;
}
// The message kSecondCarCodes spells out these same codes, so the list and the text must change
// together.
inline bool second_car_code(const model_state& m) { return one_of(m[WKZ_NORK], {3, 14, 24, 30, 31, 127}); }
// Code 700 is left out, although the minimum-age rule for classic cars includes it; a 700 is
// therefore not asked for a new value.
inline bool classic_with_value(const model_state& m) { return one_of(m[WKZ_NORK], {120, 250, 350, 650}); }
inline bool own_damage(const model_state& m) { return m[SPARTE] == 20 || m[SPARTE] == 70; }

inline constexpr char kManagersDrivers[] =
    "Beim Gesch\xe4"
    "ftsf\xfchrerfahrzeug d\xfcrfen nur GF und Partner fahren.";
inline constexpr char kBonusKh[] = "Rabattschutz KH kann erst ab SF4 eingeschlossen werden.";
inline constexpr char kBonusVk[] = "Rabattschutz VK kann erst ab SF4 eingeschlossen werden.";
inline constexpr char kNewValue[] = "Bitte Neuwert eingeben.";
inline constexpr char kSecondCarCodes[] =
    "Zweitwagennachlass nur f\xfcr WKZ 3,14,24,30,31,127. Bitte Vertragsnummer PKW-Anbindung "
    "entfernen.";
inline constexpr char kCubicCapacity[] = "Bitte geben Sie den Hubraum in ccm an.";

// Each row lists the variables its test reads, including those read inside helpers such as
// managers_car, then the test, a number and the message. The test returns true when the input is
// implausible. A helper that starts reading another variable needs that variable added to every
// row using it.
inline constexpr plausibility_rule kDriverChecks[] = {
    {{FAHRERKREIS},
     [](model_state& m) {
       return one_of(m[FAHRERKREIS], {3, 6});
     },
     21,
     "Beliebige Fahrer ab 23 - Einstufung gilt nur im Tarif 10/2010."},
    {{FAHRERKREIS, GEBURTSDATUM_JUeNGSTER_M, KALENDERJAHR},
     [](model_state& m) {
       // The date guard comes first, so no age is computed from an empty date. In 2020 a driver
       // born on 19951231 counts as 25 and passes, while one born on 19960101 counts as 24 and is
       // reported.
       return young_circle(m) && m[GEBURTSDATUM_JUeNGSTER_M] > 19000000 &&
              age_in_year(m, GEBURTSDATUM_JUeNGSTER_M) < 25;
     },
     21,
     "Beliebige Fahrer ab 25 sind zugelassen. Es wurde jedoch ein Fahrer unter 25 Jahren "
     "angelegt."},
    {{FAHRERKREIS, GEBURTSDATUM_JUeNGSTER_W, KALENDERJAHR},
     [](model_state& m) {
       return young_circle(m) && m[GEBURTSDATUM_JUeNGSTER_W] > 19000000 &&
              age_in_year(m, GEBURTSDATUM_JUeNGSTER_W) < 25;
     },
     21,
     "Beliebige Fahrer ab 25 sind zugelassen. Es wurde jedoch eine Fahrerin unter 25 Jahren "
     "angelegt."},
    {{FAHRERKREIS, GEBURTSDATUM_JUeNGSTER_M, KALENDERJAHR},
     [](model_state& m) {
       // Here the guard decides the result: an empty date of 0 would give an age of 2020 and
       // always exceed 65. With a real date in 2020, birth year 1955 gives 65 and passes, and 1954
       // gives 66 and is reported.
       return capped_circle(m) && m[GEBURTSDATUM_JUeNGSTER_M] > 19000000 &&
              age_in_year(m, GEBURTSDATUM_JUeNGSTER_M) > 65;
     },
     21,
     "Beliebige Fahrer bis 65 sind zugelassen. Es wurde jedoch ein Fahrer \xfc"
     "ber 65 Jahren "
     "angelegt."},
    {{FAHRERKREIS, GEBURTSDATUM_JUeNGSTER_W, KALENDERJAHR},
     [](model_state& m) {
       return capped_circle(m) && m[GEBURTSDATUM_JUeNGSTER_W] > 19000000 &&
              age_in_year(m, GEBURTSDATUM_JUeNGSTER_W) > 65;
     },
     21,
     "Beliebige Fahrer bis 65 sind zugelassen. Es wurde jedoch eine Fahrerin \xfc"
     "ber 65 Jahren "
     "angelegt."},
    {{FAHRERKREIS, GEBURTSDATUM_GESCHAEFTSFUEHRER, NUTZUNGSART},
     [](model_state& m) { return managers_car(m) && m[FAHRERKREIS] > 1; },
     21,
     "Ein beliebiger Fahrerkreis ist beim Gesch\xe4"
     "ftsf\xfchrerfahrzeug nicht zul\xe4ssig."},
    {{GEBURTSDATUM_GESCHAEFTSFUEHRER, GEBURTSDATUM_JUeNGSTER_W, NUTZUNGSART},
     [](model_state& m) { return managers_car(m) && m[GEBURTSDATUM_JUeNGSTER_W] > 19000000; },
     21,
     kManagersDrivers},
    {{GEBURTSDATUM_GESCHAEFTSFUEHRER, GEBURTSDATUM_JUeNGSTER_M, NUTZUNGSART},
     [](model_state& m) { return managers_car(m) && m[GEBURTSDATUM_JUeNGSTER_M] > 19000000; },
     21,
     kManagersDrivers},
    {{GEBURTSDATUM_AELTESTER, GEBURTSDATUM_GESCHAEFTSFUEHRER, NUTZUNGSART},
     [](model_state& m) { return managers_car(m) && m[GEBURTSDATUM_AELTESTER] > 19000000; },
     21,
     kManagersDrivers},
};

inline constexpr plausibility_rule kForeignClaimsChecks[] = {
    {{KLAUSEL_AUSLANDSCHADENSCHUTZ, SPARTE},
     [](model_state& m) { return m[KLAUSEL_AUSLANDSCHADENSCHUTZ] == 1 && m[SPARTE] != 10; },
     21,
     "Der Einschluss des Auslandschadenschutzes ist nur f\xfcr KH m\xf6glich."},
    {{KLAUSEL_AUSLANDSCHADENSCHUTZ, WKZ_NORK},
     [](model_state& m) {
       // This row does not look at SPARTE, so a contract with the clause, a cover other than 10
       // and a code outside 112 and 115 meets both rows of the table.
       return m[KLAUSEL_AUSLANDSCHADENSCHUTZ] == 1 && !one_of(m[WKZ_NORK], {112, 115});
     },
     21,
     "Der Auslandschadenschutz gilt nur f\xfcr PKW oder PKW-Oldtimer."},
};

// The reason is a template parameter because a table row holds a plain function and cannot pass it
// an argument; bonus_kh<1> and bonus_kh<70> are two separate tests.
template <int Reason>
bool bonus_kh(model_state& m) {
  // The class limit is exclusive: 39 is reported and 40 passes. Clause value 4 also appears in
  // bonus_vk, whereas 2 counts only here and 3 only there; SPARTE keeps the two tests from both
  // holding for one cover.
  return m[AENDERUNGSGRUND] == Reason && m[SF_KLASSE] < 40 && m[SPARTE] == 10 &&
         one_of(m[KLAUSEL_RABATTSCHUTZ], {2, 4});
}
template <int Reason>
bool bonus_vk(model_state& m) {
  return m[AENDERUNGSGRUND] == Reason && m[SF_KLASSE] < 40 && m[SPARTE] == 20 &&
         one_of(m[KLAUSEL_RABATTSCHUTZ], {3, 4});
}

inline constexpr plausibility_rule kBonusProtectionChecks[] = {
    {{AENDERUNGSGRUND, KLAUSEL_RABATTSCHUTZ, SF_KLASSE, SPARTE}, bonus_kh<1>, 21, kBonusKh},
    {{AENDERUNGSGRUND, KLAUSEL_RABATTSCHUTZ, SF_KLASSE, SPARTE}, bonus_vk<1>, 21, kBonusVk},
    {{AENDERUNGSGRUND, KLAUSEL_RABATTSCHUTZ, SF_KLASSE, SPARTE}, bonus_kh<70>, 21, kBonusKh},
    {{AENDERUNGSGRUND, KLAUSEL_RABATTSCHUTZ, SF_KLASSE, SPARTE}, bonus_vk<70>, 21, kBonusVk},
    {{BAP, KLAUSEL_RABATTSCHUTZ, SPARTE, SSB_SLG, TARIFGENERATION_NORK},
     [](model_state& m) {
       // Unlike the rows above, this one ignores the change reason and the SF class. It applies up
       // to generation 16 and only to the three listed deductible codes.
       return one_of(m[KLAUSEL_RABATTSCHUTZ], {3, 4}) && m[SPARTE] == 20 && m[BAP] != 1 &&
              m[TARIFGENERATION_NORK] < 17 && one_of(m[SSB_SLG], {21, 32, 42});
     },
     21,
     "Rabattschutz wird nicht f\xfcr diese Selbstbeteiligung angeboten."},
};

inline constexpr plausibility_rule kVehicleChecks[] = {
    {{KFZ_ALTER, WKZ_NORK},
     [](model_state& m) {
       // An age of exactly 30 passes. An age left at 0 is reported as too young.
       return one_of(m[WKZ_NORK], {120, 250, 350, 650, 700}) && m[KFZ_ALTER] < 30;
     },
     21,
     "Oldtimer m\xfcssen mindestens 30 Jahre alt sein."},
    {{NEUWERT, SPARTE, WKZ_NORK},
     [](model_state& m) { return classic_with_value(m) && own_damage(m) && m[NEUWERT] < 1; },
     21,
     kNewValue},
    {{FAHRLEISTUNG, KFZ_ALTER, WKZ_NORK},
     [](model_state& m) {
       // This covers ages 20 to 29 for code 115; younger vehicles fall to the next row, so the two
       // never hold together. Exactly 10000 km is still accepted.
       return m[WKZ_NORK] == 115 && m[KFZ_ALTER] > 19 && m[KFZ_ALTER] < 30 &&
              m[FAHRLEISTUNG] > 10000;
     },
     21,
     "Die j\xe4hrliche Fahrleistung f\xfcr Youngtimer betr\xe4gt maximal 10.000 km."},
    {{KFZ_ALTER, WKZ_NORK},
     [](model_state& m) { return m[WKZ_NORK] == 115 && m[KFZ_ALTER] < 20; },
     21,
     "Youngtimer m\xfcssen mindestens 20 Jahre alt sein, Oldtimer 30 Jahre."},
    {{NEUWERT, SPARTE, WKZ_NORK},
     [](model_state& m) { return m[WKZ_NORK] == 115 && own_damage(m) && m[NEUWERT] < 1; },
     21,
     kNewValue},
    {{FINANZIERUNG, KLAUSEL_GAP},
     [](model_state& m) { return m[KLAUSEL_GAP] > 0 && m[FINANZIERUNG] < 2; },
     21,
     "Die GAP-Versicherung kann nur in Kombination mit dem Merkmal Kredit oder Leasing "
     "abgeschlossen werden."},
};

inline constexpr plausibility_rule kHolderChecks[] = {
    {{GEBURTSDATUM_VN, MITGLIEDSART, WKZ},
     [](model_state& m) {
       // The comparison includes 19100101 itself, so that date counts as not entered, just like 0.
       // The row tests WKZ, while most of its neighbours test WKZ_NORK.
       return m[MITGLIEDSART] == 61 && m[GEBURTSDATUM_VN] <= 19100101 && one_of(m[WKZ], {14, 24});
     },
     21,
     "Bitte geben Sie das Geburtsdatum des VN an."},
    {{TARIFGRUPPE, VN_HALTER},
     [](model_state& m) { return m[TARIFGRUPPE] == 61 && m[VN_HALTER] == 5; },
     21,
     "Der FDL-Tarif kann nicht mit abweichendem Halter abgeschlossen werden."},
    {{ALTER_JUeNGSTER_FAHRER, WKZ_NORK},
     [](model_state& m) { return m[WKZ_NORK] == 112 && m[ALTER_JUeNGSTER_FAHRER] < 17; },
     21,
     "Der j\xfcngste Fahrer muss mindestens 17 Jahre alt sein."},
    {{TARIFGRUPPE, VN_HALTER},
     [](model_state& m) { return m[TARIFGRUPPE] == 13 && m[VN_HALTER] == 1; },
     21,
     "Werksangeh\xf6rigenrabatt nicht mit abweichenden Haltern m\xf6glich."},
    {{FAHRERKREIS, MITGLIEDSART, SF_KLASSE, WKZ_NORK},
     [](model_state& m) {
       return partner_second_car(m) && one_of(m[FAHRERKREIS], {2, 5});
     },
     21,
     "Die Partner-Zweitwagenregelung ist nur ohne beliebige Fahrer anwendbar."},
    {{ALTER_JUeNGSTER_FAHRER, MITGLIEDSART, SF_KLASSE, WKZ_NORK},
     [](model_state& m) { return partner_second_car(m) && m[ALTER_JUeNGSTER_FAHRER] < 25; },
     21,
     "Bei der Partner-Zweitwagenregelung m\xfcssen alle Fahrer mindestens 25 Jahre alt sein."},
    {{TARIFGENERATION, TARIFGENERATION_NORK, VERTRAGSNUMMER_PKW_ANBINDUNG, WKZ_NORK},
     [](model_state& m) {
       // This row and the next split on TARIFGENERATION_NORK: up to 18 the rule also needs
       // TARIFGENERATION above 12, and from 19 on it applies without that condition. Their ranges
       // do not overlap, so the shared message cannot arise from both.
       return m[VERTRAGSNUMMER_PKW_ANBINDUNG] > 0 && m[TARIFGENERATION] > 12 &&
              m[TARIFGENERATION_NORK] < 19 && !second_car_code(m);
     },
     21,
     kSecondCarCodes},
    {{TARIFGENERATION_NORK, VERTRAGSNUMMER_PKW_ANBINDUNG, WKZ_NORK},
     [](model_state& m) {
       return m[VERTRAGSNUMMER_PKW_ANBINDUNG] > 0 && m[TARIFGENERATION_NORK] > 18 &&
              !second_car_code(m);
     },
     21,
     kSecondCarCodes},
    {{VERTRAGSNUMMER_PKW_ANBINDUNG, WKZ_NORK},
     [](model_state& m) {
       // A number was entered but lies below 20000000000. The limit is written as a double because
       // it is beyond the range of a 32-bit integer. The code test is the opposite of the one in
       // the two rows above, so an unsuitable risk code is reported there and not here.
       return m[VERTRAGSNUMMER_PKW_ANBINDUNG] > 0 &&
              m[VERTRAGSNUMMER_PKW_ANBINDUNG] < 20000000000.0 && second_car_code(m);
     },
     21,
     "Bitte geben Sie die richtige Vertragsnummer des PKW-Vertrages ein."},
    {{VERTRAGSNUMMER_PKW_ANBINDUNG, WKZ_NORK, ZWEITWAGEN},
     [](model_state& m) {
       // With ZWEITWAGEN set, a missing number of 0 is reported too, which the row above lets
       // through. An entry of 5 with a permitted code meets both rows; 0 meets only this one.
       return m[ZWEITWAGEN] == 1 && m[VERTRAGSNUMMER_PKW_ANBINDUNG] < 20000000000.0 &&
              second_car_code(m);
     },
     21,
     "Zweitwagenregelung: Bitte geben Sie die Vertragsnummer des PKW-Vertrages ein."},
    {{MITGLIEDSART, VN_HALTER, ZWEITWAGEN},
     [](model_state& m) {
       return m[ZWEITWAGEN] == 1 && m[MITGLIEDSART] == 61 && m[VN_HALTER] == 1;
     },
     21,
     "Die Zweitwagenregelung mit abweichendem Halter ist nicht zul\xe4ssig."},
    {{ANTRIEBSART, HUBRAUM, TARIF, WKZ},
     [](model_state& m) {
       // The limit of 40 catches a capacity left at 0 as well as very small entries; 41 passes.
       // The tariff condition matters because older versions reuse this table: below 201110 the
       // row never applies.
       return m[WKZ] == 3 && m[HUBRAUM] <= 40 && m[TARIF] >= 201110 &&
              one_of(m[ANTRIEBSART], {0, 1, 2, 3, 4, 5, 7, 8, 98, 99});
     },
     21,
     kCubicCapacity},
    {{ANTRIEBSART, HUBRAUM, TARIF, WKZ},
     [](model_state& m) {
       // Drive type 0 already meets the row above, so this one adds only negative values, with the
       // same message.
       return m[WKZ] == 3 && m[HUBRAUM] <= 40 && m[TARIF] >= 201110 && m[ANTRIEBSART] <= 0;
     },
     21,
     kCubicCapacity},
};

}  // namespace tarvo_model::checks_202010
