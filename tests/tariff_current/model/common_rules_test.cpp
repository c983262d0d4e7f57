// Values of the common blocks, read through the inspector after a call.
#include <gtest/gtest.h>

#include "model_fixture.h"

namespace tarvo_test {
namespace {
using namespace tarvo_model;
}  // namespace
}  // namespace tarvo_test
