#!/usr/bin/env bash
# Checks that no file of the given libraries or object files runs code when
# its library is loaded: every static is constant-initialised (constexpr or
# constinit data, or a function's static made on its first use). Where files
# initialise statics at load time, the order among files is unspecified, and
# a table made from another file's table may be made before that table (a
# 32-bit DLL once copied null condition pointers so). The compiler names a
# file's load-time initialiser _GLOBAL__sub_I_...; one with a priority of at
# most 100 in its name (_GLOBAL__sub_I_00099_0_...) is the sanitizers' own.
# Usage: check_static_init.sh [--nm <nm>] <library or object>...
set -euo pipefail
nm=nm
if [ "${1:-}" = --nm ]; then
  nm=$2
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: check_static_init.sh [--nm <nm>] <library or object>..." >&2; exit 2; }
# One run of nm over every file, each symbol on a line with its file.
symbols=$("$nm" -A -P "$@")
report=$(awk -v files="$*" '
  { file = $1; sub(/:$/, "", file); seen[file] = 1 }
  ($3 == "t" || $3 == "T") && $2 ~ /_GLOBAL__sub_I_/ {
    if (match($2, /_GLOBAL__sub_I_[0-9][0-9][0-9][0-9][0-9]_/) && substr($2, RSTART + 15, 5) + 0 <= 100) next
    found[file] = found[file] "\n  " $2
  }
  END {
    n = split(files, all, " ")
    for (i = 1; i <= n; ++i) {
      if (!(all[i] in seen)) printf "no symbol table: %s\n", all[i]
      else if (all[i] in found) printf "initialised at load time: %s%s\n", all[i], found[all[i]]
    }
  }' <<<"$symbols")
if [ -n "$report" ]; then
  echo "$report"
  exit 1
fi
echo "no load-time initialisers: $# files"
