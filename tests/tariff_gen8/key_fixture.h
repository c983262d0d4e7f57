// A key-variable array for accessor tests: 57 values, all 0 until a test
// sets the ones its accessor reads.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel_runtime/error_record.h"
#include "tariff_gen8/key_slots.h"
#include "tariff_gen8/model_run.h"

struct key_fixture {
  double values[KEY_SLOT_COUNT] = {};
  const double* pointers[KEY_SLOT_COUNT];
  std::vector<uint8_t> row_flags = std::vector<uint8_t>(kRowFlagsBytes, 0xCD);
  error_record error;

  key_fixture() {
    for (int i = 0; i < KEY_SLOT_COUNT; ++i) pointers[i] = &values[i];
  }
  double& operator[](key_slot s) { return values[s]; }
  key_vars keys() const { return pointers; }
};
