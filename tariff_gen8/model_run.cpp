// State and statement protocol of one tarvo8 model calculation.
#include "tariff_gen8/model_run.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel_runtime/guarded_math.h"

const variable_info kVariables[MODEL_VAR_COUNT] = {
#define MODEL_VARIABLE(name, in, start, value, key, out) {#name, in, start, value, key, out},
#include "tariff_gen8/model_variables.def"
#undef MODEL_VARIABLE
};

namespace {

// Atomic so that a test replacing them never races with calls on other
// threads; production code leaves both null.
std::atomic<row_flags_alloc_fn> g_alloc{nullptr};
std::atomic<row_flags_free_fn> g_free{nullptr};

void* allocate_row_flags() {
  const row_flags_alloc_fn alloc = g_alloc.load();
  return alloc != nullptr ? alloc(kRowFlagsBytes) : std::malloc(kRowFlagsBytes);
}
void release_row_flags(void* p) {
  const row_flags_free_fn release = g_free.load();
  if (release != nullptr) {
    release(p);
  } else {
    std::free(p);
  }
}

// Sort weight of a name's byte at position i: the pairs "Ae", "Oe", "Ue"
// weigh as the Windows-1252 umlauts and consume two characters.
std::basic_string<unsigned char> collation_key(const char* name) {
  std::basic_string<unsigned char> key;
  for (std::size_t i = 0; name[i] != '\0'; ++i) {
    const char c = name[i];
    if (name[i + 1] == 'e' && (c == 'A' || c == 'O' || c == 'U')) {
      key.push_back(c == 'A' ? 0xC4 : c == 'O' ? 0xD6 : 0xDC);
      ++i;
    } else {
      key.push_back(static_cast<unsigned char>(c));
    }
  }
  return key;
}

}  // namespace

void set_row_flags_allocator(row_flags_alloc_fn alloc, row_flags_free_fn release) {
  g_alloc = alloc;
  g_free = release;
}

model_run::model_run() {
  std::memset(value_, 0, sizeof value_);
  for (auto& k : keys_) k = nullptr;
}

model_run::~model_run() {
  if (row_flags_ != nullptr) release_row_flags(row_flags_);
}

bool model_run::start(const void* input, input_reader read) {
  for (int v = 0; v < MODEL_VAR_COUNT; ++v) {
    const variable_info& info = kVariables[v];
    if (info.start == START_INPUT) {
      value_[v] = read(input, info.input_slot);
      computed_.mark(v);
    }
    if (info.key_slot >= 0) keys_[info.key_slot] = &value_[v];
  }
  row_flags_ = static_cast<uint8_t*>(allocate_row_flags());
  error_ = error_record{};
  if (row_flags_ == nullptr) {
    error_set(&error_, RC_OUT_OF_MEMORY, msg::kOutOfMemory, "72000", "Lokale Tabellenzugriffe (NEQ)");
    return false;
  }
  for (int v = 0; v < MODEL_VAR_COUNT; ++v) {
    if (kVariables[v].start == START_VALUE) set(static_cast<model_var>(v), kVariables[v].start_value);
  }
  // Working copies of inputs and the total accident sum.
  set(V_FAHRLEISTUNG, value_[V_FAHRLEISTUNG_NORK]);
  set(V_PRAeMIENSTICHTAG, value_[V_PRAeMIENSTICHTAG_ORIGINAL]);
  set(V_TARIFGENERATION, value_[V_TARIFGENERATION_NORK]);
  set(V_TARIFGRUPPE_NUM, value_[V_TARIFGRUPPE_NORK]);
  set(V_WAGNISSTAeRKE, value_[V_WAGNISSTAeRKE_NORK]);
  set(V_WKZ, value_[V_WKZ_NORK]);
  set(V_ZAHLWEISE, value_[V_ZAHLWEISE_NORK]);
  set(V_IU_GESAMT_SUMME, value_[V_IU_INV_VSUMME] + value_[V_IU_TOD_VSUMME]);
  return true;
}

void operand_list_text(std::initializer_list<model_var> vars, char* text, std::size_t capacity) {
  model_var sorted[MODEL_VAR_COUNT];
  std::size_t n = 0;
  for (model_var v : vars) {
    if (n < MODEL_VAR_COUNT) sorted[n++] = v;
  }
  std::sort(sorted, sorted + n, [](model_var a, model_var b) {
    return collation_key(kVariables[a].name) < collation_key(kVariables[b].name);
  });
  std::size_t used = 0;
  for (std::size_t i = 0; i < n && capacity > 0; ++i) {
    const char* parts[2] = {i > 0 ? ", " : "", kVariables[sorted[i]].name};
    for (const char* p : parts) {
      for (; *p != '\0' && used + 1 < capacity; ++p) text[used++] = *p;
    }
  }
  if (capacity > 0) text[used] = '\0';
}

bool model_run::operands_missing(std::initializer_list<model_var> vars) {
  // The longest operand list of the model has 482 characters.
  char list[1024];
  operand_list_text(vars, list, sizeof list);
  error_set(&error_, RC_OPERAND_NOT_COMPUTED, msg::kOperandNotComputed, list);
  return false;
}

bool model_run::reject(int32_t code, const char* text) {
  error_set_text(&error_, code, text);
  return false;
}

int model_run::finish(bool ok, int32_t* code, char* message) {
  *code = error_.code;
  if (row_flags_ != nullptr) release_row_flags(row_flags_);
  row_flags_ = nullptr;
  if (ok && error_.code == 0) return 0;
  error_copy_message(error_, message);
  return 1;
}

bool lt(double a, double b) { return std::isnan(a) || std::isnan(b) || a < b; }
bool le(double a, double b) { return std::isnan(a) || std::isnan(b) || a <= b; }
bool gt(double a, double b) { return !std::isnan(a) && !std::isnan(b) && a > b; }
bool ge(double a, double b) { return !std::isnan(a) && !std::isnan(b) && a >= b; }
bool is(double v, double constant) { return std::memcmp(&v, &constant, sizeof v) == 0; }
bool eq(double a, double b) { return std::isnan(a) || std::isnan(b) || a == b; }

bool is_one_of(double v, std::initializer_list<double> codes) {
  for (double c : codes) {
    if (is(v, c)) return true;
  }
  return false;
}

double model_run::year_of(double date, const char* rule) {
  return round_half_up(0, safe_divide(date, 10000, rule, &error_), &error_);
}
