// Tariff 2008 (filled in below).
#include <gtest/gtest.h>
