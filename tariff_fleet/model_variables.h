// The variables of the fleet model: the 42 inputs, the premium and the 46
// working variables, each addressed by its name as an enumerator. The list
// below is the one place that names them.
// Contract: kInputSlots lists every input variable with its input slot, in
// ascending slot order; no other slot is ever read.
#pragma once

#include <cstdint>

// Feeds one list of names into two expansions, the enumerators and their printable names, so a
// variable's number is also the index of its name. The sequence matters: the inputs come first,
// then the premium, then the working variables, and the assertions at the end hold the counts to
// that layout. kFleetInputs then ties the first 42 variables to positions in the caller's input
// array, from which the model call fills them before the rule blocks run.
#define FLEET_MODEL_VARIABLES(X)                                                          \
  /* inputs */                                                                            \
  X(DECKUNG_NORK) X(WAGNISSTAeRKE) X(TARIFGRUPPE_NUM) X(WKZ) X(LAUFLEISTUNG)             \
  X(FAHRERKREIS) X(MITGLIEDSART) X(BETRIEBSGROessE) X(INKASSOART) X(PRODUKTBAUSTEIN)      \
  X(SELBSTBETEILIGUNG) X(BANKLEITZAHL) X(ZAHLWEISE_NORK) X(PRAeMIENSTICHTAG) X(NEUWERT)   \
  X(MEHRWERT) X(IU_TOD_VSUMME) X(IU_INV_VSUMME) X(GAP) X(BBB) X(KIPPER)                   \
  X(SOV_VERTRAGSART) X(SOV_GAP_ZUSCHLAG) X(SOV_BBB_ZUSCHLAG) X(SOV_KIPPER_ZUSCHLAG)       \
  X(SOV_SONDERAUFBAUTEN_ZUSCHLAG) X(SOV_EIGENSCHADEN_ZUSCHLAG) X(SOV_GEWINNBETEILIGUNG)   \
  X(SOV_GELTUNGSBEREICH_ZUSCHLAG) X(SOV_EA_AKTIONSMERKMAL) X(SOV_RISKMANAGMENT)           \
  X(VK_TYPKLASSE) X(KW) X(PRAeMIENGRUNDLAGE) X(ZUAB) X(TARIFGENERATION) X(BETRIEBSART)    \
  X(SOV_DECKUNGSMODELL_ZUSCHLAG) X(SOV_ANZAHL_FAHRZEUGE) X(SOV_LOHNAUFTRAGSFAHRTEN)       \
  X(AeNDERUNGSGRUND) X(SOV_DECKUNGSMODELL)                                                \
  /* output */                                                                            \
  X(PRAeMIE)                                                                              \
  /* working variables */                                                                 \
  X(AGRARPOLICE_RABATT) X(ANGLEICHUNGSFAKTOR) X(ANGLEICHUNGSJAHR) X(BASISBEITRAG)         \
  X(BBB_ZUSCHLAG) X(BLZ_HILFE) X(BLZ_HILFE_MOD) X(DECKUNG) X(DECKUNGS_FAKTOR)             \
  X(FAKTOR_BETRIEBSART) X(FAKTOR_BETRIEBSGROessE) X(FAKTOR_FAHRERKREIS)                   \
  X(FAKTOR_HOeHERWERTIGE_FZG) X(FAKTOR_INKASSO) X(FAKTOR_LAUFLEISTUNG)                    \
  X(FAKTOR_REGIONALKLASSE) X(FAKTOR_ZAHLWEISE) X(GAP_FAKTOR) X(IU_GESAMT_SUMME)           \
  X(IU_SUMMENFAKTOR) X(KASKO_BUeNDELUNGSFAKTOR) X(KIPPER_FAKTOR) X(KONDITION)             \
  X(MEHRWERT_FAKTOR) X(MEHRWERT_PRAeMIE) X(MEHRWERT_ZUSCHLAGSSATZ) X(SOV_BBB_FAKTOR)      \
  X(SOV_DECKUNGSMODELL_FAKTOR) X(SOV_EIGENSCHADEN_FAKTOR) X(SOV_EINSCHLUeSSE_FAKTOR)      \
  X(SOV_GAP_FAKTOR) X(SOV_GELTUNGSBEREICH_FAKTOR) X(SOV_KIPPER_FAKTOR)                    \
  X(SOV_LOHNAUFTRAGSFAHRTEN_FAKTOR) X(SOV_RISKMANAGMENT_FAKTOR)                           \
  X(SOV_SONDERAUFBAUTEN_FAKTOR) X(SPARTE) X(VERS_STEUER) X(WKZ_AGR) X(WKZ_ALT)            \
  X(WKZ_DECKUNG) X(WKZ_NEU) X(WKZ_P) X(WKZ_ZOR) X(ZUSCHLAG) X(AeNDERUNGSGRUND_UMGESETZT)

