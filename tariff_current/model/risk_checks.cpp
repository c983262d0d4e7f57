// Common plausibility rules of mileage, vehicle age, retired and new risk
// codes, courier use, accompanied driving, driver circles and ages: the
// last checks before the tariff start checks. The first rule reports code
// 20, all others code 21.
#include "tariff_current/model/blocks.h"
#include "tariff_current/model/rule_table.h"

namespace tarvo_model {

namespace {
// Checks the risk data of a request against one ordered table. A rule names the fields it reads, a
// predicate that is true when the input is to be reported, a code and a German message. Guards sit
// in the same table and carry a count of the entries behind them, so the position of a rule
// matters. run_risk_checks hands the table to run_rules and returns its result, while risk_rules
// exposes the same table as a span. The two small predicates hold code sets that several rules
// share; a rule using one must list the field it reads.
bool adult_car_risk(const model_state& m) {
  return one_of(m[WKZ], {3, 14, 18, 24, 28, 30, 31, 112, 127});
}
// Reads FAHRERKREIS, so the rules calling it name that field in their own list. Changing the set
// changes all four rules on accompanied driving that use it.
bool accompanied_circle(const model_state& m) { return one_of(m[FAHRERKREIS], {4, 5, 6}); }

// Shared by the three first-registration rules, so their wording stays the same.
const char kFirstRegistration[] = "Bitte Erstzulassungsdatum eingeben.";

// Messages are single-byte Latin-1 text. A literal is split after an escape when the next letter
// is a hex digit: without the split in "pr\xfc" "fen" the f and e would be read as part of the
// escape. Before letters such as h or r no split is needed. When adding or removing an entry
// behind a guard, adjust the guard's count; the 6 further down matches the messages numbered 1) to
// 6).
const plausibility_rule kRiskRules[] = {
    guard({WKZ},
          [](model_state& m) {
            // Belongs to the mileage rule directly behind it, as the count of 1 shows, and tests
            // WKZ, whereas the next two guards test WKZ_NORK.
            return one_of(m[WKZ], {3, 30, 31, 72, 112, 127, 172, 251, 261, 272, 351, 361, 372, 382,
                                   401, 411, 621, 651, 661});
          },
          1),
    {{FAHRLEISTUNG_NORK}, [](model_state& m) { return m[FAHRLEISTUNG_NORK] < 100; }, 20,
     "'Bitte Jahreskilometer pr\xfc" "fen. Eingabe unter 100 km!'"},
    guard({WKZ_NORK},
          [](model_state& m) {
            // Ties the negative vehicle age check that follows to these codes.
            return one_of(m[WKZ_NORK], {3, 12, 14, 16, 18, 22, 24, 26, 28, 30, 31, 112, 127});
          },
          1),
    {{KFZ_ALTER}, [](model_state& m) { return m[KFZ_ALTER] < 0; }, 21,
     "Das Fahrzeugalter beim Erwerb kann nicht negativ sein."},
    guard({WKZ_NORK}, [](model_state& m) { return m[WKZ_NORK] != 112; }, 6),
    {{WKZ_NORK}, [](model_state& m) { return m[WKZ_NORK] == 1; }, 21,
     "1)Krad pr\xfc" "fen: Die Wagniskennziffer 001 f\xfcr Kleinkraftr\xe4" "der gibt es nicht mehr. "
     "Bitte Wagniskennziffer 003 verwenden."},
    {{WAGNISSTAeRKE_NORK, WKZ_NORK},
     [](model_state& m) {
       // The limit itself is allowed: a value of 11 passes, 12 is reported.
       return one_of(m[WKZ_NORK], {12, 14, 16, 18, 22, 24, 26, 28}) && m[WAGNISSTAeRKE_NORK] > 11;
     },
     21,
     "2)Krad pr\xfc" "fen: Das Krad hat mehr als 11 Kilowatt. Bitte verwenden Sie die "
     "Wagniskennziffer 003."},
    {{AENDERUNGSGRUND, PRAeMIENSTICHTAG, TARIFGENERATION_NORK, WKZ_NORK},
     [](model_state& m) {
       // Dates are numbers in the form YYYYMMDD, so comparing them compares calendar order, and 1
       // April 2013 itself is included. Change reason 2 is exempt. Code 12 also meets an
       // unconditional rule further down, while 16 and 18 are sent to 014 only here.
       return one_of(m[WKZ_NORK], {12, 16, 18}) && m[TARIFGENERATION_NORK] >= 13 &&
              m[PRAeMIENSTICHTAG] >= 20130401 && m[AENDERUNGSGRUND] != 2;
     },
     21, "3)Krad pr\xfc" "fen: Bitte verwenden Sie die Wagniskennziffer 014."},
    {{AENDERUNGSGRUND, PRAeMIENSTICHTAG, TARIFGENERATION_NORK, WKZ_NORK},
     [](model_state& m) {
       // Counterpart of the previous rule for the codes that move to 024. Here 22 is the code with
       // an unconditional rule below.
       return one_of(m[WKZ_NORK], {22, 26, 28}) && m[TARIFGENERATION_NORK] >= 13 &&
              m[PRAeMIENSTICHTAG] >= 20130401 && m[AENDERUNGSGRUND] != 2;
     },
     21, "4)Krad pr\xfc" "fen: Bitte verwenden Sie die Wagniskennziffer 024."},
    {{PRAeMIENSTICHTAG, TARIFGENERATION_NORK, WKZ_NORK},
     [](model_state& m) {
       return m[WKZ_NORK] == 14 && m[TARIFGENERATION_NORK] < 13 && m[PRAeMIENSTICHTAG] < 20130401;
     },
     21,
     "5)Krad pr\xfc" "fen: Die Wagniskennziffer 014 ist ab 01.04.2013 und ab Tarifgeneration 13 "
     "verwendbar."},
    {{PRAeMIENSTICHTAG, TARIFGENERATION_NORK, WKZ_NORK},
     [](model_state& m) {
       return m[WKZ_NORK] == 24 && m[TARIFGENERATION_NORK] < 13 && m[PRAeMIENSTICHTAG] < 20130401;
     },
     21,
     "6)Krad pr\xfc" "fen: Die Wagniskennziffer 024 ist ab 01.04.2013 und ab Tarifgeneration 13 "
     "verwendbar."},
    {{KLAUSEL_RABATTSCHUTZ, SPARTE, WKZ},
     [](model_state& m) {
       return (m[SPARTE] == 10 || m[SPARTE] == 20) && one_of(m[KLAUSEL_RABATTSCHUTZ], {2, 3, 4}) &&
              m[WKZ] != 112;
     },
     21, "Rabattschutz wird nur f\xfcr PKW angeboten."},
    {{WKZ_NORK}, [](model_state& m) { return m[WKZ_NORK] == 63; }, 21,
     "Bitte verwenden Sie die Wagniskennziffer 072."},
    {{WKZ_NORK}, [](model_state& m) { return m[WKZ_NORK] == 717; }, 21,
     "Bitte verwenden Sie die Wagniskennziffer 172."},
    {{WKZ_NORK}, [](model_state& m) { return m[WKZ_NORK] == 141; }, 21,
     "Bitte verwenden Sie die Wagniskennziffer 140."},
    {{WKZ_NORK}, [](model_state& m) { return m[WKZ_NORK] == 159; }, 21,
     "Bitte verwenden Sie die Wagniskennziffer 150."},
    {{WKZ_NORK}, [](model_state& m) { return m[WKZ_NORK] == 162; }, 21,
     "Bitte verwenden Sie die Wagniskennziffer 163."},
    {{WKZ_NORK}, [](model_state& m) { return m[WKZ_NORK] == 12; }, 21,
     "Bitte verwenden Sie die Wagniskennziffer 014."},
    {{WKZ_NORK}, [](model_state& m) { return m[WKZ_NORK] == 22; }, 21,
     "Bitte verwenden Sie die Wagniskennziffer 024."},
    {{WKZ_NORK}, [](model_state& m) { return m[WKZ_NORK] == 823; }, 21,
     "Bitte verwenden Sie die Wagniskennziffer 824."},
    {{WKZ},
     [](model_state& m) {
       // Tests WKZ, while the rules above that name a replacement code test WKZ_NORK. These codes
       // share one message without a successor.
       return one_of(m[WKZ], {202, 262, 301, 302, 303, 304, 311, 313, 314, 322, 332, 362, 422, 501,
                              502, 503, 504, 511, 513, 514, 522, 532, 562, 702});
     },
     21, "Die ausgew\xe4hlte Wagniskennziffer ist nicht mehr zugelassen."},
    {{ERSTZULASSUNG, TARIFGENERATION_NORK, WKZ_NORK},
     [](model_state& m) {
       // A date before 1 January 1900 counts as not entered, so a field left at 0 is reported.
       // Generations below 13 are not asked for it.
       return m[WKZ_NORK] == 451 && m[TARIFGENERATION_NORK] >= 13 && m[ERSTZULASSUNG] < 19000101;
     },
     21, kFirstRegistration},
    {{ERSTZULASSUNG, TARIFGENERATION_NORK, WKZ_NORK},
     [](model_state& m) {
       return m[WKZ_NORK] == 452 && m[TARIFGENERATION_NORK] >= 22 && m[ERSTZULASSUNG] < 19000101;
     },
     21, kFirstRegistration},
    {{ERSTZULASSUNG, TARIFGENERATION_NORK, WKZ_NORK},
     [](model_state& m) {
       // Same test as for 451 and 452, but only from generation 23.
       return one_of(m[WKZ_NORK], {120, 250, 350, 650}) && m[TARIFGENERATION_NORK] >= 23 &&
              m[ERSTZULASSUNG] < 19000101;
     },
     21, kFirstRegistration},
    {{PRAeMIENSTICHTAG_ORIGINAL, TARIFGENERATION_NORK, WKZ_NORK},
     [](model_state& m) {
       // Uses PRAeMIENSTICHTAG_ORIGINAL, unlike the motorcycle rules. 20170930 is reported and
       // 20171001 passes.
       return m[WKZ_NORK] == 452 && m[TARIFGENERATION_NORK] >= 22 &&
              m[PRAeMIENSTICHTAG_ORIGINAL] < 20171001;
     },
     21, "Das Wagnis 452 kann erst ab dem 01.10.2017 ausgew\xe4hlt werden."},
    {{PRAeMIENSTICHTAG_ORIGINAL, TARIFGENERATION_NORK, WKZ_NORK},
     [](model_state& m) {
       return one_of(m[WKZ_NORK], {120, 250, 350, 650}) && m[TARIFGENERATION_NORK] >= 23 &&
              m[PRAeMIENSTICHTAG_ORIGINAL] < 20180501;
     },
     21, "Das Wagnis kann erst ab dem 01.05.2018 ausgew\xe4hlt werden."},
    {{PRAeMIENSTICHTAG_ORIGINAL, TARIFGENERATION_NORK, WKZ_NORK},
     [](model_state& m) {
       // The limit date again passes: 20180930 is reported, 20181001 is not.
       return m[WKZ_NORK] == 700 && m[TARIFGENERATION_NORK] >= 24 &&
              m[PRAeMIENSTICHTAG_ORIGINAL] < 20181001;
     },
     21, "Das Wagnis kann erst ab dem 01.10.2018 ausgew\xe4hlt werden."},
    {{NUTZUNGSART, WKZ_NORK},
     [](model_state& m) { return m[NUTZUNGSART] == 8 && one_of(m[WKZ_NORK], {251, 351, 401, 581}); },
     21, "Die Nutzung ist Kurier- und Paketdienst, bitte Wagniskennziffer \xe4ndern."},
    {{BETRIEBSART, WKZ_NORK},
     [](model_state& m) {
       // Repeats the code list of the NUTZUNGSART rule above, so a change to one list usually
       // belongs in the other as well.
       return one_of(m[BETRIEBSART], {10017, 1001700, 1001701}) &&
              one_of(m[WKZ_NORK], {251, 351, 401, 581});
     },
     21, "Betriebsart = Kurier- und Paketdienst, Wagniskennziffer entspricht nicht der Betriebsart."},
    {{GEBURTSDATUM_BEGLEITETESFAHREN, PRAeMIENSTICHTAG_ORIGINAL},
     [](model_state& m) {
       // The dates are subtracted as plain numbers, where 10000 stands for one year; the result is
       // not a count of days. A birth date of 20000615 against 20190615 gives 190000 and is
       // reported, against 20180615 it gives 180000 and passes. The test for > 0 keeps a missing
       // birth date, whose difference would be huge, from being reported.
       return m[GEBURTSDATUM_BEGLEITETESFAHREN] > 0 &&
              m[PRAeMIENSTICHTAG_ORIGINAL] - m[GEBURTSDATUM_BEGLEITETESFAHREN] >= 189000;
     },
     21, "Begleiteter Fahrer ist \xe4lter als 18, bitte pr\xfc" "fen."},
    {{GEBURTSDATUM_BEGLEITETESFAHREN, PRAeMIENSTICHTAG_ORIGINAL},
     [](model_state& m) {
       // 160000 means sixteen full years: born 20020615, the date 20180615 passes and 20180614
       // gives 159999 and is reported. A birth date after the reference date gives a negative
       // difference and is reported too. A birth date of 0 passes without a test of its own,
       // because the difference is then far above the limit.
       return m[PRAeMIENSTICHTAG_ORIGINAL] - m[GEBURTSDATUM_BEGLEITETESFAHREN] < 160000;
     },
     21, "Bitte Geburtsdatum des Teilnehmers am begleiteten Fahren korrigieren."},
    {{AENDERUNGSGRUND, ALTER_VN, FAHRERKREIS},
     [](model_state& m) {
       return accompanied_circle(m) && m[AENDERUNGSGRUND] == 1 && m[ALTER_VN] > 20;
     },
     21,
     "Die Sondereinstufung f\xfcr VN - ehemaliger Teilnehmer am begleiteten Fahren - gilt nur bis "
     "zum Alter 19."},
    {{FAHRERKREIS, WKZ_NORK},
     [](model_state& m) { return accompanied_circle(m) && m[WKZ_NORK] != 112; }, 21,
     "Die Sondereinstufung SF 1 - Teilnehmer am begleiteten Fahren - ist nur f\xfcr PKW zul\xe4ssig."},
    {{FAHRERKREIS, MITGLIEDSART},
     [](model_state& m) { return accompanied_circle(m) && m[MITGLIEDSART] != 61; }, 21,
     "Die Sondereinstufung - Teilnehmer am begleiteten Fahren - gilt nicht f\xfcr Firmen."},
    {{FAHRERKREIS, TARIF}, [](model_state& m) { return accompanied_circle(m) && m[TARIF] != 201010; },
     21, "Die Sondereinstufung - Teilnehmer am begleiteten Fahren - gilt nur f\xfcr Tarif 10/2010."},
    {{FAHRERKREIS, GEBURTSDATUM_GESCHAEFTSFUEHRER, NUTZUNGSART},
     [](model_state& m) {
       // The rule applies only when a managing director's birth date is present; a field left at 0
       // fails the last comparison and nothing is reported.
       return m[FAHRERKREIS] != 1 && m[NUTZUNGSART] == 3 &&
              m[GEBURTSDATUM_GESCHAEFTSFUEHRER] > 19100000;
     },
     21, "Beim Gesch\xe4" "ftsf\xfchrerfahrzeug sind keine beliebigen Fahrer zugelassen."},
    {{FAHRERKREIS, MITGLIEDSART},
     [](model_state& m) { return m[MITGLIEDSART] != 61 && !one_of(m[FAHRERKREIS], {0, 1, 2, 3}); },
     21, "Keine beliebigen Fahrer bei Firmen zul\xe4ssig."},
    {{ALTER_PARTNER, GEBURTSDATUM_PARTNER, MITGLIEDSART},
     [](model_state& m) {
       // The birth date test shows that a partner was entered at all. Without it, a request with
       // no partner and an age of 0 would be reported as under 16.
       return m[MITGLIEDSART] == 61 && m[GEBURTSDATUM_PARTNER] > 19100000 && m[ALTER_PARTNER] < 16;
     },
     21, "Der Partner ist j\xfcnger als 16 Jahre."},
    {{ALTER_PARTNER, GEBURTSDATUM_PARTNER, MITGLIEDSART},
     [](model_state& m) {
       // 110 is still accepted, 111 is reported.
       return m[MITGLIEDSART] == 61 && m[GEBURTSDATUM_PARTNER] > 19100000 && m[ALTER_PARTNER] > 110;
     },
     21, "Der Partner ist \xe4lter als 110 Jahre."},
    {{ALTER_VN, MITGLIEDSART, WKZ},
     [](model_state& m) { return adult_car_risk(m) && m[MITGLIEDSART] == 61 && m[ALTER_VN] <= 0; },
     21, "Das VN-Alter fehlt."},
    {{GEBURTSDATUM_VN, MITGLIEDSART, WKZ},
     [](model_state& m) {
       // Dates up to and including 10010101 count as not entered, which covers 0 as well. The
       // neighbouring rules test the age field, this one the date itself.
       return adult_car_risk(m) && m[MITGLIEDSART] == 61 && m[GEBURTSDATUM_VN] <= 10010101;
     },
     21, "Bitte das VN-Alter eingeben."},
    {{ALTER_VN, MITGLIEDSART, WKZ},
     [](model_state& m) { return adult_car_risk(m) && m[MITGLIEDSART] == 61 && m[ALTER_VN] > 110; },
     21, "Der VN ist \xe4lter als 110 Jahre. Bitte Geburtsdatum pr\xfc" "fen."},
};
}  // namespace

// The span only points at kRiskRules; the table has static storage, so the view stays valid after
// the call.
std::span<const plausibility_rule> risk_rules() { return kRiskRules; }

// Passes the result of run_rules on unchanged, so the caller sees the same true or false.
bool run_risk_checks(model_state& m) { return run_rules(m, kRiskRules); }

}  // namespace tarvo_model
