// Inputs, calls and table probes shared by the model tests (see the header).
#include "model_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tariff_current/model/blocks.h"

// Declared by hand with C linkage, so the linker matches the name alone: a change to the exported
// parameter list must be repeated here.
extern "C" int32_t tarvo_msg(const double* in, int32_t in_count, double* out, int32_t out_count,
                             char* message, int32_t message_length);

namespace tarvo_test {

using namespace tarvo_model;

// The table is built once, on the first call, from the variable list. A variable outside that list
// yields -1, so only listed variables may go to contract::set and contract::get, which use the
// result as an index.
int slot(var v) {
  static const std::array<int, kVarCount> slots = [] {
    std::array<int, kVarCount> s{};
    s.fill(-1);
#define TARVO_TEST_SLOT(name, index) s[name] = (index);
    TARVO_MODEL_VARIABLES(TARVO_TEST_SLOT)
#undef TARVO_TEST_SLOT
    return s;
  }();
  return slots[v];
}

// The state only borrows the flag buffer, so the vector has to stay alive until the lookup has
// returned.
double probe(lookup_fn fn, std::initializer_list<std::pair<var, double>> values) {
  model_state m;
  std::vector<uint8_t> flags(kRowFlagsSize);
  m.lend_row_flags(flags.data());
  for (const auto& [v, x] : values) m.set(v, x);
  return m.lookup(fn);
}

// Tries the modules 1 to 399 in rising order and stops at the first that fits, so the same tables
// give the same module on each run.
double module_for(double produkt, double tarif, double sparte) {
  double any = 0;
  for (int module = 1; module < 400; ++module) {
    if (select_tariff(produkt, module) != tarif) continue;
    if (any == 0) any = module;
    if (sparte == 0 ||
        probe(range_lookup_1064, {{PRODUKT, produkt}, {PRODUKTBAUSTEIN, module}}) == sparte)
      return module;
  }
  return sparte == 0 ? any : 0;
}

// A tariff without a row gets 12, the same value as 201210.
double generation_for(double tarif) {
  struct row { double tarif, generation; };
  constexpr row kRows[] = {{202010, 26}, {201910, 25}, {201810, 24}, {201805, 23}, {201710, 22},
                           {201703, 21}, {201610, 20}, {201605, 19}, {201510, 18}, {201310, 17},
                           {201210, 12}, {201110, 11}, {201010, 9}};
  for (const row& r : kRows)
    if (r.tarif == tarif) return r.generation;
  return 12;
}

contract private_car(double tarif, double sparte) {
  contract c;
  double module = module_for(15, tarif, sparte);
  EXPECT_NE(module, 0) << "no module of tariff " << tarif << " maps to line " << sparte;
  // EXPECT_NE does not end the test, so a contract is still built, with a module of the same
  // tariff but of any line.
  if (module == 0) module = module_for(15, tarif, 0);
  // Slots not named here stay 0. The text cases override a few of these values each, so a changed
  // base value can let a different rule answer first.
  c.set(SSB_SLG, 21)
      .set(REGIONALKLASSE, 5)
      .set(WAGNISSTAeRKE_NORK, 15)
      .set(TARIFGRUPPE_NORK, 0)
      .set(WKZ_NORK, 112)
      .set(FAHRLEISTUNG_NORK, 12000)
      .set(GEBURTSDATUM_FAHRER_VN, 19800101)
      .set(GEBURTSDATUM_VN, 19800101)
      .set(KFZ_ALTER, 3)
      .set(SF_KLASSE, 10)
      .set(FAHRERKREIS, 1)
      .set(MITGLIEDSART_ORIGNIAL, 61)
      .set(NUTZUNGSART, 1)
      .set(SF_KLASSE_KH, 10)
      .set(INKASSOART, 2)
      .set(PRODUKT, 15)
      .set(PRODUKTBAUSTEIN, module)
      .set(SELBSTBETEILIGUNG, 0)
      .set(BANKLEITZAHL_MOD, 12345678)
      .set(ERSTZULASSUNG, 20180101)
      .set(PLZ_HALTER, 10115)
      .set(ZAHLWEISE_NORK, 51)
      .set(PRAeMIENSTICHTAG_ORIGINAL, 20210101)
      .set(TARIFGENERATION_NORK, generation_for(tarif))
      .set(BETRIEBSART, 0)
      .set(VERTRAGSBEGINN, 20210101)
      .set(AENDERUNGSGRUND, 1)
      .set(TARIFGARANTIE_BIS, 0)
      .set(ANTRIEBSART, 1)
      .set(GEFAHRGUT_NORK, 0);
  return c;
}

result call_msg(const contract& c) {
  result r;
  // The filler is not NUL, so a terminator found later was written by the call. The -7 marks
  // untouched outputs in the same way.
  r.bytes.fill('\x55');
  double out[3] = {-7, -7, -7};
  r.code = tarvo_msg(c.in.data(), 121, out, 3, r.bytes.data(), 401);
  r.message = std::string(r.bytes.data(), strnlen(r.bytes.data(), r.bytes.size()));
  std::memcpy(r.out.data(), out, sizeof out);
  return r;
}

namespace {
// Owns neither pointer; both targets belong to the caller and outlive the evaluate call. An empty
// hook is skipped.
struct recording_inspector {
  recorded* target;
  const hooks* h;
  void after_start(model_state& m) {
    if (h->after_start) h->after_start(m);
  }
  void after_block(int b, model_state& m) {
    if (h->after_block) h->after_block(b, m);
  }
  void before_outputs(model_state& m) {
    if (h->before_outputs) h->before_outputs(m);
  }
  void at_end(const model_state& m) {
    for (int v = 0; v < kVarCount; ++v) {
      target->value[v] = m[static_cast<var>(v)];
      target->computed[v] = m.computed(static_cast<var>(v));
    }
  }
};
}  // namespace

recorded call_recorded(const contract& c, const hooks& h, const model_allocator& allocator) {
  recorded r;
  char message[401] = {};
  double out[3] = {-7, -7, -7};
  evaluate<double_io>(c.in.data(), out, &r.code, message, allocator, recording_inspector{&r, &h});
  r.message = std::string(message, strnlen(message, sizeof message));
  std::memcpy(r.out.data(), out, sizeof out);
  return r;
}

// Same contract as call_recorded, but carried in field records, so a test can compare both input
// forms.
recorded call_recorded_fields(const contract& c) {
  recorded r;
  std::array<field, 121> in{};
  for (int i = 0; i < 121; ++i) {
    in[i].type = static_cast<uint8_t>(i % 3);   // the type byte is not looked at
    std::memcpy(in[i].payload, &c.in[i], sizeof(double));
  }
  std::array<field, 3> out{};
  // The pattern shows which bytes evaluate leaves alone: afterwards type must be FIELD_NUMBER
  // while reserved1 and capacity still hold 0xAB bytes.
  for (field& f : out) {
    std::memset(&f, 0xAB, sizeof f);
  }
  char message[401] = {};
  const hooks h;
  evaluate<field_io>(in.data(), out.data(), &r.code, message, kHeapAllocator, recording_inspector{&r, &h});
  r.message = std::string(message, strnlen(message, sizeof message));
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(out[k].type, FIELD_NUMBER);
    EXPECT_EQ(out[k].reserved1, 0xAB);
    EXPECT_EQ(out[k].capacity, 0xABAB);
    std::memcpy(&r.out[k], out[k].payload, sizeof(double));
  }
  return r;
}

}  // namespace tarvo_test
