// Common plausibility rules of contract, holder, cover and vehicle, run for
// every tariff version before anything is rated.
#include "tariff_current/model/blocks.h"
#include "tariff_current/model/rule_table.h"

namespace tarvo_model {

namespace {
// True only when all five birth dates are zero or negative, so a single positive date is enough to
// satisfy the two driver rules in the table below.
bool no_driver(const model_state& m) {
  return m[GEBURTSDATUM_FAHRER_VN] <= 0 && m[GEBURTSDATUM_PARTNER] <= 0 &&
         m[GEBURTSDATUM_JUeNGSTER_M] <= 0 && m[GEBURTSDATUM_JUeNGSTER_W] <= 0 &&
         m[GEBURTSDATUM_AELTESTER] <= 0;
}
// Shares no code with trailer(), so a WKZ reaches at most one of the two body type lookups, each
// of which uses its own range table.
bool truck(double wkz) { return one_of(wkz, {251, 261, 272, 351, 359, 361, 372, 382}); }
bool trailer(double wkz) { return one_of(wkz, {572, 581, 582, 591}); }
// SPARTE 70 belongs to this set and to not_full_own_damage(). A clause limited to liability is
// therefore refused for 20 and 70, and one limited to full own damage for 10 and 70.
bool own_damage(const model_state& m) { return m[SPARTE] == 20 || m[SPARTE] == 70; }
bool not_full_own_damage(const model_state& m) { return m[SPARTE] == 10 || m[SPARTE] == 70; }

// The literal is split after \xe4 because a hex escape takes in every hex digit that follows.
// Joined up, the f of the next part would become part of the escape. Other messages are split
// before b, d and f for the same reason.
const char kNoGfHolder[] = "Ein abweichender Halter beim Gesch\xe4" "ftsf\xfchrerfahrzeug ist nicht erlaubt.";
const char kOneDriver[] = "Mindestens ein Fahrer muss angegeben werden.";
const char kNewValue[] = "Bitte Neuwert eingeben.";

// An entry holds the fields its predicate reads, the predicate, a code and a message. The
// predicate returns true when the input is to be reported. Keep the field list in step with the
// predicate. Since a report ends the call, the order decides which message the user sees when
// several entries apply.
const plausibility_rule kContractRules[] = {
    {{FAHRLEISTUNG_NORK, WKZ_NORK, ZWEITWAGEN},
     [](model_state& m) {
       // Must stay ahead of the general 12,000 km rule further down, which also matches these
       // codes but has another message. With 12,001 km, WKZ 3 is reported here and WKZ 112 only
       // there; exactly 12,000 km passes both.
       return m[ZWEITWAGEN] == 1 && m[FAHRLEISTUNG_NORK] > 12000 &&
              one_of(m[WKZ_NORK], {3, 14, 24, 30, 31, 127});
     },
     21, "Die Zweitwagenregelung ist bei einer Fahrleistung \xfc" "ber 12.000 km nicht zul\xe4ssig."},
    guard({TARIFGENERATION_NORK, WKZ_NORK},
          [](model_state& m) {
            // Built by guard() with code 1 and no message. By the contract in blocks.h a pending
            // code 1 does not stop the block, so the entries below still run. Generation 22 is not
            // affected, 23 is.
            return one_of(m[WKZ_NORK], {115, 117, 120, 250, 350, 450, 650, 700}) &&
                   m[TARIFGENERATION_NORK] > 22;
          },
          1),
    {{GARAGE}, [](model_state& m) { return m[GARAGE] == 2; }, 21,
     "Abstellplatz Carport f\xfcr Oldtimer nicht erlaubt."},
    {{AENDERUNGSGRUND, ZAHLWEISE_NORK},
     [](model_state& m) { return m[AENDERUNGSGRUND] == 94 && m[ZAHLWEISE_NORK] != 47; }, 21,
     "Ein kurzfristiger Vertrag ist nur mit Zahlweise Einmalbeitrag anzulegen."},
    {{GEBURTSDATUM_GESCHAEFTSFUEHRER, TARIF, VN_HALTER},
     [](model_state& m) {
       // Dates are numbers of the form YYYYMMDD, so the comparison with 19000000 means that a
       // birth date was really given; 0 does not count as one.
       return m[TARIF] >= 201210 && m[GEBURTSDATUM_GESCHAEFTSFUEHRER] > 19000000 &&
              one_of(m[VN_HALTER], {1, 3, 4, 5, 6});
     },
     21, kNoGfHolder},
    {{AENDERUNGSGRUND, GEBURTSDATUM_GESCHAEFTSFUEHRER, VN_HALTER},
     [](model_state& m) {
       // Applies the same ban without a tariff limit, but only for four change reasons. With TARIF
       // 201110, reason 39, a manager born 19700101 and VN_HALTER 3, the entry above stays silent
       // and this one reports.
       return one_of(m[AENDERUNGSGRUND], {1, 2, 39, 70}) &&
              m[GEBURTSDATUM_GESCHAEFTSFUEHRER] > 19000000 && one_of(m[VN_HALTER], {1, 3, 4, 5, 6});
     },
     21, kNoGfHolder},
    {{TARIFGENERATION_NORK, VN_HALTER},
     [](model_state& m) {
       // Holder 6 is refused for every MITGLIEDSART in generations 17 to 24. From 25 on the next
       // entry takes over and refuses it only for MITGLIEDSART 61.
       return m[TARIFGENERATION_NORK] >= 17 && m[TARIFGENERATION_NORK] < 25 && m[VN_HALTER] == 6;
     },
     21, "Abweichender Halter = Firma ist nicht erlaubt."},
    {{MITGLIEDSART, TARIFGENERATION_NORK, VN_HALTER},
     [](model_state& m) {
       return m[TARIFGENERATION_NORK] >= 25 && m[MITGLIEDSART] == 61 && m[VN_HALTER] == 6;
     },
     21, "Diese Halterart darf nur bei Firmenkunden verwendet werden."},
    {{FAHRERKREIS, GEBURTSDATUM_AELTESTER, GEBURTSDATUM_FAHRER_VN, GEBURTSDATUM_JUeNGSTER_M,
      GEBURTSDATUM_JUeNGSTER_W, GEBURTSDATUM_PARTNER, MITGLIEDSART, TARIF, TARIFGENERATION,
      WKZ_NORK},
     [](model_state& m) {
       // The driver dates count only while FAHRERKREIS is below 2; from 2 on, a contract without
       // any birth date passes.
       return m[TARIF] >= 201110 && m[TARIFGENERATION] >= 11 && m[MITGLIEDSART] == 61 &&
              one_of(m[WKZ_NORK], {3, 30, 31, 112}) && m[FAHRERKREIS] < 2 && no_driver(m);
     },
     21, kOneDriver},
    {{FAHRERKREIS, GEBURTSDATUM_AELTESTER, GEBURTSDATUM_FAHRER_VN, GEBURTSDATUM_JUeNGSTER_M,
      GEBURTSDATUM_JUeNGSTER_W, GEBURTSDATUM_PARTNER, MITGLIEDSART, TARIF, WKZ_NORK},
     [](model_state& m) {
       // Repeats the driver check for WKZ 112 without the generation limit. It matters for
       // generations below 11: with TARIF 201110 and generation 10 the entry above does not apply,
       // but this one does.
       return m[TARIF] >= 201110 && m[MITGLIEDSART] == 61 && m[WKZ_NORK] == 112 &&
              m[FAHRERKREIS] < 2 && no_driver(m);
     },
     21, kOneDriver},
    {{MITGLIEDSART, PRODUKT},
     [](model_state& m) { return m[PRODUKT] == 15 && m[MITGLIEDSART] != 61; }, 21,
     "Bei Firmen muss der Vertrag mit Produkt YBN angelegt werden."},
    {{SSB_SLG}, [](model_state& m) { return m[SSB_SLG] < 10; }, 21, "Die Deckung fehlt."},
    {{SPARTE, SSB_SLG}, [](model_state& m) { return m[SPARTE] >= 20 && m[SSB_SLG] < 21; }, 21,
     "Bitte Selbstbeteiligung eingeben."},
    {{ZAHLWEISE_NORK}, [](model_state& m) { return !one_of(m[ZAHLWEISE_NORK], {47, 48, 49, 50, 51}); },
     21, "Bitte Zahlweise ohne Ratenzuschlag ausw\xe4hlen."},
    {{SPARTE, WAGNISSTAeRKE, WKZ},
     [](model_state& m) { return m[WKZ] == 826 && m[WAGNISSTAeRKE] < 1000 && m[SPARTE] == 10; },
     21, kNewValue},
    {{SPARTE, WAGNISSTAeRKE_NORK, WKZ},
     [](model_state& m) {
       // A value of 999 is reported and 1000 passes. SPARTE 10 is not asked for a value here,
       // because own_damage() covers only 20 and 70.
       return one_of(m[WKZ], {127, 172, 450, 541, 702, 781, 782, 783, 784, 785, 821, 822, 824, 825}) &&
              m[WAGNISSTAeRKE_NORK] < 1000 && own_damage(m);
     },
     21, kNewValue},
    {{WAGNISSTAeRKE_NORK, WKZ},
     [](model_state& m) {
       // The bound is inclusive: 100 is reported and 101 passes. A value of 0 is caught as well.
       return one_of(m[WKZ], {571, 581, 582, 591, 712}) && m[WAGNISSTAeRKE_NORK] <= 100;
     },
     21, "Zul\xe4ssiges Gesamtgewicht pr\xfc" "fen, da Eingabe unter 100 kg!"},
    {{FAHRLEISTUNG_NORK, ZWEITWAGEN},
     [](model_state& m) { return m[ZWEITWAGEN] == 1 && m[FAHRLEISTUNG_NORK] < 100; }, 21,
     "Zweitwagenregelung: bitte Jahreskilometer eingeben."},
    {{FAHRLEISTUNG_NORK, ZWEITWAGEN},
     [](model_state& m) { return m[ZWEITWAGEN] == 1 && m[FAHRLEISTUNG_NORK] > 12000; }, 21,
     "Zweitwagenregelung gilt nur bis 12.000 Jahreskilometer."},
    {{VN_HALTER, ZWEITWAGEN}, [](model_state& m) { return m[ZWEITWAGEN] == 1 && m[VN_HALTER] == 1; },
     21, "Zweitwagenregelung nicht mit abweichendem Halter m\xf6glich."},
    {{TARIFGRUPPE, VN_HALTER}, [](model_state& m) { return m[TARIFGRUPPE] == 13 && m[VN_HALTER] == 1; },
     21, "Werksangeh\xf6rigenrabatt nicht mit abweichendem Halter m\xf6glich."},
    {{AUFBAUART_NORK, WKZ},
     [](model_state& m) { return truck(m[WKZ]) && m.lookup(range_lookup_0002) != m[AUFBAUART_NORK]; },
     21, "Aufbauart passt nicht zur Wagniskennziffer (LKW)."},
    {{AUFBAUART_NORK, WKZ},
     [](model_state& m) { return trailer(m[WKZ]) && m.lookup(range_lookup_0001) != m[AUFBAUART_NORK]; },
     21, "Aufbauart passt nicht zur Wagniskennziffer (Anh\xe4nger)."},
    {{AUFBAUART_NORK, WKZ},
     [](model_state& m) { return (truck(m[WKZ]) || trailer(m[WKZ])) && m[AUFBAUART_NORK] <= 0; }, 21,
     "Bitte Aufbauart eingeben."},
    {{GEFAHRGUT_NORK, WKZ},
     [](model_state& m) {
       // Only a negative value counts as not entered; 0 is accepted as an answer. The list differs
       // from truck() and trailer(): it adds 401, 411 and 462 and leaves out 359, 382 and 582, so
       // don't replace it with those helpers.
       return one_of(m[WKZ], {251, 261, 272, 351, 361, 372, 401, 411, 462, 572, 581, 591}) &&
              m[GEFAHRGUT_NORK] < 0;
     },
     21, "Bitte Gefahrgut eingeben."},
    {{KLAUSEL_ERDB, SPARTE}, [](model_state& m) { return m[KLAUSEL_ERDB] == 1 && own_damage(m); }, 21,
     "Erd-, Bearbeitungs- und Oberleitungssch\xe4" "den sind nur in der Haftpflicht versicherbar."},
    {{KLAUSEL_ERDUO, SPARTE}, [](model_state& m) { return m[KLAUSEL_ERDUO] == 1 && own_damage(m); }, 21,
     "Erd- und Oberleitungssch\xe4" "den sind nur in der Haftpflicht versicherbar."},
    {{KLAUSEL_GAP, SPARTE},
     [](model_state& m) { return m[KLAUSEL_GAP] == 1 && not_full_own_damage(m); }, 21,
     "Die Gapdeckung gibt es nur in Vollkasko."},
    {{KLAUSEL_BBB, SPARTE},
     [](model_state& m) { return m[KLAUSEL_BBB] == 1 && not_full_own_damage(m); }, 21,
     "Brems-, Betriebs- und Bruchsch\xe4" "den gibt es nur in Vollkasko."},
    {{KLAUSEL_BBB, WKZ}, [](model_state& m) { return m[KLAUSEL_BBB] == 1 && m[WKZ] == 541; }, 21,
     "Brems-, Betriebs- und Bruchsch\xe4" "den nicht f\xfcr WKZ 541."},
    {{KLAUSEL_BBB, TARIFGENERATION_NORK, WKZ},
     [](model_state& m) {
       // Up to generation 21 every WKZ below 251 is refused, 112 included. The next entry covers
       // generation 22 onwards and lets 112 through, so WKZ 112 fails in generation 21 and passes
       // in 22.
       return m[KLAUSEL_BBB] == 1 && m[WKZ] < 251 && m[TARIFGENERATION_NORK] < 22;
     },
     21, "Brems-, Betriebs- und Bruchsch\xe4" "den gibt es nur f\xfcr Wagnisse ab WKZ 251."},
    {{KLAUSEL_BBB, TARIFGENERATION_NORK, WKZ},
     [](model_state& m) {
       return m[KLAUSEL_BBB] == 1 && m[WKZ] < 251 && m[WKZ] != 112 && m[TARIFGENERATION_NORK] > 21;
     },
     21, "Brems-, Betriebs- und Bruchsch\xe4" "den k\xf6nnen f\xfcr dieses Wagnis nicht abgeschlossen werden."},
    {{KLAUSEL_ERDB, WKZ}, [](model_state& m) { return m[KLAUSEL_ERDB] == 1 && m[WKZ] < 251; }, 21,
     "Erd- und Bearbeitungssch\xe4" "den nur f\xfcr Wagnisse ab WKZ 251."},
    {{KLAUSEL_ERDUO, WKZ}, [](model_state& m) { return m[KLAUSEL_ERDUO] == 1 && m[WKZ] < 251; }, 21,
     "Erd-, Oberleitungs- und Bearbeitungssch\xe4" "den nur f\xfcr Wagnisse ab WKZ 251."},
    {{PRODUKT, WKZ_NORK},
     [](model_state& m) {
       return m[PRODUKT] == 15 && one_of(m[WKZ_NORK], {63, 72, 140, 150, 162, 163, 172, 272, 372, 382,
                                                       432, 462, 572, 715, 718});
     },
     21, "Die eingegebene WKZ muss im Produkt YBN bearbeitet werden."},
    {{ANTRIEBSART, TARIFGENERATION_NORK, WKZ_NORK},
     [](model_state& m) {
       // Zero and negative values both count as no choice. Earlier generations are not asked for
       // the drive type.
       return m[WKZ_NORK] == 112 && m[TARIFGENERATION_NORK] >= 22 && m[ANTRIEBSART] < 1;
     },
     21, "Bitte Antriebsart ausw\xe4hlen."},
};
}  // namespace

// The span only refers to the static table and owns nothing. It shows callers the same entries, in
// the same order, that run_contract_checks() runs.
std::span<const plausibility_rule> contract_rules() { return kContractRules; }

bool run_contract_checks(model_state& m) { return run_rules(m, kContractRules); }

}  // namespace tarvo_model
