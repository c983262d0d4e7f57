// Calls per second of tarvo_msg for accepted calls of tariff version
// 10/2020, one per line of cover (liability, full and partial own damage),
// on the packed tariff tables, on one thread and on two. Each contract is a
// private passenger car whose product module selects 10/2020 and the line
// of cover; its type class is the first the tables rate (placeholder tables
// rate a sparse choice of them).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "tariff_current/model/blocks.h"
#include "tariff_current/model/model_state.h"
#include "tariff_current/model/variables.h"

extern "C" int32_t tarvo_msg(const double* in, int32_t in_count, double* out, int32_t out_count,
                             char* message, int32_t message_length);

namespace {

using namespace tarvo_model;

int slot(var v) {
  static const std::array<int, kVarCount> slots = [] {
    std::array<int, kVarCount> s{};
    s.fill(-1);
#define TARVO_BENCH_SLOT(name, index) s[name] = (index);
    TARVO_MODEL_VARIABLES(TARVO_BENCH_SLOT)
#undef TARVO_BENCH_SLOT
    return s;
  }();
  return slots[v];
}

// The line of cover that the tables give a product module.
double line_of_cover(double produkt, double module) {
  model_state m;
  std::vector<uint8_t> flags(kRowFlagsSize);
  m.lend_row_flags(flags.data());
  m.set(PRODUKT, produkt);
  m.set(PRODUKTBAUSTEIN, module);
  return m.lookup(range_lookup_1064);
}

int32_t call(const std::array<double, 121>& in, double* out) {
  char message[401];
  return tarvo_msg(in.data(), 121, out, 3, message, sizeof message);
}

// An accepted 10/2020 contract of the line of cover, or an empty array.
std::array<double, 121> accepted_contract(double sparte) {
  std::array<double, 121> in{};
  auto set = [&](var v, double x) { in[slot(v)] = x; };
  double module = 0;
  for (double b = 1; b < 400 && module == 0; ++b)
    if (select_tariff(15, b) == 202010 && line_of_cover(15, b) == sparte) module = b;
  set(SSB_SLG, 21);
  set(REGIONALKLASSE, 5);
  set(TARIFGRUPPE_NORK, 10);
  set(WKZ_NORK, 112);
  set(FAHRLEISTUNG_NORK, 12000);
  set(GEBURTSDATUM_FAHRER_VN, 19800101);
  set(GEBURTSDATUM_VN, 19800101);
  set(KFZ_ALTER, 3);
  set(SF_KLASSE, 10);
  set(FAHRERKREIS, 1);
  set(MITGLIEDSART_ORIGNIAL, 61);
  set(NUTZUNGSART, 1);
  set(SF_KLASSE_KH, 10);
  set(INKASSOART, 2);
  set(PRODUKT, 15);
  set(PRODUKTBAUSTEIN, module);
  set(BANKLEITZAHL_MOD, 12345678);
  set(ERSTZULASSUNG, 20180101);
  set(PLZ_HALTER, 10115);
  set(ZAHLWEISE_NORK, 51);
  set(PRAeMIENSTICHTAG_ORIGINAL, 20210101);
  set(TARIFGENERATION_NORK, 26);
  set(VERTRAGSBEGINN, 20210101);
  set(AENDERUNGSGRUND, 1);
  set(ANTRIEBSART, 1);
  double out[3];
  for (double type_class = 10; type_class <= 25; ++type_class) {
    set(WAGNISSTAeRKE_NORK, type_class);
    if (module != 0 && call(in, out) == 0) return in;
  }
  return {};
}

void BM_AcceptedCall2020(benchmark::State& state, double sparte) {
  const std::array<double, 121> in = accepted_contract(sparte);
  double out[3];
  if (in[slot(PRODUKT)] == 0) {
    state.SkipWithError("the tables accept no contract of this line of cover");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(call(in, out));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BM_AcceptedCall2020, liability, 10.0)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK_CAPTURE(BM_AcceptedCall2020, full_own_damage, 20.0)
    ->Threads(1)
    ->Threads(2)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_AcceptedCall2020, partial_own_damage, 70.0)
    ->Threads(1)
    ->Threads(2)
    ->UseRealTime();

}  // namespace
