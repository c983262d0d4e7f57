// Small-fleet base premium: up to generation 4 from one of three tables by
// generation and year under the tariff risk code, from generation 5 from one
// of eight tables by generation, year and cover model; a risk code the
// tables do not rate falls back on the premium basis.
#include "rules.h"
#include "tariff_fleet/fleet_accessors.h"

namespace {

using namespace fleet_accessors;

// Statements 2 to 4 of both sub-groups.
bool fall_back_and_check(fleet_call& c, const char* not_found) {
  if (!c.operands({BASISBEITRAG, PRAeMIENGRUNDLAGE, WKZ_NEU})) return false;
  // Code 999 with a premium of 10 or less forces the basis to 1, which the next statement copies
  // into the premium. So 999 with premium 0 ends at 1, and 999 with premium 250 and basis 400 ends
  // at 400. With premium 250 and basis 0 the 250 stays.
  if (c[WKZ_NEU] == 999 && c[BASISBEITRAG] <= 10) c.set(PRAeMIENGRUNDLAGE, 1);
  if (!c.operands({BASISBEITRAG, PRAeMIENGRUNDLAGE, WKZ_NEU})) return false;
  if (c[WKZ_NEU] == 999 && c[PRAeMIENGRUNDLAGE] >= 1) c.set(BASISBEITRAG, c[PRAeMIENGRUNDLAGE]);
  if (!c.operands({BASISBEITRAG})) return false;
  // A 999 code has at least 1 by now, so this report concerns the other codes, whose table value
  // was zero or negative.
  if (c[BASISBEITRAG] <= 0) return c.report(not_found);
  return true;
}

// The first matching row wins, so newer generations must stay above older ones. Model 22 in
// generation 9 takes k_basisbeitrag_45 for 2011 but drops to k_basisbeitrag_4 for 2010. Generation
// 13 with model 45 is chosen without looking at the year.
const fleet_accessor& table_from_generation_5(double tg, double aj, double model) {
  const bool course = is_code_in(model, 40, 52);
  const bool company = is_code_in(model, 20, 26);
  const bool comfort = model == 1 || is_code_in(model, 30, 34);
  const bool basic = model == 0 || is_code_in(model, 10, 14);
  if (tg >= 13 && course) return k_basisbeitrag_1;
  if (tg >= 10 && aj >= 2011 && course) return k_basisbeitrag_10;
  if (tg >= 9 && aj >= 2011 && company) return k_basisbeitrag_45;
  if (tg >= 8 && aj >= 2010 && company) return k_basisbeitrag_4;
  if (tg >= 7 && aj >= 2009 && comfort) return k_basisbeitrag_49;
  if (tg >= 7 && aj >= 2009 && basic) return k_basisbeitrag_34;
  if (tg >= 5 && aj >= 2007 && comfort) return k_basisbeitrag_28;
  if (tg >= 5 && aj >= 2007 && basic) return k_basisbeitrag_3;
  // Catches what no row matched, such as model 2, model 22 in generation 7, or a year before 2007.
  return k_basisbeitrag_3;
}

}  // namespace

bool rules_small_fleet_premium(fleet_call& c) {
  if (!c.operands({TARIFGENERATION})) return false;
  if (c[TARIFGENERATION] <= 4) {
    if (!c.operands({ANGLEICHUNGSJAHR, DECKUNG, TARIFGENERATION, WAGNISSTAeRKE, WKZ_NEU},
                    "ANGLEICHUNGSJAHR, DECKUNG, TARIFGENERATION, WAGNISSTAeRKE,  WKZ_NEU")) {
      return false;
    }
    // Inside this block >= 4 means generation 4 itself. Its premium is rounded here, while the two
    // older tables are stored as looked up.
    if (c[TARIFGENERATION] >= 4 && c[ANGLEICHUNGSJAHR] >= 2007) {
      // The lookup is handed just the table, so its keys come from the fields the call holds now;
      // cover, risk class and WKZ_NEU must be final before this point.
      c.set(BASISBEITRAG, c.round(2, c.lookup(k_basisbeitrag_14)));
    } else if (c[ANGLEICHUNGSJAHR] >= 2007) {
      c.set(BASISBEITRAG, c.lookup(k_basisbeitrag_23));
    } else {
      c.set(BASISBEITRAG, c.lookup(k_basisbeitrag_18));
    }
    if (!fall_back_and_check(c,
                             "TG4. Basispr\xe4"
                             "mie Kleinflotte konnte  nicht  ermittelt werden")) {
      return false;
    }
  }
  if (!c.operands({TARIFGENERATION})) return false;
  // The generation is not changed above, so a whole-numbered generation runs one of the two
  // blocks, not both.
  if (c[TARIFGENERATION] >= 5) {
    if (!c.operands(
            {ANGLEICHUNGSJAHR, DECKUNG, SOV_DECKUNGSMODELL, TARIFGENERATION, WAGNISSTAeRKE, WKZ},
            "ANGLEICHUNGSJAHR, DECKUNG, SOV_DECKUNGSMODELL, TARIFGENERATION,   WAGNISSTAeRKE, WKZ")) {
      return false;
    }
    const fleet_accessor& table =
        table_from_generation_5(c[TARIFGENERATION], c[ANGLEICHUNGSJAHR], c[SOV_DECKUNGSMODELL]);
    c.set(BASISBEITRAG, c.round(2, c.lookup(table)));
    if (!fall_back_and_check(c,
                             "TG5. Basispr\xe4"
                             "mie Kleinflotte konnte  nicht  ermittelt werden")) {
      return false;
    }
  }
  return true;
}
