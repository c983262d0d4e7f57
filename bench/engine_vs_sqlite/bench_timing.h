// Timing and time printing shared by the programs that put the engine next
// to SQLite, so that their tables read alike.
//
// Contracts: seconds() measures wall-clock time on the steady clock; work
// must not throw.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace lomasql::bench {

// Wall-clock seconds one call of work takes.
inline double seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A duration in the unit that suits it: "12.34 us", "5.67 ms", "1.23 s".
inline std::string timeText(double s) {
  char text[32];
  if (s < 1e-3) std::snprintf(text, sizeof text, "%.2f us", s * 1e6);
  else if (s < 1) std::snprintf(text, sizeof text, "%.2f ms", s * 1e3);
  else std::snprintf(text, sizeof text, "%.2f s", s);
  return text;
}

}  // namespace lomasql::bench
