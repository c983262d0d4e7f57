// The premium adjustment by calendar year.
#include <gtest/gtest.h>

#include "model_fixture.h"

namespace tarvo_test {
namespace {
using namespace tarvo_model;
}  // namespace
}  // namespace tarvo_test
