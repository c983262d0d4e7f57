// The check lists of tariff version 10/2012 that 10/2011 builds on: the
// private drivers, bonus protection, the checks from the youngest driver to
// the generation check, and those after it up to the liability section.
// Constant data, made from the newer rows at compile time.
#pragma once

#include <span>

#include "tariff_current/model/model_state.h"
#include "tariff_current/model/rule_table.h"
#include "tariff_current/model/versions/branch_202010.h"

namespace tarvo_model::checks_201210 {

// The driver checks of 10/2013 (unchanged since 10/2020) with two texts of
// their own.
inline constexpr std::span<const plausibility_rule> kNewerDrivers = version_202010::kDriverChecks;
// The literal is split after \xe4 because a hex escape takes in every hex digit that follows.
// Written in one piece, the f of the next syllable would join the escape and give a value too
// large for a char. \xfc needs no split here, since h and r are not hex digits.
inline constexpr char kManagersDrivers[] = "Beim Gesch\xe4" "fstf\xfchrerfahrzeug d\xfcrfen nur GF und Partner fahren.";
// Rows 0 and 8 keep the condition, reads and code of the newer list and change only the text. The
// rows are picked by position, so the order of the newer list matters.
inline constexpr plausibility_rule kDriverChecks[] = {
    {kNewerDrivers[0].reads, kNewerDrivers[0].holds, kNewerDrivers[0].code,
     "Beliebige Fahrer ab 23- Einstufung gilt nur f\xfcr Tarif 10/2010."},
    kNewerDrivers[1], kNewerDrivers[2], kNewerDrivers[3], kNewerDrivers[4], kNewerDrivers[5],
    kNewerDrivers[6], kNewerDrivers[7],
    {kNewerDrivers[8].reads, kNewerDrivers[8].holds, kNewerDrivers[8].code, kManagersDrivers},
};

// Shared by the liability and the own-damage row below, so both show the same wording.
inline constexpr char kFromSf4[] = "Die Klausel Rabattschutz kann ab SF4 eingeschlossen werden.";
// A row's function returns true when the input breaks the rule, and the row then reports its code
// and text. The first list in each row names the fields that function reads, so a field added to a
// condition belongs there too.
inline constexpr plausibility_rule kBonusProtectionChecks[] = {
    {{AENDERUNGSGRUND, KLAUSEL_RABATTSCHUTZ, SF_KLASSE, SPARTE},
     [](model_state& m) {
       // Clause 2 or 4 counts for SPARTE 10. SF_KLASSE 31 is reported and 40 passes, which is the
       // "ab SF4" of the text.
       return m[AENDERUNGSGRUND] == 1 && m[SF_KLASSE] < 40 && m[SPARTE] == 10 &&
              one_of(m[KLAUSEL_RABATTSCHUTZ], {2, 4});
     },
     21, kFromSf4},
    {{AENDERUNGSGRUND, KLAUSEL_RABATTSCHUTZ, SF_KLASSE, SPARTE},
     [](model_state& m) {
       // The same limit for SPARTE 20, where the clause values are 3 or 4; value 4 is therefore
       // checked in both.
       return m[AENDERUNGSGRUND] == 1 && m[SF_KLASSE] < 40 && m[SPARTE] == 20 &&
              one_of(m[KLAUSEL_RABATTSCHUTZ], {3, 4});
     },
     21, kFromSf4},
    {{BAP, FAKTOR_RABATTSCHUTZ, SPARTE, SSB_SLG},
     [](model_state& m) {
       // Looks at the factor and not at the clause, so the factor has to be set before this check
       // runs. A BAP of 1 is exempt.
       return m[FAKTOR_RABATTSCHUTZ] > 1 && m[SPARTE] == 20 && m[BAP] != 1 &&
              one_of(m[SSB_SLG], {21, 32, 42});
     },
     21, "Der Rabattschutz wird nicht f\xfcr diese Selbstbeteiligung angeboten."},
};

// The checks from the youngest driver to the generation check ...
inline constexpr plausibility_rule kVehicleChecks[] = {
    {{ALTER_JUeNGSTER_FAHRER, WKZ_NORK},
     [](model_state& m) { return m[WKZ_NORK] == 112 && m[ALTER_JUeNGSTER_FAHRER] < 17; }, 21,
     "Der j\xfcngste Fahrer muss mindestens 17 Jahre alt sein."},
    {{GEBURTSDATUM_VN, MITGLIEDSART, WKZ},
     [](model_state& m) {
       // Dates are numbers of the form yyyymmdd. Anything up to 19000101 counts as not entered,
       // which takes in 0, while 19000102 passes.
       return m[MITGLIEDSART] == 61 && m[GEBURTSDATUM_VN] <= 19000101 &&
              one_of(m[WKZ], {12, 14, 16, 18, 22, 24, 26, 28});
     },
     21, "Bitte geben Sie das Geburtsdatum des VN an."},
    {{FINANZIERUNG, KLAUSEL_GAP},
     [](model_state& m) { return m[KLAUSEL_GAP] > 0 && m[FINANZIERUNG] <= 2; }, 21,
     "Die Klausel GAP wurde eingeschlossen: Bitte geben Sie Leasing als Finanzierungsmerkmal ein."},
};

// ... and after it, up to the liability section.
inline bool partner_second_car(const model_state& m) {
  // Shared by the two partner second-car checks. Both list MITGLIEDSART and SF_KLASSE among their
  // reads because of this function.
  return m[MITGLIEDSART] == 61 && one_of(m[SF_KLASSE], {2, 3, 4, 8, 11, 21, 31, 41});
}
// Any clause value from 2 to 4 counts for either SPARTE, unlike the checks above, which pair the
// values with the SPARTE.
inline bool protected_bonus(const model_state& m) {
  return (m[SPARTE] == 10 || m[SPARTE] == 20) && one_of(m[KLAUSEL_RABATTSCHUTZ], {2, 3, 4});
}
// Rows 1, 3, 11 and 12 are taken from here by index. An index past the end stops compilation, but
// a shifted row would be taken without notice.
inline constexpr std::span<const plausibility_rule> kNewerHolder = version_202010::kHolderChecks;
inline constexpr plausibility_rule kHolderChecks[] = {
    {{AENDERUNGSGRUND, TARIFGENERATION_NORK},
     [](model_state& m) { return m[TARIFGENERATION_NORK] > 13 && m[AENDERUNGSGRUND] != 2; }, 21,
     "Der Tarif mit den Deckungen KH12, KHFS12, VK12, TK12, KHW12, VKW12 oder TKW12 muss TG 12 "
     "oder 13 haben."},
    kNewerHolder[1],  // the FDL tariff with another holder
    {{ALTER_JUeNGSTER_FAHRER, KLAUSEL_RABATTSCHUTZ, MITGLIEDSART, SPARTE},
     [](model_state& m) {
       // The limit is exclusive: a youngest driver of 24 is reported, one of 25 is not.
       return protected_bonus(m) && m[MITGLIEDSART] == 61 && m[ALTER_JUeNGSTER_FAHRER] < 25;
     },
     21, "Rabattschutz ist nicht zul\xe4ssig, da einer der Fahrer j\xfcnger als 25 Jahre ist."},
    kNewerHolder[3],  // the staff discount with another holder
    {{FAHRERKREIS, MITGLIEDSART, SF_KLASSE},
     [](model_state& m) { return partner_second_car(m) && one_of(m[FAHRERKREIS], {2, 5}); }, 21,
     "Die Partner-Zweitwagenregelung ist nur ohne beliebige Fahrer anwendbar."},
    {{ALTER_JUeNGSTER_FAHRER, MITGLIEDSART, SF_KLASSE},
     [](model_state& m) { return partner_second_car(m) && m[ALTER_JUeNGSTER_FAHRER] < 25; }, 21,
     "Bei der Partner-Zweitwagenregelung m\xfcssen alle Fahrer mindestens 25 Jahre alt sein."},
    {{FAHRERKREIS, KLAUSEL_RABATTSCHUTZ, SPARTE},
     [](model_state& m) { return protected_bonus(m) && m[FAHRERKREIS] == 2; }, 21,
     "Rabattschutz ist nicht in Kombination mit beliebigen Fahrern m\xf6glich."},
    {{TARIFGENERATION, VERTRAGSNUMMER_PKW_ANBINDUNG, WKZ_NORK},
     [](model_state& m) {
       // This row and the next split at generation 13, so a whole-numbered generation meets only
       // one of them. Code 30 with a linked contract is reported in generation 12 and accepted in
       // 13.
       return m[VERTRAGSNUMMER_PKW_ANBINDUNG] > 0 && m[TARIFGENERATION] < 13 &&
              !one_of(m[WKZ_NORK], {3, 14, 24, 127});
     },
     21,
     "Zweitwagen-Rabatt nur f\xfcr WKZ 3,14,24 und 127. Bitte Vertragsnummer aus dem Feld "
     "PKW-Anbindung entfernen."},
    {{TARIFGENERATION, VERTRAGSNUMMER_PKW_ANBINDUNG, WKZ_NORK},
     [](model_state& m) {
       // From generation 13 on, codes 30 and 31 are allowed as well.
       return m[VERTRAGSNUMMER_PKW_ANBINDUNG] > 0 && m[TARIFGENERATION] > 12 &&
              !one_of(m[WKZ_NORK], {3, 14, 24, 30, 31, 127});
     },
     21,
     "Zweitwagen-Rabatt nur f\xfcr WKZ 3,14,24,30,31 und 127. Bitte Vertragsnummer aus dem Feld "
     "PKW-Anbindung entfernen."},
    {{VERTRAGSNUMMER_PKW_ANBINDUNG, WKZ_NORK},
     [](model_state& m) {
       // Only a number that was entered is judged: 0 passes, 19999999999 is reported and
       // 20000000000 is accepted.
       return m[VERTRAGSNUMMER_PKW_ANBINDUNG] > 0 &&
              m[VERTRAGSNUMMER_PKW_ANBINDUNG] < 20000000000.0 && one_of(m[WKZ_NORK], {3, 127});
     },
     21, "Bitte geben Sie die richtige Vertragsnummer des PKW-Vertrages ein."},
    {{VERTRAGSNUMMER_PKW_ANBINDUNG, WKZ_NORK, ZWEITWAGEN},
     [](model_state& m) {
       // There is no lower bound here, so with ZWEITWAGEN at 1 a missing number, stored as 0, is
       // reported too.
       return m[ZWEITWAGEN] == 1 && m[VERTRAGSNUMMER_PKW_ANBINDUNG] < 20000000000.0 &&
              one_of(m[WKZ_NORK], {3, 127});
     },
     21, "Zweitwagenregelung: Bitte geben Sie die Vertragsnummer des PKW-Vertrages ein."},
    {{ALTER_VN, MITGLIEDSART, ZWEITWAGEN},
     [](model_state& m) { return m[ZWEITWAGEN] == 1 && m[MITGLIEDSART] == 61 && m[ALTER_VN] < 25; },
     21, "Bei der Zweitwagenregelung muss der Versicherungsnehmer mindestens 25 Jahre alt sein."},
    // The cubic-capacity checks; drive type 99 does not open the first.
    {kNewerHolder[11].reads,
     [](model_state& m) {
       // Reads, code and text still come from the newer row, so a further field used in this
       // condition would need a reads list of its own. The TARIF limit lets the check work for
       // 201210 and for 201110 itself, but not for earlier versions. A HUBRAUM of 40 is reported,
       // 41 is not.
       return m[WKZ] == 3 && m[HUBRAUM] <= 40 && m[TARIF] >= 201110 &&
              one_of(m[ANTRIEBSART], {0, 1, 2, 3, 4, 5, 7, 8, 98});
     },
     kNewerHolder[11].code, kNewerHolder[11].text},
    kNewerHolder[12],
};

}  // namespace tarvo_model::checks_201210
