// Tariff selection and tariff generation: TARIF from product, module and
// risk code; the generation of the module; the generation the rules use.
#include "tariff_gen8/model_blocks.h"

namespace {

// Maps product and module to a tariff and, in a separate chain of tests, to a generation, which
// then decides the generation the rules read. The two chains are independent: only the tariff
// looks at the risk code, so product 15 with module 151 and a risk code other than 112 gets tariff
// 2004 but still generation 7. module_is reads the run unchecked, so select_tariff checks the
// operands before each chain.
bool module_is(const model_run& run, double product, std::initializer_list<double> modules) {
  return is(run[V_PRODUKT], product) && is_one_of(run[V_PRODUKTBAUSTEIN], modules);
}

}  // namespace

bool select_tariff(model_run& run) {
  if (!run.operands({V_PRODUKT, V_PRODUKTBAUSTEIN, V_WKZ_NORK})) return false;
  const bool car = is(run[V_WKZ_NORK], 112);
  double tarif = 2004;
  if (module_is(run, 15, {160, 161, 165, 166, 167, 168}) || module_is(run, 291, {77, 78, 89, 90, 91, 92})) {
    tarif = 201010;
  } else if (car && (module_is(run, 15, {151, 152, 153, 154, 155, 156}) ||
                     module_is(run, 291, {68, 69, 70, 71, 72, 73}) ||
                     module_is(run, 15, {157, 158, 159, 162, 163, 164}) ||
                     module_is(run, 291, {74, 75, 76, 81, 82, 83}))) {
    tarif = 2008;
  } else if (module_is(run, 291, {79, 80})) {
    tarif = 2009;
  }
  run.set(V_TARIF, tarif);

  if (!run.operands({V_PRODUKT, V_PRODUKTBAUSTEIN, V_TARIFGENERATION_NORK})) return false;
  const double delivered = run[V_TARIFGENERATION_NORK];
  double generation = delivered;
  if (module_is(run, 15, {160, 161, 165, 166, 167, 168}) || module_is(run, 291, {77, 78, 89, 90, 91, 92})) {
    generation = 9;
  } else if (module_is(run, 15, {157, 158, 159, 162, 163, 164}) ||
             module_is(run, 291, {74, 75, 76, 79, 80, 81, 82, 83})) {
    generation = 8;
  } else if (module_is(run, 291, {68, 69, 70}) || module_is(run, 15, {151, 152, 153})) {
    generation = 7;
  } else if ((module_is(run, 15, {128, 129, 130, 131, 148, 149}) ||
              module_is(run, 291, {28, 29, 30, 31, 65, 66})) &&
             ge(delivered, 7)) {
    generation = 6;
  }
  run.set(V_TARIFGENERATION_NORK, generation);

  // TARIFGENERATION still holds the generation as delivered in the input.
  if (!run.operands({V_KALENDERJAHR, V_TARIFGENERATION, V_TARIFGENERATION_NORK})) return false;
  // Generations from 5 up are taken over as they are; older ones are raised by calendar year. With
  // 3 in both variables, 2008 gives 5, 2007 gives 4 and 2006 leaves 3.
  if (ge(run[V_TARIFGENERATION_NORK], 5)) {
    run.set(V_TARIFGENERATION, run[V_TARIFGENERATION_NORK]);
  } else if (ge(run[V_KALENDERJAHR], 2008)) {
    run.set(V_TARIFGENERATION, 5);
  } else if (ge(run[V_KALENDERJAHR], 2007) && lt(run[V_TARIFGENERATION], 4)) {
    run.set(V_TARIFGENERATION, 4);
  } else {
    run.set(V_TARIFGENERATION, run[V_TARIFGENERATION_NORK]);
  }
  return true;
}
