// The customer value level: defaults of the LUNO and Arvelund lines, the
// factor FAKTOR_KUNDENWERTSTUFE, the output KWS_AUSGABE, and the admissible
// maximum per line, vehicle, version, generation and date (KWS 00 to 33).
#include "tariff_current/model/blocks.h"
#include "tariff_current/model/rule_table.h"
#include "tariff_current/model/statement.h"

namespace tarvo_model {

namespace {
// One default for the customer value level. Rows are tried in table order, while the row number
// serves only to pick out those that Arvelund contracts skip, so renumbering a row changes which
// ones are skipped.
struct default_row {
  int row;   // the row number of the defaults table, for the Arvelund subset
  // A plain function pointer, so the lambdas in the table can't capture anything and must take all
  // they need from the state.
  bool (*holds)(const model_state& m);
  // Percentage written to KWS_EINGABE; negative means a discount. A level of -25 later gives a
  // factor of 0.75.
  double level;
};
// An entered level of 0 can't be told apart from no entry, so both are open to a default.
bool zero(const model_state& m) { return m[KWS_EINGABE] == 0; }
// The first matching row wins, so special cases stand before general ones. WKZ 112 in generation
// 22 starting 20180101 gets -11 from row 4; row 5 would give -8 and row 8 -13.
const default_row kDefaultRows[] = {
    {1, [](const model_state& m) {
       // Covers SF_KLASSE_KH 40 to 81, both ends included. Row 2 is the same case for TARIF
       // 201310.
       return zero(m) && m[WKZ_NORK] == 112 && m[TARIF] == 201210 &&
              m[PRAeMIENSTICHTAG_ORIGINAL] == 20140101 && m[SF_KLASSE_KH] > 39 &&
              m[SF_KLASSE_KH] < 82 && one_of(m[AENDERUNGSGRUND], {1, 37, 96});
     }, -25},
    {2, [](const model_state& m) {
       return zero(m) && m[WKZ_NORK] == 112 && m[TARIF] == 201310 &&
              m[PRAeMIENSTICHTAG_ORIGINAL] == 20140101 && m[SF_KLASSE_KH] > 39 &&
              m[SF_KLASSE_KH] < 82 && one_of(m[AENDERUNGSGRUND], {1, 37, 96});
     }, -25},
    {3, [](const model_state& m) { return zero(m) && m[WKZ_NORK] != 3 && m[TARIFGENERATION_NORK] < 20; },
     -15},
    {4, [](const model_state& m) {
       // Skipped for Arvelund contracts, which then fall through to row 5 and get -8 instead of
       // -11.
       return zero(m) && m[WKZ_NORK] == 112 && m[TARIFGENERATION_NORK] > 21 &&
              m[VERTRAGSBEGINN] == 20180101;
     }, -11},
    {5, [](const model_state& m) { return zero(m) && m[WKZ_NORK] == 112 && m[TARIFGENERATION_NORK] > 20; },
     -8},
    {6, [](const model_state& m) {
       // Writes 0 on top of 0, yet the row is needed: by matching, it keeps rows 7 and 8 from
       // granting a discount. Such a discount would be refused by KWS 30 from TARIF 201710 on.
       return zero(m) && m[WKZ_NORK] != 112 && m[TARIFGENERATION_NORK] > 21 && m[MITGLIEDSART] != 61;
     }, 0},
    {7, [](const model_state& m) {
       // Rows 7 and 8 split at the turn of 2019 to 2020, but 7 needs generation 25 and 8 only 20.
       // With WKZ 251, MITGLIEDSART 61, generation 24 and a start on 20200101, no row matches and
       // the level stays 0.
       return zero(m) && m[WKZ_NORK] != 3 && m[TARIFGENERATION_NORK] > 24 && m[VERTRAGSBEGINN] > 20191231;
     }, -8},
    {8, [](const model_state& m) {
       return zero(m) && m[WKZ_NORK] != 3 && m[TARIFGENERATION_NORK] > 19 && m[VERTRAGSBEGINN] < 20200101;
     }, -13},
    {9, [](const model_state& m) { return zero(m) && m[WKZ_NORK] == 3 && m[TARIFGENERATION_NORK] < 15; },
     -15},
    {10, [](const model_state& m) { return m[WKZ_NORK] == 3 && m[TARIFGENERATION_NORK] >= 15; }, 0},
};

// Returns true even when no row matches; KWS_EINGABE then keeps its value. Row 10 is the one row
// that doesn't test for zero, so it overwrites an entered level with 0 for WKZ 3 from generation
// 15.
bool apply_defaults(model_state& m, bool arvelund) {
  // Happens before the rows are searched, so the counter is reset whether or not a default
  // applies.
  m.set(ANZ_VERTRAeGE_KBN, 0);
  // The row predicates read the state without a check of their own, so this list has to name every
  // field that any row uses.
  NEED(AENDERUNGSGRUND, KWS_EINGABE, MITGLIEDSART, PRAeMIENSTICHTAG_ORIGINAL, SF_KLASSE_KH, TARIF,
       TARIFGENERATION_NORK, VERTRAGSBEGINN, WKZ_NORK);
  for (const default_row& r : kDefaultRows) {
    if (arvelund && (r.row == 1 || r.row == 2 || r.row == 4)) continue;
    if (r.holds(m)) {
      m.set(KWS_EINGABE, r.level);
      // Needed for more than speed. After row 6 has written 0, zero() still holds, and without the
      // break row 7 or 8 could replace that 0 with -8 or -13.
      break;
    }
  }
  return true;
}

// The BAP groups don't overlap: standard, LUNO and Arvelund. A BAP outside them, such as 8, meets
// only the rules that name no group, KWS 00 and KWS 06.
bool standard(const model_state& m) { return one_of(m[BAP], {-1, 0, 1, 2, 5}); }
bool luno(const model_state& m) { return one_of(m[BAP], {3, 4}); }
bool arvelund(const model_state& m) { return one_of(m[BAP], {6, 7}); }
// Has to remain the union of luno() and arvelund(); a code added to one of those must be added
// here too.
bool partner(const model_state& m) { return one_of(m[BAP], {3, 4, 6, 7}); }
bool pkw(const model_state& m) { return m[WKZ_NORK] == 112; }
bool sf_40_81(const model_state& m) { return m[SF_KLASSE_KH] > 39 && m[SF_KLASSE_KH] < 82; }
// Complement of sf_40_81() for whole numbers. Paired rules use the two to give a contract either
// the higher or the lower maximum.
bool sf_outside(const model_state& m) { return m[SF_KLASSE_KH] < 40 || m[SF_KLASSE_KH] > 81; }
// The output step in run_customer_value_level() uses a wider set that also contains 70, so the two
// lists are not interchangeable.
bool reason_new(const model_state& m) { return one_of(m[AENDERUNGSGRUND], {1, 37, 96}); }
// Levels are negative, so a test such as kws(m) < -20 finds discounts above 20 percent; -20 itself
// is still allowed.
double kws(const model_state& m) { return m[KWS_EINGABE]; }
double gen(const model_state& m) { return m[TARIFGENERATION_NORK]; }

// Puts KWS_EINGABE in front of the other fields of a rule. Rules that don't read the level, such
// as KWS 09 and 23, write a plain list, as does KWS 06, which reads nothing else.
#define KWS_READS(...) {KWS_EINGABE, __VA_ARGS__}
// The conditions overlap, and the first hit sets the message. A standard car contract with -22,
// TARIF 201210, generation 14 and date 20130101 meets KWS 01 and KWS 14, and is reported as KWS
// 01.
const plausibility_rule kLevelRules[] = {
    {KWS_READS(WKZ_NORK), [](model_state& m) { return kws(m) < 0 && one_of(m[WKZ_NORK], {120, 250, 350, 650}); },
     21, "KWS 00: Kundenwertstufe f\xfcr die Wagnisse 120, 250, 350, 650 nicht zul\xe4ssig. Bitte korrigieren."},
    {KWS_READS(BAP, PRAeMIENSTICHTAG_ORIGINAL, TARIF, WKZ_NORK),
     [](model_state& m) {
       return kws(m) < -20 && standard(m) && pkw(m) && m[TARIF] == 201210 &&
              m[PRAeMIENSTICHTAG_ORIGINAL] == 20130101;
     },
     21, "KWS 01: Die PKW-Kundenwertstufe zum 01.01.2013 betr\xe4gt maximal 20 Prozent. Bitte korrigieren."},
    {KWS_READS(AENDERUNGSGRUND, BAP, STICHTAG, TARIF, WKZ_NORK),
     [](model_state& m) {
       // KWS 02 and 03 split on the change reason: -15 passes here with reason 5, but with reason
       // 37 it breaks the 10 percent limit of KWS 03.
       return kws(m) < -20 && standard(m) && pkw(m) && m[TARIF] == 201210 && m[STICHTAG] == 2 &&
              !reason_new(m);
     },
     21, "KWS 02: Die PKW-Kundenwertstufe betr\xe4gt maximal 20 Prozent. Bitte korrigieren."},
    {KWS_READS(AENDERUNGSGRUND, BAP, STICHTAG, TARIF, WKZ_NORK),
     [](model_state& m) {
       return kws(m) < -10 && standard(m) && pkw(m) && m[TARIF] == 201210 && m[STICHTAG] == 2 &&
              reason_new(m);
     },
     21, "KWS 03: Die PKW-Kundenwertstufe betr\xe4gt maximal 10 Prozent. Bitte korrigieren."},
    {KWS_READS(BAP, TARIF, WKZ_NORK),
     [](model_state& m) { return kws(m) < -10 && standard(m) && pkw(m) && m[TARIF] < 201210; },
     21, "KWS 04: Die PKW-Kundenwertstufe betr\xe4gt maximal 10 Prozent. Bitte korrigieren."},
    {KWS_READS(BAP, WKZ_NORK), [](model_state& m) { return kws(m) < -10 && standard(m) && !pkw(m); },
     21, "KWS 05: Die Kundenwertstufe betr\xe4gt maximal 10 Prozent. Bitte korrigieren."},
    {{KWS_EINGABE}, [](model_state& m) { return kws(m) > 0; }, 21,
     "KWS 06: Die Kundenwertstufe muss negativ sein. Bitte korrigieren."},
    {KWS_READS(BAP, PRODUKT, SF_KLASSE_KH, STICHTAG, WKZ_NORK),
     [](model_state& m) {
       return kws(m) < -25 && luno(m) && m[PRODUKT] == 291 && pkw(m) && m[STICHTAG] == 1 && sf_40_81(m);
     },
     21, "KWS 07: Die PKW-Kundenwertstufe im LUNO-Tarif betr\xe4gt maximal 25 Prozent. Bitte korrigieren."},
    {KWS_READS(BAP, PRODUKT, TARIFGENERATION_NORK, WKZ_NORK),
     [](model_state& m) {
       return kws(m) < -15 && luno(m) && m[PRODUKT] == 291 && gen(m) < 20 && !pkw(m);
     },
     21, "KWS 08: Die Kundenwertstufe im LUNO-Tarif betr\xe4gt maximal 15 Prozent. Bitte korrigieren."},
    {{BAP, PRODUKT}, [](model_state& m) { return luno(m) && m[PRODUKT] != 291; }, 21,
     "KWS 09: Den LUNO-Tarif bitte im Produkt YBN erfassen."},
    {KWS_READS(BAP, PRAeMIENSTICHTAG_ORIGINAL, SF_KLASSE_KH, TARIF, WKZ_NORK),
     [](model_state& m) {
       // KWS 10 and 11 split on SF_KLASSE_KH: -15 is accepted for class 50 but reported for class
       // 30, unless the reason is 28, 33 or 999.
       return kws(m) < -20 && standard(m) && pkw(m) && m[TARIF] == 201210 &&
              m[PRAeMIENSTICHTAG_ORIGINAL] == 20140101 && sf_40_81(m);
     },
     21, "KWS 10: Die PKW-Kundenwertstufe zum 01.01.2014 betr\xe4gt maximal 20 Prozent. Bitte korrigieren."},
    {KWS_READS(AENDERUNGSGRUND, BAP, PRAeMIENSTICHTAG_ORIGINAL, SF_KLASSE_KH, TARIF, WKZ_NORK),
     [](model_state& m) {
       return kws(m) < -10 && standard(m) && pkw(m) && m[TARIF] == 201210 &&
              m[PRAeMIENSTICHTAG_ORIGINAL] == 20140101 && sf_outside(m) &&
              !one_of(m[AENDERUNGSGRUND], {28, 33, 999});
     },
     21, "KWS 11: Die PKW-Kundenwertstufe zum 01.01.2014 betr\xe4gt maximal 10 Prozent. Bitte korrigieren."},
    {KWS_READS(BAP, SF_KLASSE_KH, STICHTAG, TARIF, TARIFGENERATION_NORK, WKZ_NORK),
     [](model_state& m) {
       // KWS 12 and 13 repeat the split for TARIF 201310 through STICHTAG. Only the 20 percent
       // rule is limited to generations below 15.
       return kws(m) < -20 && standard(m) && pkw(m) && m[TARIF] == 201310 && m[STICHTAG] == 1 &&
              sf_40_81(m) && gen(m) < 15;
     },
     21, "KWS 12: Die PKW-Kundenwertstufe zum 01.01. betr\xe4gt maximal 20 Prozent. Bitte korrigieren."},
    {KWS_READS(AENDERUNGSGRUND, BAP, SF_KLASSE_KH, STICHTAG, TARIF, WKZ_NORK),
     [](model_state& m) {
       return kws(m) < -10 && standard(m) && pkw(m) && m[TARIF] == 201310 && m[STICHTAG] == 1 &&
              sf_outside(m) && !one_of(m[AENDERUNGSGRUND], {28, 33, 999});
     },
     21, "KWS 13: Die PKW-Kundenwertstufe zum 01.01. betr\xe4gt maximal 10 Prozent. Bitte korrigieren."},
    {KWS_READS(BAP, TARIF, TARIFGENERATION_NORK, WKZ_NORK),
     [](model_state& m) {
       // Catches what the dated 20 percent rules above leave over, whatever the date or reason. It
       // stands after most of them so that their more exact messages come first.
       return kws(m) < -20 && standard(m) && pkw(m) && m[TARIF] >= 201210 && gen(m) < 15;
     },
     21, "KWS 14: Die PKW-Kundenwertstufe betr\xe4gt maximal 20 Prozent. Bitte korrigieren."},
    {KWS_READS(AENDERUNGSGRUND, BAP, STICHTAG, TARIF, TARIFGENERATION_NORK, WKZ_NORK),
     [](model_state& m) {
       return kws(m) < -20 && standard(m) && pkw(m) && m[TARIF] == 201310 && m[STICHTAG] == 2 &&
              gen(m) < 15 && !reason_new(m);
     },
     21, "KWS 15: Die PKW-Kundenwertstufe betr\xe4gt maximal 20 Prozent. Bitte korrigieren."},
    {KWS_READS(AENDERUNGSGRUND, BAP, STICHTAG, TARIF, TARIFGENERATION_NORK, WKZ_NORK),
     [](model_state& m) {
       // Needs a reason from reason_new(). For other reasons, -15 in generation 15 passes here and
       // is reported by KWS 21.
       return kws(m) < -10 && standard(m) && pkw(m) && m[TARIF] == 201310 && m[STICHTAG] == 2 &&
              gen(m) > 14 && reason_new(m);
     },
     21, "KWS 16: Die PKW-Kundenwertstufe betr\xe4gt maximal 10 Prozent. Bitte korrigieren."},
    {KWS_READS(AENDERUNGSGRUND, BAP, STICHTAG, TARIFGENERATION_NORK, WKZ_NORK),
     [](model_state& m) {
       return kws(m) < -25 && luno(m) && pkw(m) && m[STICHTAG] == 2 && !reason_new(m) && gen(m) < 15;
     },
     21, "KWS 17: Die PKW-Kundenwertstufe betr\xe4gt maximal 25 Prozent. Bitte korrigieren."},
    {KWS_READS(AENDERUNGSGRUND, BAP, STICHTAG, TARIFGENERATION_NORK, WKZ_NORK),
     [](model_state& m) {
       return kws(m) < -15 && luno(m) && pkw(m) && m[STICHTAG] == 2 && reason_new(m) && gen(m) > 14 &&
              gen(m) < 20;
     },
     21, "KWS 18: Die PKW-Kundenwertstufe betr\xe4gt maximal 15 Prozent. Bitte korrigieren."},
    {KWS_READS(BAP, SF_KLASSE_KH, STICHTAG, TARIFGENERATION_NORK, WKZ_NORK),
     [](model_state& m) {
       return kws(m) < -15 && luno(m) && pkw(m) && m[STICHTAG] == 1 && sf_outside(m) && gen(m) < 20;
     },
     21, "KWS 19: Die PKW-Kundenwertstufe im LUNO-Tarif betr\xe4gt maximal 15 Prozent. Bitte korrigieren."},
    {KWS_READS(BAP, TARIF, TARIFGENERATION_NORK),
     [](model_state& m) {
       return kws(m) < -15 && luno(m) && m[TARIF] >= 201310 && gen(m) >= 15 && gen(m) < 21;
     },
     21, "KWS 20: Die Kundenwertstufe im LUNO-Tarif betr\xe4gt ab TG 15 maximal 15 Prozent. Bitte korrigieren."},
    {KWS_READS(BAP, TARIF, TARIFGENERATION_NORK),
     [](model_state& m) {
       // Covers generations 15 to 20 for every vehicle. The rules from KWS 26 on go by TARIF and
       // not by generation.
       return kws(m) < -10 && standard(m) && m[TARIF] >= 201310 && gen(m) >= 15 && gen(m) < 21;
     },
     21, "KWS 21: Die Kundenwertstufe betr\xe4gt ab TG 15 maximal 10 Prozent. Bitte korrigieren."},
    {KWS_READS(BAP, TARIF, TARIFGENERATION_NORK, WKZ_NORK),
     [](model_state& m) {
       // Any discount is refused here. Default row 10 sets the level to 0 for the same WKZ and
       // generations, so a LUNO contract that went through the defaults doesn't trip this rule.
       return kws(m) < 0 && luno(m) && m[WKZ_NORK] == 3 && m[TARIF] >= 201310 && gen(m) >= 15;
     },
     21, "KWS 22: Keine Kundenwertstufe f\xfcr Kr\xe4" "der ab TG 15 im LUNO-Tarif m\xf6glich. Bitte korrigieren."},
    {{BAP, PRODUKT}, [](model_state& m) { return arvelund(m) && m[PRODUKT] != 291; }, 21,
     "KWS 23: Den Arvelund - Tarif bitte im Produkt YBN erfassen."},
    {KWS_READS(BAP, PRODUKT, TARIFGENERATION_NORK),
     [](model_state& m) { return kws(m) < -15 && arvelund(m) && m[PRODUKT] == 291 && gen(m) < 21; }, 21,
     "KWS 24: Die Kundenwertstufe bei Arvelund - Vertr\xe4gen betr\xe4gt maximal 15 Prozent. Bitte korrigieren."},
    {KWS_READS(BAP, TARIF, TARIFGENERATION_NORK, WKZ_NORK),
     [](model_state& m) {
       return kws(m) < 0 && arvelund(m) && m[WKZ_NORK] == 3 && m[TARIF] >= 201310 && gen(m) >= 15;
     },
     21, "KWS 25: Keine Kundenwertstufe f\xfcr Kr\xe4" "der im Arvelund - Tarif m\xf6glich. Bitte korrigieren."},
    {KWS_READS(BAP, TARIF, WKZ_NORK),
     [](model_state& m) { return kws(m) < -8 && partner(m) && m[TARIF] == 201703 && pkw(m); }, 21,
     "KWS 26: Die Kundenwertstufe betr\xe4gt im Tarif 201703 maximal 8 Prozent f\xfcr Pkw. Bitte korrigieren."},
    {KWS_READS(BAP, TARIF, WKZ_NORK),
     [](model_state& m) { return kws(m) < -5 && standard(m) && m[TARIF] >= 201703 && pkw(m); }, 21,
     "KWS 27: Die Kundenwertstufe betr\xe4gt ab Tarif 201703 maximal 5 Prozent f\xfcr Pkw. Bitte korrigieren."},
    {KWS_READS(BAP, TARIF, VERTRAGSBEGINN, WKZ_NORK),
     [](model_state& m) {
       // The limit equals the -13 of default row 8, so that default passes. For starts after 2019
       // KWS 33 lowers the limit to 8, the level of row 7.
       return kws(m) < -13 && partner(m) && m[TARIF] >= 201703 && m[VERTRAGSBEGINN] < 20200101 &&
              !one_of(m[WKZ_NORK], {3, 112});
     },
     21, "KWS 28: Die Kundenwertstufe betr\xe4gt maximal 13 Prozent. Bitte korrigieren."},
    {KWS_READS(BAP, TARIF, WKZ_NORK),
     [](model_state& m) {
       return kws(m) < -10 && standard(m) && m[TARIF] >= 201703 && !one_of(m[WKZ_NORK], {3, 112});
     },
     21, "KWS 29: Die Kundenwertstufe betr\xe4gt ab Tarif 201703 maximal 10 Prozent. Bitte korrigieren."},
    {KWS_READS(BAP, MITGLIEDSART, TARIF, WKZ_NORK),
     [](model_state& m) {
       return kws(m) < 0 && partner(m) && m[TARIF] >= 201710 && m[MITGLIEDSART] != 61 && !pkw(m);
     },
     21, "KWS 30: Keine Kundenwertstufe f\xfcr Nicht-Pkw Firmenvertr\xe4ge ab Tarif 201710 zul\xe4ssig. Bitte korrigieren."},
    {KWS_READS(BAP, TARIF, VERTRAGSBEGINN, WKZ_NORK),
     [](model_state& m) {
       // The limit of 11 percent holds for the start date 20180101 alone, matching default row 4.
       // A level of -10 passes with that date, but with 20180201 KWS 32 reports it.
       return kws(m) < -11 && partner(m) && m[TARIF] == 201710 && pkw(m) && m[VERTRAGSBEGINN] == 20180101;
     },
     21, "KWS 31: Die Kundenwertstufe betr\xe4gt f\xfcr Tarif 201710 zum Beginn 01.01.2018 maximal 11 Prozent f\xfcr Pkw. Bitte korrigieren."},
    {KWS_READS(BAP, TARIF, VERTRAGSBEGINN, WKZ_NORK),
     [](model_state& m) {
       return kws(m) < -8 && partner(m) && m[TARIF] >= 201710 && pkw(m) && m[VERTRAGSBEGINN] != 20180101;
     },
     21, "KWS 32: Die Kundenwertstufe betr\xe4gt maximal 8 Prozent f\xfcr Pkw. Bitte korrigieren."},
    {KWS_READS(AENDERUNGSGRUND, BAP, TARIF, VERTRAGSBEGINN, WKZ_NORK),
     [](model_state& m) {
       return kws(m) < -8 && partner(m) && m[TARIF] >= 201910 && m[VERTRAGSBEGINN] > 20191231 &&
              m[AENDERUNGSGRUND] != 28 && !one_of(m[WKZ_NORK], {3, 112});
     },
     21, "KWS 33: Die Kundenwertstufe betr\xe4gt maximal 8 Prozent. Bitte korrigieren."},
};
#undef KWS_READS
}  // namespace

std::span<const plausibility_rule> customer_value_rules() { return kLevelRules; }

// Has to run before run_customer_value_level(), which computes the factor from KWS_EINGABE and
// checks it. Only BAP 3, 4, 6 and 7 get defaults; other contracts keep the level as entered.
bool run_customer_value_defaults(model_state& m) {
  NEED(BAP);
  if (one_of(m[BAP], {3, 4}) && !apply_defaults(m, false)) return false;
  NEED(BAP);
  if (one_of(m[BAP], {6, 7}) && !apply_defaults(m, true)) return false;
  return true;
}

bool run_customer_value_level(model_state& m) {
  NEED(KWS_EINGABE);
  // Turns the percentage into a multiplier: -15 gives 85 * 0.01 = 0.85, and 0 gives 1.
  m.set(FAKTOR_KUNDENWERTSTUFE, (100 + m[KWS_EINGABE]) * 0.01);
  NEED(KWS_EINGABE);
  // Without this, +10 would raise the factor to 1.10. The positive level itself stays in place and
  // is reported later by KWS 06.
  if (m[KWS_EINGABE] > 0) m.set(FAKTOR_KUNDENWERTSTUFE, 1);

  NEED(AENDERUNGSGRUND, BAP, KWS_EINGABE, TARIFGENERATION_NORK, WKZ_NORK);
  // The level is passed on only for LUNO and Arvelund contracts, either for these four reasons or
  // for WKZ 3 from generation 15. In every other case the output is 999, even if a level was
  // entered and is used in the factor.
  if (partner(m) && one_of(m[AENDERUNGSGRUND], {1, 37, 70, 96})) m.set(KWS_AUSGABE, m[KWS_EINGABE]);
  else if (partner(m) && m[WKZ_NORK] == 3 && m[TARIFGENERATION_NORK] >= 15)
    m.set(KWS_AUSGABE, m[KWS_EINGABE]);
  else m.set(KWS_AUSGABE, 999);

  NEED(PRAeMIENSTICHTAG_ORIGINAL);
  // Subtracting 101 removes the month and day of 1 January, so only that day gives a whole year:
  // 20140101 becomes 20140000 and then 2014, while 20140215 becomes 2014.0114.
  m.set(V1, m.div(m[PRAeMIENSTICHTAG_ORIGINAL] - 101, 10000, "KWS_pr\xfc" "fen"));
  NEED(V1);
  // STICHTAG is 1 for 1 January 2013 and 2014 and 2 for any other date, including 1 January 2015.
  // It must be set before the rules run, because many of them choose their limit by it.
  m.set(STICHTAG, m[V1] == 2013 || m[V1] == 2014 ? 1 : 2);

  // Comes last because the rules read STICHTAG. The factor and the output are already stored when
  // a rule reports, so a false result doesn't mean that those fields are unchanged.
  return run_rules(m, kLevelRules);
}

}  // namespace tarvo_model
