// Inputs and calls for the model tests: a contract that passes every
// common check, the call through the exported tarvo_msg, the call through
// the frame with a recording inspector, and probes of the tariff tables so
// a test can pick codes that the delivered tables map as it needs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "tariff_current/model/frame.h"

namespace tarvo_test {

using tarvo_model::var;

// Input slots by the name of the variable they feed.
int slot(var v);

struct contract {
  std::array<double, 121> in{};
  contract& set(var v, double x) {
    in[slot(v)] = x;
    return *this;
  }
  double get(var v) const { return in[slot(v)]; }
};

// A private passenger car, yearly payment, under the given tariff version
// with a product module of the wanted line of cover (10, 20 or 70; 0 for
// whichever line the tables give the first module of the version), with
// the input generation the version expects and a reference date in 2021.
// Fails the test (and returns a contract of 201210) when the tables map no
// module of the version to that line.
contract private_car(double tarif = 202010, double sparte = 0);

// A product module of `produkt` that selects `tarif` and that the
// line-of-cover table maps to `sparte` (any line for 0); 0 if none.
double module_for(double produkt, double tarif, double sparte);

// The input generation accepted under `tarif` with a reference date of 2021.
double generation_for(double tarif);

struct result {
  int32_t code = 0;
  std::string message;          // up to the NUL
  std::array<char, 401> bytes{};
  std::array<double, 3> out{-7, -7, -7};
};
result call_msg(const contract& c);

// The model variables after a call through the frame.
struct recorded {
  int32_t code = 0;
  std::string message;
  std::array<double, 3> out{-7, -7, -7};
  std::array<double, tarvo_model::kVarCount> value{};
  std::array<bool, tarvo_model::kVarCount> computed{};
  double operator[](var v) const { return value[v]; }
};
// What a test does to the state at the inspector's points.
struct hooks {
  std::function<void(tarvo_model::model_state&)> after_start;
  std::function<void(int block, tarvo_model::model_state&)> after_block;
  std::function<void(tarvo_model::model_state&)> before_outputs;
};
recorded call_recorded(const contract& c, const hooks& h = {},
                       const tarvo_model::model_allocator& allocator = tarvo_model::kHeapAllocator);
recorded call_recorded_fields(const contract& c);

// One table lookup evaluated with the given variables set (others 0).
double probe(tarvo_model::lookup_fn fn, std::initializer_list<std::pair<var, double>> values);

}  // namespace tarvo_test
