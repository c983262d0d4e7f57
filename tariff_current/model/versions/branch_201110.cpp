// Tariff version 10/2011: the steps, check lists and premium formulas that
// differ from 10/2012, and the branch instantiated for TARIF 201110.
#include "tariff_current/model/versions/branch_201110.h"

#include "tariff_current/model/statement.h"
#include "tariff_current/model/versions/branch_body.h"
#include "tariff_current/model/versions/branch_codes.h"
#include "tariff_current/model/versions/branch_workshop_clauses.h"
#include "tariff_current/model/versions/branches.h"

namespace tarvo_model {

using namespace branch;

namespace {

// The driver checks of 10/2012 with the older wordings (same conditions).
constexpr std::span<const plausibility_rule> kNewerDrivers = version_201210::kDriverChecks;
// Copies the reads list, condition and code of an existing rule and swaps only the text, so a
// changed condition in the newer list also changes this version. Being constexpr, it lets the
// arrays below be built at compile time.
constexpr plausibility_rule worded(const plausibility_rule& rule, const char* text) {
  return {rule.reads, rule.holds, rule.code, text};
}
// A hex escape takes in every hex digit that follows it, so the literal is split after \xe4: the
// next letter f would otherwise become part of the escape. \xfc before h needs no split, since h
// is no hex digit. Three driver rules share this text.
const char kManagersDrivers[] = "Beim Gesch\xe4" "fstf\xfchrerfahrzeug d\xfcrfen nur GF und Partner fahren";
// Texts are paired with conditions by position. If the 10/2012 list is reordered, a text lands on
// the wrong condition without a compile error; a rule appended there is not taken over until it
// gets a line here.
constexpr plausibility_rule kDrivers[] = {
    worded(kNewerDrivers[0], "Nutzer ist beliebige Fahrer ab 23- Einstufung gilt nur f\xfcr Tarif 201010"),
    worded(kNewerDrivers[1], "Nutzer ist beliebige Fahrer ab 25, es wurde jedoch ein Fahrer unter 25 Jahren angelegt"),
    worded(kNewerDrivers[2], "Nutzer ist beliebige Fahrer ab 25, es wurde jedoch eine Fahrerin unter 25 Jahren angelegt"),
    worded(kNewerDrivers[3], "Nutzer ist beliebige Fahrer bis 65, es wurde jedoch ein Fahrer \xfc" "ber 65 Jahren angelegt"),
    worded(kNewerDrivers[4], "Nutzer ist beliebige Fahrer bis 65, es wurde jedoch eine Fahrerin \xfc" "ber 65 Jahren angelegt"),
    worded(kNewerDrivers[5], "beliebiger Fahrerkreis beim Gesch\xe4" "ftsf\xfchrerfahrzeug sind nicht zul\xe4ssig"),
    worded(kNewerDrivers[6], kManagersDrivers),
    worded(kNewerDrivers[7], kManagersDrivers),
    worded(kNewerDrivers[8], kManagersDrivers),
};

constexpr std::span<const plausibility_rule> kNewerBonus = version_201210::kBonusProtectionChecks;
// Shared by the first two rules below, whose conditions differ while the user sees the same
// message.
const char kFirstProtection[] = "Erstmaliger Einschlu\xdf Klausel Rabattschutz ab SF4";
// Position matters here as in kDrivers: entries 0 and 1 take the common text, entry 2 the one
// about the deductible.
constexpr plausibility_rule kBonusProtection[] = {
    worded(kNewerBonus[0], kFirstProtection),
    worded(kNewerBonus[1], kFirstProtection),
    worded(kNewerBonus[2], "Rabattschutz VK wird nicht f\xfcr diese Selbstbeteiligung angeboten"),
};

const char kWorkshopKh[] = "Wenn Werkstatt-Tarif KH, dann muss auch in Kasko Werkstatt-Tarif gelten";
const char kWorkshopKasko[] = "Wenn Werkstatt-Tarif Kasko, dann muss auch in KH Werkstatt-Tarif gelten";
// The six numbers are the product modules that workshop_tariff accepts: 175 to 177 with product 15
// and 100 to 102 with product 291. The lists are separate, so a new module has to be entered in
// both.
constexpr auto kWorkshopBundles = workshop_clause_rows<175, 176, 177, 100, 101, 102>(
    kWorkshopKh, kWorkshopKasko);
const char kWorkshopBonus[] = "Rabattschutz kann nicht in den Werkstatt-Tarif eingeschlossen werden";
// Unlike the driver, bonus and holder lists, which build on 10/2012, these clause rules come from
// version_201510. A change to that later version's conditions therefore reaches 10/2011 as well.
constexpr std::span<const plausibility_rule> kNewerClauses = version_201510::kWorkshopClauseChecks;
// The four generated bundle rows come first, then the three reworded clause rules. Rows are picked
// by index, so a further row from workshop_clause_rows would not appear here by itself.
constexpr plausibility_rule kWorkshopClauses[] = {
    kWorkshopBundles[0], kWorkshopBundles[1], kWorkshopBundles[2], kWorkshopBundles[3],
    worded(kNewerClauses[0], kWorkshopBonus),
    worded(kNewerClauses[1], kWorkshopBonus),
    worded(kNewerClauses[2], "Die GAP-Klausel kann nicht in den Werkstatt-Tarif eingeschlossen werden"),
};

// The youngest-driver check stays where 10/2012 has it; the generation
// check follows, then the holder list of 10/2011.
constexpr plausibility_rule kVehicle[] = {version_201210::kVehicleChecks[0]};

// Both parts must hold, and SF_KLASSE is compared with single values, not a range: MITGLIEDSART 61
// with class 4 qualifies, with class 5 it does not. A rule calling this must name MITGLIEDSART and
// SF_KLASSE in its reads list, because the call hides them.
bool partner_second_car(const model_state& m) {
  return m[MITGLIEDSART] == 61 && one_of(m[SF_KLASSE], {2, 3, 4, 8, 11, 21, 31});
}
const char kCubic[] = "Bitte geben Sie den Hubraum in ccm an";
constexpr std::span<const plausibility_rule> kNewerHolder = version_201210::kHolderChecks;
// Each condition describes the combination its text objects to, so true means the message applies.
// The rules written out in full carry code 21, and their reads lists name the variables the
// condition uses; keep both in step when editing a lambda. Two entries draw on 10/2012: entry 2
// with only the text replaced, and entry 12 for its reads list alone.
constexpr plausibility_rule kHolder[] = {
    {{AENDERUNGSGRUND, TARIFGENERATION_NORK},
     [](model_state& m) {
       // The limit is exclusive: generation 13 passes, 14 triggers the message unless
       // AENDERUNGSGRUND is 2 or 35.
       return m[TARIFGENERATION_NORK] > 13 && !one_of(m[AENDERUNGSGRUND], {2, 35});
     },
     21,
     "Den Tarif mit den Deckungen KH11, VK11, TK11, KHW11, VKW11 oder TKW11 gibt es nicht f\xfcr "
     "TG > 13."},
    {{TARIFGRUPPE, VN_HALTER},
     [](model_state& m) { return m[TARIFGRUPPE] == 61 && m[VN_HALTER] == 5; }, 21,
     "QZR/FDL nicht bei abw Halter"},
    worded(kNewerHolder[2], "Rabattschutz ist nicht zul\xe4ssig, da einer der Fahrer j\xfcnger als 25 Jahre ist"),
    {{TARIFGRUPPE, VN_HALTER},
     [](model_state& m) { return m[TARIFGRUPPE] == 13 && m[VN_HALTER] == 1; }, 21,
     "Werksangeh\xf6rigenrabatt nicht bei abw Halter"},
    {{FAHRERKREIS, MITGLIEDSART, SF_KLASSE},
     [](model_state& m) { return partner_second_car(m) && one_of(m[FAHRERKREIS], {2, 4}); }, 21,
     "bei Partner-Zweitwagen d\xfcrfen keine beliebigen Fahrer eingeschlossen sein"},
    {{ALTER_JUeNGSTER_FAHRER, MITGLIEDSART, SF_KLASSE},
     [](model_state& m) { return partner_second_car(m) && m[ALTER_JUeNGSTER_FAHRER] < 25; }, 21,
     "bei Partner-Zweitwagen m\xfcssen alle Fahrer mind 25 Jahre alt sein"},
    {{BAP, KWS_EINGABE},
     [](model_state& m) { return one_of(m[BAP], {-1, 0, 1, 2, 5}) && m[KWS_EINGABE] < -10; }, 21,
     "KundenwertStufe max 10"},
    {{FAHRERKREIS, KLAUSEL_RABATTSCHUTZ, SPARTE},
     [](model_state& m) {
       // All three parts are needed. SPARTE 20 with clause 3 and FAHRERKREIS 2 triggers the
       // message; the same input with FAHRERKREIS 4 does not, although the partner rule above
       // treats 2 and 4 alike.
       return (m[SPARTE] == 10 || m[SPARTE] == 20) && one_of(m[KLAUSEL_RABATTSCHUTZ], {2, 3, 4}) &&
              m[FAHRERKREIS] == 2;
     },
     21, "Rabattschutz wird nicht f\xfcr beliebige Fahrer geboten"},
    {{VERTRAGSNUMMER_PKW_ANBINDUNG, WKZ_NORK},
     [](model_state& m) {
       // Any number above 0 counts as entered, so an empty link of 0 stays silent. This rule
       // covers codes other than 3 and 127; the next two take over for those.
       return m[VERTRAGSNUMMER_PKW_ANBINDUNG] > 0 && !one_of(m[WKZ_NORK], {3, 127});
     },
     21,
     "Zweitwagen-Rabatt nur f\xfcr Kr\xe4" "der und Wohnmobil zul\xe4ssig. Bitte Vertragsnummer im "
     "Feld PKW-Anbindung entfernen."},
    {{VERTRAGSNUMMER_PKW_ANBINDUNG, WKZ_NORK},
     [](model_state& m) {
       // Catches a number that was entered but is too small: 19999999999 triggers it, 20000000000
       // passes. A value of 0 is excluded here and left to the next rule. The limit is written as
       // a double because it does not fit a 32-bit integer.
       return m[VERTRAGSNUMMER_PKW_ANBINDUNG] > 0 &&
              m[VERTRAGSNUMMER_PKW_ANBINDUNG] < 20000000000.0 && one_of(m[WKZ_NORK], {3, 127});
     },
     21, "Bitte geben Sie die richtige Vertragsnummer des PKW_Vertrags ein"},
    {{VERTRAGSNUMMER_PKW_ANBINDUNG, WKZ_NORK, ZWEITWAGEN},
     [](model_state& m) {
       // There is no lower bound, so with ZWEITWAGEN 1 a missing number (0) is reported too. A
       // number such as 5 meets both this condition and the one before it.
       return m[ZWEITWAGEN] == 1 && m[VERTRAGSNUMMER_PKW_ANBINDUNG] < 20000000000.0 &&
              one_of(m[WKZ_NORK], {3, 127});
     },
     21, "Zweitwagenregelung: Bitte geben sie die Vertragsnummer des PKW_Vertrages ein"},
    // The tariff test of the first cubic-capacity check always holds here.
    {kNewerHolder[12].reads,
     [](model_state& m) {
       // The limit is inclusive: 40 triggers the message, 41 does not. ANTRIEBSART 0 meets this
       // condition and the next one, while negative values are covered only by the next; both show
       // the same text.
       return m[WKZ] == 3 && m[HUBRAUM] <= 40 && m[TARIF] == 201110 &&
              one_of(m[ANTRIEBSART], {0, 1, 2, 3, 4, 5, 7, 8, 98});
     },
     21, kCubic},
    {{ANTRIEBSART, HUBRAUM, WKZ},
     [](model_state& m) { return m[WKZ] == 3 && m[HUBRAUM] <= 40 && m[ANTRIEBSART] <= 0; }, 21,
     kCubic},
};

}  // namespace

// The five spans only point at the constexpr arrays above, which live for the whole program. They
// hide the 10/2012 members of the same names, so code instantiated for version_201110 gets these
// lists.
const std::span<const plausibility_rule> version_201110::kDriverChecks{kDrivers};
const std::span<const plausibility_rule> version_201110::kBonusProtectionChecks{kBonusProtection};
const std::span<const plausibility_rule> version_201110::kWorkshopClauseChecks{kWorkshopClauses};
const std::span<const plausibility_rule> version_201110::kVehicleChecks{kVehicle};
const std::span<const plausibility_rule> version_201110::kHolderChecks{kHolder};

// Replaces the caller's table in two cases only and otherwise hands back standard, so liability
// and the remaining roles are unaffected. For WKZ 14, which counts as another risk here,
// vk_tariff_group yields range_lookup_1147 instead of 1146, and tk_tariff_group 1149 instead of
// 1148. WKZ 112 keeps the standard tables.
lookup_fn version_201110::table_for(const model_state& m, role r, lookup_fn standard) {
  if (other_risk(m[WKZ]) && r == role::vk_tariff_group)
    return kExtraLookups201110[extra_role_201110::vk_other_tariff_group];
  if (other_risk(m[WKZ]) && r == role::tk_tariff_group)
    return kExtraLookups201110[extra_role_201110::tk_other_tariff_group];
  return standard;
}

// Module and product have to match as a pair: 291 with 101 gives 1, 15 with 176 gives 1, but 291
// with 176 gives 0. The result is a plain yes or no with no separate grades of workshop tariff.
double version_201110::workshop_tariff(const model_state& m) {
  const double produkt = m[PRODUKT], module = m[PRODUKTBAUSTEIN];
  return ((produkt == 291 && one_of(module, {100, 101, 102})) ||
          (produkt == 15 && one_of(module, {175, 176, 177})))
             ? 1
             : 0;
}

// Liability: the base premium last; no financing or seasonal factor.
bool version_201110::kh_before_unit_costs(model_state& m) {
  // Names the same 18 variables that the product below reads. A factor added to the formula
  // belongs in this list as well.
  NEED(BASISWERT, FAKTOR_AUFBAUART_GDV, FAKTOR_FAHRLEISTUNG, FAKTOR_FZ_ALTER, FAKTOR_GARAGE,
       FAKTOR_GEFAHRGUT, FAKTOR_HUBRAUM, FAKTOR_MITFAHRER, FAKTOR_NUTZERKREIS, FAKTOR_PLZ_HALTER,
       FAKTOR_REGIONALKLASSE, FAKTOR_SSB_SLG, FAKTOR_TARIFGRUPPE, FAKTOR_TKL_JKM, FAKTOR_VN,
       FAKTOR_VN_HALTER, FAKTOR_WAGNISSTAERKE, FAKTOR_WOHNEIGENTUM);
  // The product is stored unrounded, since rounding waits until kh_after_unit_costs.
  // Floating-point products depend on the order of the factors in their last digits, so reordering
  // them can tip a later rounding by a cent. A single factor of 0 makes the whole value 0.
  m.set(BASISWERT_VOR_STUeCKKOSTEN,
        m[FAKTOR_AUFBAUART_GDV] * m[FAKTOR_FZ_ALTER] * m[FAKTOR_GARAGE] * m[FAKTOR_GEFAHRGUT] *
            m[FAKTOR_HUBRAUM] * m[FAKTOR_MITFAHRER] * m[FAKTOR_NUTZERKREIS] * m[FAKTOR_PLZ_HALTER] *
            m[FAKTOR_REGIONALKLASSE] * m[FAKTOR_SSB_SLG] * m[FAKTOR_TARIFGRUPPE] *
            m[FAKTOR_TKL_JKM] * m[FAKTOR_FAHRLEISTUNG] * m[FAKTOR_VN] * m[FAKTOR_VN_HALTER] *
            m[FAKTOR_WAGNISSTAERKE] * m[FAKTOR_WOHNEIGENTUM] * m[BASISWERT]);
  return true;
}

// Both own-damage covers: the base premium first, no goods, value,
// financing or seasonal factor.
static bool own_damage_before_unit_costs(model_state& m) {
  // Compared with liability, the list gains FAKTOR_MITFAHRER_M and FAKTOR_MITFAHRER_W and drops
  // FAKTOR_GEFAHRGUT.
  NEED(BASISWERT, FAKTOR_AUFBAUART_GDV, FAKTOR_FAHRLEISTUNG, FAKTOR_FZ_ALTER, FAKTOR_GARAGE,
       FAKTOR_HUBRAUM, FAKTOR_MITFAHRER, FAKTOR_MITFAHRER_M, FAKTOR_MITFAHRER_W,
       FAKTOR_NUTZERKREIS, FAKTOR_PLZ_HALTER, FAKTOR_REGIONALKLASSE, FAKTOR_SSB_SLG,
       FAKTOR_TARIFGRUPPE, FAKTOR_TKL_JKM, FAKTOR_VN, FAKTOR_VN_HALTER, FAKTOR_WAGNISSTAERKE,
       FAKTOR_WOHNEIGENTUM);
  // FAKTOR_SSB_SLG enters here, which is why the general formulas of the two after-steps leave it
  // out; repeating it there would count it twice.
  m.set(BASISWERT_VOR_STUeCKKOSTEN,
        m[BASISWERT] * m[FAKTOR_AUFBAUART_GDV] * m[FAKTOR_FAHRLEISTUNG] * m[FAKTOR_FZ_ALTER] *
            m[FAKTOR_GARAGE] * m[FAKTOR_HUBRAUM] * m[FAKTOR_MITFAHRER] * m[FAKTOR_MITFAHRER_M] *
            m[FAKTOR_MITFAHRER_W] * m[FAKTOR_NUTZERKREIS] * m[FAKTOR_PLZ_HALTER] *
            m[FAKTOR_REGIONALKLASSE] * m[FAKTOR_SSB_SLG] * m[FAKTOR_TARIFGRUPPE] *
            m[FAKTOR_TKL_JKM] * m[FAKTOR_VN] * m[FAKTOR_VN_HALTER] * m[FAKTOR_WAGNISSTAERKE] *
            m[FAKTOR_WOHNEIGENTUM]);
  return true;
}
// Both covers run the same product, so an edit to the helper changes both premiums. A difference
// for one cover needs its own body here.
bool version_201110::vk_before_unit_costs(model_state& m) { return own_damage_before_unit_costs(m); }
bool version_201110::tk_before_unit_costs(model_state& m) { return own_damage_before_unit_costs(m); }

// 115 and 117 on the base premium alone; 450 by the general formula.
bool version_201110::kh_after_unit_costs(model_state& m, classic_fn) {
  // Inputs of both branches are listed together, although codes 115 and 117 use only three of the
  // factors and amounts. The unnamed classic_fn argument is not used: this version writes its
  // formula out in full.
  NEED(BASISWERT, BASISWERT_VOR_STUeCKKOSTEN, SUMMAND, FAKTOR_ANPASSUNG, FAKTOR_ANTRIEBSART,
       FAKTOR_BANKKUNDE, FAKTOR_BETRIEBSART, FAKTOR_BETRIEBSGROESSE, FAKTOR_GELTUNGSBEREICH,
       FAKTOR_GEWINNBETEILIGUNG, FAKTOR_ERD_OBERLEITUNG, FAKTOR_INKASSO, FAKTOR_KUNDENBINDUNG,
       FAKTOR_LOHNAUFTRAGSFAHRTEN, FAKTOR_MEHRWERT, FAKTOR_PKW_ANBINDUNG, FAKTOR_RABATTSCHUTZ,
       FAKTOR_WERKSTATT_TARIF, FAKTOR_WKZ, FAKTOR_SAISON_WKZ_541, FAKTOR_ZAHLWEISE,
       FAKTOR_KUNDENWERTSTUFE, WKZ_NORK);
  double p;
  // These two codes bypass BASISWERT_VOR_STUeCKKOSTEN and the summand: base 100, FAKTOR_INKASSO
  // 1.1 and FAKTOR_ZAHLWEISE 1.05 give 115.5. In the other branch the summand is added before the
  // factors and so is scaled by them: (200 + 30) with FAKTOR_INKASSO 1.1 and the rest at 1 gives
  // 253.
  if (m[WKZ_NORK] == 115 || m[WKZ_NORK] == 117)
    p = m[BASISWERT] * m[FAKTOR_INKASSO] * m[FAKTOR_ZAHLWEISE];
  else
    p = (m[BASISWERT_VOR_STUeCKKOSTEN] + m[SUMMAND]) * m[FAKTOR_ANPASSUNG] *
        m[FAKTOR_ANTRIEBSART] * m[FAKTOR_BANKKUNDE] * m[FAKTOR_BETRIEBSART] *
        m[FAKTOR_BETRIEBSGROESSE] * m[FAKTOR_GELTUNGSBEREICH] * m[FAKTOR_GEWINNBETEILIGUNG] *
        m[FAKTOR_ERD_OBERLEITUNG] * m[FAKTOR_INKASSO] * m[FAKTOR_KUNDENBINDUNG] *
        m[FAKTOR_LOHNAUFTRAGSFAHRTEN] * m[FAKTOR_MEHRWERT] * m[FAKTOR_PKW_ANBINDUNG] *
        m[FAKTOR_RABATTSCHUTZ] * m[FAKTOR_WERKSTATT_TARIF] * m[FAKTOR_WKZ] *
        m[FAKTOR_SAISON_WKZ_541] * m[FAKTOR_ZAHLWEISE] * m[FAKTOR_KUNDENWERTSTUFE];
  // Rounding happens once, after the last factor; rounding partial products would shift the
  // result.
  m.set(BASISWERT_NACH_STUeCKKOSTEN, m.round(p, 2));
  return true;
}

bool version_201110::vk_after_unit_costs(model_state& m, classic_fn) {
  // In place of liability's FAKTOR_MEHRWERT, the extra value comes in as an amount,
  // ZUSATZBEITRAG_MEHRWERT.
  NEED(BASISWERT, BASISWERT_VOR_STUeCKKOSTEN, SUMMAND, FAKTOR_ANPASSUNG, FAKTOR_ANTRIEBSART,
       FAKTOR_AUFBAUART, FAKTOR_BANKKUNDE, FAKTOR_BETRIEBSART, FAKTOR_BETRIEBSGROESSE,
       FAKTOR_BREMSBETRIEBSBRUCH, FAKTOR_GAP, FAKTOR_GELTUNGSBEREICH, FAKTOR_GEWINNBETEILIGUNG,
       FAKTOR_HOEHERWERTIGE_FZG, FAKTOR_INKASSO, FAKTOR_KUNDENBINDUNG, FAKTOR_LOHNAUFTRAGSFAHRTEN,
       FAKTOR_PKW_ANBINDUNG, FAKTOR_RABATTSCHUTZ, FAKTOR_SSB_SLG, FAKTOR_WERKSTATT_TARIF,
       FAKTOR_WKZ, FAKTOR_SAISON_WKZ_541, FAKTOR_KUNDENWERTSTUFE, FAKTOR_ZAHLWEISE, WKZ_NORK,
       ZUSATZBEITRAG_MEHRWERT);
  double p;
  // FAKTOR_SSB_SLG appears only in this branch because it starts from the bare BASISWERT, while
  // the other starts from a value that already contains the factor. The extra-value amount is
  // added after the product and escapes every factor: (300 + 20) * 1.1 + 15 gives 367. For 115 and
  // 117 it is not added.
  if (m[WKZ_NORK] == 115 || m[WKZ_NORK] == 117)
    p = m[BASISWERT] * m[FAKTOR_INKASSO] * m[FAKTOR_ZAHLWEISE] * m[FAKTOR_SSB_SLG];
  else
    p = (m[BASISWERT_VOR_STUeCKKOSTEN] + m[SUMMAND]) * m[FAKTOR_ANPASSUNG] *
            m[FAKTOR_ANTRIEBSART] * m[FAKTOR_AUFBAUART] * m[FAKTOR_BANKKUNDE] *
            m[FAKTOR_BETRIEBSART] * m[FAKTOR_BETRIEBSGROESSE] * m[FAKTOR_BREMSBETRIEBSBRUCH] *
            m[FAKTOR_GAP] * m[FAKTOR_GELTUNGSBEREICH] * m[FAKTOR_GEWINNBETEILIGUNG] *
            m[FAKTOR_HOEHERWERTIGE_FZG] * m[FAKTOR_INKASSO] * m[FAKTOR_KUNDENBINDUNG] *
            m[FAKTOR_LOHNAUFTRAGSFAHRTEN] * m[FAKTOR_PKW_ANBINDUNG] * m[FAKTOR_RABATTSCHUTZ] *
            m[FAKTOR_WERKSTATT_TARIF] * m[FAKTOR_WKZ] * m[FAKTOR_SAISON_WKZ_541] *
            m[FAKTOR_KUNDENWERTSTUFE] * m[FAKTOR_ZAHLWEISE] +
        m[ZUSATZBEITRAG_MEHRWERT];
  // The sum is rounded as a whole, including the added extra-value amount.
  m.set(BASISWERT_NACH_STUeCKKOSTEN, m.round(p, 2));
  return true;
}

bool version_201110::tk_after_unit_costs(model_state& m, classic_fn) {
  // Differs from vk_after_unit_costs in two factors: FAKTOR_BEITRAGSANPASSUNG is added and
  // FAKTOR_RABATTSCHUTZ is absent.
  NEED(BASISWERT, BASISWERT_VOR_STUeCKKOSTEN, SUMMAND, FAKTOR_ANPASSUNG, FAKTOR_ANTRIEBSART,
       FAKTOR_AUFBAUART, FAKTOR_BANKKUNDE, FAKTOR_BEITRAGSANPASSUNG, FAKTOR_BETRIEBSART,
       FAKTOR_BETRIEBSGROESSE, FAKTOR_BREMSBETRIEBSBRUCH, FAKTOR_GAP, FAKTOR_GELTUNGSBEREICH,
       FAKTOR_GEWINNBETEILIGUNG, FAKTOR_HOEHERWERTIGE_FZG, FAKTOR_INKASSO, FAKTOR_KUNDENBINDUNG,
       FAKTOR_LOHNAUFTRAGSFAHRTEN, FAKTOR_PKW_ANBINDUNG, FAKTOR_SSB_SLG, FAKTOR_WERKSTATT_TARIF,
       FAKTOR_WKZ, FAKTOR_SAISON_WKZ_541, FAKTOR_ZAHLWEISE, FAKTOR_KUNDENWERTSTUFE, WKZ_NORK,
       ZUSATZBEITRAG_MEHRWERT);
  double p;
  // Same short formula as in vk_after_unit_costs, again with FAKTOR_SSB_SLG applied here because
  // the stored product is skipped.
  if (m[WKZ_NORK] == 115 || m[WKZ_NORK] == 117)
    p = m[BASISWERT] * m[FAKTOR_INKASSO] * m[FAKTOR_ZAHLWEISE] * m[FAKTOR_SSB_SLG];
  else
    p = (m[BASISWERT_VOR_STUeCKKOSTEN] + m[SUMMAND]) * m[FAKTOR_ANPASSUNG] *
            m[FAKTOR_ANTRIEBSART] * m[FAKTOR_AUFBAUART] * m[FAKTOR_BANKKUNDE] *
            m[FAKTOR_BEITRAGSANPASSUNG] * m[FAKTOR_BETRIEBSART] * m[FAKTOR_BETRIEBSGROESSE] *
            m[FAKTOR_BREMSBETRIEBSBRUCH] * m[FAKTOR_GAP] * m[FAKTOR_GELTUNGSBEREICH] *
            m[FAKTOR_GEWINNBETEILIGUNG] * m[FAKTOR_HOEHERWERTIGE_FZG] * m[FAKTOR_INKASSO] *
            m[FAKTOR_KUNDENBINDUNG] * m[FAKTOR_LOHNAUFTRAGSFAHRTEN] * m[FAKTOR_PKW_ANBINDUNG] *
            m[FAKTOR_WERKSTATT_TARIF] * m[FAKTOR_WKZ] * m[FAKTOR_SAISON_WKZ_541] *
            m[FAKTOR_ZAHLWEISE] * m[FAKTOR_KUNDENWERTSTUFE] +
        m[ZUSATZBEITRAG_MEHRWERT];
  m.set(BASISWERT_NACH_STUeCKKOSTEN, m.round(p, 2));
  return true;
}

// Instantiates the shared body with this version's type, so its tables, flags and formulas are
// bound at compile time.
bool run_branch_201110(model_state& m) { return branch::run_branch<version_201110>(m); }

}  // namespace tarvo_model
