// Calls per second of calc_model through the common blocks: an accepted
// private passenger car, a renewal that runs the premium adjustment, and a
// call that a plausibility rule ends early.
#include <benchmark/benchmark.h>

#include <array>

#include "tariff_current/model.h"
#include "tariff_current/model/blocks.h"
#include "tariff_current/model/variables.h"

namespace {

using namespace tarvo_model;

// Turns a model variable into its position among the 121 input values. The first call builds the
// table from TARVO_MODEL_VARIABLES and later calls only index it. A variable absent from that list
// yields -1, and the callers use the result as an index unchecked, so pass listed variables only.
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

// Slots not set here stay 0. The renewal and the rejected case start from this contract and change
// a few slots, so an edit here moves all the benchmarks below.
std::array<double, 121> private_car() {
  std::array<double, 121> in{};
  auto set = [&](var v, double x) { in[slot(v)] = x; };
  set(SSB_SLG, 21); set(REGIONALKLASSE, 5); set(WAGNISSTAeRKE_NORK, 16); set(WKZ_NORK, 112);
  set(TARIFGRUPPE_NORK, 10); set(PLZ_HALTER, 10115);
  set(FAHRLEISTUNG_NORK, 12000); set(GEBURTSDATUM_FAHRER_VN, 19800101); set(GEBURTSDATUM_VN, 19800101);
  set(KFZ_ALTER, 3); set(SF_KLASSE, 10); set(FAHRERKREIS, 1); set(MITGLIEDSART_ORIGNIAL, 61);
  set(NUTZUNGSART, 1); set(SF_KLASSE_KH, 10); set(INKASSOART, 1); set(PRODUKT, 15);
  set(PRODUKTBAUSTEIN, 289); set(BANKLEITZAHL_MOD, 12355678); set(ERSTZULASSUNG, 20180101);
  set(ZAHLWEISE_NORK, 48); set(PRAeMIENSTICHTAG_ORIGINAL, 20210101); set(TARIFGENERATION_NORK, 26);
  set(VERTRAGSBEGINN, 20210101); set(AENDERUNGSGRUND, 1); set(ANTRIEBSART, 1);
  return in;
}

// The code is compared after the timed loop, so the check costs no measured time and sees the last
// call; the input is the same for each call.
void run(benchmark::State& state, const std::array<double, 121>& in, int32_t expected) {
  double out[3];
  int32_t code = 0;
  char message[401];
  for (auto _ : state) {
    calc_model(in.data(), out, &code, message);
    benchmark::DoNotOptimize(out);
  }
  if (code != expected) state.SkipWithError("unexpected result code");
  state.SetItemsProcessed(state.iterations());
}

void BM_AcceptedCall(benchmark::State& state) { run(state, private_car(), 0); }

void BM_RenewalWithAdjustment(benchmark::State& state) {
  auto in = private_car();
  in[slot(AENDERUNGSGRUND)] = 28;
  in[slot(PRAeMIENSTICHTAG_ORIGINAL)] = 20200601;
  in[slot(PRODUKTBAUSTEIN)] = 267;   // 10/2018
  in[slot(TARIFGENERATION_NORK)] = 24;
  in[slot(VERTRAGSBEGINN)] = 20180601;
  run(state, in, 0);
}

void BM_RejectedEarly(benchmark::State& state) {
  auto in = private_car();
  in[slot(NUTZUNGSART)] = 9;
  // The expected 21 is RC_PLAUSIBILITY in kernel_runtime/error_record.h.
  run(state, in, 21);
}

BENCHMARK(BM_AcceptedCall);
BENCHMARK(BM_RenewalWithAdjustment);
BENCHMARK(BM_RejectedEarly);
// Runs the same function on two threads at once, each with its own input, output and message
// arrays.
BENCHMARK(BM_AcceptedCall)->Threads(2);

}  // namespace
