// The start values and the first common block: clean-up of raw input codes,
// calendar year, ages, line of cover, no-claims classes, then the choice of
// the tariff version and generation, the tariff guarantee, the type class
// and the second-car flag.
#include <iterator>

#include "tariff_current/model/blocks.h"
#include "tariff_current/model/statement.h"

namespace tarvo_model {

namespace {
// Prepares a model_state for rating: it seeds result variables, cleans the raw input and settles
// tariff, generation and effective date. run_start_values must come first, since the later blocks
// read working copies such as MITGLIEDSART and PRAeMIENSTICHTAG that it creates.
// run_input_normalisation then corrects codes and birth dates, derives ages and the line, and
// leaves KALENDERJAHR_ORIGINAL for run_tariff_selection. Each block returns false as soon as an
// operand check fails or a plausibility rule reports, and values already written stay in the
// state.
struct start_value {
  var v;
  double value;
};
// Neutral values for results that later steps may leave untouched: 1 for the factors, 0 for many
// amounts and codes. Some later code builds on them, as the seasonal surcharge for code 541 adds
// to the 1 given here.
constexpr start_value kStartValues[] = {
    {ALTER_JUeNGSTER_SONSTIGER_M, 50}, {ALTER_JUeNGSTER_FAHRER, 50},
    {ALTER_JUeNGSTE_SONSTIGE_W, 50}, {ALTER_AELTESTER, 50},
    {AUFBAUART_GDV, 0}, {BASISWERT, 0}, {BASISWERT_NACH_STUeCKKOSTEN, 0},
    {BASISWERT_VOR_STUeCKKOSTEN, 0}, {BEITRAG_HILFE, 0}, {BEITRAG_SCHUTZBRIEF, 0},
    {BEITRAG_ZW_BRUTTO, 0}, {BEITRAG_ZW_HILFE, 0}, {BEITRAG_ZW_SCHUTZBRIEF, 0},
    {BLZ_HILFE, 0}, {FAKTOR_VOR_KAPPUNG, 0}, {GARANTIEJAHR_HILFE, 0}, {SAISONDAUER, 0},
    {TYPKLASSE, 0}, {VERMIET_WKZ, 0}, {WERKSTATT_TARIF, 0}, {WKZ_GDV_AG, 0},
    {ZUSATZBEITRAG_MEHRWERT, 0}, {ZUSCHLAG_BUSSE, 0},
    {BEITRAGSSATZ, 100},
    {FAKTOR_0, 1}, {FAKTOR_ANPASSUNG, 1}, {FAKTOR_ANTRIEBSART, 1}, {FAKTOR_AUFBAUART, 1},
    {FAKTOR_AUFBAUART_GDV, 1}, {FAKTOR_AUSLANDSCHADENSCHUTZ, 1}, {FAKTOR_BANKKUNDE, 1},
    {FAKTOR_BEITRAGSANPASSUNG, 1}, {FAKTOR_BETRIEBSART, 1}, {FAKTOR_BETRIEBSGROESSE, 1},
    {FAKTOR_BREMSBETRIEBSBRUCH, 1}, {FAKTOR_ERD_OBERLEITUNG, 1}, {FAKTOR_FAHRLEISTUNG, 1},
    {FAKTOR_FZ_ALTER, 1}, {FAKTOR_FZ_FINANZIERUNG, 1}, {FAKTOR_GAP, 1}, {FAKTOR_GARAGE, 1},
    {FAKTOR_GEFAHRGUT, 1}, {FAKTOR_GEWINNBETEILIGUNG, 1}, {FAKTOR_GELTUNGSBEREICH, 1},
    {FAKTOR_HOEHERWERTIGE_FZG, 1}, {FAKTOR_HUBRAUM, 1}, {FAKTOR_INKASSO, 1},
    {FAKTOR_KH_SOLO, 1}, {FAKTOR_KONKURRENZABWERBUNG, 1}, {FAKTOR_KUNDENBINDUNG, 1},
    {FAKTOR_KUNDENWERTSTUFE, 1}, {FAKTOR_LOHNAUFTRAGSFAHRTEN, 1}, {FAKTOR_MEHRWERT, 1},
    {FAKTOR_MITFAHRER, 1}, {FAKTOR_MITFAHRER_M, 1}, {FAKTOR_MITFAHRER_W, 1},
    {FAKTOR_PLZ_HALTER, 1}, {FAKTOR_PKW_ANBINDUNG, 1}, {FAKTOR_NUTZERKREIS, 1},
    {FAKTOR_OLDTIMER_FIRMEN, 1}, {FAKTOR_RABATTSCHUTZ, 1}, {FAKTOR_REGIONALKLASSE, 1},
    {FAKTOR_SAISONKENNZ, 1}, {FAKTOR_SAISON_WKZ_541, 1}, {FAKTOR_TARIFGRUPPE, 1},
    {FAKTOR_TELEMATIK, 1}, {FAKTOR_TKL_JKM, 1}, {FAKTOR_VN, 1}, {FAKTOR_VN_HALTER, 1},
    {FAKTOR_WAGNISSTAERKE, 1}, {FAKTOR_WERKSTATTFAHRERSCH, 1}, {FAKTOR_WERKSTATT_TARIF, 1},
    {FAKTOR_WOHNEIGENTUM, 1}, {FAKTOR_ZAHLWEISE, 1},
    {OPTION_SF_KLASSE, -1},
    {STEUER, 1.19},
    {BEITRAG, 0}, {KWS_AUSGABE, 999}, {DKO_ANPASSUNGSKONDITION_AUSGABE, 999},
};
// The variables of kStartValues as computed flags.
constexpr operand_mask<kVarCount> start_value_mask() {
  var vars[std::size(kStartValues)] = {};
  for (std::size_t i = 0; i < std::size(kStartValues); ++i) vars[i] = kStartValues[i].v;
  return operand_mask<kVarCount>(vars, std::size(kStartValues));
}
// Derived from the table at compile time, so a new row in kStartValues gets its computed flag
// without a second list to maintain.
constexpr operand_mask<kVarCount> kStartValueMask = start_value_mask();

struct working_copy {
  var target;
  var source;
};
// Later steps change the target and leave the source alone, so both the corrected and the entered
// value stay available. The premium date, for instance, may move back a year while its original
// still drives the ages.
constexpr working_copy kWorkingCopies[] = {
    {FAHRLEISTUNG, FAHRLEISTUNG_NORK},   {MITGLIEDSART, MITGLIEDSART_ORIGNIAL},
    {PRAeMIENSTICHTAG, PRAeMIENSTICHTAG_ORIGINAL}, {TARIFGENERATION, TARIFGENERATION_NORK},
    {TARIFGRUPPE, TARIFGRUPPE_NORK},     {WAGNISSTAeRKE, WAGNISSTAeRKE_NORK},
    {WKZ, WKZ_NORK},                     {ZAHLWEISE, ZAHLWEISE_NORK},
};

// "Set to 0 if below 10000000": a date that is no date means no such person.
bool clear_non_date(model_state& m, var v) {
  NEED_VARIABLES(v);
  // Dates are numbers of the form yyyymmdd, so a real one has eight digits. A value such as 990101
  // or a negative one becomes 0, which the later "> 0" tests read as no such person.
  if (m[v] < 10000000) m.set(v, 0);
  return true;
}

bool clear_negative(model_state& m, var v) {
  NEED_VARIABLES(v);
  if (m[v] < 0) m.set(v, 0);
  return true;
}

// No-claims class codes with a second digit for the same class.
bool normalise_sf_class(model_state& m, var v) {
  NEED_VARIABLES(v);
  const double x = m[v];
  // Only the listed codes are folded, so 35 becomes 5 while 38 and 37 stay as they are.
  if (one_of(x, {15, 25, 35})) m.set(v, 5);
  else if (one_of(x, {18, 28})) m.set(v, 8);
  else if (one_of(x, {17, 27})) m.set(v, 7);
  return true;
}

// Both module bounds are inclusive.
struct tariff_row {
  double produkt;
  double first_module;
  double last_module;
  double tarif;
};
// Ranges of the same product do not overlap, so the order of the rows has no effect on the result.
// Keep it that way when adding a tariff, because the first match is returned.
constexpr tariff_row kTariffRanges[] = {
    {15, 289, 296, 202010}, {291, 227, 234, 202010}, {15, 278, 285, 201910},
    {291, 216, 223, 201910}, {15, 267, 274, 201810}, {291, 205, 212, 201810},
    {15, 256, 263, 201805}, {291, 194, 201, 201805}, {15, 245, 252, 201710},
    {291, 183, 190, 201710}, {15, 234, 241, 201703}, {291, 172, 179, 201703},
    {15, 223, 230, 201610}, {291, 150, 157, 201610}, {15, 212, 219, 201605},
    {291, 139, 146, 201605}, {15, 201, 207, 201510}, {291, 128, 134, 201510},
    {15, 191, 197, 201310}, {291, 116, 122, 201310}, {15, 181, 187, 201210},
    {291, 106, 112, 201210},
};
}  // namespace

// Product 15 with module 280 lies in 278 to 285 and gives 201910. Pairs outside the ranges are
// tried against the module lists of 201010 and 201110. Anything still unmatched, such as product
// 15 with module 286, gets 201210 instead of an error.
double select_tariff(double produkt, double baustein) {
  for (const tariff_row& row : kTariffRanges) {
    if (produkt == row.produkt && baustein >= row.first_module && baustein <= row.last_module)
      return row.tarif;
  }
  if (produkt == 291 && one_of(baustein, {36, 37, 38, 77, 78, 89, 90, 91, 92})) return 201010;
  if (produkt == 15 && one_of(baustein, {134, 135, 136, 160, 161, 165, 166, 167, 168}))
    return 201010;
  if (produkt == 291 && baustein >= 97 && baustein <= 102) return 201110;
  if (produkt == 15 && baustein >= 172 && baustein <= 177) return 201110;
  return 201210;
}

bool run_start_values(model_state& m) {
  // The values are written first and their computed flags raised together from the mask. The
  // copies follow, and a missing source ends the block before its target is written.
  for (const start_value& s : kStartValues) m.assign(s.v, s.value);
  m.mark_computed(kStartValueMask);
  for (const working_copy& c : kWorkingCopies) {
    NEED_VARIABLES(c.source);
    m.set(c.target, m[c.source]);
  }
  return true;
}

// The order matters: missing birth dates are filled in before non-dates are cleared, and the
// checks on entered drivers run before driver dates are derived for circles 2 and 5.
bool run_input_normalisation(model_state& m) {
  // Season length in months.
  NEED(SAISONBEGINN, SAISONENDE);
  if (m[SAISONBEGINN] > 0 && m[SAISONENDE] > 0) {
    const double b = m[SAISONBEGINN], e = m[SAISONENDE];
    // Both end months count: 4 to 10 gives 10 + 1 - 4 = 7, and 10 to 3 across the year end gives 3
    // + 13 - 10 = 6. Equal months mean a full year, not a single month.
    m.set(SAISONDAUER, b < e ? e + 1 - b : b > e ? e + 13 - b : 12);
  }
  NEED(SAISONBEGINN, SAISONENDE);
  if (m[SAISONBEGINN] > 0 && m[SAISONENDE] > 0) {
    const double b = m[SAISONBEGINN], e = m[SAISONENDE];
    // Same calculation into a second variable, which has no row in kStartValues and so gets no
    // value here when there is no season.
    m.set(MONATE_SAISON, b < e ? e + 1 - b : b > e ? e + 13 - b : 12);
  }

  // Single-premium contracts without a real birth date: 69 years.
  NEED(GEBURTSDATUM_VN, MITGLIEDSART, PRAeMIENSTICHTAG, ZAHLWEISE_NORK);
  // Subtracting 690000 takes 69 off the year and keeps month and day: 20200101 becomes 19510101.
  // An absent date of 0 also passes the "<= 19010000" test.
  if (m[ZAHLWEISE_NORK] == 47 && m[GEBURTSDATUM_VN] <= 19010000 && m[MITGLIEDSART] == 61)
    m.set(GEBURTSDATUM_VN, m[PRAeMIENSTICHTAG] - 690000);
  NEED(GEBURTSDATUM_FAHRER_VN, MITGLIEDSART, PRAeMIENSTICHTAG, ZAHLWEISE_NORK);
  if (m[ZAHLWEISE_NORK] == 47 && m[GEBURTSDATUM_FAHRER_VN] <= 19010000 && m[MITGLIEDSART] == 61)
    m.set(GEBURTSDATUM_FAHRER_VN, m[PRAeMIENSTICHTAG] - 690000);
  NEED(GEBURTSDATUM_GESCHAEFTSFUEHRER, MITGLIEDSART, PRAeMIENSTICHTAG, ZAHLWEISE_NORK);
  // The condition on MITGLIEDSART is reversed here, as a managing director belongs to contracts
  // that are not of kind 61.
  if (m[ZAHLWEISE_NORK] == 47 && m[GEBURTSDATUM_GESCHAEFTSFUEHRER] <= 19010000 &&
      m[MITGLIEDSART] != 61)
    m.set(GEBURTSDATUM_GESCHAEFTSFUEHRER, m[PRAeMIENSTICHTAG] - 690000);

  // Must run before the rules below, which take any value above 0 as an entered driver.
  for (var v : {GEBURTSDATUM_AELTESTER, GEBURTSDATUM_BEGLEITETESFAHREN, GEBURTSDATUM_FAHRER_VN,
                GEBURTSDATUM_GESCHAEFTSFUEHRER, GEBURTSDATUM_JUeNGSTER_M,
                GEBURTSDATUM_JUeNGSTER_W})
    if (!clear_non_date(m, v)) return false;
  if (!clear_negative(m, ANTRIEBSART) || !clear_negative(m, FAHRERKREIS)) return false;
  NEED(AENDERUNGSGRUND);
  // Folds 39 and 888 into reason 2, so later tests need to know one code.
  if (one_of(m[AENDERUNGSGRUND], {2, 39, 888})) m.set(AENDERUNGSGRUND, 2);

  NEED(PRAeMIENSTICHTAG);
  // Rounding gives the year because month and day make up at most 0.1231 after the division:
  // 20201001 becomes 2020.1001 and then 2020.
  m.set(KALENDERJAHR, m.round(m.div(m[PRAeMIENSTICHTAG], 10000, "Kalenderjahr_ermitteln"), 0));
  NEED(PRAeMIENSTICHTAG_ORIGINAL);
  m.set(KALENDERJAHR_ORIGINAL,
        m.round(m.div(m[PRAeMIENSTICHTAG_ORIGINAL], 10000, "Kalenderjahr_ermitteln"), 0));

  // Has to stay ahead of the two steps that write driver dates themselves, the one for accompanied
  // driving and the one for circles 2 and 5. After them, derived dates would trigger this report
  // as if they had been entered.
  RULE21(m[AENDERUNGSGRUND] != 28 && m[FAHRERKREIS] > 1 &&
             (m[GEBURTSDATUM_JUeNGSTER_M] > 0 || m[GEBURTSDATUM_JUeNGSTER_W] > 0 ||
              m[GEBURTSDATUM_AELTESTER] > 0),
         "Beliebiger Fahrerkreis nicht mit Fahrerrolle JFA oder AFA zul\xe4ssig.",
         AENDERUNGSGRUND, FAHRERKREIS, GEBURTSDATUM_AELTESTER, GEBURTSDATUM_JUeNGSTER_M,
         GEBURTSDATUM_JUeNGSTER_W);

  // Accompanied driving: the participant counts as the youngest male driver.
  NEED(GEBURTSDATUM_BEGLEITETESFAHREN);
  if (m[GEBURTSDATUM_BEGLEITETESFAHREN] > 19000101) {
    NEED(GEBURTSDATUM_BEGLEITETESFAHREN, GEBURTSDATUM_JUeNGSTER_M, PRAeMIENSTICHTAG_ORIGINAL);
    // A difference of 180000 means the 18th birthday has been reached: on 20201001 a birth date of
    // 20021001 gives exactly 180000, while 20021002 gives 179999. A larger date is a younger
    // person, so the participant replaces an older entry or an empty one of 0.
    if (m[PRAeMIENSTICHTAG_ORIGINAL] - m[GEBURTSDATUM_BEGLEITETESFAHREN] >= 180000 &&
        m[GEBURTSDATUM_JUeNGSTER_M] < m[GEBURTSDATUM_BEGLEITETESFAHREN])
      m.set(GEBURTSDATUM_JUeNGSTER_M, m[GEBURTSDATUM_BEGLEITETESFAHREN]);
  }

  // A managing director's vehicle is rated as the director's private contract.
  NEED(GEBURTSDATUM_GESCHAEFTSFUEHRER, MITGLIEDSART_ORIGNIAL, NUTZUNGSART);
  // Tests the membership kind as entered, because the working copy is overwritten in this block.
  if (m[MITGLIEDSART_ORIGNIAL] != 61 && m[NUTZUNGSART] == 3 &&
      m[GEBURTSDATUM_GESCHAEFTSFUEHRER] > 19000000) {
    // From here on the contract takes the private branches, such as the age calculation and the
    // fixed dates for circles 2 and 5.
    m.set(MITGLIEDSART, 61);
    NEED(GEBURTSDATUM_GESCHAEFTSFUEHRER);
    m.set(GEBURTSDATUM_VN, m[GEBURTSDATUM_GESCHAEFTSFUEHRER]);
    NEED(GEBURTSDATUM_GESCHAEFTSFUEHRER);
    m.set(GEBURTSDATUM_FAHRER_VN, m[GEBURTSDATUM_GESCHAEFTSFUEHRER]);
    NEED(BETRIEBSART, TARIFGRUPPE_NORK, XUM_ARBEITGEBER);
    // Group codes other than 61 give 0. Within group 61, one of the two business types with no
    // positive entry gives 1, and the remaining cases give 2, including a positive entry of any
    // size.
    if (m[TARIFGRUPPE_NORK] != 61) m.set(XUM_ARBEITGEBER, 0);
    else if (one_of(m[BETRIEBSART], {6100100, 61001}) && m[XUM_ARBEITGEBER] <= 0)
      m.set(XUM_ARBEITGEBER, 1);
    else m.set(XUM_ARBEITGEBER, 2);
    // The literal is split after \xe4 because a hex escape takes in as many hex digits as follow,
    // and the next letter, f, is one. \xfc needs no split before h.
    RULE21(m[VN_HALTER] > 0,
           "Wenn ein Gesch\xe4" "ftsf\xfchrer als Fahrer vorliegt, darf kein abweichender "
           "Halter eingegeben werden.",
           VN_HALTER);
    RULE21(m[WKZ] > 127, "Fahrer GF1: Fahrzeug muss Krad, PKW oder Wohnmobil sein.", WKZ);
    // Also catches an accompanied-driving participant of 18 or over whom the step above entered as
    // the youngest male driver.
    RULE21(m[GEBURTSDATUM_JUeNGSTER_M] > 0,
           "Fahrer GF2: Nur der Gesch\xe4" "ftsf\xfchrer und dessen Partner sind als Fahrer "
           "zugelassen.",
           GEBURTSDATUM_JUeNGSTER_M);
    RULE21(m[GEBURTSDATUM_JUeNGSTER_W] > 0,
           "Fahrer GF3: Nur der Gesch\xe4" "ftsf\xfchrer und dessen Partner sind zugelassene "
           "Fahrer.",
           GEBURTSDATUM_JUeNGSTER_W);
    RULE21(m[GEBURTSDATUM_AELTESTER] > 0,
           "Fahrer GF4: Es d\xfcrfen nur Gesch\xe4" "ftsf\xfchrer und Partner fahren.",
           GEBURTSDATUM_AELTESTER);
  }
  // Reads the entered membership kind, since the working copy is already 61 for a vehicle accepted
  // by the block above.
  RULE21(m[NUTZUNGSART] == 3 && m[MITGLIEDSART_ORIGNIAL] == 61,
         "Ein Gesch\xe4" "ftsf\xfchrerfahrzeug kann nur im Firmengesch\xe4" "ft vorliegen.",
         MITGLIEDSART_ORIGNIAL, NUTZUNGSART);
  RULE21(m[GEBURTSDATUM_GESCHAEFTSFUEHRER] > 19000000 && m[MITGLIEDSART_ORIGNIAL] == 61,
         "Der Gesch\xe4" "ftsf\xfchrer als Fahrer ist nur bei Firmen erlaubt.",
         GEBURTSDATUM_GESCHAEFTSFUEHRER, MITGLIEDSART_ORIGNIAL);

  // Private contracts with driver circle 2 or 5: fixed driver ages.
  NEED(FAHRERKREIS, MITGLIEDSART);
  if (m[MITGLIEDSART] == 61 && one_of(m[FAHRERKREIS], {2, 5})) {
    NEED(PRAeMIENSTICHTAG_ORIGINAL, TARIFGENERATION_NORK, WKZ_NORK);
    // Assumes the youngest permitted driver: 18 years before the original date, or 16 for codes 14
    // and 24 from generation 17. For 20200701 that is 20020701 or 20040701. Earlier entries are
    // overwritten.
    m.set(GEBURTSDATUM_JUeNGSTER_M,
          one_of(m[WKZ_NORK], {14, 24}) && m[TARIFGENERATION_NORK] >= 17
              ? m[PRAeMIENSTICHTAG_ORIGINAL] - 160000
              : m[PRAeMIENSTICHTAG_ORIGINAL] - 180000);
    m.set(GEBURTSDATUM_JUeNGSTER_W, 0);
    NEED(PRAeMIENSTICHTAG_ORIGINAL);
    // Puts the oldest driver at 110 years, so 20200701 gives 19100701.
    m.set(GEBURTSDATUM_AELTESTER, m[PRAeMIENSTICHTAG_ORIGINAL] - 1100000);
  }

  // Ages as differences of calendar years.
  NEED(GEBURTSDATUM_VN, MITGLIEDSART, PRAeMIENSTICHTAG_ORIGINAL);
  // Month and day play no part: someone born on 19801231 counts as 40 on 20200101. The original
  // date is used, so the guarantee's later shift of the premium date leaves the age unchanged.
  m.set(ALTER_VN, m[MITGLIEDSART] == 61
                      ? m.round(m.div(m[PRAeMIENSTICHTAG_ORIGINAL], 10000, "Erm_VN_Partner_Alter"), 0) -
                            m.round(m.div(m[GEBURTSDATUM_VN], 10000, "Erm_VN_Partner_Alter"), 0)
                      : 0);
  NEED(GEBURTSDATUM_PARTNER, MITGLIEDSART, PRAeMIENSTICHTAG_ORIGINAL);
  // The test for a date above 0 matters because a missing partner would otherwise get the calendar
  // year as an age.
  m.set(ALTER_PARTNER,
        m[MITGLIEDSART] == 61 && m[GEBURTSDATUM_PARTNER] > 0
            ? m.round(m.div(m[PRAeMIENSTICHTAG_ORIGINAL], 10000, "Erm_VN_Partner_Alter"), 0) -
                  m.round(m.div(m[GEBURTSDATUM_PARTNER], 10000, "Erm_VN_Partner_Alter"), 0)
            : 0);

  NEED(MITGLIEDSART, NUTZUNGSART);
  // Fills in a missing usage before the range rule below. Contracts not of kind 61 are raised to
  // at least 2, so an entered 1 becomes 2 for them; the others get at least 1.
  if (m[MITGLIEDSART] != 61 && m[NUTZUNGSART] < 2) m.set(NUTZUNGSART, 2);
  else if (m[NUTZUNGSART] < 1) m.set(NUTZUNGSART, 1);
  RULE21(!one_of(m[NUTZUNGSART], {1, 2, 3, 4, 5, 6, 7, 8}), "Bitte Nutzungsart eingeben.",
         NUTZUNGSART);
  // Usages 8 and 7 are accepted only together with a matching business type, so the two entries
  // cannot contradict each other.
  RULE21(m[NUTZUNGSART] == 8 && !one_of(m[BETRIEBSART], {10017, 1001700, 1001701}),
         "Nutzungsart ist Kurier-, Express- oder Paketservicedienst - Bitte Betriebsart "
         "\xe4ndern.",
         BETRIEBSART, NUTZUNGSART);
  RULE21(m[NUTZUNGSART] == 7 &&
             !one_of(m[BETRIEBSART], {10016, 1001600, 1001601, 1001602, 1001603, 1001604, 60001}),
         "Nutzungsart ist Auslieferungsfahrzeug oder Pflegedienst - Bitte Betriebsart "
         "\xe4ndern.",
         BETRIEBSART, NUTZUNGSART);

  NEED(PRODUKT, PRODUKTBAUSTEIN);
  // SPARTE is derived here from product and module, and run_risk_mapping later chooses its tables
  // by it.
  m.set(SPARTE, m.lookup(range_lookup_1064));
  NEED(SELBSTBETEILIGUNG);
  m.set(DECKUNG_KASKO, m.lookup(range_lookup_0232));

  for (var v : {SF_KLASSE, SF_KLASSE_EXTERN, SF_KLASSE_KH, SFKLASSE_VJ})
    if (!normalise_sf_class(m, v)) return false;
  return true;
}

// The generation is chosen from the premium date before the tariff guarantee moves that date, so
// these two parts must not change places.
bool run_tariff_selection(model_state& m) {
  NEED(PRODUKT, PRODUKTBAUSTEIN);
  m.set(TARIF, select_tariff(m[PRODUKT], m[PRODUKTBAUSTEIN]));

  NEED(PRAeMIENSTICHTAG, TARIF, TARIFGENERATION);
  {
    const double t = m[TARIF], g = m[TARIFGENERATION], d = m[PRAeMIENSTICHTAG];
    // -1 marks that no rule applies and the generation stays as it is, for example 10 or 11 under
    // tariff 201110. The dates of 201310 are tested from latest to earliest, since the first match
    // wins: 20141115 fails 20150501, passes 20141001 and gives 16.
    double ng = g;
    if (t == 201010) ng = 9;
    else if (t == 201110 && g < 10) ng = 10;
    else if (t == 201110 && g > 11) ng = 11;
    else if (t == 201210 && g < 12) ng = 12;
    else if (t == 201210 && g > 12) ng = 13;
    else if (t == 201310 && d >= 20150501) ng = 17;
    else if (t == 201310 && d >= 20141001) ng = 16;
    else if (t == 201310 && d >= 20140501) ng = 15;
    else if (t == 201310 && d >= 20131001) ng = 14;
    else if (t == 201510 && d >= 20151001) ng = 18;
    else if (t == 201605 && d >= 20160501) ng = 19;
    else if (t == 201610 && d >= 20161001) ng = 20;
    else if (t == 201703 && d >= 20170301) ng = 21;
    else if (t == 201710 && d >= 20171001) ng = 22;
    else if (t == 201805 && d >= 20180501) ng = 23;
    else if (t == 201810 && d >= 20181001) ng = 24;
    else if (t == 201910 && d >= 20191001) ng = 25;
    else if (t == 202010 && d >= 20201001) ng = 26;
    else ng = -1;
    if (ng != -1) m.set(TARIFGENERATION, ng);
  }

  NEED(TARIFGARANTIE_BIS);
  // 19000000 stands for no guarantee. The later steps test for values above it, and the guarantee
  // year becomes 1900.
  if (m[TARIFGARANTIE_BIS] <= 0) m.set(TARIFGARANTIE_BIS, 19000000);
  NEED(TARIFGARANTIE_BIS);
  m.set(GARANTIEJAHR, m.round(m.div(m[TARIFGARANTIE_BIS], 10000, "Tarifgarantie"), 0));
  NEED(GARANTIEJAHR, KALENDERJAHR_ORIGINAL, PRAeMIENSTICHTAG, PRAeMIENSTICHTAG_ORIGINAL,
       TARIFGARANTIE_BIS);
  // A guarantee that ends later in the same calendar year rates the contract as of one year
  // earlier: with an original date of 20170301 and a guarantee until 20171231, 20170301 becomes
  // 20160301.
  if (m[TARIFGARANTIE_BIS] > m[PRAeMIENSTICHTAG_ORIGINAL] &&
      m[GARANTIEJAHR] == m[KALENDERJAHR_ORIGINAL])
    m.set(PRAeMIENSTICHTAG, m[PRAeMIENSTICHTAG] - 10000);
  NEED(PRAeMIENSTICHTAG, TARIF, TARIFGENERATION_NORK);
  // A lower limit for the date after the possible shift. It compares the entered generation, not
  // the one chosen above.
  if (m[TARIFGENERATION_NORK] == 11 && m[TARIF] == 201110 && m[PRAeMIENSTICHTAG] < 20120401)
    m.set(PRAeMIENSTICHTAG, 20120401);
  NEED(PRAeMIENSTICHTAG, TARIF, TARIFGARANTIE_BIS, TARIFGENERATION_NORK);
  if (m[TARIFGARANTIE_BIS] > 19000000 && m[TARIFGENERATION_NORK] == 13 && m[TARIF] == 201210 &&
      m[PRAeMIENSTICHTAG] < 20130401)
    m.set(PRAeMIENSTICHTAG, 20130401);
  NEED(PRAeMIENSTICHTAG, TARIF, TARIFGARANTIE_BIS, TARIFGENERATION_NORK);
  if (m[TARIFGARANTIE_BIS] > 19000000) {
    struct row { double generation, tarif, start; };
    // Further lower limits by entered generation and tariff. The shifted 20160301 from the example
    // above, with generation 19 and tariff 201605, is raised to 20160501.
    constexpr row kRows[] = {{15, 201310, 20140501}, {17, 201310, 20150501}, {19, 201605, 20160501}};
    for (const row& r : kRows) {
      if (m[TARIFGENERATION_NORK] == r.generation && m[TARIF] == r.tarif &&
          m[PRAeMIENSTICHTAG] < r.start) {
        m.set(PRAeMIENSTICHTAG, r.start);
        break;
      }
    }
  }
  NEED(WAGNISSTAeRKE, WKZ_NORK);
  // Code 112 takes its type class from the risk strength; other codes get 0.
  m.set(TYPKLASSE, m[WKZ_NORK] == 112 ? m[WAGNISSTAeRKE] : 0);
  // With an original year of 2020, a guarantee into 2021 passes because 2021 - 1 is not above
  // 2020, while 2022 is reported.
  RULE21(m[GARANTIEJAHR] - 1 > m[KALENDERJAHR_ORIGINAL] && m[TARIFGARANTIE_BIS] > 19000000,
         "Die Tarifgarantie gilt maximal 2 Jahre.", GARANTIEJAHR, KALENDERJAHR_ORIGINAL,
         TARIFGARANTIE_BIS);
  NEED(PRAeMIENSTICHTAG, PRAeMIENSTICHTAG_ORIGINAL, TARIF, TARIFGARANTIE_BIS);
  // Undoes the shift when it would land before the start listed for the tariff. Under 201510, an
  // original date of 20160101 moved to 20150101 lies below 20151001, so 20160101 is restored. This
  // must follow the lower limits, which may already have lifted the date far enough. Tariffs
  // without a row keep the date they have.
  if (m[TARIFGARANTIE_BIS] > 19000000) {
    struct row { double tarif, below; };
    constexpr row kRows[] = {{201010, 20101001}, {201110, 20111001}, {201210, 20121001},
                             {201310, 20131001}, {201510, 20151001}, {201605, 20160501},
                             {201703, 20170301}, {201805, 20180501}};
    for (const row& r : kRows) {
      if (m[TARIF] == r.tarif && m[PRAeMIENSTICHTAG] < r.below) {
        m.set(PRAeMIENSTICHTAG, m[PRAeMIENSTICHTAG_ORIGINAL]);
        break;
      }
    }
  }
  NEED(PRAeMIENSTICHTAG);
  // Computed again because the date may have moved, so this year can now be one less than
  // KALENDERJAHR_ORIGINAL.
  m.set(KALENDERJAHR, m.round(m.div(m[PRAeMIENSTICHTAG], 10000, "Tarifgarantie"), 0));
  NEED(PRAeMIENSTICHTAG_ORIGINAL);
  m.set(KALENDERJAHR_ORIGINAL,
        m.round(m.div(m[PRAeMIENSTICHTAG_ORIGINAL], 10000, "Tarifgarantie"), 0));

  NEED(TARIF, VERTRAGSNUMMER_PKW_ANBINDUNG, WKZ_NORK);
  // Writes 0 or 1 in each case, so tariffs below 201210 leave with 0 here. Their second cars are
  // flagged in run_risk_mapping, for codes 3 and 127.
  m.set(ZWEITWAGEN, m[VERTRAGSNUMMER_PKW_ANBINDUNG] > 0 && m[TARIF] >= 201210 &&
                            one_of(m[WKZ_NORK], {3, 14, 24, 30, 31, 127})
                        ? 1
                        : 0);
  return true;
}

}  // namespace tarvo_model
