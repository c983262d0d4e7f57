// The rule every kernel's last step follows when it writes its outputs in
// slot order: a slot counts as computed only when its variable was assigned
// and holds a finite number. So no call reports success with NaN or an
// infinity in an output; such a slot ends the call with code 3 and the
// slots below it stay written, exactly as for a slot never assigned.
#pragma once

#include <cmath>

#include "error_record.h"

// True when an output variable may be written. A finiteness test, not a
// range comparison: NaN compares false with every bound and would pass one.
inline bool output_computed(bool assigned, double value) {
  return assigned && std::isfinite(value);
}

// Writes code 3 for output slot `slot` (counted from 0) whose variable is
// `name` into the record.
void error_set_output_not_computed(error_record* error, int slot, const char* name);
