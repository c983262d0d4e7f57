// Small and agricultural fleet checks before the premium, from generation 4:
// start year, offered risk codes, rated covers of passenger cars up to a new
// value; cars of modules 9 and 62 within the limit are priced from the
// premium basis (not rated by table).
#include "rules.h"

namespace {
constexpr const char* kCarList =
    "DECKUNG, NEUWERT, PRODUKTBAUSTEIN, TARIFGENERATION, WKZ,  WKZ_NEU";
constexpr const char* kCoverNotOffered =
    "Diese Deckung wird nicht f\xfc"
    "r diesen   Flottentarif angeboten.";
}  // namespace

bool rules_fleet_checks(fleet_call& c) {
  // The group lists module 5, whose contracts its checks are written for
  // (the tariff's own test named module 6, which no statement knows).
  if (!c.operands({PRODUKTBAUSTEIN, TARIFGENERATION})) return false;
  if (!(c[TARIFGENERATION] >= 4 && is_one_of(c[PRODUKTBAUSTEIN], {5, 9, 13, 61, 62, 63, 64}))) {
    return true;
  }
  const bool small_fleet = is_one_of(c[PRODUKTBAUSTEIN], {5, 9, 13, 64});

  if (!c.operands({ANGLEICHUNGSJAHR, PRODUKTBAUSTEIN})) return false;
  if (c[ANGLEICHUNGSJAHR] < 2007 && small_fleet) {
    return c.report("Der Kleinflottentarif mit  Tarifgeneration 4  gilt ab 1.1.2007 ");
  }
  if (!c.operands({ANGLEICHUNGSJAHR, PRODUKTBAUSTEIN})) return false;
  if (c[ANGLEICHUNGSJAHR] < 2007 && is_one_of(c[PRODUKTBAUSTEIN], {61, 62, 63})) {
    return c.report("Der Agrarflottentarif mit  Tarifgeneration 4  gilt ab 1.1.2007.");
  }
  if (!c.operands({PRODUKTBAUSTEIN, WKZ})) return false;
  if (!is_one_of(c[WKZ],
                 {112, 202, 301, 302, 501, 502, 251, 351, 581, 401, 542, 3, 127, 708, 784}) &&
      small_fleet) {
    return c.report(
        "Diese WKZ wird nicht f\xfc"
        "r den  Kleinflottentarif angeboten.");
  }

  const fleet_var car[] = {DECKUNG, NEUWERT, PRODUKTBAUSTEIN, TARIFGENERATION, WKZ, WKZ_NEU};
  auto car_operands = [&] {
    return c.operands({car[0], car[1], car[2], car[3], car[4], car[5]}, kCarList);
  };
  auto car_from_table = [&](bool generation, double limit) {
    return is_one_of(c[PRODUKTBAUSTEIN], {9, 62}) && c[DECKUNG] != 34 && generation &&
           c[WKZ] == 112 && c[NEUWERT] <= limit;
  };
  const auto gen_5_to_7 = [&] { return 5 <= c[TARIFGENERATION] && c[TARIFGENERATION] < 8; };
  const auto gen_4 = [&] { return c[TARIFGENERATION] == 4; };

  if (!car_operands()) return false;
  if (car_from_table(gen_5_to_7(), 150000)) c.set(WKZ_NEU, 999);
  if (!car_operands()) return false;
  if (car_from_table(gen_4(), 80000)) c.set(WKZ_NEU, 999);

  auto cover_not_offered = [&](bool generation, double limit) {
    return !is_one_of(c[DECKUNG], {14, 34, 72}) && c[NEUWERT] <= limit && c[WKZ] == 112 &&
           generation && c[WKZ_NEU] != 999 &&
           is_one_of(c[PRODUKTBAUSTEIN], {5, 9, 13, 61, 62, 63, 64});
  };
  if (!car_operands()) return false;
  if (cover_not_offered(gen_5_to_7(), 150000)) return c.report(kCoverNotOffered);
  if (!car_operands()) return false;
  if (cover_not_offered(gen_4(), 80000)) return c.report(kCoverNotOffered);
  return true;
}
