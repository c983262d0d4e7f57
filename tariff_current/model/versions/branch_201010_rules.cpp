// The plausibility tables of the general part of tariff version 10/2010,
// each in rule order. The texts are the tariff's own, spelling and spacing
// included ("Fahrekreis", "sie", "Kundenwertstufe  max 10").
#include "tariff_current/model/rule_table.h"
#include "tariff_current/model/versions/branch_201010.h"
#include "tariff_current/model/versions/branch_workshop_clauses.h"

namespace tarvo_model {

namespace {

// A driver born on `date` is younger than 23 in the calendar year.
bool under_23_in_year(model_state& m, var date) {
  // Dates are numbers of the form yyyymmdd, and the lower bound keeps an unfilled 0 from counting
  // as a birth date; it also stops the division from running for one. Dividing by 10000 leaves
  // month and day as a fraction of at most .1231, so rounding yields the year: 19880731 gives
  // 1988, and in 2010 the difference 22 is reported, while any date in 1987 gives 23 and passes.
  // The label is split after \xfc because a hex escape would otherwise swallow the f that follows.
  return m[date] > 19000000 &&
         m[KALENDERJAHR] - m.round(m.div(m[date], 10000, "Pr\xfc" "fungen"), 0) < 23;
}
// Codes 3 and 6 are the driver groups that the texts below call "ab 23".
bool from_23(const model_state& m) { return one_of(m[FAHRERKREIS], {3, 6}); }
// Tested in two tables with different texts, first in kPrivateDriverChecks and again in
// kFinalChecks.
bool from_25_or_65(const model_state& m) { return one_of(m[FAHRERKREIS], {7, 8, 9}); }
// True for protection on either cover. The rules that need one cover test {2, 4} with SPARTE 10 or
// {3, 4} with SPARTE 20, so 4 counts for both.
bool protected_bonus(const model_state& m) { return one_of(m[KLAUSEL_RABATTSCHUTZ], {2, 3, 4}); }
bool liability_or_full(const model_state& m) { return m[SPARTE] == 10 || m[SPARTE] == 20; }
// Shared by the two partner second-car rules in kFinalChecks; a class missing from this list
// switches both of them off.
bool partner_second_car(const model_state& m) {
  return m[MITGLIEDSART] == 61 && one_of(m[SF_KLASSE], {2, 3, 4, 8, 11, 21, 31});
}

const char kFirstBonusProtection[] = "Erstmaliger Einschlu\xdf Klausel Rabattschutz ab SF4";
const char kWorkshopKh[] = "Wenn Werkstatt-Tarif KH, dann muss auch in Kasko Werkstatt-Tarif gelten.";
const char kWorkshopKasko[] = "Wenn Werkstatt-Tarif Kasko, dann muss auch in KH Werkstatt-Tarif gelten.";
// Builds the workshop clause rows at compile time from the clause codes and the two texts. An
// array cannot be spliced into a braced list, so kWorkshopChecks takes the rows one by one by
// index.
constexpr auto kWorkshopBundles = branch::workshop_clause_rows<160, 161, 165, 77, 78, 89>(
    kWorkshopKh, kWorkshopKasko);
const char kWorkshopBonus[] = "Rabattschutz kann nicht in den Werkstatt-Tarif eingeschlossen werden.";
// Used by two rows that leave 9 as the accepted generation: 8 is reported in any case, 10 only if
// AENDERUNGSGRUND is not 2.
const char kGeneration[] =
    "Der Tarif mit den Deckungen KH10, VK10, TK10, KHW10, VKW10 oder TKW10 muss Tarifgeneration 9 "
    "haben.";
const char kAssistance[] = "Bitte stellen sie den Produktbaustein Schutzbrief VKSB10 auf TKSB10 um.";

// A row holds the fields its condition reads, the condition, a number and the text. The condition
// describes the violation, so true means the text applies. When a condition changes, its field
// list must change with it, including fields read inside helpers such as from_23.
const plausibility_rule kPrivateDriverChecks[] = {
    {{FAHRERKREIS}, [](model_state& m) { return from_25_or_65(m); }, 21,
     "Beliebige Fahrer ab 25 erst ab Tarif 2011"},
    {{FAHRERKREIS, GEBURTSDATUM_JUeNGSTER_M, KALENDERJAHR},
     [](model_state& m) { return from_23(m) && under_23_in_year(m, GEBURTSDATUM_JUeNGSTER_M); }, 21,
     "Nutzer ist beliebige Fahrer ab 23, es wurde jedoch ein Fahrer unter 23 Jahren angelegt"},
    {{FAHRERKREIS, GEBURTSDATUM_JUeNGSTER_W, KALENDERJAHR},
     [](model_state& m) { return from_23(m) && under_23_in_year(m, GEBURTSDATUM_JUeNGSTER_W); }, 21,
     "Nutzer ist beliebige Fahrer ab 23, es wurde jedoch eine Fahrerin unter 23 Jahren angelegt"},
    {{FAHRERKREIS, GEBURTSDATUM_PARTNER, KALENDERJAHR},
     [](model_state& m) { return from_23(m) && under_23_in_year(m, GEBURTSDATUM_PARTNER); }, 21,
     "Nutzer ist beliebige Fahrer ab 23, es wurde jedoch ein(e) Fahrer(in) unter 23 Jahren "
     "angelegt"},
};

// The second row uses the stored age and not a birth date, and has no guard for an unfilled value:
// an age of 0 counts as under 23.
const plausibility_rule kDriverGroupChecks[] = {
    {{FAHRERKREIS, MITGLIEDSART},
     [](model_state& m) { return from_23(m) && m[MITGLIEDSART] != 61; }, 21,
     "Beliebiger Fahrerkreis ab 23 gibt es erst ab Tarif 201110 f\xfcr Firmen"},
    {{ALTER_JUeNGSTER_FAHRER, FAHRERKREIS},
     [](model_state& m) { return from_23(m) && m[ALTER_JUeNGSTER_FAHRER] < 23; }, 21,
     "Fahrekreis ab 23 wurde gew\xe4hlt, aber das Alter des j\xfcngsten Fahrers ist unter 23"},
};

const plausibility_rule kBonusProtectionChecks[] = {
    {{AENDERUNGSGRUND, KLAUSEL_RABATTSCHUTZ, SF_KLASSE, SPARTE},
     [](model_state& m) {
       // SF_KLASSE 39 is reported and 40 passes. SPARTE picks between this row and the next, so
       // clause 4 is checked once for each cover.
       return m[AENDERUNGSGRUND] == 1 && m[SF_KLASSE] < 40 && m[SPARTE] == 10 &&
              one_of(m[KLAUSEL_RABATTSCHUTZ], {2, 4});
     },
     21, kFirstBonusProtection},
    {{AENDERUNGSGRUND, KLAUSEL_RABATTSCHUTZ, SF_KLASSE, SPARTE},
     [](model_state& m) {
       return m[AENDERUNGSGRUND] == 1 && m[SF_KLASSE] < 40 && m[SPARTE] == 20 &&
              one_of(m[KLAUSEL_RABATTSCHUTZ], {3, 4});
     },
     21, kFirstBonusProtection},
    {{BAP, FAKTOR_RABATTSCHUTZ, SPARTE, SSB_SLG},
     [](model_state& m) {
       // Applies only when the factor really raises the premium, that is above 1; BAP 1 is exempt.
       return m[FAKTOR_RABATTSCHUTZ] > 1 && m[SPARTE] == 20 && m[BAP] != 1 &&
              one_of(m[SSB_SLG], {21, 32, 42});
     },
     21, "Rabattschutz VK wird nicht f\xfcr diese Selbstbeteiligung angeboten"},
};

const plausibility_rule kWorkshopChecks[] = {
    {{SSB_SLG, WERKSTATT_TARIF},
     [](model_state& m) {
       // Lists the deductible codes that are refused, so a code not named here passes. A new
       // deductible below the limit has to be added.
       return m[WERKSTATT_TARIF] == 1 && one_of(m[SSB_SLG], {21, 32, 42, 43, 44, 46, 47, 71});
     },
     21, "Im Werkstatt-Tarif gelten nur die Selbstbeteiligungen ab 300 Euro."},
    {{WERKSTATT_TARIF, WKZ_NORK},
     [](model_state& m) { return m[WERKSTATT_TARIF] == 1 && m[WKZ_NORK] != 112; }, 21,
     "Der Werkstatt-Tarif gilt nur f\xfcr PKW. (Wagnis 112)"},
    kWorkshopBundles[0], kWorkshopBundles[1], kWorkshopBundles[2], kWorkshopBundles[3],
    {{KLAUSEL_RABATTSCHUTZ, SPARTE, WERKSTATT_TARIF},
     [](model_state& m) {
       return m[WERKSTATT_TARIF] == 1 && m[SPARTE] == 10 && one_of(m[KLAUSEL_RABATTSCHUTZ], {2, 4});
     },
     21, kWorkshopBonus},
    {{KLAUSEL_RABATTSCHUTZ, SPARTE, WERKSTATT_TARIF},
     [](model_state& m) {
       return m[WERKSTATT_TARIF] == 1 && m[SPARTE] == 20 && one_of(m[KLAUSEL_RABATTSCHUTZ], {3, 4});
     },
     21, kWorkshopBonus},
    {{KLAUSEL_GAP, WERKSTATT_TARIF},
     [](model_state& m) { return m[WERKSTATT_TARIF] == 1 && m[KLAUSEL_GAP] == 1; }, 21,
     "Die GAP-Klausel kann nicht in den Werkstatt-Tarif eingeschlossen werden."},
};

// Some bounds are easy to misread. KWS_EINGABE is compared as a negative number: -10 passes, and
// -11 is reported unless BAP is 3 or 4. The minimum age of 17 is tested only for WKZ_NORK 112.
const plausibility_rule kFinalChecks[] = {
    {{ALTER_JUeNGSTER_FAHRER, WKZ_NORK},
     [](model_state& m) { return m[WKZ_NORK] == 112 && m[ALTER_JUeNGSTER_FAHRER] < 17; }, 21,
     "Der j\xfcngste Fahrer muss mindestens 17 Jahre alt sein."},
    {{TARIFGENERATION_NORK}, [](model_state& m) { return m[TARIFGENERATION_NORK] < 9; }, 21,
     kGeneration},
    {{AENDERUNGSGRUND, TARIFGENERATION_NORK},
     [](model_state& m) { return m[TARIFGENERATION_NORK] > 9 && m[AENDERUNGSGRUND] != 2; }, 21,
     kGeneration},
    {{TARIFGRUPPE, VN_HALTER},
     [](model_state& m) { return m[TARIFGRUPPE] == 61 && m[VN_HALTER] == 5; }, 21,
     "QZR/FDL nicht bei abweichendem Halter erlaubt."},
    {{GEBURTSDATUM_PARTNER, GESCHLECHT_PARTNER, MITGLIEDSART},
     [](model_state& m) {
       // The partner's sex is demanded only once a real birth date shows that a partner was
       // entered; a value below 1 counts as not given.
       return m[MITGLIEDSART] == 61 && m[GEBURTSDATUM_PARTNER] > 19000000 &&
              m[GESCHLECHT_PARTNER] < 1;
     },
     21, "Bitte das Geschlecht des Partners eintragen."},
    {{GESCHLECHT_VN, MITGLIEDSART},
     [](model_state& m) { return m[MITGLIEDSART] == 61 && m[GESCHLECHT_VN] < 1; }, 21,
     "Geschlecht VN fehlt"},
    {{PRODUKT, PRODUKTBAUSTEIN_SCHUTZBRIEF, SPARTE},
     [](model_state& m) {
       // Module and product are tested as a pair: 169 with product 15 here, 93 with product 291 in
       // the next row. Crossed pairs pass.
       return m[SPARTE] == 70 && m[PRODUKTBAUSTEIN_SCHUTZBRIEF] == 169 && m[PRODUKT] == 15;
     },
     21, kAssistance},
    {{PRODUKT, PRODUKTBAUSTEIN_SCHUTZBRIEF, SPARTE},
     [](model_state& m) {
       return m[SPARTE] == 70 && m[PRODUKTBAUSTEIN_SCHUTZBRIEF] == 93 && m[PRODUKT] == 291;
     },
     21, kAssistance},
    {{ALTER_JUeNGSTER_FAHRER, KLAUSEL_RABATTSCHUTZ, MITGLIEDSART, SPARTE},
     [](model_state& m) {
       return liability_or_full(m) && protected_bonus(m) && m[MITGLIEDSART] == 61 &&
              m[ALTER_JUeNGSTER_FAHRER] < 23;
     },
     21, "Rabattschutz ist nicht zul\xe4ssig, da einer der Fahrer j\xfcnger als 23 Jahre ist."},
    {{TARIFGRUPPE, VN_HALTER},
     [](model_state& m) { return m[TARIFGRUPPE] == 13 && m[VN_HALTER] == 1; }, 21,
     "Werksangeh\xf6rigenrabatt nicht bei abw Halter"},
    {{FAHRERKREIS, MITGLIEDSART, SF_KLASSE},
     [](model_state& m) { return partner_second_car(m) && one_of(m[FAHRERKREIS], {2, 4}); }, 21,
     "Bei Partner-Zweitwagen d\xfcrfen keine beliebigen Fahrer eingeschlossen sein."},
    {{ALTER_JUeNGSTER_FAHRER, MITGLIEDSART, SF_KLASSE},
     [](model_state& m) { return partner_second_car(m) && m[ALTER_JUeNGSTER_FAHRER] < 23; }, 21,
     "Bei Partner-Zweitwagen m\xfcssen alle Fahrer \xe4lter als 22 Jahre sein."},
    {{BAP, KWS_EINGABE},
     [](model_state& m) { return m[KWS_EINGABE] < -10 && !one_of(m[BAP], {3, 4}); }, 21,
     "Kundenwertstufe  max 10"},
    {{FAHRERKREIS, KLAUSEL_RABATTSCHUTZ, SPARTE},
     [](model_state& m) { return liability_or_full(m) && protected_bonus(m) && m[FAHRERKREIS] == 2; },
     21, "Rabattschutz wird nicht f\xfcr beliebige Fahrer angeboten."},
    {{VERTRAGSNUMMER_PKW_ANBINDUNG, WKZ_NORK},
     [](model_state& m) {
       // WKZ_NORK 112 with contract number 5 meets this condition and the next one as well, so
       // both texts apply.
       return m[VERTRAGSNUMMER_PKW_ANBINDUNG] > 0 && !one_of(m[WKZ_NORK], {3, 127});
     },
     21, "Zweitwagen-Rabatt nur f\xfcr Kr\xe4" "der und Wohnmobil zul\xe4ssig."},
    {{VERTRAGSNUMMER_PKW_ANBINDUNG, WKZ_NORK},
     [](model_state& m) {
       // The bound itself passes. It does not fit into 32 bits, so the comparison needs a wider
       // type.
       return m[VERTRAGSNUMMER_PKW_ANBINDUNG] > 0 && m[VERTRAGSNUMMER_PKW_ANBINDUNG] < 20000000000 &&
              one_of(m[WKZ_NORK], {3, 127, 112});
     },
     21, "Bitte geben sie die richtige Vertragsnummer des PKW_Vertrages ein"},
    {{VERTRAGSNUMMER_PKW_ANBINDUNG, WKZ_NORK, ZWEITWAGEN},
     [](model_state& m) {
       // Covers the number left at 0, which the row above skips through its > 0 test. With
       // ZWEITWAGEN 1 and a number such as 12345 both rows apply.
       return m[ZWEITWAGEN] == 1 && m[VERTRAGSNUMMER_PKW_ANBINDUNG] < 20000000000 &&
              one_of(m[WKZ_NORK], {3, 127});
     },
     21, "Zweitwagenregelung: Bitte geben Sie die Vertragsnummer des PKW_Vertrages ein."},
    {{FAHRERKREIS}, [](model_state& m) { return from_25_or_65(m); }, 21,
     "Beliebiger Fahrer ab 25/65 gibt es nur f\xfcr den Tarif 201110"},
    {{GEBURTSDATUM_GESCHAEFTSFUEHRER},
     [](model_state& m) { return m[GEBURTSDATUM_GESCHAEFTSFUEHRER] > 19000000; }, 21,
     "Fahrer Gesch\xe4" "ftsf\xfchrer (GF) gibt es erst ab Tarif 201110"},
    {{PLZ_HALTER, TARIFGENERATION, WKZ_NORK},
     [](model_state& m) {
       // Reads TARIFGENERATION, not the TARIFGENERATION_NORK of the generation rules above; the
       // two fields must not be swapped.
       return m[WKZ_NORK] == 112 && m[TARIFGENERATION] >= 10 && m[PLZ_HALTER] < 1;
     },
     21, "Postleitzahl des Halters wurde nicht \xfc" "bergeben."},
};

}  // namespace

// The namespace qualifier is needed: inside a member's initializer the plain name would find the
// member itself and not the array. The span owns nothing and points into the array above, which
// lives as long as the program.
const std::span<const plausibility_rule> version_201010::kPrivateDriverChecks{
    tarvo_model::kPrivateDriverChecks};
const std::span<const plausibility_rule> version_201010::kDriverGroupChecks{
    tarvo_model::kDriverGroupChecks};
const std::span<const plausibility_rule> version_201010::kBonusProtectionChecks{
    tarvo_model::kBonusProtectionChecks};
const std::span<const plausibility_rule> version_201010::kWorkshopChecks{
    tarvo_model::kWorkshopChecks};
// The length comes from the array type, so a row added to the table is included without a change
// here.
const std::span<const plausibility_rule> version_201010::kFinalChecks{tarvo_model::kFinalChecks};

}  // namespace tarvo_model
