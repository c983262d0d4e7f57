// Statement protocol of the fleet model: operand checks and reports.
#include "fleet_call.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel_runtime/guarded_math.h"
#include "tariff_fleet/fleet_accessors.h"

fleet_call::fleet_call(uint8_t* row_flags)
    : value_{}, computed_{}, error_{}, row_flags_(row_flags) {
  // Each slot holds an address inside value_, so a later set() reaches the lookups without
  // refreshing the keys. A copied object's slots would still point at the source's store, which is
  // why copying is deleted.
  for (int i = 0; i < kFleetKeySlots; ++i) keys_.slot[i] = &value_[kFleetKeyVariables[i]];
}

namespace {

// A name's sort key: the umlaut spellings become their Windows-1252 letters,
// which lie above Z.
std::string sort_key(const char* name) {
  std::string key;
  for (const char* p = name; *p != '\0'; ++p) {
    // Reading p[1] is in bounds because *p is not the NUL. Only a capital followed by a small e is
    // folded: "BUeNDEL" becomes B, 0xDC, NDEL and sorts after "BZ", while "UE" stays two letters.
    if (p[1] == 'e' && (p[0] == 'A' || p[0] == 'O' || p[0] == 'U')) {
      key += p[0] == 'A' ? '\xc4' : p[0] == 'O' ? '\xd6' : '\xdc';
      ++p;
    } else {
      key += *p;
    }
  }
  return key;
}

}  // namespace

void fleet_operand_list_text(std::initializer_list<fleet_var> vars, char* out, int size) {
  // Indexed by variable, not by list position, so the comparator still finds the right key while
  // the sort moves entries.
  std::string keys[kFleetVariableCount];
  fleet_var sorted[kFleetVariableCount];
  int n = 0;
  for (fleet_var v : vars) {
    if (n < kFleetVariableCount) sorted[n++] = v;
  }
  for (int i = 0; i < n; ++i) keys[sorted[i]] = sort_key(kFleetVariableNames[sorted[i]]);
  std::sort(sorted, sorted + n, [&](fleet_var a, fleet_var b) {
    // unsigned byte order, so the umlaut letters sort after Z
    const std::string& x = keys[a];
    const std::string& y = keys[b];
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char c, char d) {
      return static_cast<unsigned char>(c) < static_cast<unsigned char>(d);
    });
  });
  std::string text;
  for (int i = 0; i < n; ++i) {
    if (i > 0) text += ", ";
    text += kFleetVariableNames[sorted[i]];
  }
  if (size <= 0) return;
  // One byte is kept for the NUL; a longer text is cut, possibly within a name.
  const std::size_t len = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(out, text.data(), len);
  out[len] = '\0';
}

bool fleet_call::operands_missing(std::initializer_list<fleet_var> vars, const char* quoted) {
  char list[1024];
  if (quoted != nullptr) {
    // Copying through "%s" keeps any percent sign in the quoted text literal.
    std::snprintf(list, sizeof list, "%s", quoted);
  } else {
    fleet_operand_list_text(vars, list, sizeof list);
  }
  error_set(&error_, RC_OPERAND_NOT_COMPUTED, msg::kOperandNotComputed, list);
  return false;
}

bool fleet_call::report(const char* text) {
  error_set_text(&error_, RC_PLAUSIBILITY, text);
  return false;
}

// percent_factor also comes through here: 20 percent arrives as 120 and 100, giving 1.2.
double fleet_call::divide(double a, double b, const char* rule) {
  return safe_divide(a, b, rule, &error_);
}

double fleet_call::int_mod(double a, double b, const char* rule) {
  return safe_int_mod(a, b, rule, &error_);
}

double fleet_call::round(int decimals, double x) { return round_half_up(decimals, x, &error_); }
