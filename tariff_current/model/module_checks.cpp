// Common plausibility rules of the tariff generation against the selected
// tariff version, and of the product modules chosen together in one
// contract (liability with own-damage cover, workshop tariff, breakdown
// cover). The module rules are one block per version; only the block of
// the selected TARIF runs. Versions from 05/2016 share one rule list over
// eleven consecutive module codes; the older ones have their own codes,
// orders and texts, kept here as data.
#include <cstdio>

#include "tariff_current/model/blocks.h"
#include "tariff_current/model/rule_table.h"
#include "tariff_current/model/statement.h"

namespace tarvo_model {

namespace {

// One bound on TARIFGENERATION_NORK for one TARIF. A version limited on both sides has two rows.
struct generation_rule {
  double tarif;
  bool at_or_above;   // true: generation >= bound, false: generation < bound
  double bound;
  const char* text;
};
// For 201703 the rows demand a generation of at least 21 and below 22: 22 gets text 8), 20 gets
// the second text 1). 202010 has only a lower bound, and 201010 to 201610 only an upper one. In
// the texts a hex escape runs on through following hex digits, so the letter after \xe4 or \xfc
// must not be a to f unless the literal is split there.
constexpr generation_rule kGenerationRules[] = {
    {201010, true, 18, "1) Bitte ab Tarifgeneration 18 aktuelle Deckungen ausw\xe4hlen."},
    {201110, true, 18, "2) Bitte ab Tarifgeneration 18 aktuelle Deckungen ausw\xe4hlen."},
    {201210, true, 18, "3) Bitte ab Tarifgeneration 18 aktuelle Deckungen ausw\xe4hlen."},
    {201310, true, 18, "4) Bitte ab Tarifgeneration 18 aktuelle Deckungen ausw\xe4hlen."},
    {201510, true, 19, "5) Bitte ab Tarifgeneration 19 aktuelle Deckungen ausw\xe4hlen."},
    {201605, true, 20, "6) Bitte ab Tarifgeneration 20 aktuelle Deckungen ausw\xe4hlen."},
    {201610, true, 21, "7) Bitte ab Tarifgeneration 21 aktuelle Deckungen ausw\xe4hlen."},
    {201703, true, 22, "8) Bitte ab Tarifgeneration 22 aktuelle Deckungen ausw\xe4hlen."},
    {201710, true, 23, "9) Bitte ab Tarifgeneration 23 aktuelle Deckungen ausw\xe4hlen."},
    {201805, true, 24, "10) Bitte ab Tarifgeneration 24 aktuelle Deckungen ausw\xe4hlen."},
    {201810, true, 25, "11) Bitte ab Tarifgeneration 25 aktuelle Deckungen ausw\xe4hlen."},
    {201910, true, 26, "12) Bitte ab Tarifgeneration 26 aktuelle Deckungen ausw\xe4hlen."},
    {201703, false, 21, "1) Bitte f\xfcr den Tarif 201703 Tarifgeneration 21 ausw\xe4hlen."},
    {201710, false, 22, "2) Bitte f\xfcr den Tarif 201710 Tarifgeneration 22 ausw\xe4hlen."},
    {201805, false, 23, "3) Bitte f\xfcr den Tarif 201805 Tarifgeneration 23 ausw\xe4hlen."},
    {201810, false, 24, "4) Bitte f\xfcr den Tarif 201810 Tarifgeneration 24 ausw\xe4hlen."},
    {201910, false, 25, "5) Bitte f\xfcr den Tarif 201910 Tarifgeneration 25 ausw\xe4hlen."},
    {202010, false, 26, "6) Bitte f\xfcr den Tarif 202010 Tarifgeneration 26 ausw\xe4hlen."},
};

// ---- Versions 05/2016 to 10/2020: eleven consecutive codes per product.
enum new_role { KH, VK, TK, KF, KW, VW, TW, KWF, KSB, VSB, TSB };

// The module codes follow from first_code plus the new_role value, so the order of that enum is
// part of the data.
struct new_version {
  double tarif;
  const char* suffix;
  double first_code[2];   // product 15, product 291
};
// Each version takes eleven codes per product; 202010 has 289 to 299 for product 15 and 227 to 237
// for product 291. The ranges of the two products overlap: 227 is KH of 202010 in product 291, but
// KW of 201610 in product 15. A code therefore means something only together with product and
// version.
constexpr new_version kNewVersions[] = {
    {202010, "202", {289, 227}}, {201910, "192", {278, 216}}, {201810, "182", {267, 205}},
    {201805, "181", {256, 194}}, {201710, "172", {245, 183}}, {201703, "171", {234, 172}},
    {201610, "162", {223, 150}}, {201605, "161", {212, 139}},
};

// Texts with %s for the version suffix.
const char kNewKaskoOhneKh[] = "Bitte w\xe4hlen Sie zur Kaskodeckung eine Haftpflichtdeckung aus.";
// Used for 202010 alone; the other versions in kNewVersions take kNewSolo.
const char kNewSoloBonus[] = "Bei WerkstattBonus ist KH-Solo nicht m\xf6glich.";
const char kNewSolo[] = "Im Werkstatt-Tarif ist KH-Solo nicht m\xf6glich.";
const char kNewVwTw[] = "Bitte w\xe4hlen Sie zur KH-Deckung die Deckung VW%s oder TW%s aus.";
// Fixed text without %s, used only for 201610, product 15 and main module KW. The KWF rule and
// product 291 keep the general text.
const char kNewVwTw201610First[] = "Bitte w\xe4hlen Sie zur KH-Deckung die Deckung VW16 oder TW162 aus.";
const char kNewVkTk[] = "Bitte w\xe4hlen Sie zur KH-Deckung die Deckung VK%s oder TK%s aus.";
// Product 291 reports this form, product 15 the one with the full stop.
const char kNewVkTkNoStop[] = "Bitte w\xe4hlen Sie zur KH-Deckung die Deckung VK%s oder TK%s aus";
const char kNewKhKf[] = "Bitte w\xe4hlen Sie zur Kaskodeckung die Deckung KH%s oder KF%s aus.";
const char kNewKwKwf[] = "Bitte w\xe4hlen Sie zur Kaskodeckung die Deckung KW%s oder KWF%s aus.";
const char kNewKsb[] = "Bitte w\xe4hlen Sie den Schutzbrief KSB%s aus.";
const char kNewVsb[] = "Zur Vollkaskodeckung muss der Schutzbrief VSB%s gew\xe4hlt werden.";
const char kNewTsb[] = "Zur Teilkaskodeckung muss der Schutzbrief TSB%s gew\xe4hlt werden.";

// The suffix is passed twice because a format names up to two modules; printf ignores surplus
// arguments, so texts with one %s or none work as well. kNewVwTw with "202" gives VW202 and TW202.
// A format may hold at most two %s and no other conversion, and a text too long for kMessageBytes
// is cut.
bool report_with_suffix(model_state& m, const char* format, const char* suffix) {
  char text[kMessageBytes];
  std::snprintf(text, sizeof text, format, suffix, suffix);
  return m.report(21, text);
}

// Runs the module rules of one version from 05/2016 on and ends at the first that fails. Returns
// false once the call has ended, by a rule or by a missing operand.
bool run_new_module_block(model_state& m, const new_version& v) {
  // For 202010 and product index 0, VW is 289 + 5 = 294 and TSB is 289 + 10 = 299.
  auto code = [&](int product, new_role r) { return v.first_code[product] + static_cast<int>(r); };
  // Exact comparison of doubles is enough here, as the codes are small whole numbers that a double
  // holds exactly.
  auto is = [&](int product, double x, std::initializer_list<new_role> roles) {
    for (new_role r : roles)
      if (x == code(product, r)) return true;
    return false;
  };
  // Indexed like first_code: 0 is product 15, 1 is product 291.
  const double product_codes[2] = {15, 291};
  const char* solo = v.tarif == 202010 ? kNewSoloBonus : kNewSolo;

  // A rule of the list: product p, the condition on the modules, the text.
  auto rule = [&](int p, std::initializer_list<var> reads, auto&& condition,
                  const char* format) -> int {
    // The operand check comes before the product test, so a missing operand ends the call with
    // code 4 even when the row belongs to the other product. Either way out returns -1, which
    // counts as true and stops the || chain below.
    if (!m.need(reads)) return -1;
    if (m[PRODUKT] == product_codes[p] && condition(p)) {
      report_with_suffix(m, format, v.suffix);
      return -1;
    }
    return 0;
  };
  // operator[] returns by value, so these references hold copies taken now. Copying a variable
  // that is not computed does no harm, because a condition looks at the copies only after need()
  // has passed for its row. Nothing in the block assigns a variable, so the copies stay current.
  const double& main = m[PRODUKTBAUSTEIN];
  const double& bundle = m[PRODUKTBAUSTEIN_BUeNDEL];
  const double& breakdown = m[PRODUKTBAUSTEIN_SCHUTZBRIEF];
  // Each list must name what its condition reads plus PRODUKT, which rule() tests itself; the code
  // 4 message is built from it.
  const std::initializer_list<var> kModules = {PRODUKT, PRODUKTBAUSTEIN, PRODUKTBAUSTEIN_BUeNDEL};
  const std::initializer_list<var> kSolo = {AENDERUNGSGRUND, PRODUKT, PRODUKTBAUSTEIN,
                                            PRODUKTBAUSTEIN_BUeNDEL};
  const std::initializer_list<var> kKsb = {PRODUKT, PRODUKTBAUSTEIN, PRODUKTBAUSTEIN_SCHUTZBRIEF,
                                           SELBSTBETEILIGUNG};
  const std::initializer_list<var> kSb = {PRODUKT, PRODUKTBAUSTEIN, PRODUKTBAUSTEIN_SCHUTZBRIEF};

  // The bundle value has three cases: below 0 is reported here, above 0 must fit the main module
  // under the bundle rules, and 0 passes both.
  auto kasko_without_kh = [&](int p) { return is(p, main, {VW, TW}) && bundle < 0; };
  // With AENDERUNGSGRUND 4 a KW module needs VW or TW as its bundle; unlike in the bundle rules, 0
  // and negative values are reported too. For 202010, product 15, main 293 and bundle 0 are
  // reported with reason 4 and pass with another reason.
  auto solo_kw = [&](int p) {
    return m[AENDERUNGSGRUND] == 4 && main == code(p, KW) && !is(p, bundle, {VW, TW});
  };
  auto solo_kwf = [&](int p) {
    return m[AENDERUNGSGRUND] == 4 && main == code(p, KWF) && !is(p, bundle, {VW, TW});
  };
  // Overlaps with solo_kw when the bundle is positive but wrong; the solo rule stands earlier in
  // the chain, so its text wins for AENDERUNGSGRUND 4.
  auto kw_bundle = [&](int p) { return main == code(p, KW) && bundle > 0 && !is(p, bundle, {VW, TW}); };
  auto kwf_bundle = [&](int p) { return main == code(p, KWF) && bundle > 0 && !is(p, bundle, {VW, TW}); };
  // Example for 202010, product 15: main 289 (KH) with bundle 294 (VW) is reported, with 290 (VK)
  // or 0 it passes.
  auto kh_bundle = [&](int p) { return is(p, main, {KH, KF}) && bundle > 0 && !is(p, bundle, {VK, TK}); };
  auto kasko_bundle = [&](int p) { return is(p, main, {VK, TK}) && bundle > 0 && !is(p, bundle, {KH, KF}); };
  // Mirror of the KW and KWF rules, seen from the own-damage module as the main one. Negative
  // bundles are already caught by kasko_without_kh.
  auto werkstatt_bundle = [&](int p) { return is(p, main, {VW, TW}) && bundle > 0 && !is(p, bundle, {KW, KWF}); };
  // Applies only while SELBSTBETEILIGUNG is 0 or less; above that, these main modules pass with
  // any breakdown code. A breakdown value of 0 or less also passes.
  auto ksb = [&](int p) {
    return is(p, main, {KH, KF, KW, KWF}) && m[SELBSTBETEILIGUNG] <= 0 && breakdown > 0 &&
           breakdown != code(p, KSB);
  };
  // VK and VW share one breakdown module, as TK and TW do below. For 201605 and product 291 the
  // mains 140 and 144 need 148, so 149 is reported.
  auto vsb = [&](int p) { return is(p, main, {VK, VW}) && breakdown > 0 && breakdown != code(p, VSB); };
  auto tsb = [&](int p) { return is(p, main, {TK, TW}) && breakdown > 0 && breakdown != code(p, TSB); };
  const char* vw_tw_first = v.tarif == 201610 ? kNewVwTw201610First : kNewVwTw;

  // The order decides which text a contract with several conflicts gets: bundle rules come before
  // breakdown rules. It also decides which operand list is reported first, so a missing
  // SELBSTBETEILIGUNG shows only after the bundle rules of both products have passed. At most one
  // product's conditions can hold, since rule() compares PRODUKT first.
  if (rule(0, kModules, kasko_without_kh, kNewKaskoOhneKh) ||
      rule(1, kModules, kasko_without_kh, kNewKaskoOhneKh) || rule(0, kSolo, solo_kw, solo) ||
      rule(1, kSolo, solo_kw, solo) || rule(0, kSolo, solo_kwf, solo) ||
      rule(1, kSolo, solo_kwf, solo) || rule(0, kModules, kw_bundle, vw_tw_first) ||
      rule(1, kModules, kw_bundle, kNewVwTw) || rule(0, kModules, kwf_bundle, kNewVwTw) ||
      rule(1, kModules, kwf_bundle, kNewVwTw) || rule(0, kModules, kh_bundle, kNewVkTk) ||
      rule(1, kModules, kh_bundle, kNewVkTkNoStop) || rule(0, kModules, kasko_bundle, kNewKhKf) ||
      rule(0, kModules, werkstatt_bundle, kNewKwKwf) ||
      rule(1, kModules, kasko_bundle, kNewKhKf) || rule(1, kModules, werkstatt_bundle, kNewKwKwf) ||
      rule(0, kKsb, ksb, kNewKsb) || rule(0, kSb, vsb, kNewVsb) || rule(0, kSb, tsb, kNewTsb) ||
      rule(1, kKsb, ksb, kNewKsb) || rule(1, kSb, vsb, kNewVsb) || rule(1, kSb, tsb, kNewTsb))
    return false;
  return true;
}

// ---- Versions 10/2010 to 10/2015: own codes, rule kinds A to J.
enum old_role { O_KH, O_VK, O_TK, O_KHW, O_VKW, O_TKW, O_KHFS, O_KHSB, O_VKSB, O_TKSB };
// The helper in() skips this value, but direct comparisons with a code do not. A version without
// O_KHSB must therefore have no rule of kind H, as the lists for 201110 and 201010 show.
constexpr double kNone = -1e300;   // a role the version does not have

// Indexed by old_role, so the codes must stand in the order of that enum; unlike the newer
// versions they need not be consecutive.
struct old_codes {
  double code[10];
};
// One row of a version's list. The kind selects both the condition in old_rule_holds() and the
// operands in need_old_rule(), so a new kind has to be added to both.
struct old_rule {
  char kind;         // 'A' .. 'J'
  int product;       // 0: 15, 1: 291
  const char* text;
};
// One older version: its codes for products 15 and 291, and its rules in the order they are
// tested. The rule array is static data that the row only points to.
struct old_version {
  double tarif;
  old_codes codes[2];
  bool sb_needs_car_list;   // kinds I and J also test the risk-code list
  const old_rule* rules;
  int rule_count;
};

// Splitting the literal at the macro ends the hex escape, so whatever letter follows cannot be
// drawn into it.
#define T_AE "\xe4"
#define T_OE "\xf6"
// The only list with kinds A and B. B stands before C and D, which can hold for the same KHW
// contract, so its text wins. B also reads SELBSTBETEILIGUNG, so here a missing value ends the
// call before the bundle rules are reached.
const old_rule kRules201510[] = {
    {'A', 0, "Bitte w" T_AE "hlen Sie zur Kaskodeckung eine Haftpflichdeckung aus."},
    {'A', 1, "Bitte w" T_AE "hlen Sie zur Kaskodeckung eine Haftpflichdeckung aus."},
    {'B', 0, "Der Werkstatt-Tarif kann nur mit Kasko versichert werden."},
    {'B', 1, "Der Werkstatt-Tarif kann nur mit Kasko versichert werden."},
    {'C', 0, "Im Werkstatt-Tarif ist KH-Solo nicht m" T_OE "glich."},
    {'C', 1, "Im Werkstatt-Tarif ist KH-Solo nicht m" T_OE "glich."},
    {'D', 0, "Bitte w" T_AE "hlen Sie zur KH-Deckung die Deckung VKW15 oder TKW15 aus."},
    {'D', 1, "Bitte w" T_AE "hlen Sie zur KH-Deckung die Deckung VKW15 oder TKW15 aus."},
    {'E', 0, "Bitte w" T_AE "hlen Sie zur KH-Deckung die Deckung VK15 oder TK15 aus."},
    {'E', 1, "Bitte w" T_AE "hlen Sie zur KH-Deckung die Deckung VK15 oder TK15 aus"},
    {'F', 0, "Bitte w" T_AE "hlen Sie zur Kaskodeckung die Deckung KH15 oder KHFS15 aus."},
    {'G', 0, "Bitte w" T_AE "hlen Sie zur Kaskodeckung die Deckung KHW15 aus."},
    {'F', 1, "Bitte w" T_AE "hlen Sie zur Kaskodeckung die Deckung KH15 oder KHFS15 aus."},
    {'G', 1, "Bitte w" T_AE "hlen Sie zur Kaskodeckung die Deckung KHW15 aus."},
    {'H', 0, "Bitte w" T_AE "hlen Sie den Schutzbrief KHSB15 aus."},
    {'I', 0, "Zur Vollkaskodeckung muss der Schutzbrief VKSB15 gew" T_AE "hlt werden."},
    {'J', 0, "Zur Teilkaskodeckung muss der Schutzbrief TKSB15 gew" T_AE "hlt werden."},
    {'H', 1, "Bitte w" T_AE "hlen Sie den Schutzbrief KHSB15 aus."},
    {'I', 1, "Zur Vollkaskodeckung muss der Schutzbrief VKSB15 gew" T_AE "hlt werden."},
    {'J', 1, "Zur Teilkaskodeckung muss der Schutzbrief TKSB15 gew" T_AE "hlt werden."},
};
// The sequence of 201510 without A and B: a VKW or TKW module with a negative bundle is not
// reported here, since G asks for a bundle above 0.
const old_rule kRules201310[] = {
    {'C', 0, "Im Werkstatt-Tarif ist KH-Solo nicht m" T_OE "glich."},
    {'C', 1, "Im Werkstatt-Tarif ist KH-Solo nicht m" T_OE "glich."},
    {'D', 0, "Bitte w" T_AE "hlen Sie zur KH-Deckung die Deckung VKW13 oder TKW13 aus."},
    {'D', 1, "Bitte w" T_AE "hlen Sie zur KH-Deckung die Deckung VKW13 oder TKW13 aus."},
    {'E', 0, "Bitte w" T_AE "hlen Sie zur KH-Deckung die Deckung VK13 oder TK13 aus."},
    {'E', 1, "Bitte w" T_AE "hlen Sie zur KH-Deckung die Deckung VK13 oder TK13 aus"},
    {'F', 0, "Bitte w" T_AE "hlen Sie zur Kaskodeckung die Deckung KH13 oder KHFS13 aus."},
    {'G', 0, "Bitte w" T_AE "hlen Sie zur Kaskodeckung die Deckung KHW13 aus."},
    {'F', 1, "Bitte w" T_AE "hlen Sie zur Kaskodeckung die Deckung KH13 oder KHFS13 aus."},
    {'G', 1, "Bitte w" T_AE "hlen Sie zur Kaskodeckung die Deckung KHW13 aus."},
    {'H', 0, "Bitte w" T_AE "hlen Sie den Schutzbrief KHSB13 aus."},
    {'I', 0, "Zur Vollkaskodeckung muss der Schutzbrief VKSB13 gew" T_AE "hlt werden."},
    {'J', 0, "Zur Teilkaskodeckung muss der Schutzbrief TKSB13 gew" T_AE "hlt werden."},
    {'H', 1, "Bitte w" T_AE "hlen Sie den Schutzbrief KHSB13 aus."},
    {'I', 1, "Zur Vollkaskodeckung muss der Schutzbrief VKSB13 gew" T_AE "hlt werden."},
    {'J', 1, "Zur Teilkaskodeckung muss der Schutzbrief TKSB13 gew" T_AE "hlt werden."},
};
// D and E alternate by product, and J stands before I. Neither changes the result, as the two
// kinds of each pair test different main modules. C before D does matter, because both can hold
// for one contract.
const old_rule kRules201210[] = {
    {'C', 0, "Im Werkstatt-Tarif ist KH-Solo nicht m" T_OE "glich."},
    {'C', 1, "Im Werkstatt-Tarif ist KH-Solo nicht m" T_OE "glich."},
    {'D', 0, "Bitte w" T_AE "hlen Sie zur KH-Deckung die Deckung VKW12 oder TKW12 aus."},
    {'E', 0, "Bitte w" T_AE "hlen Sie zur KH-Deckung die Deckung VK12 oder TK12 aus."},
    {'D', 1, "Bitte w" T_AE "hlen Sie zur KH-Deckung die Deckung VKW12 oder TKW12 aus."},
    {'E', 1, "Bitte w" T_AE "hlen Sie zur KH-Deckung die Deckung VK12 oder TK12 aus"},
    {'F', 0, "Bitte w" T_AE "hlen Sie zur Kaskodeckung die Deckung KH12 oder KHFS12 aus."},
    {'G', 0, "Bitte w" T_AE "hlen Sie zur Kaskodeckung die Deckung KHW12 aus."},
    {'F', 1, "Bitte w" T_AE "hlen Sie zur Kaskodeckung die Deckung KH12 oder KHFS12 aus."},
    {'G', 1, "Bitte w" T_AE "hlen Sie zur Kaskodeckung die Deckung KHW12 aus."},
    {'H', 0, "Bitte w" T_AE "hlen Sie den Schutzbrief KHSB12 aus."},
    {'J', 0, "Zur Teilkasko-Deckung muss der Schutzbrief TKSB12 gew" T_AE "hlt werden."},
    {'I', 0, "Zur Vollkasko-Deckung muss der Schutzbrief VKSB12 gew" T_AE "hlt werden."},
    {'H', 1, "Bitte w" T_AE "hlen Sie den Schutzbrief KHSB12 aus."},
    {'J', 1, "Zur Teilkasko-Deckung muss der Schutzbrief TKSB12 gew" T_AE "hlt werden."},
    {'I', 1, "Zur Vollkasko-Deckung muss der Schutzbrief VKSB12 gew" T_AE "hlt werden."},
};
// Has no H rows, in line with the missing O_KHSB code, and F names a single liability module
// because O_KHFS is missing as well.
const old_rule kRules201110[] = {
    {'C', 0, "Werkstatt-Tarif KH-Solo ist nicht m" T_OE "glich"},
    {'C', 1, "Werkstatt-Tarif KH-Solo ist nicht m" T_OE "glich"},
    {'D', 0, "Bitte w" T_AE "hlen Sie zur KH-Deckung die Deckung VKW11 oder TKW11 aus"},
    {'E', 0, "Bitte w" T_AE "hlen Sie zur KH-Deckung die Deckung VK11 oder TK11 aus"},
    {'D', 1, "Bitte w" T_AE "hlen Sie zur KH-Deckung die Deckung VKW11 oder TKW11 aus"},
    {'E', 1, "Bitte w" T_AE "hlen sSie zur KH-Deckung die Deckung VK11 oder TK11 aus"},
    {'F', 0, "Bitte w" T_AE "hlen Sie zur Kaskodeckung die Deckung KH11 aus"},
    {'G', 0, "Bitte w" T_AE "hlen Sie zur Kaskodeckung die Deckung KHW11 aus"},
    {'F', 1, "Bitte w" T_AE "hlen Sie zur Kaskodeckung die Deckung KH11 aus"},
    {'G', 1, "Bitte w" T_AE "hlen Sie zur Kaskodeckung die Deckung KHW11 aus"},
    {'J', 0, "Zur Teilkasko-Deckung muss der Schutzbrief TKSB11 gew" T_AE "hlt werden"},
    {'I', 0, "Zur Vollkasko-Deckung muss der Schutzbrief VKSB11 gew" T_AE "hlt werden"},
    {'J', 1, "Zur Teilkasko-Deckung muss der Schutzbrief TKSB11 gew" T_AE "hlt werden"},
    {'I', 1, "Zur Vollkasko-Deckung muss der Schutzbrief VKSB11 gew" T_AE "hlt werden"},
};
// Here E stands before D. As in the other lists, the C rows come before the D rows, so
// AENDERUNGSGRUND 4 gets the solo text.
const old_rule kRules201010[] = {
    {'C', 0, "Werkstatt-Tarif KH-Solo ist nicht m" T_OE "glich"},
    {'C', 1, "Werkstatt-Tarif KH-Solo ist nicht m" T_OE "glich"},
    {'E', 0, "Bitte w" T_AE "hlen Sie zur KH-Deckung die Deckung VK10 oder TK10 aus"},
    {'D', 0, "Bitte w" T_AE "hlen Sie zur KH-Deckung die Deckung VKW10 oder TWK10 aus"},
    {'E', 1, "Bitte w" T_AE "hlen Sie zur KH-Deckung die Deckung VK10 oder TK10 aus"},
    {'D', 1, "Bitte w" T_AE "hlen Sie zur KH-Deckung die Deckung VKW10 oder TKW10 aus"},
    {'F', 0, "Bitte w" T_AE "hlen Sie zur Kaskodeckung die Deckung KH10 aus"},
    {'G', 0, "Bitte w" T_AE "hlen Sie zur Kaskodeckung die Deckung KHW10 aus"},
    {'F', 1, "Bitte w" T_AE "hlen Sie zur Kaskodeckung die Deckung KH10 aus"},
    {'G', 1, "Bitte w" T_AE "hlen Sie zur Kaskodeckung die Deckung KHW10 aus"},
    {'J', 0, "Zur Teilkasko-Deckung muss der Schutzbrief TKSB10 gew" T_AE "hlt werden"},
    {'I', 0, "Zur Vollkasko-Deckung muss der Schutzbrief VKSB10 gew" T_AE "hlt werden"},
    {'J', 1, "Zur Teilkasko-Deckung muss der Schutzbrief TKSB10 gew" T_AE "hlt werden"},
    {'I', 1, "Zur Vollkasko-Deckung muss der Schutzbrief VKSB10 gew" T_AE "hlt werden"},
};
#undef T_AE
#undef T_OE

#define N kNone
// In each row the first code list is for product 15, the second for product 291. For 201310 and
// product 15, O_KHW is at index 3 and so 194. For 201010 the workshop codes 160, 161 and 165 lie
// below the 166 of O_KH, so no code can be computed from the first one. The rule counts come from
// the arrays, so a new row in a list needs no change here.
constexpr old_version kOldVersions[] = {
    {201510,
     {{{201, 202, 203, 204, 205, 206, 207, 208, 209, 210}},
      {{128, 129, 130, 131, 132, 133, 134, 135, 136, 137}}},
     false, kRules201510, std::size(kRules201510)},
    {201310,
     {{{191, 192, 193, 194, 195, 196, 197, 198, 199, 200}},
      {{116, 117, 118, 119, 120, 121, 122, 123, 124, 125}}},
     true, kRules201310, std::size(kRules201310)},
    {201210,
     {{{181, 182, 183, 184, 185, 186, 187, 188, 189, 190}},
      {{106, 107, 108, 109, 110, 111, 112, 113, 114, 115}}},
     true, kRules201210, std::size(kRules201210)},
    {201110,
     {{{172, 173, 174, 175, 176, 177, N, N, 179, 180}}, {{97, 98, 99, 100, 101, 102, N, N, 104, 105}}},
     true, kRules201110, std::size(kRules201110)},
    {201010,
     {{{166, 167, 168, 160, 161, 165, N, N, 169, 170}}, {{90, 91, 92, 77, 78, 89, N, N, 93, 95}}},
     true, kRules201010, std::size(kRules201010)},
};
#undef N

// Tells whether the conflict of a row is present. The caller has already matched the product and
// checked the operands; nothing is reported here. With 201310 and product 15, main 194 and bundle
// 192 satisfy kind D, because only 195 and 196 fit KHW.
bool old_rule_holds(const model_state& m, const old_version& v, const old_rule& r) {
  const double* c = v.codes[r.product].code;
  const double main = m[PRODUKTBAUSTEIN];
  const double bundle = m[PRODUKTBAUSTEIN_BUeNDEL];
  const double breakdown = m[PRODUKTBAUSTEIN_SCHUTZBRIEF];
  // Roles the version lacks never match, so one condition serves versions with and without O_KHFS.
  auto in = [&](double x, std::initializer_list<old_role> roles) {
    for (old_role role : roles)
      if (c[role] != kNone && x == c[role]) return true;
    return false;
  };
  const bool car_list = !v.sb_needs_car_list || one_of(m[WKZ_NORK], {3, 30, 31, 112, 127});
  switch (r.kind) {
    case 'A': return in(main, {O_VKW, O_TKW}) && bundle < 0;
    case 'B': return main == c[O_KHW] && m[SELBSTBETEILIGUNG] <= 0;
    // The negated test also reports a bundle of 0 or below, which D leaves alone.
    case 'C': return m[AENDERUNGSGRUND] == 4 && main == c[O_KHW] && !in(bundle, {O_VKW, O_TKW});
    case 'D': return main == c[O_KHW] && bundle > 0 && !in(bundle, {O_VKW, O_TKW});
    case 'E': return in(main, {O_KH, O_KHFS}) && bundle > 0 && !in(bundle, {O_VK, O_TK});
    case 'F': return in(main, {O_VK, O_TK}) && bundle > 0 && !in(bundle, {O_KH, O_KHFS});
    // KHW is the one partner for VKW and TKW, unlike the newer versions, which accept KW or KWF.
    case 'G': return in(main, {O_VKW, O_TKW}) && bundle > 0 && bundle != c[O_KHW];
    case 'H':
      return in(main, {O_KH, O_KHW, O_KHFS}) && m[SELBSTBETEILIGUNG] <= 0 && breakdown > 0 &&
             breakdown != c[O_KHSB];
    // Example for 201310, product 15: main 192 with breakdown 200 instead of 199 is reported for
    // WKZ_NORK 112 but passes for 5. The corresponding pair in 201510 is reported whatever
    // WKZ_NORK is.
    case 'I': return in(main, {O_VK, O_VKW}) && breakdown > 0 && breakdown != c[O_VKSB] && car_list;
    case 'J': return in(main, {O_TK, O_TKW}) && breakdown > 0 && breakdown != c[O_TKSB] && car_list;
  }
  // A kind without a case holds for no contract, so such a row would never report.
  return false;
}

// Checks the operands the row's condition reads, together with PRODUKT. The lists must follow
// old_rule_holds(), because they decide both when code 4 is raised and which names its message
// shows.
bool need_old_rule(model_state& m, const old_version& v, const old_rule& r) {
  switch (r.kind) {
    case 'B': return m.need({PRODUKT, PRODUKTBAUSTEIN, SELBSTBETEILIGUNG});
    case 'C': return m.need({AENDERUNGSGRUND, PRODUKT, PRODUKTBAUSTEIN, PRODUKTBAUSTEIN_BUeNDEL});
    case 'H':
      return m.need({PRODUKT, PRODUKTBAUSTEIN, PRODUKTBAUSTEIN_SCHUTZBRIEF, SELBSTBETEILIGUNG});
    case 'I':
    case 'J':
      // WKZ_NORK is demanded only where the condition depends on it; otherwise a version that
      // ignores it could end with code 4 because of it.
      return v.sb_needs_car_list
                 ? m.need({PRODUKT, PRODUKTBAUSTEIN, PRODUKTBAUSTEIN_SCHUTZBRIEF, WKZ_NORK})
                 : m.need({PRODUKT, PRODUKTBAUSTEIN, PRODUKTBAUSTEIN_SCHUTZBRIEF});
    // Covers A, D, E, F and G, which read just the main module and the bundle.
    default: return m.need({PRODUKT, PRODUKTBAUSTEIN, PRODUKTBAUSTEIN_BUeNDEL});
  }
}

// Walks the rows in list order and reports the first conflict with its fixed text.
bool run_old_module_block(model_state& m, const old_version& v) {
  for (int i = 0; i < v.rule_count; ++i) {
    const old_rule& r = v.rules[i];
    // Checked before the product is compared, so a row of the other product can also end the call
    // with code 4, just as in the newer versions.
    if (!need_old_rule(m, v, r)) return false;
    const double product = r.product == 0 ? 15 : 291;
    if (m[PRODUKT] == product && old_rule_holds(m, v, r)) return m.report(21, r.text);
  }
  return true;
}
}  // namespace

// Tests the generation bounds first, then hands over to the one block matching TARIF. A generation
// conflict therefore hides any module conflict.
bool run_module_checks(model_state& m) {
  for (const generation_rule& r : kGenerationRules) {
    // Nothing in the loop changes a computed flag, so only the first pass can fail here.
    NEED(AENDERUNGSGRUND, TARIF, TARIFGENERATION_NORK);
    const double g = m[TARIFGENERATION_NORK];
    // AENDERUNGSGRUND 2 switches off the generation rules alone; the module rules below still run.
    if (m[AENDERUNGSGRUND] != 2 && m[TARIF] == r.tarif && (r.at_or_above ? g >= r.bound : g < r.bound))
      REPORT(21, r.text);
  }
  // One block per version, newest first; only the selected one runs.
  for (const new_version& v : kNewVersions) {
    NEED(TARIF);
    // Returning the block's result directly keeps later versions from being tested, and passes a
    // false on to the frame, which then ends the call.
    if (m[TARIF] == v.tarif) return run_new_module_block(m, v);
  }
  for (const old_version& v : kOldVersions) {
    NEED(TARIF);
    if (m[TARIF] == v.tarif) return run_old_module_block(m, v);
  }
  // A TARIF found in neither table has no module rules and passes.
  return true;
}

}  // namespace tarvo_model
