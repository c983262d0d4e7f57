// The premium of the contract's line of cover: base premium plus added-value
// premium times the factors, rounded to 2 decimals; a premium that is not
// positive is rejected; then, from generation 9 and 2011, the payment-
// frequency factor is applied to the rounded premium and not rounded again.
#include "rules.h"
#include "tariff_fleet/fleet_accessors.h"

namespace {

// Multiplies the factors alone, in list order, and gives 1 for an empty list. The caller applies
// the result to the amount afterwards. Floating-point products depend on their order, so
// reordering a list or swapping this for chain can move a result that lies on a rounding boundary.
double product(fleet_call& c, std::initializer_list<fleet_var> factors) {
  double p = 1;
  bool first = true;
  for (fleet_var f : factors) {
    p = first ? c[f] : p * c[f];
    first = false;
  }
  return p;
}

// Starts from the amount and multiplies each factor into it in list order; an empty list returns
// the amount unchanged. There is no rounding on the way, so the caller has to round.
double chain(fleet_call& c, double amount, std::initializer_list<fleet_var> factors) {
  for (fleet_var f : factors) amount = amount * c[f];
  return amount;
}

// A negative base premium stops the calculation here, but a base of 0 passes, since the
// added-value premium can still make the result positive. The final check catches the case where
// both are 0.
bool liability(fleet_call& c) {
  if (!c.operands({BASISBEITRAG})) return false;
  if (c[BASISBEITRAG] < 0) {
    return c.report(
        "KH-Basispr\xe4"
        "mie  xxPr\xe4"
        "mie konnte  nicht  ermittelt werden");
  }
  if (!c.operands(
          {AGRARPOLICE_RABATT, ANGLEICHUNGSFAKTOR, BASISBEITRAG, DECKUNGS_FAKTOR,
           FAKTOR_BETRIEBSART, FAKTOR_BETRIEBSGROessE, FAKTOR_FAHRERKREIS, FAKTOR_HOeHERWERTIGE_FZG,
           FAKTOR_INKASSO, FAKTOR_LAUFLEISTUNG, FAKTOR_REGIONALKLASSE, IU_SUMMENFAKTOR,
           KASKO_BUeNDELUNGSFAKTOR, KONDITION, MEHRWERT_PRAeMIE, SOV_EINSCHLUeSSE_FAKTOR,
           SOV_RISKMANAGMENT_FAKTOR, VERS_STEUER, ZUSCHLAG},
          "AGRARPOLICE_RABATT, ANGLEICHUNGSFAKTOR, BASISBEITRAG,  DECKUNGS_FAKTOR,  "
          "FAKTOR_BETRIEBSART, FAKTOR_BETRIEBSGROessE, FAKTOR_FAHRERKREIS,  "
          "FAKTOR_HOeHERWERTIGE_FZG, FAKTOR_INKASSO, FAKTOR_LAUFLEISTUNG,  "
          "FAKTOR_REGIONALKLASSE, IU_SUMMENFAKTOR, KASKO_BUeNDELUNGSFAKTOR,  KONDITION,  "
          "MEHRWERT_PRAeMIE, SOV_EINSCHLUeSSE_FAKTOR, SOV_RISKMANAGMENT_FAKTOR,   "
          "VERS_STEUER, ZUSCHLAG")) {
    return false;
  }
  // GAP_FAKTOR is not part of the liability product. VERS_STEUER is kept out of the list and
  // multiplied in last.
  const double p = product(
      c, {DECKUNGS_FAKTOR, ANGLEICHUNGSFAKTOR, FAKTOR_LAUFLEISTUNG, KONDITION,
          FAKTOR_HOeHERWERTIGE_FZG, ZUSCHLAG, SOV_EINSCHLUeSSE_FAKTOR, AGRARPOLICE_RABATT,
          KASKO_BUeNDELUNGSFAKTOR, IU_SUMMENFAKTOR, FAKTOR_REGIONALKLASSE, FAKTOR_BETRIEBSART,
          FAKTOR_BETRIEBSGROessE, SOV_RISKMANAGMENT_FAKTOR, FAKTOR_INKASSO, FAKTOR_FAHRERKREIS});
  // Rounding happens twice, first on the sum and then on the result. A base of 400 and an added
  // value of 50 give 450.00, and with factors of 0.8 and VERS_STEUER 1.1 the premium is 396.00.
  const double sum = c.round(2, c[BASISBEITRAG] + c[MEHRWERT_PRAeMIE]);
  c.set(PRAeMIE, c.round(2, sum * p * c[VERS_STEUER]));

  if (!c.operands({PRAeMIE})) return false;
  // The test sees the rounded value, so a premium of 0.004 has become 0 and is rejected.
  if (c[PRAeMIE] <= 0) return c.report("KH Beitrag konnte nicht ermittelt  werden");
  return true;
}

// A risk code the tables do not rate takes the premium basis as base premium.
bool premium_basis(fleet_call& c, bool from_one) {
  if (!c.operands({PRAeMIENGRUNDLAGE, WKZ_NEU})) return false;
  // For code 999 a basis of 0 or a negative one is raised to 1, so an unrated risk still gets a
  // positive base. A basis already set higher, such as 10, stays.
  if (c[WKZ_NEU] == 999 && c[PRAeMIENGRUNDLAGE] <= 1) c.set(PRAeMIENGRUNDLAGE, 1);
  if (!c.operands(
          {BASISBEITRAG, PRAeMIENGRUNDLAGE, PRODUKTBAUSTEIN, SOV_DECKUNGSMODELL, WKZ_NEU},
          "BASISBEITRAG, PRODUKTBAUSTEIN, PRAeMIENGRUNDLAGE,  SOV_DECKUNGSMODELL,  WKZ_NEU")) {
    return false;
  }
  const bool basis = from_one ? c[PRAeMIENGRUNDLAGE] >= 1 : c[PRAeMIENGRUNDLAGE] > 0;
  // Replaces whatever base premium was stored before, but only for code 999; rated codes keep
  // theirs.
  if (c[WKZ_NEU] == 999 && basis) c.set(BASISBEITRAG, c[PRAeMIENGRUNDLAGE]);
  return true;
}

// Settles the base premium first, then rejects combinations of model, module, cover and risk code,
// and only then computes. A base of 0 is not stopped separately; the check on the finished premium
// decides.
bool full_own_damage(fleet_call& c) {
  if (!premium_basis(c, true)) return false;

  // One row is a forbidden pair: the contract is rejected with the row's text when both its cover
  // model and its product module match. The first matching row wins.
  struct model_check {
    double model;
    double module;
    const char* text;
  };
  static constexpr model_check kChecks[] = {
      {1, 59,
       "Kompaktschutz nicht f\xfc"
       "r  ZOR_Flotte"},
      {1, 62,
       "Kompaktschutz nicht f\xfc"
       "r  AGRAR_Flotte"},
      {2, 59,
       "Agrarpolice nicht f\xfc"
       "r ZOR_Flotte"},
      {2, 9,
       "Agrarpolice nicht f\xfc"
       "r  Klein_Flotte"},
  };
  for (const model_check& check : kChecks) {
    if (!c.operands({PRODUKTBAUSTEIN, SOV_DECKUNGSMODELL})) return false;
    if (c[SOV_DECKUNGSMODELL] == check.model && c[PRODUKTBAUSTEIN] == check.module) {
      return c.report(check.text);
    }
  }
  if (!c.operands({DECKUNG_NORK, PRODUKTBAUSTEIN, WKZ})) return false;
  // Tests the raw cover code. Within module 59 these three covers are open to code 112 only; other
  // modules are not restricted here.
  if (c[PRODUKTBAUSTEIN] == 59 && is_one_of(c[DECKUNG_NORK], {43, 44, 46}) && c[WKZ] != 112) {
    return c.report(
        "VK mit TK ohne SB gibt es nur f\xfc"
        "r  WKZ 112 in  der ZOR_Flotte");
  }
  if (!c.operands({PRODUKTBAUSTEIN, SOV_ANZAHL_FAHRZEUGE, WKZ})) return false;
  // Within module 59, code 112 needs a vehicle count above 0; other codes pass without one.
  if (c[PRODUKTBAUSTEIN] == 59 && c[SOV_ANZAHL_FAHRZEUGE] <= 0 && c[WKZ] == 112) {
    return c.report(
        "Bei pkw ZOR_Flotte muss Anzahl  Fahrzeuge am  Sondervertrag eingegeben werden");
  }

  if (!c.operands({AGRARPOLICE_RABATT,
                   ANGLEICHUNGSFAKTOR,
                   BASISBEITRAG,
                   FAKTOR_BETRIEBSART,
                   FAKTOR_BETRIEBSGROessE,
                   FAKTOR_FAHRERKREIS,
                   FAKTOR_HOeHERWERTIGE_FZG,
                   FAKTOR_INKASSO,
                   FAKTOR_LAUFLEISTUNG,
                   FAKTOR_REGIONALKLASSE,
                   GAP_FAKTOR,
                   IU_SUMMENFAKTOR,
                   KONDITION,
                   MEHRWERT_PRAeMIE,
                   PRODUKTBAUSTEIN,
                   SOV_EINSCHLUeSSE_FAKTOR,
                   TARIFGENERATION,
                   VERS_STEUER,
                   WKZ,
                   ZUSCHLAG},
                  "AGRARPOLICE_RABATT, ANGLEICHUNGSFAKTOR, BASISBEITRAG,  FAKTOR_BETRIEBSART,  "
                  "FAKTOR_BETRIEBSGROessE, FAKTOR_FAHRERKREIS,  FAKTOR_HOeHERWERTIGE_FZG,  "
                  "FAKTOR_INKASSO, FAKTOR_LAUFLEISTUNG, FAKTOR_REGIONALKLASSE,  GAP_FAKTOR,  "
                  "IU_SUMMENFAKTOR, KONDITION, MEHRWERT_PRAeMIE, PRODUKTBAUSTEIN,  "
                  "SOV_EINSCHLUeSSE_FAKTOR, TARIFGENERATION, VERS_STEUER, WKZ,  ZUSCHLAG")) {
    return false;
  }
  // All three conditions must hold for the older formula. Code 828 is listed beside 827 because
  // rules_own_damage_factors rewrites 827 to 828 before the premium is computed.
  if (c[PRODUKTBAUSTEIN] == 62 && is_one_of(c[WKZ], {827, 828, 784}) && c[TARIFGENERATION] < 8) {
    const double p = product(c, {ANGLEICHUNGSFAKTOR, KONDITION, ZUSCHLAG, SOV_EINSCHLUeSSE_FAKTOR,
                                 FAKTOR_HOeHERWERTIGE_FZG, GAP_FAKTOR, FAKTOR_LAUFLEISTUNG,
                                 AGRARPOLICE_RABATT, FAKTOR_BETRIEBSART, FAKTOR_BETRIEBSGROessE});
    // The sum is rounded before the factors apply, so 200.004 counts as 200.00. The product itself
    // is rounded only after the branches.
    c.set(PRAeMIE, c.round(2, c[MEHRWERT_PRAeMIE] + c[BASISBEITRAG]) * p * c[VERS_STEUER]);
  } else {
    // Here the sum goes in unrounded, so 200.004 keeps its fraction until the single rounding
    // below. The two branches can therefore differ by a cent even with equal factors.
    c.set(PRAeMIE, chain(c, c[MEHRWERT_PRAeMIE] + c[BASISBEITRAG],
                         {ANGLEICHUNGSFAKTOR, KONDITION, ZUSCHLAG, SOV_EINSCHLUeSSE_FAKTOR,
                          FAKTOR_HOeHERWERTIGE_FZG, FAKTOR_LAUFLEISTUNG, GAP_FAKTOR,
                          IU_SUMMENFAKTOR, FAKTOR_REGIONALKLASSE, FAKTOR_BETRIEBSART,
                          FAKTOR_BETRIEBSGROessE, FAKTOR_INKASSO, FAKTOR_FAHRERKREIS}));
  }
  c.set(PRAeMIE, c.round(2, c[PRAeMIE]));

  if (!c.operands({PRAeMIE})) return false;
  if (c[PRAeMIE] <= 0) return c.report("G VK Beitrag konnte nicht ermittelt  werden");
  return true;
}

// Kept apart from the formula so that a base of 0 or less stops the contract at once, even if an
// added-value premium would have made the total positive. Liability and full cover let a base of 0
// through.
bool partial_own_damage_base(fleet_call& c) {
  if (!premium_basis(c, false)) return false;
  if (!c.operands({BASISBEITRAG})) return false;
  if (c[BASISBEITRAG] <= 0) {
    return c.report("1 TK Basisbeitrag konnte nicht  ermittelt  werden");
  }
  return true;
}

// Expects partial_own_damage_base to have run, because it does not check the base premium again.
bool partial_own_damage(fleet_call& c) {
  if (!c.operands({AGRARPOLICE_RABATT,
                   ANGLEICHUNGSFAKTOR,
                   BASISBEITRAG,
                   FAKTOR_BETRIEBSART,
                   FAKTOR_BETRIEBSGROessE,
                   FAKTOR_FAHRERKREIS,
                   FAKTOR_HOeHERWERTIGE_FZG,
                   FAKTOR_INKASSO,
                   FAKTOR_LAUFLEISTUNG,
                   FAKTOR_REGIONALKLASSE,
                   GAP_FAKTOR,
                   IU_SUMMENFAKTOR,
                   KONDITION,
                   MEHRWERT_PRAeMIE,
                   SOV_EINSCHLUeSSE_FAKTOR,
                   SOV_RISKMANAGMENT_FAKTOR,
                   TARIFGENERATION,
                   VERS_STEUER,
                   WKZ,
                   ZUSCHLAG},
                  "AGRARPOLICE_RABATT, ANGLEICHUNGSFAKTOR, BASISBEITRAG,  FAKTOR_BETRIEBSART,  "
                  "FAKTOR_BETRIEBSGROessE, FAKTOR_FAHRERKREIS,  FAKTOR_HOeHERWERTIGE_FZG,  "
                  "FAKTOR_INKASSO, FAKTOR_LAUFLEISTUNG, FAKTOR_REGIONALKLASSE,  GAP_FAKTOR,  "
                  "IU_SUMMENFAKTOR, KONDITION, MEHRWERT_PRAeMIE,  SOV_EINSCHLUeSSE_FAKTOR,  "
                  "SOV_RISKMANAGMENT_FAKTOR, TARIFGENERATION, VERS_STEUER, WKZ,  ZUSCHLAG")) {
    return false;
  }
  // Unlike full cover, the choice does not look at the product module, only at risk code and
  // generation.
  if (is_one_of(c[WKZ], {827, 828, 784}) && c[TARIFGENERATION] < 8) {
    // This list is separate from the one for full cover and does not contain FAKTOR_BETRIEBSART or
    // FAKTOR_BETRIEBSGROessE. A change to one list does not reach the other.
    const double p =
        product(c, {ANGLEICHUNGSFAKTOR, KONDITION, ZUSCHLAG, SOV_EINSCHLUeSSE_FAKTOR,
                    FAKTOR_HOeHERWERTIGE_FZG, GAP_FAKTOR, FAKTOR_LAUFLEISTUNG, AGRARPOLICE_RABATT});
    c.set(PRAeMIE, c.round(2, c[MEHRWERT_PRAeMIE] + c[BASISBEITRAG]) * p * c[VERS_STEUER]);
  } else {
    // The amount is again unrounded at the start, and VERS_STEUER is the last factor of the chain.
    // FAKTOR_LAUFLEISTUNG stands earlier than in the full cover list.
    c.set(PRAeMIE,
          chain(c, c[MEHRWERT_PRAeMIE] + c[BASISBEITRAG],
                {ANGLEICHUNGSFAKTOR, FAKTOR_LAUFLEISTUNG, KONDITION, FAKTOR_HOeHERWERTIGE_FZG,
                 ZUSCHLAG, SOV_EINSCHLUeSSE_FAKTOR, GAP_FAKTOR, IU_SUMMENFAKTOR,
                 FAKTOR_REGIONALKLASSE, FAKTOR_BETRIEBSART, FAKTOR_BETRIEBSGROessE,
                 SOV_RISKMANAGMENT_FAKTOR, FAKTOR_INKASSO, FAKTOR_FAHRERKREIS, VERS_STEUER}));
  }
  c.set(PRAeMIE, c.round(2, c[PRAeMIE]));

  if (!c.operands({PRAeMIE})) return false;
  // Comes after the rounding, so an amount that rounds to 0.00 is rejected as well.
  if (c[PRAeMIE] <= 0)
    return c.report(
        "3 TK Pr\xe4"
        "mie konnte nicht ermittelt  werden");
  return true;
}

// Needs a finished PRAeMIE, so it has to run after the line formulas. Generation 9 with year 2010,
// or generation 8 with year 2011, leaves the premium untouched.
bool payment_frequency(fleet_call& c) {
  if (!c.operands({ANGLEICHUNGSJAHR, TARIFGENERATION})) return false;
  if (!(c[TARIFGENERATION] >= 9 && c[ANGLEICHUNGSJAHR] >= 2011)) return true;

  if (!c.operands({ZAHLWEISE_NORK})) return false;
  c.set(FAKTOR_ZAHLWEISE, c.lookup(fleet_accessors::k_faktor_zahlweise));
  if (!c.operands({ZAHLWEISE_NORK})) return false;
  // These payment codes are refused rather than priced. The factor has been stored by then, but
  // the premium has not been multiplied yet.
  if (is_one_of(c[ZAHLWEISE_NORK], {74, 94, 96, 239, 259})) {
    return c.report(
        "Bitte Zahlweise ohne Ratenzuschlag   ausw\xe4"
        "hlen");
  }
  if (!c.operands({FAKTOR_ZAHLWEISE, PRAeMIE})) return false;
  // A rounded premium of 333.33 with factor 1.03 is stored as 343.3299.
  c.set(PRAeMIE, c[PRAeMIE] * c[FAKTOR_ZAHLWEISE]);
  return true;
}

// The return value says only whether SPARTE could be read; the comparison goes out through the
// pointer. This lets the caller tell another line of cover from a failed read. On failure the
// pointer's target keeps its old value.
bool line_is(fleet_call& c, double line, bool* selected) {
  if (!c.operands({SPARTE})) return false;
  *selected = c[SPARTE] == line;
  return true;
}

}  // namespace

// SPARTE equals at most one of 10, 20 and 70, so one formula runs at most. For another line none
// runs, and the payment step works on the PRAeMIE already stored.
bool rules_premium(fleet_call& c) {
  bool selected = false;
  if (!line_is(c, 10, &selected) || (selected && !liability(c))) return false;
  if (!line_is(c, 20, &selected) || (selected && !full_own_damage(c))) return false;
  // Partial cover takes two steps, and both must succeed: the first settles and checks the base
  // premium that the second one uses.
  if (!line_is(c, 70, &selected) || (selected && !partial_own_damage_base(c))) return false;
  if (!line_is(c, 70, &selected) || (selected && !partial_own_damage(c))) return false;
  return payment_frequency(c);
}
