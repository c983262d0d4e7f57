// Tariff version 10/2012: the steps and check lists that differ from
// 10/2013, and the branch instantiated for TARIF 201210.
#include "tariff_current/model/versions/branch_201210.h"

#include "tariff_current/model/statement.h"
#include "tariff_current/model/versions/branch_body.h"
#include "tariff_current/model/versions/branch_codes.h"
#include "tariff_current/model/versions/branch_workshop_clauses.h"
#include "tariff_current/model/versions/branch_workshop_tariff.h"
#include "tariff_current/model/versions/branches.h"

namespace tarvo_model {

using namespace branch;

namespace {

// The driver checks of 10/2013 (unchanged since 10/2020, copied at load
// time from that constant table) with two texts of their own.
const std::span<const plausibility_rule> kNewerDrivers = version_202010::kDriverChecks;
const char kManagersDrivers[] = "Beim Gesch\xe4" "fstf\xfchrerfahrzeug d\xfcrfen nur GF und Partner fahren.";
const plausibility_rule kDrivers[] = {
    {kNewerDrivers[0].reads, kNewerDrivers[0].holds, kNewerDrivers[0].code,
     "Beliebige Fahrer ab 23- Einstufung gilt nur f\xfcr Tarif 10/2010."},
    kNewerDrivers[1], kNewerDrivers[2], kNewerDrivers[3], kNewerDrivers[4], kNewerDrivers[5],
    kNewerDrivers[6], kNewerDrivers[7],
    {kNewerDrivers[8].reads, kNewerDrivers[8].holds, kNewerDrivers[8].code, kManagersDrivers},
};

const std::span<const plausibility_rule> kNewerForeign = version_201310::kForeignClaimsChecks;
const plausibility_rule kForeign[] = {
    kNewerForeign[0],
    {kNewerForeign[1].reads, kNewerForeign[1].holds, kNewerForeign[1].code,
     "Der Auslandschadenschutz gilt nicht f\xfcr Werkstatt-Tarif."},
    kNewerForeign[2],
};

const char kFromSf4[] = "Die Klausel Rabattschutz kann ab SF4 eingeschlossen werden.";
const plausibility_rule kBonusProtection[] = {
    {{AENDERUNGSGRUND, KLAUSEL_RABATTSCHUTZ, SF_KLASSE, SPARTE},
     [](model_state& m) {
       return m[AENDERUNGSGRUND] == 1 && m[SF_KLASSE] < 40 && m[SPARTE] == 10 &&
              one_of(m[KLAUSEL_RABATTSCHUTZ], {2, 4});
     },
     21, kFromSf4},
    {{AENDERUNGSGRUND, KLAUSEL_RABATTSCHUTZ, SF_KLASSE, SPARTE},
     [](model_state& m) {
       return m[AENDERUNGSGRUND] == 1 && m[SF_KLASSE] < 40 && m[SPARTE] == 20 &&
              one_of(m[KLAUSEL_RABATTSCHUTZ], {3, 4});
     },
     21, kFromSf4},
    {{BAP, FAKTOR_RABATTSCHUTZ, SPARTE, SSB_SLG},
     [](model_state& m) {
       return m[FAKTOR_RABATTSCHUTZ] > 1 && m[SPARTE] == 20 && m[BAP] != 1 &&
              one_of(m[SSB_SLG], {21, 32, 42});
     },
     21, "Der Rabattschutz wird nicht f\xfcr diese Selbstbeteiligung angeboten."},
};

const char kWorkshopKh[] = "Wenn Werkstatt-Tarif KH, dann muss auch in Kasko Werkstatt-Tarif gelten.";
const char kWorkshopKasko[] = "Wenn Kasko Werkstatt-Tarif, dann muss auch in KH Werkstatt-Tarif gelten.";
constexpr auto kWorkshopBundles = workshop_clause_rows<184, 185, 186, 109, 110, 111>(
    kWorkshopKh, kWorkshopKasko);
const std::span<const plausibility_rule> kNewerClauses = version_201510::kWorkshopClauseChecks;
const plausibility_rule kWorkshopClauses[] = {
    kWorkshopBundles[0], kWorkshopBundles[1], kWorkshopBundles[2], kWorkshopBundles[3],
    kNewerClauses[0], kNewerClauses[1], kNewerClauses[2],
};

// The checks from the youngest driver to the generation check ...
const plausibility_rule kVehicle[] = {
    {{ALTER_JUeNGSTER_FAHRER, WKZ_NORK},
     [](model_state& m) { return m[WKZ_NORK] == 112 && m[ALTER_JUeNGSTER_FAHRER] < 17; }, 21,
     "Der j\xfcngste Fahrer muss mindestens 17 Jahre alt sein."},
    {{GEBURTSDATUM_VN, MITGLIEDSART, WKZ},
     [](model_state& m) {
       return m[MITGLIEDSART] == 61 && m[GEBURTSDATUM_VN] <= 19000101 &&
              one_of(m[WKZ], {12, 14, 16, 18, 22, 24, 26, 28});
     },
     21, "Bitte geben Sie das Geburtsdatum des VN an."},
    {{FINANZIERUNG, KLAUSEL_GAP},
     [](model_state& m) { return m[KLAUSEL_GAP] > 0 && m[FINANZIERUNG] <= 2; }, 21,
     "Die Klausel GAP wurde eingeschlossen: Bitte geben Sie Leasing als Finanzierungsmerkmal ein."},
};

// ... and after it, up to the liability section.
bool partner_second_car(const model_state& m) {
  return m[MITGLIEDSART] == 61 && one_of(m[SF_KLASSE], {2, 3, 4, 8, 11, 21, 31, 41});
}
bool protected_bonus(const model_state& m) {
  return (m[SPARTE] == 10 || m[SPARTE] == 20) && one_of(m[KLAUSEL_RABATTSCHUTZ], {2, 3, 4});
}
const std::span<const plausibility_rule> kNewerHolder = version_202010::kHolderChecks;
const plausibility_rule kHolder[] = {
    {{AENDERUNGSGRUND, TARIFGENERATION_NORK},
     [](model_state& m) { return m[TARIFGENERATION_NORK] > 13 && m[AENDERUNGSGRUND] != 2; }, 21,
     "Der Tarif mit den Deckungen KH12, KHFS12, VK12, TK12, KHW12, VKW12 oder TKW12 muss TG 12 "
     "oder 13 haben."},
    kNewerHolder[1],  // the FDL tariff with another holder
    {{ALTER_JUeNGSTER_FAHRER, KLAUSEL_RABATTSCHUTZ, MITGLIEDSART, SPARTE},
     [](model_state& m) {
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
       return m[VERTRAGSNUMMER_PKW_ANBINDUNG] > 0 && m[TARIFGENERATION] < 13 &&
              !one_of(m[WKZ_NORK], {3, 14, 24, 127});
     },
     21,
     "Zweitwagen-Rabatt nur f\xfcr WKZ 3,14,24 und 127. Bitte Vertragsnummer aus dem Feld "
     "PKW-Anbindung entfernen."},
    {{TARIFGENERATION, VERTRAGSNUMMER_PKW_ANBINDUNG, WKZ_NORK},
     [](model_state& m) {
       return m[VERTRAGSNUMMER_PKW_ANBINDUNG] > 0 && m[TARIFGENERATION] > 12 &&
              !one_of(m[WKZ_NORK], {3, 14, 24, 30, 31, 127});
     },
     21,
     "Zweitwagen-Rabatt nur f\xfcr WKZ 3,14,24,30,31 und 127. Bitte Vertragsnummer aus dem Feld "
     "PKW-Anbindung entfernen."},
    {{VERTRAGSNUMMER_PKW_ANBINDUNG, WKZ_NORK},
     [](model_state& m) {
       return m[VERTRAGSNUMMER_PKW_ANBINDUNG] > 0 &&
              m[VERTRAGSNUMMER_PKW_ANBINDUNG] < 20000000000.0 && one_of(m[WKZ_NORK], {3, 127});
     },
     21, "Bitte geben Sie die richtige Vertragsnummer des PKW-Vertrages ein."},
    {{VERTRAGSNUMMER_PKW_ANBINDUNG, WKZ_NORK, ZWEITWAGEN},
     [](model_state& m) {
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
       return m[WKZ] == 3 && m[HUBRAUM] <= 40 && m[TARIF] >= 201110 &&
              one_of(m[ANTRIEBSART], {0, 1, 2, 3, 4, 5, 7, 8, 98});
     },
     kNewerHolder[11].code, kNewerHolder[11].text},
    kNewerHolder[12],
};

}  // namespace

const std::span<const plausibility_rule> version_201210::kDriverChecks{kDrivers};
const std::span<const plausibility_rule> version_201210::kForeignClaimsChecks{kForeign};
const std::span<const plausibility_rule> version_201210::kBonusProtectionChecks{kBonusProtection};
const std::span<const plausibility_rule> version_201210::kWorkshopClauseChecks{kWorkshopClauses};
const std::span<const plausibility_rule> version_201210::kVehicleChecks{kVehicle};
const std::span<const plausibility_rule> version_201210::kHolderChecks{kHolder};

double version_201210::workshop_tariff(const model_state& m) {
  return workshop_tariff_of<2>(m, {291, {109, 110, 111}, 112}, {15, {184, 185, 186}, 187});
}

// The other risks of the own-damage covers: the mileage factor a second
// time from another table, the deductible check a second time, and in the
// partial cover the tariff group a second time.
bool version_201210::vk_after_other_goods(model_state& m) {
  NEED(FAHRLEISTUNG_NORK, WKZ);
  m.set(FAKTOR_FAHRLEISTUNG, m.lookup(kExtraLookups201210[extra_role_201210::vk_other_mileage_again]));
  return true;
}
bool version_201210::vk_after_other_deductible(model_state& m) {
  RULE21(m[FAKTOR_SSB_SLG] == 0,
         "Die ausgew\xe4hlte Selbstbeteiligung ist f\xfcr dieses Wagnis nicht m\xf6glich.",
         FAKTOR_SSB_SLG);
  return true;
}
bool version_201210::tk_after_other_goods(model_state& m) {
  NEED(FAHRLEISTUNG_NORK, WKZ);
  m.set(FAKTOR_FAHRLEISTUNG, m.lookup(kExtraLookups201210[extra_role_201210::tk_other_mileage_again]));
  return true;
}
bool version_201210::tk_after_other_strength(model_state& m) {
  NEED(TARIFGRUPPE_NORK, WKZ_NORK);
  m.set(FAKTOR_TARIFGRUPPE,
        m.lookup(kExtraLookups201210[extra_role_201210::tk_other_tariff_group_again]));
  return true;
}

bool run_branch_201210(model_state& m) { return branch::run_branch<version_201210>(m); }

}  // namespace tarvo_model
