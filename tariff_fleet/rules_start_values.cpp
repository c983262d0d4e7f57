// First rule block: adjustment year, start values of every factor and
// amount, and normalisation of the inputs the later blocks test.
#include "rules.h"
#include "tariff_fleet/fleet_accessors.h"

bool rules_start_values(fleet_call& c) {
  if (!c.operands({PRAeMIENSTICHTAG})) return false;
  // Dividing the date by 10000 leaves the year before the decimal point: 20110701 gives 2011.0701
  // and rounds to 2011. Month and day add at most 0.1231, so rounding never reaches the next year.
  c.set(ANGLEICHUNGSJAHR, c.round(0, c.divide(c[PRAeMIENSTICHTAG], 10000, "Tarifart_selektieren")));

  // Factors start at 1 and amounts at 0, so a tariff block that does not apply leaves the
  // calculation unchanged.
  c.set(ANGLEICHUNGSFAKTOR, 1);
  c.set(PRAeMIE, 0);
  c.set(SOV_EINSCHLUeSSE_FAKTOR, 1);
  c.set(SOV_DECKUNGSMODELL_FAKTOR, 1);
  c.set(SOV_SONDERAUFBAUTEN_FAKTOR, 1);
  c.set(SOV_EIGENSCHADEN_FAKTOR, 1);
  c.set(SOV_BBB_FAKTOR, 1);
  c.set(SOV_GAP_FAKTOR, 1);
  c.set(SOV_KIPPER_FAKTOR, 1);
  c.set(SOV_LOHNAUFTRAGSFAHRTEN_FAKTOR, 1);
  c.set(SOV_RISKMANAGMENT_FAKTOR, 1);
  c.set(GAP_FAKTOR, 1);
  c.set(BBB_ZUSCHLAG, 0);
  c.set(KIPPER_FAKTOR, 1);
  c.set(KONDITION, 1);
  // The small-fleet and Zepho rules treat a premium of 0 or less as not found, so a start value of
  // 0 cannot pass there as a result.
  c.set(BASISBEITRAG, 0);
  if (!c.operands({DECKUNG_NORK})) return false;
  c.set(DECKUNG, c[DECKUNG_NORK]);
  c.set(DECKUNGS_FAKTOR, 1);
  c.set(KASKO_BUeNDELUNGSFAKTOR, 1);
  c.set(IU_GESAMT_SUMME, 0);
  c.set(IU_SUMMENFAKTOR, 1);
  c.set(AGRARPOLICE_RABATT, 1);
  c.set(MEHRWERT_ZUSCHLAGSSATZ, 0);
  // Starts at 0, unlike the other factors here.
  c.set(MEHRWERT_FAKTOR, 0);
  c.set(WKZ_ALT, 999);
  c.set(FAKTOR_LAUFLEISTUNG, 1);
  c.set(FAKTOR_HOeHERWERTIGE_FZG, 1);
  c.set(FAKTOR_REGIONALKLASSE, 1);
  c.set(FAKTOR_BETRIEBSGROessE, 1);
  c.set(FAKTOR_BETRIEBSART, 1);
  c.set(FAKTOR_ZAHLWEISE, 1);
  c.set(FAKTOR_INKASSO, 1);
  c.set(FAKTOR_FAHRERKREIS, 1);

  if (!c.operands({AeNDERUNGSGRUND})) return false;
  // Reasons 2, 35 and 39 are merged into 888 in a separate field. AeNDERUNGSGRUND keeps its own
  // value, which the later tests for 777 read.
  c.set(AeNDERUNGSGRUND_UMGESETZT,
        is_one_of(c[AeNDERUNGSGRUND], {2, 39, 35, 888}) ? 888 : c[AeNDERUNGSGRUND]);

  // Negative cover models and surcharges of the special contract count as none.
  if (!c.operands({SOV_DECKUNGSMODELL})) return false;
  if (c[SOV_DECKUNGSMODELL] < 0) c.set(SOV_DECKUNGSMODELL, 0);
  if (!c.operands({SOV_BBB_ZUSCHLAG})) return false;
  if (c[SOV_BBB_ZUSCHLAG] < 0) c.set(SOV_BBB_ZUSCHLAG, 0);
  if (!c.operands({SOV_GAP_ZUSCHLAG})) return false;
  if (c[SOV_GAP_ZUSCHLAG] < 0) c.set(SOV_GAP_ZUSCHLAG, 0);

  c.set(MEHRWERT_FAKTOR, 0);
  c.set(MEHRWERT_PRAeMIE, 0);
  c.set(MEHRWERT_ZUSCHLAGSSATZ, 0);
  c.set(SOV_EINSCHLUeSSE_FAKTOR, 1);

  // Risk codes of the old generations are read through the translation table.
  if (!c.operands({PRODUKTBAUSTEIN, TARIFGENERATION, WAGNISSTAeRKE, WKZ})) return false;
  // Generation 4 goes through the table and generation 5 takes WKZ unchanged. The small-fleet,
  // Zepho and ZOR rules set WKZ_NEU again for their own calls.
  c.set(WKZ_NEU, c[TARIFGENERATION] < 5 ? c.lookup(fleet_accessors::k_wkz_neu_2) : c[WKZ]);

  if (!c.operands({TARIFGRUPPE_NUM})) return false;
  // Groups above 10 share group 10, so 14 is handled as 10.
  if (c[TARIFGRUPPE_NUM] > 10) c.set(TARIFGRUPPE_NUM, 10);

  c.set(VERS_STEUER, c.round(2, 1));
  return true;
}
