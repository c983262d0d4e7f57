// A tarvo8 calculation prepared as the earlier blocks would leave it, for
// tests of one premium block or section: every variable computed, the ones
// without a start value at 0; tests set the values they are about.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "kernel_runtime/model_interface.h"
#include "tariff_gen8/model_run.h"

struct block_fixture {
  std::vector<double> in = std::vector<double>(kInputSlots, 0.0);
  model_run run;

  block_fixture() {
    EXPECT_TRUE(run.start(in.data(), [](const void* p, int slot) { return static_cast<const double*>(p)[slot]; }));
    for (int v = 0; v < MODEL_VAR_COUNT; ++v) {
      if (!run.computed(static_cast<model_var>(v))) run.set(static_cast<model_var>(v), 0);
    }
  }
  block_fixture& set(std::initializer_list<std::pair<model_var, double>> values) {
    for (const auto& [v, x] : values) run.set(v, x);
    return *this;
  }
  int32_t code() const { return run.error_state().code; }
  const char* message() const { return run.error_state().message; }
};

// An accessor that returns N whatever its keys.
template <int N>
double constant_table(key_vars, uint8_t*, error_record*) {
  return N;
}
