// Day arithmetic on the 30/360 basis over dates of the form YYYYMMDD.
// Contract: with a pending code in the record both functions return 0.
#pragma once

#include <cstdint>

#include "error_record.h"

int32_t days_360(int32_t from, int32_t to, error_record* error);
int32_t add_days_360(int32_t date, int32_t n, error_record* error);
int32_t days_360_alias(int32_t from, int32_t to, error_record* error);
int32_t add_days_360_alias(int32_t date, int32_t n, error_record* error);
