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
status=0
for file in "$@"; do
  if ! symbols=$("$nm" "$file" 2>&1) || [ -z "$symbols" ]; then
    echo "no symbol table: $file"
    status=1
    continue
  fi
  found=$(awk '$2 ~ /^[tT]$/ && $3 ~ /_GLOBAL__sub_I_/ {
                 if (match($3, /_GLOBAL__sub_I_[0-9][0-9][0-9][0-9][0-9]_/) &&
                     substr($3, RSTART + 15, 5) + 0 <= 100) next
                 print "  " $3 }' <<<"$symbols")
  if [ -n "$found" ]; then
    echo "initialised at load time: $file"
    echo "$found"
    status=1
  fi
done
[ $status -eq 0 ] && echo "no load-time initialisers: $# files"
exit $status