// Numbering starts at 0 and follows the list: DECKUNG_NORK is 0, SOV_DECKUNGSMODELL 41, PRAeMIE 42
// and AGRARPOLICE_RABATT 43. The closing enumerator therefore equals the number of variables, 89.
enum fleet_var : int32_t {
#define FLEET_ENUMERATOR(name) name,
  FLEET_MODEL_VARIABLES(FLEET_ENUMERATOR)
#undef FLEET_ENUMERATOR
  kFleetVariableCount
};

// Holds the enumerator spelling as text, so index WKZ (3) gives "WKZ" and umlauts keep their ASCII
// form, as in "PRAeMIE".
inline constexpr const char* kFleetVariableNames[] = {
#define FLEET_NAME(name) #name,
    FLEET_MODEL_VARIABLES(FLEET_NAME)
#undef FLEET_NAME
};
static_assert(sizeof(kFleetVariableNames) / sizeof(kFleetVariableNames[0]) == kFleetVariableCount);

// Pairs an index into the caller's input array with the variable that receives the value found
// there.
struct fleet_input_slot {
  int32_t slot;
  fleet_var variable;
};

// The slots have gaps, so an entry's position here is not its slot: WKZ is entry 3 but is read
// from slot 4. The last entry reads slot 107, so the caller's array must hold at least 108
// elements.
inline constexpr fleet_input_slot kFleetInputs[] = {
    {0, DECKUNG_NORK},        {2, WAGNISSTAeRKE},
    {3, TARIFGRUPPE_NUM},     {4, WKZ},
    {6, LAUFLEISTUNG},        {11, FAHRERKREIS},
    {13, MITGLIEDSART},       {18, BETRIEBSGROessE},
    {22, INKASSOART},         {28, PRODUKTBAUSTEIN},
    {31, SELBSTBETEILIGUNG},  {32, BANKLEITZAHL},
    {47, ZAHLWEISE_NORK},     {48, PRAeMIENSTICHTAG},
    {58, NEUWERT},            {59, MEHRWERT},
    {64, IU_TOD_VSUMME},      {65, IU_INV_VSUMME},
    {66, GAP},                {67, BBB},
    {68, KIPPER},             {71, SOV_VERTRAGSART},
    {72, SOV_GAP_ZUSCHLAG},   {73, SOV_BBB_ZUSCHLAG},
    {74, SOV_KIPPER_ZUSCHLAG}, {77, SOV_SONDERAUFBAUTEN_ZUSCHLAG},
    {78, SOV_EIGENSCHADEN_ZUSCHLAG}, {81, SOV_GEWINNBETEILIGUNG},
    {82, SOV_GELTUNGSBEREICH_ZUSCHLAG}, {83, SOV_EA_AKTIONSMERKMAL},
    {85, SOV_RISKMANAGMENT},  {87, VK_TYPKLASSE},
    {88, KW},                 {89, PRAeMIENGRUNDLAGE},
    {92, ZUAB},               {96, TARIFGENERATION},
    {99, BETRIEBSART},        {101, SOV_DECKUNGSMODELL_ZUSCHLAG},
    {102, SOV_ANZAHL_FAHRZEUGE}, {105, SOV_LOHNAUFTRAGSFAHRTEN},
    {106, AeNDERUNGSGRUND},   {107, SOV_DECKUNGSMODELL},
};
// Derived from the table, so a row added or dropped there fails the next assertion until the
// expected count is changed too.
inline constexpr int kFleetInputCount = sizeof(kFleetInputs) / sizeof(kFleetInputs[0]);
static_assert(kFleetInputCount == 42);
// Fails when an input is added to the name list without moving the premium's expected number; it
// checks the count before PRAeMIE, not the order among the inputs.
static_assert(PRAeMIE == 42, "the inputs come first, in slot order");
static_assert(kFleetVariableCount == 42 + 1 + 46);
