// Product-module and tariff-generation checks: modules a generation does not
// allow are rejected; under the change reasons folded into 888 old modules
// and a list of risk codes lower the delivered generation instead.
#include "tariff_gen8/model_blocks.h"

namespace {

// Module codes are compared only together with their product, since products 15 and 291 have
// separate code lists.
bool module_is(const model_run& run, double product, std::initializer_list<double> modules) {
  return is(run[V_PRODUKT], product) && is_one_of(run[V_PRODUKTBAUSTEIN], modules);
}

// 888 is itself in the list, so the test still holds after the reason has been overwritten with
// 888.
bool folded_change_reason(double reason) { return is_one_of(reason, {39, 2, 35, 888}); }

}  // namespace

// The minimum generations are checked for every change reason. After that the paths split:
// ordinary reasons can only be rejected, while folded reasons may have V_TARIFGENERATION_NORK
// lowered and then leave early. The order matters because the lowering steps build on each other's
// result.
bool check_product_modules(model_run& run) {
  static constexpr const char* kFrom9 = "Die eingebenen Produktbausteine gelten erst ab Tarifgeneration 9";
  static constexpr const char* kFrom7 = "Produktbausteine KH08,VK08 und TK08 gelten erst ab Tarifgeneration 7";
  const struct {
    double product;
    std::initializer_list<double> modules;
    double below;
    const char* text;
  } minimum[] = {
      {15, {160, 161, 165, 166, 167, 168}, 9, kFrom9},
      {291, {77, 78, 89, 90, 91, 92}, 9, kFrom9},
      {291, {74, 75, 76, 79, 80}, 8,
       "Produktbausteine KH09,VK09,TK09,KHDL09,VKDL09 gelten erst ab Tarifgeneration 8"},
      {15, {157, 158, 159}, 8, "Produktbausteine KH09,VK09,TK09 gelten erst ab Tarifgeneration 8"},
      {15, {151, 152, 153}, 7, kFrom7},
      {291, {68, 69, 70}, 7, kFrom7},
  };
  // The first matching row ends the check with its own text. Product 291 with module 74 is
  // rejected at generation 7 and passes this table at 8.
  for (const auto& row : minimum) {
    if (!run.operands({V_PRODUKT, V_PRODUKTBAUSTEIN, V_TARIFGENERATION_NORK})) return false;
    if (module_is(run, row.product, row.modules) && lt(run[V_TARIFGENERATION_NORK], row.below)) {
      return run.reject(RC_PLAUSIBILITY, row.text);
    }
  }

  if (!run.operands({V_AENDERUNGSGRUND})) return false;
  // Folded reasons skip the retired modules because their generation is lowered further down
  // instead. Product 15 with module 128 at generation 7 is rejected here for an ordinary reason,
  // but continues with generation 6 for reason 35.
  if (!folded_change_reason(run[V_AENDERUNGSGRUND])) {
    // Rows 2c and 2d test generation 7 although their texts say 8.
    const struct {
      double product;
      std::initializer_list<double> modules;
      double generation;
      const char* text;
    } retired[] = {
        {291, {68, 69, 70, 28, 29, 30, 31}, 8,
         "Nur Produktbausteine KH09,VK09,TK09,KHDL09,VKDL09 gelten ab Tarifgeneration 8"},
        {15, {128, 129, 130, 131, 151, 152, 153}, 8, "Nur Produktbausteine KH09,VK09,TK09 gelten ab Tarifgeneration 8"},
        {291, {28, 29, 30, 31}, 7, "Nur Produktbausteine KH08,VK08,TK08,KHDL08,VKDL08 gelten ab Tarifgeneration 8"},
        {15, {128, 129, 130, 131}, 7, "Nur Produktbausteine KH08,VK08,TK08 gelten ab Tarifgeneration 8"},
    };
    for (const auto& row : retired) {
      if (!run.operands({V_PRODUKT, V_PRODUKTBAUSTEIN, V_TARIFGENERATION_NORK})) return false;
      // This is equality, not a lower bound: a module retired in both generations has one row for
      // each, so that each generation reports its own text.
      if (module_is(run, row.product, row.modules) && is(run[V_TARIFGENERATION_NORK], row.generation)) {
        return run.reject(RC_PLAUSIBILITY, row.text);
      }
    }
  }

  if (!run.operands({V_AENDERUNGSGRUND})) return false;
  // Reasons 39, 2 and 35 become 888 here, which the risk code rule below relies on, as it tests
  // for 888 alone.
  if (folded_change_reason(run[V_AENDERUNGSGRUND])) run.set(V_AENDERUNGSGRUND, 888);

  if (!run.operands({V_AENDERUNGSGRUND})) return false;
  if (folded_change_reason(run[V_AENDERUNGSGRUND])) {
    if (!run.operands({V_PRODUKT, V_PRODUKTBAUSTEIN, V_TARIFGENERATION_NORK})) return false;
    // Old modules under a folded reason are rated as generation 6, whatever higher generation was
    // delivered.
    if (ge(run[V_TARIFGENERATION_NORK], 7) &&
        (module_is(run, 15, {128, 129, 130, 131, 148, 149}) || module_is(run, 291, {28, 29, 30, 31, 65, 66}))) {
      run.set(V_TARIFGENERATION_NORK, 6);
    }
  }

  if (!run.operands({V_AENDERUNGSGRUND, V_TARIFGENERATION_NORK, V_WKZ_NORK})) return false;
  // Runs after the module step and sees its result: a listed risk code with an old module goes
  // from 8 to 6 and then to 4. Without an old module it goes straight from 8 to 4; generation 4
  // and below stay as they are.
  if (is_one_of(run[V_WKZ_NORK],
                {202, 204, 301, 302, 303, 304, 309, 311, 313, 314, 316, 322, 324, 332, 402, 403, 404, 413,
                 414, 416, 422, 424, 501, 502, 503, 504, 511, 522, 532, 562, 622, 631, 632, 641, 642, 652,
                 662, 702, 704, 761, 762, 764, 765, 771, 772, 774, 775, 785, 823, 825, 826, 827, 828}) &&
      ge(run[V_TARIFGENERATION_NORK], 5) && is(run[V_AENDERUNGSGRUND], 888)) {
    run.set(V_TARIFGENERATION_NORK, 4);
  }

  if (!run.operands({V_AENDERUNGSGRUND})) return false;
  // Folded reasons finish here, so neither the remaining module tests nor the upper limit of the
  // generation applies to them.
  if (folded_change_reason(run[V_AENDERUNGSGRUND])) return true;
  static constexpr const char* kNew8 = "ab Tarifgeneration 8 gelten die neuen Produktbausteine";
  static constexpr const char* kNew7 = "ab Tarifgeneration 7 gelten die neuen Produktbausteine KH08,VK08,TK08";
  if (!run.operands({V_PRODUKT, V_PRODUKTBAUSTEIN, V_TARIFGENERATION})) return false;
  // This test and the next two read V_TARIFGENERATION, whereas the tables above read
  // V_TARIFGENERATION_NORK. Here exactly 8 is required, so both 7 and 9 are rejected.
  if (module_is(run, 15, {157, 158, 159}) && !is(run[V_TARIFGENERATION], 8)) return run.reject(RC_PLAUSIBILITY, kNew8);
  if (!run.operands({V_PRODUKT, V_PRODUKTBAUSTEIN, V_TARIFGENERATION})) return false;
  if (module_is(run, 291, {74, 75, 76}) && !is(run[V_TARIFGENERATION], 8)) return run.reject(RC_PLAUSIBILITY, kNew8);
  if (!run.operands({V_PRODUKT, V_PRODUKTBAUSTEIN, V_TARIFGENERATION})) return false;
  if (module_is(run, 291, {79, 80, 81, 88}) && lt(run[V_TARIFGENERATION], 8)) {
    return run.reject(RC_PLAUSIBILITY, "die Velmora Produktbausteine gelten ab Tarifgeneration 8");
  }
  if (!run.operands({V_PRODUKT, V_PRODUKTBAUSTEIN, V_TARIFGENERATION_NORK})) return false;
  // Modules 128 to 131 were already rejected at generations 7 and 8 by the retired rows, so for
  // them this matters from 9 on; 148 and 149 are caught from 7 on.
  if (module_is(run, 15, {128, 129, 130, 131, 148, 149}) && ge(run[V_TARIFGENERATION_NORK], 7)) {
    return run.reject(RC_PLAUSIBILITY, kNew7);
  }
  if (!run.operands({V_PRODUKT, V_PRODUKTBAUSTEIN, V_TARIFGENERATION_NORK})) return false;
  if (module_is(run, 291, {28, 29, 30, 31, 65, 66}) && ge(run[V_TARIFGENERATION_NORK], 7)) {
    return run.reject(RC_PLAUSIBILITY, kNew7);
  }
  if (!run.operands({V_TARIFGENERATION_NORK})) return false;
  // Tested last, so that a text naming the module takes precedence over this general one.
  if (ge(run[V_TARIFGENERATION_NORK], 9)) {
    // The literal is split after \xdf because a hex escape takes in every hex digit that follows,
    // and the next letter, e, would count as one.
    return run.reject(RC_PLAUSIBILITY,
                      "Die Tarifgenerationen gr\xf6\xdf" "er 8 gelten nicht f\xfcr diesen Tarif. Bitte \xe4"
                      "ndern Sie die Tarifgeneration oder den Produktbaustein.");
  }
  return true;
}
