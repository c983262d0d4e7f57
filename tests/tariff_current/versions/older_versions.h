// A passenger car of an older tariff version in a given line of cover. The
// delivered line-of-cover table need not map a module of every version to
// every line: the car then takes a module of another line, and the test sets
// SPARTE at the branch's entry (as the version tests do with every value the
// common rules would otherwise answer first).
#pragma once

#include "model_fixture.h"

namespace tarvo_test {

// Whether the line-of-cover table maps a module of product 15 of `tarif` to `sparte`.
inline bool line_of_tables(double tarif, double sparte) { return module_for(15, tarif, sparte) != 0; }

// The car with a module of the wanted line if the tables have one, else of
// the first line they have for the version.
inline contract version_car(double tarif, double sparte) {
  if (line_of_tables(tarif, sparte)) return private_car(tarif, sparte);
  for (double other : {10.0, 20.0, 70.0})
    if (line_of_tables(tarif, other)) return private_car(tarif, other);
  return private_car(tarif, sparte);  // fails the test with its reason
}

}  // namespace tarvo_test
