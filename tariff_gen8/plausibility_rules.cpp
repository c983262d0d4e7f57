// The plausibility rules of Fehlerpruefung: the delivered contract data
// checked against each other before any rating factor is derived. Texts
// stay byte for byte as the tariff states them.
#include "tariff_gen8/model_blocks.h"

#include "tariff_gen8/gen8_accessors.h"
#include "tariff_gen8/plausibility_rule.h"

namespace {

using R = model_run;
// Checks the contract data against each other through tables of rules and stops at the first
// conflict. check_plausibility runs the main table, then check_further_rules picks smaller tables
// by change reason, vehicle code and generation. A rule names its operands, which run_rules checks
// before it calls the condition, so a condition can read values directly. Table order decides
// which text is reported when several rules hold. The one model value set here is WKZ_ALT, looked
// up before the generation 5 table that needs it. NaN counts as below a limit, since lt and le
// hold for it.
const std::initializer_list<double> kAgeRated = {3, 18, 28, 30, 31, 112, 127};
// The age-rated codes without 112, whose vehicle age and holding time are tested in kPrivateCar
// instead.
const std::initializer_list<double> kVehicleAge = {3, 18, 28, 30, 31, 127};

// Reads without a computed check, so a variable used in a condition must also stand in that rule's
// operand list.
double v(const R& r, model_var x) { return r[x]; }

// Rows 27 to 30 compare with 20070900 and 20060900 although the texts name
// 1 October: that is the tariff's own rule and stays.
const plausibility_rule kFehlerpruefung[] = {
    {{V_PRODUKTBAUSTEIN_SCHUTZBRIEF, V_SELBSTBETEILIGUNG, V_SPARTE},
     [](R& r) {
       // Both bounds are exclusive: deductibles 71 to 79 can hit this rule, 21 to 69 the next, and
       // those below 10 the third. Values such as 10, 20, 70 or 80 hit none of them.
       return is(v(r, V_SPARTE), 10) && gt(v(r, V_SELBSTBETEILIGUNG), 70) && lt(v(r, V_SELBSTBETEILIGUNG), 80) &&
              is_one_of(v(r, V_PRODUKTBAUSTEIN_SCHUTZBRIEF), {71, 81, 154, 162});
     },
     "Schutzbrief gilt nur in Verbindung mit Abschluss einer VK-Deckung"},
    {{V_PRODUKTBAUSTEIN_SCHUTZBRIEF, V_SELBSTBETEILIGUNG, V_SPARTE},
     [](R& r) {
       return is(v(r, V_SPARTE), 10) && gt(v(r, V_SELBSTBETEILIGUNG), 20) && lt(v(r, V_SELBSTBETEILIGUNG), 70) &&
              is_one_of(v(r, V_PRODUKTBAUSTEIN_SCHUTZBRIEF), {72, 82, 155, 163});
     },
     "Schutzbrief gilt nur in Verbindung mit Abschluss einer TK-Deckung"},
    {{V_PRODUKTBAUSTEIN_SCHUTZBRIEF, V_SELBSTBETEILIGUNG, V_SPARTE},
     [](R& r) {
       // The code list joins those of the two rules before it. A deductible of 0, which
       // normalise_inputs puts in place of a negative or NaN one, falls under this rule.
       return is(v(r, V_SPARTE), 10) && lt(v(r, V_SELBSTBETEILIGUNG), 10) &&
              is_one_of(v(r, V_PRODUKTBAUSTEIN_SCHUTZBRIEF), {71, 72, 81, 82, 154, 155, 162, 163});
     },
     "Schutzbrief gilt nur in Verbindung mit Abschluss einer Kasko-Deckung"},
    {{V_WKZ_NORK}, [](R& r) { return is(v(r, V_WKZ_NORK), 140); }, "Bitte verwenden sie die WKZ 141"},
    {{V_KLAUSEL_RABATTSCHUTZ, V_SPARTE, V_WKZ},
     [](R& r) {
       // Covers SPARTE 10 and 20, so the later rule on the same clause and WKZ gets to report its
       // own text only for other SPARTE values.
       return is_one_of(v(r, V_SPARTE), {10, 20}) && is_one_of(v(r, V_KLAUSEL_RABATTSCHUTZ), {2, 3, 4}) &&
              !is(v(r, V_WKZ), 112);
     },
     "Rabattschutz wird nur f\xfcr PKW angeboten"},
    {{V_KFZ_ALTER, V_WKZ},
     [](R& r) { return is_one_of(v(r, V_WKZ), kVehicleAge) && lt(v(r, V_KFZ_ALTER), 0); },
     "Fahrzeugalter fehlt"},
    {{V_HALTEDAUER, V_WKZ},
     [](R& r) { return is_one_of(v(r, V_WKZ), kVehicleAge) && lt(v(r, V_HALTEDAUER), 0); },
     "Fahrzeugalter fehlt"},
    {{V_ALTER_VN, V_MITGLIEDSART, V_WKZ},
     [](R& r) {
       // An age of 0 counts as missing here, while the vehicle-age rules above accept 0 and stop
       // at negative values.
       return is_one_of(v(r, V_WKZ), kAgeRated) && is(v(r, V_MITGLIEDSART), 61) && le(v(r, V_ALTER_VN), 0);
     },
     "VN-Alter fehlt"},
    {{V_GEBURTSTAG_VN, V_MITGLIEDSART, V_WKZ},
     [](R& r) {
       // The limit itself counts as missing, as do 0 and NaN.
       return is_one_of(v(r, V_WKZ), kAgeRated) && is(v(r, V_MITGLIEDSART), 61) &&
              le(v(r, V_GEBURTSTAG_VN), 10010101);
     },
     "VN-Alter fehlt"},
    {{V_ALTER_VN, V_TARIFGENERATION, V_WKZ},
     [](R& r) {
       // 110 passes and 111 is rejected. Unlike the two rules before it, this one does not depend
       // on MITGLIEDSART.
       return gt(v(r, V_ALTER_VN), 110) && is_one_of(v(r, V_WKZ), kAgeRated) && ge(v(r, V_TARIFGENERATION), 5);
     },
     "VN ist \xe4lter als 110 Jahre, bitte Geburtsdatum pr\xfc" "fen."},
    {{V_DA}, [](R& r) { return lt(v(r, V_DA), 10); }, "Deckung fehlt"},
    {{V_TARIFGENERATION_NORK, V_ZAHLWEISE_NORK},
     [](R& r) { return is(v(r, V_ZAHLWEISE_NORK), 239) && ge(v(r, V_TARIFGENERATION_NORK), 7); },
     "ab Tarifgeneration 7 gilt monatliche Zahlweise mit 7 Ratenzuschlag"},
    {{V_DA, V_WAGNISSTAeRKE, V_WKZ},
     [](R& r) {
       // 999 is rejected and 1000 passes. Code 826 is tested for DA 13 and 14, the codes of the
       // next rule for DA above 20.
       return is(v(r, V_WKZ), 826) && lt(v(r, V_WAGNISSTAeRKE), 1000) && is_one_of(v(r, V_DA), {13, 14});
     },
     "Bitte Neuwert eingeben"},
    {{V_DA, V_WAGNISSTAeRKE, V_WKZ},
     [](R& r) {
       return is_one_of(v(r, V_WKZ), {127, 541, 571, 702, 717, 781, 782, 783, 784, 785, 821, 824, 825}) &&
              lt(v(r, V_WAGNISSTAeRKE), 1000) && gt(v(r, V_DA), 20);
     },
     "Bitte Neuwert eingeben"},
    {{V_ERD_OBERLEITUNG_BEARBEITUNGSSCHAeDEN, V_WKZ},
     [](R& r) { return lt(v(r, V_WKZ), 200) && is(v(r, V_ERD_OBERLEITUNG_BEARBEITUNGSSCHAeDEN), 1); },
     "Erd- und Oberleitungssch\xe4" "den nicht f\xfcr diese WKZ"},
    {{V_ERD_OBERLEITUNGSSCHAeDEN, V_WKZ},
     [](R& r) { return lt(v(r, V_WKZ), 200) && is(v(r, V_ERD_OBERLEITUNGSSCHAeDEN), 1); },
     "Erd- und Oberleitungssch\xe4" "den nicht f\xfcr diese WKZ"},
    {{V_KIPPER, V_WKZ}, [](R& r) { return lt(v(r, V_WKZ), 202) && is(v(r, V_KIPPER), 1); },
     "Kipper nicht f\xfcr diese WKZ"},
    {{V_WKZ, V_ZUSCHLAG_BBB}, [](R& r) { return lt(v(r, V_WKZ), 202) && is(v(r, V_ZUSCHLAG_BBB), 1); },
     "Brems-,Betriebs- und Bruchsch\xe4" "den nicht f\xfcr diese WKZ"},
    {{V_FAHRLEISTUNG_NORK, V_ZWEITWAGEN},
     [](R& r) { return is(v(r, V_ZWEITWAGEN), 1) && lt(v(r, V_FAHRLEISTUNG_NORK), 100); },
     "Zweitwagenrabatt: Jahres-km fehlt"},
    {{V_FAHRLEISTUNG_NORK, V_WKZ},
     [](R& r) { return is_one_of(v(r, V_WKZ), {251, 261, 272}) && lt(v(r, V_FAHRLEISTUNG_NORK), 100); },
     "Jahres-km fehlt"},
    {{V_FAHRLEISTUNG_NORK, V_ZWEITWAGEN},
     [](R& r) { return is(v(r, V_ZWEITWAGEN), 1) && gt(v(r, V_FAHRLEISTUNG_NORK), 12000); },
     "Zweitwagen nur bis 12.000 Jahres-km"},
    {{V_TARIFGENERATION, V_VN_HALTER, V_ZWEITWAGEN},
     [](R& r) {
       // Together with the next rule this leaves one way through for a second car with VN_HALTER
       // 1: generation 7 or higher and WKZ_NORK 112.
       return is(v(r, V_ZWEITWAGEN), 1) && is(v(r, V_VN_HALTER), 1) && lt(v(r, V_TARIFGENERATION), 7);
     },
     "Zweitwagen nicht bei abw. Halter"},
    {{V_VN_HALTER, V_WKZ_NORK, V_ZWEITWAGEN},
     [](R& r) { return is(v(r, V_ZWEITWAGEN), 1) && is(v(r, V_VN_HALTER), 1) && !is(v(r, V_WKZ_NORK), 112); },
     "Zweitwagen nicht bei abw. Halter"},
    {{V_TARIFGRUPPE_NUM, V_VN_HALTER},
     [](R& r) { return is(v(r, V_TARIFGRUPPE_NUM), 13) && is(v(r, V_VN_HALTER), 1); },
     "Werksangeh\xf6rigenrabatt nicht bei abw. Halter"},
    {{V_TARIFGENERATION, V_ZN_NACHLASS_EINGABE},
     [](R& r) { return lt(v(r, V_TARIFGENERATION), 2) && !eq(v(r, V_ZN_NACHLASS_EINGABE), 0); },
     "Zweigniederlassungsrabatt erst ab Tarifgeneration 2"},
    {{V_WAGNISSTAeRKE_NORK, V_WKZ},
     [](R& r) { return is_one_of(v(r, V_WKZ), {301, 302, 303, 304}) && le(v(r, V_WAGNISSTAeRKE_NORK), 10); },
     "die Nutzlast ist kleiner/gleich 1 Tonne, Einstufung: Lieferwagen?"},
    {{V_PRAeMIENSTICHTAG, V_TARIFGENERATION},
     [](R& r) { return ge(v(r, V_TARIFGENERATION), 8) && lt(v(r, V_PRAeMIENSTICHTAG), 20091001); },
     "der Tarif beginnt am 1.10.2009"},
    {{V_PRAeMIENSTICHTAG, V_TARIFGENERATION},
     [](R& r) { return ge(v(r, V_TARIFGENERATION), 7) && lt(v(r, V_PRAeMIENSTICHTAG), 20081001); },
     "der Tarif beginnt am 1.10.2008"},
    {{V_PRAeMIENSTICHTAG, V_TARIFGENERATION},
     [](R& r) { return ge(v(r, V_TARIFGENERATION), 5) && lt(v(r, V_PRAeMIENSTICHTAG), 20070900); },
     "der Tarif beginnt am 1.10.2007"},
    {{V_PRAeMIENSTICHTAG, V_TARIFGENERATION},
     [](R& r) { return ge(v(r, V_TARIFGENERATION), 4) && lt(v(r, V_PRAeMIENSTICHTAG), 20060900); },
     "der Tarif beginnt am 1.10.2006"},
    {{V_TARIFGENERATION, V_WKZ},
     [](R& r) {
       return is_one_of(v(r, V_WKZ), {251, 261, 272, 351, 359, 361, 372, 382, 581, 591}) &&
              lt(v(r, V_TARIFGENERATION), 5);
     },
     "Diese Wagniskennziffer gibt es nicht f\xfcr diesen Tarif"},
    {{V_DA, V_SPARTE}, [](R& r) { return ge(v(r, V_SPARTE), 20) && lt(v(r, V_DA), 21); },
     "Bitte Selbstbeteiligung eingeben"},
    {{V_AUFBAUART_NORK, V_TARIFGENERATION, V_WKZ},
     [](R& r) {
       // The lookup comes last so that && skips it for other codes and generations. A NaN lookup
       // counts as a match, because eq holds for it.
       return is_one_of(v(r, V_WKZ), {251, 261, 272, 351, 359, 361, 372, 382}) &&
              ge(v(r, V_TARIFGENERATION), 5) && !eq(r.look(range_lookup8_0012), v(r, V_AUFBAUART_NORK));
     },
     "Aufbauart passt nicht zur Wagniskennziffer (LKW)"},
    {{V_AUFBAUART_NORK, V_TARIFGENERATION, V_WKZ},
     [](R& r) {
       return is_one_of(v(r, V_WKZ), {572, 581, 582, 591}) && ge(v(r, V_TARIFGENERATION), 5) &&
              !eq(r.look(range_lookup8_0011), v(r, V_AUFBAUART_NORK));
     },
     "Aufbauart passt nicht zur Wagniskennziffer (Anh\xe4" "nger)"},
    {{V_KLAUSEL_RABATTSCHUTZ, V_WKZ},
     [](R& r) { return is_one_of(v(r, V_KLAUSEL_RABATTSCHUTZ), {2, 3, 4}) && !is(v(r, V_WKZ), 112); },
     "Rabattschutz nur f\xfcr PKW erlaubt"},
    {{V_WKZ_NORK, V_ZN_NACHLASS_EINGABE},
     [](R& r) {
       return is_one_of(v(r, V_WKZ_NORK), {812, 813, 814, 815, 816, 817, 818, 819}) &&
              lt(v(r, V_ZN_NACHLASS_EINGABE), 0);
     },
     "Kundenwertstufe nicht f\xfcr Zollkennzeichen"},
    {{V_AUFBAUART_NORK, V_TARIFGENERATION, V_WKZ},
     [](R& r) {
       // The list joins those of the two body-type rules above, which run first. A body type of 0
       // therefore gets here only if the lookup gave 0 or NaN; otherwise the mismatch text is
       // reported.
       return is_one_of(v(r, V_WKZ), {251, 261, 272, 351, 359, 361, 372, 382, 572, 581, 582, 591}) &&
              ge(v(r, V_TARIFGENERATION), 5) && le(v(r, V_AUFBAUART_NORK), 0);
     },
     "Bitte Aufbauart eingeben"},
    {{V_PRODUKT, V_PRODUKTBAUSTEIN, V_TARIFGENERATION, V_WKZ},
     [](R& r) {
       // One text serves two product pairs: 291 with 29 here, 15 with 130 in the next rule.
       return !is_one_of(v(r, V_WKZ), {3, 30, 31, 112, 127}) && is(v(r, V_PRODUKT), 291) &&
              is(v(r, V_PRODUKTBAUSTEIN), 29) && ge(v(r, V_TARIFGENERATION), 5);
     },
     "Produktbaustein SK gibt es nicht f\xfcr diese WKZ. Bitte geben Sie den Produktbaustein VK ein"},
    {{V_PRODUKT, V_PRODUKTBAUSTEIN, V_TARIFGENERATION, V_WKZ},
     [](R& r) {
       return !is_one_of(v(r, V_WKZ), {3, 30, 31, 112, 127}) && is(v(r, V_PRODUKT), 15) &&
              is(v(r, V_PRODUKTBAUSTEIN), 130) && ge(v(r, V_TARIFGENERATION), 5);
     },
     "Produktbaustein SK gibt es nicht f\xfcr diese WKZ. Bitte geben Sie den Produktbaustein VK ein"},
    {{V_SPARTE, V_TARIFGENERATION_NORK, V_ZUSCHLAG_GAP},
     [](R& r) {
       return is(v(r, V_SPARTE), 70) && ge(v(r, V_TARIFGENERATION_NORK), 5) && is(v(r, V_ZUSCHLAG_GAP), 1);
     },
     "Gapdeckung gibt es nur f\xfcr Vollkasko"},
    {{V_SPARTE, V_TARIFGENERATION_NORK, V_ZUSCHLAG_BBB},
     [](R& r) {
       // Matters for codes from 202 up, since the earlier ZUSCHLAG_BBB rule already stops lower
       // ones.
       return is(v(r, V_SPARTE), 70) && ge(v(r, V_TARIFGENERATION_NORK), 5) && is(v(r, V_ZUSCHLAG_BBB), 1);
     },
     "Brems-, Betriebs- und Bruchsch\xe4" "den gibt es nur f\xfcr Vollkasko"},
};

// Runs once the main table has passed. A generation 9 contract dated 20100501 gets past the main
// table's limit of 20091001 and is stopped here by 20101001.
const plausibility_rule kGeneral[] = {
    {{V_MITGLIEDSART, V_PRODUKT, V_TARIFGENERATION},
     [](R& r) {
       return !is(v(r, V_MITGLIEDSART), 61) && ge(v(r, V_TARIFGENERATION), 8) && is(v(r, V_PRODUKT), 15);
     },
     "Firmen im Produkt YBN (291) abbilden"},
    {{V_PRAeMIENSTICHTAG, V_TARIFGENERATION},
     [](R& r) { return ge(v(r, V_TARIFGENERATION), 9) && lt(v(r, V_PRAeMIENSTICHTAG), 20101001); },
     "der neue Tarif beginnt gilt nicht vor dem 1.10.2010"},
};

// check_further_rules uses this table in three places, at most twice in one run. The conditions
// only read values that do not change in between, so a repeat gives the same answer.
const plausibility_rule kHolderRules[] = {
    {{V_TARIFGRUPPE_NUM, V_VN_HALTER},
     [](R& r) { return is(v(r, V_TARIFGRUPPE_NUM), 15) && is(v(r, V_VN_HALTER), 1); },
     "FDL nicht bei abw Halter"},
    {{V_TARIFGRUPPE_NUM, V_VN_HALTER},
     [](R& r) { return is(v(r, V_TARIFGRUPPE_NUM), 61) && is(v(r, V_VN_HALTER), 5); },
     "QZR/FDL nicht bei abw Halter"},
    {{V_TARIFGRUPPE_NUM, V_VN_HALTER},
     [](R& r) { return is(v(r, V_TARIFGRUPPE_NUM), 15) && is(v(r, V_VN_HALTER), 5); },
     "FDL_Normal nicht bei abw Halter"},
};

// Skipped for change reasons 2, 35 and 39 as well as 888.
const plausibility_rule kOutsideChangeReason888[] = {
    {{V_PRODUKT, V_PRODUKTBAUSTEIN_SCHUTZBRIEF, V_TARIFGENERATION_NORK},
     [](R& r) {
       // Product 15 goes with codes 132 and 150, product 291 in the next rule with 55 and 67.
       // Mixed pairs are not reported: 291 with 132 passes.
       return ge(v(r, V_TARIFGENERATION_NORK), 7) && is(v(r, V_PRODUKT), 15) &&
              is_one_of(v(r, V_PRODUKTBAUSTEIN_SCHUTZBRIEF), {132, 150});
     },
     "Produktbaustein Schutzbrief werden ab Tarifgeneration 7 nicht mehr angeboten"},
    {{V_PRODUKT, V_PRODUKTBAUSTEIN_SCHUTZBRIEF, V_TARIFGENERATION_NORK},
     [](R& r) {
       return ge(v(r, V_TARIFGENERATION_NORK), 7) && is(v(r, V_PRODUKT), 291) &&
              is_one_of(v(r, V_PRODUKTBAUSTEIN_SCHUTZBRIEF), {55, 67});
     },
     "Produktbaustein Schutzbrief wird ab Tarifgeneration 7 nicht mehr angeboten"},
};

const plausibility_rule kDiscountProtection[] = {
    {{V_KLAUSEL_RABATTSCHUTZ, V_PRODUKT, V_PRODUKTBAUSTEIN, V_SELBSTBETEILIGUNG},
     [](R& r) {
       // The interval is open, so deductibles 21 to 69 count. Only clause 2 is tested; 3 and 4
       // pass both rules of this table.
       return gt(v(r, V_SELBSTBETEILIGUNG), 20) && lt(v(r, V_SELBSTBETEILIGUNG), 70) &&
              is(v(r, V_KLAUSEL_RABATTSCHUTZ), 2) && is(v(r, V_PRODUKT), 291) && is(v(r, V_PRODUKTBAUSTEIN), 65);
     },
     "'Rabattschutz f\xfcr KH gibt es nur in kombination mit VK'"},
    {{V_KLAUSEL_RABATTSCHUTZ, V_PRODUKT, V_PRODUKTBAUSTEIN, V_SELBSTBETEILIGUNG},
     [](R& r) {
       return gt(v(r, V_SELBSTBETEILIGUNG), 20) && lt(v(r, V_SELBSTBETEILIGUNG), 70) &&
              is(v(r, V_KLAUSEL_RABATTSCHUTZ), 2) && is(v(r, V_PRODUKT), 15) && is(v(r, V_PRODUKTBAUSTEIN), 148);
     },
     "'Rabattschutz f\xfcr KH gibt es nur in kombination mit VK'"},
};

const plausibility_rule kMotorcyclePower[] = {
    {{V_WAGNISSTAeRKE_NORK, V_WKZ_NORK},
     [](R& r) {
       // A strength of 11 passes and 11.5 is rejected; NaN passes, since gt fails for it.
       return is_one_of(v(r, V_WKZ_NORK), {12, 16, 18, 22, 26, 28}) && gt(v(r, V_WAGNISSTAeRKE_NORK), 11);
     },
     "Das Krad hat mehr als 11 KW. Bitte \xe4" "ndern Sie die WKZ auf 003 ab."},
};

// Row 15 stops at 100 kg itself although its text says below 100.
const plausibility_rule kGeneration5[] = {
    {{V_AENDERUNGSGRUND, V_WKZ_ALT},
     [](R& r) { return !is(v(r, V_WKZ_ALT), 999) && !is(v(r, V_AENDERUNGSGRUND), 888); },
     "Diese Wagniskennziffer gibt es nicht in diesem Tarif"},
    {{V_WAGNISSTAeRKE_NORK, V_WKZ},
     [](R& r) { return is_one_of(v(r, V_WKZ), {571, 581, 582, 591, 712}) && le(v(r, V_WAGNISSTAeRKE_NORK), 100); },
     "Zul\xe4ssiges Gesamtgewicht pr\xfc" "fen, da Eingabe unter 100 KG!"},
};

// The first entry is the one rule that overrides the default report code. The age and holding-time
// rules stand here because kVehicleAge leaves out 112.
const plausibility_rule kPrivateCar[] = {
    {{V_FAHRLEISTUNG_NORK}, [](R& r) { return lt(v(r, V_FAHRLEISTUNG_NORK), 100); },
     "'Bitte Jahreskilometer pr\xfc" "fen, da Eingabe unter 100 km !'", RC_PLAUSIBILITY_SINGLE},
    {{V_KFZ_ALTER}, [](R& r) { return lt(v(r, V_KFZ_ALTER), 0); }, "Fahrzeugalter bei Erwerb ist negativ!"},
    {{V_HALTEDAUER}, [](R& r) { return lt(v(r, V_HALTEDAUER), 0); }, "Besitzdauer negativ"},
    {{V_ALTER_PARTNER, V_GESCHLECHT_PARTNER, V_MITGLIEDSART, V_TARIFGENERATION},
     [](R& r) {
       // This rule and the next allow ages 16 to 99 inclusive: 15 fails here, 100 there. A
       // GESCHLECHT_PARTNER outside 1 to 3 skips both, so the partner's age does not matter then.
       return is(v(r, V_MITGLIEDSART), 61) && is_one_of(v(r, V_GESCHLECHT_PARTNER), {1, 2, 3}) &&
              lt(v(r, V_ALTER_PARTNER), 16) && ge(v(r, V_TARIFGENERATION), 7);
     },
     "alter_partner ist kleiner als 16"},
    {{V_ALTER_PARTNER, V_GESCHLECHT_PARTNER, V_MITGLIEDSART, V_TARIFGENERATION},
     [](R& r) {
       return is(v(r, V_MITGLIEDSART), 61) && is_one_of(v(r, V_GESCHLECHT_PARTNER), {1, 2, 3}) &&
              gt(v(r, V_ALTER_PARTNER), 99) && ge(v(r, V_TARIFGENERATION), 7);
     },
     "alter_partner ist gr\xf6\xdf" "er als 99"},
};

const plausibility_rule kDriverCircle[] = {
    {{V_AENDERUNGSGRUND, V_FAHRERKREIS, V_MITGLIEDSART},
     [](R& r) {
       // Driver circles 7 to 9 need change reason 28 when MITGLIEDSART is 61; other member kinds
       // pass with them.
       return is_one_of(v(r, V_FAHRERKREIS), {7, 8, 9}) && !is(v(r, V_AENDERUNGSGRUND), 28) &&
              is(v(r, V_MITGLIEDSART), 61);
     },
     "Bitte korrekten Fahrerkreis gem\xe4\xdf AKB ausw\xe4hlen."},
};

// Runs the smaller tables one after another and returns false at the first report. Each guard
// checks its own operands, because run[] reads without looking at the computed flag and a table
// that was skipped has checked nothing.
bool check_further_rules(R& run) {
  if (!run_rules(run, kGeneral)) return false;

  if (!run.operands({V_AENDERUNGSGRUND})) return false;
  // These four reasons skip all three tables, but the holder rules can still run further down.
  if (!is_one_of(run[V_AENDERUNGSGRUND], {888, 2, 35, 39})) {
    if (!run_rules(run, kOutsideChangeReason888) || !run_rules(run, kHolderRules) ||
        !run_rules(run, kDiscountProtection)) {
      return false;
    }
  }

  if (!run.operands({V_WKZ_NORK})) return false;
  // With one of the four change reasons the holder rules run here for the first time. Where
  // normalise_inputs turned WKZ 812 into 112, WKZ_NORK still holds 812, so such a contract takes
  // this path and kPrivateCar below as well.
  if (!is(run[V_WKZ_NORK], 112)) {
    if (!run_rules(run, kHolderRules) || !run_rules(run, kMotorcyclePower)) return false;
  }

  if (!run.operands({V_TARIFGENERATION_NORK})) return false;
  if (ge(run[V_TARIFGENERATION_NORK], 5)) {
    if (!run.operands({V_WKZ_NORK})) return false;
    // Must come before kGeneration5, whose first rule has WKZ_ALT as an operand and rejects a
    // lookup result other than 999 unless the change reason is 888.
    run.set(V_WKZ_ALT, run.look(range_lookup8_0021));
    if (!run_rules(run, kGeneration5)) return false;
  }

  if (!run.operands({V_WKZ})) return false;
  if (is(run[V_WKZ], 112)) {
    if (!run_rules(run, kPrivateCar)) return false;
    if (!run.operands({V_TARIFGENERATION_NORK, V_WKZ_NORK})) return false;
    // Brings in the holder rules for 112 below generation 7. With one of the four change reasons,
    // WKZ_NORK 112 and generation 7, they are not run at all.
    if (lt(run[V_TARIFGENERATION_NORK], 7) && is(run[V_WKZ_NORK], 112)) {
      if (!run_rules(run, kHolderRules)) return false;
    }
  }
  return run_rules(run, kDriverCircle);
}

}  // namespace

// && keeps the further rules from running once the main table has reported, so the first conflict
// stays the one in the error record.
bool check_plausibility(model_run& run) { return run_rules(run, kFehlerpruefung) && check_further_rules(run); }
