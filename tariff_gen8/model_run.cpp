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

// What start() does, variable by variable, gathered at compile time from the
// variable list so that a call walks only the variables concerned.
struct start_plan {
  int16_t input_var[MODEL_VAR_COUNT] = {};    // in variable order
  int16_t input_slot[MODEL_VAR_COUNT] = {};
  int input_count = 0;
  int16_t key_slot[KEY_SLOT_COUNT] = {};      // the slots some variable keys,
  int16_t key_var[KEY_SLOT_COUNT] = {};       // with that variable
  int key_count = 0;
  int16_t value_var[MODEL_VAR_COUNT] = {};    // START_VALUE variables, in order
  double value[MODEL_VAR_COUNT] = {};
  int value_count = 0;
};

constexpr start_plan make_start_plan() {
  struct entry {
    int input_slot;
    start_kind start;
    double start_value;
    int key_slot;
  };
  constexpr entry kEntries[MODEL_VAR_COUNT] = {
#define MODEL_VARIABLE(name, in, start, value, key, out) {in, start, value, key},
#include "tariff_gen8/model_variables.def"
#undef MODEL_VARIABLE
  };
  start_plan plan;
  for (int v = 0; v < MODEL_VAR_COUNT; ++v) {
    const entry& e = kEntries[v];
    if (e.start == START_INPUT) {
      plan.input_var[plan.input_count] = static_cast<int16_t>(v);
      plan.input_slot[plan.input_count++] = static_cast<int16_t>(e.input_slot);
    }
    if (e.key_slot >= 0) {
      plan.key_slot[plan.key_count] = static_cast<int16_t>(e.key_slot);
      plan.key_var[plan.key_count++] = static_cast<int16_t>(v);
    }
    if (e.start == START_VALUE) {
      plan.value_var[plan.value_count] = static_cast<int16_t>(v);
      plan.value[plan.value_count++] = e.start_value;
    }
  }
  return plan;
}
constexpr start_plan kStartPlan = make_start_plan();

// The computed flags start() sets: the inputs, then the start values.
constexpr operand_mask<MODEL_VAR_COUNT> kInputMask(kStartPlan.input_var,
                                                   static_cast<std::size_t>(kStartPlan.input_count));
constexpr operand_mask<MODEL_VAR_COUNT> kStartValueMask(
    kStartPlan.value_var, static_cast<std::size_t>(kStartPlan.value_count));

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
  return start_from([&](int slot) { return read(input, slot); });
}

bool model_run::start(const double* input) {
  return start_from([&](int slot) { return input[slot]; });
}

// The plan's loops run over compile-time constants and are unrolled: each
// step is then a load and a store at fixed places.
template <typename Read>
bool model_run::start_from(Read read) {
  // Inputs in variable order, as the reader may be called only in that order.
#pragma GCC unroll 128
  for (int i = 0; i < kStartPlan.input_count; ++i) {
    value_[kStartPlan.input_var[i]] = read(kStartPlan.input_slot[i]);
  }
  computed_.mark_all(kInputMask);
#pragma GCC unroll 128
  for (int k = 0; k < kStartPlan.key_count; ++k) {
    keys_[kStartPlan.key_slot[k]] = &value_[kStartPlan.key_var[k]];
  }
  row_flags_ = static_cast<uint8_t*>(allocate_row_flags());
  error_ = error_record{};
  if (row_flags_ == nullptr) {
    error_set(&error_, RC_OUT_OF_MEMORY, msg::kOutOfMemory, "72000", "Lokale Tabellenzugriffe (NEQ)");
    return false;
  }
#pragma GCC unroll 128
  for (int i = 0; i < kStartPlan.value_count; ++i) {
    value_[kStartPlan.value_var[i]] = kStartPlan.value[i];
  }
  computed_.mark_all(kStartValueMask);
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



double model_run::year_of(double date, const char* rule) {
  return round_half_up(0, safe_divide(date, 10000, rule, &error_), &error_);
}
