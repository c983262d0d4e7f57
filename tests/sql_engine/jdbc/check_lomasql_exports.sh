#!/usr/bin/env bash
# liblomasql exports JNI_OnLoad and exactly the natives of the JNI contract
# list whose bodies exist: nothing of the engine leaks into the Java host's
# symbols, no native is exported that the list does not hold, none that the
# list says is written is missing, and none still pending is exported. The
# list itself holds the natives of every class of com.loma.sql.
# Usage: check_lomasql_exports.sh liblomasql.so jni_symbols.txt
set -euo pipefail
lib="$1"
symbols="$2"
fail=0

exports=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort)
bad=$(grep -v -E '^(JNI_OnLoad|Java_com_loma_sql_[A-Za-z0-9_]+)$' <<<"$exports" || true)
if [ -n "$bad" ]; then echo "unexpected exports:"; echo "$bad"; fail=1; fi
grep -qx JNI_OnLoad <<<"$exports" || { echo "JNI_OnLoad missing"; fail=1; }

natives=$(grep -E '^Java_com_loma_sql_' <<<"$exports" || true)
written=$(awk '$2 != "pending" {print $1}' "$symbols" | sort)
pending=$(awk '$2 == "pending" {print $1}' "$symbols" | sort)
unlisted=$(comm -23 <(echo "$natives") <(awk '{print $1}' "$symbols" | sort) | grep . || true)
missing=$(comm -13 <(echo "$natives") <(echo "$written") | grep . || true)
early=$(comm -12 <(echo "$natives") <(echo "$pending") | grep . || true)
if [ -n "$unlisted" ]; then echo "exported natives not in the contract list:"; echo "$unlisted"; fail=1; fi
if [ -n "$missing" ]; then echo "natives of the contract list not exported:"; echo "$missing"; fail=1; fi
if [ -n "$early" ]; then echo "natives exported while marked pending:"; echo "$early"; fail=1; fi

# Natives per class of com.loma.sql (SQL: eleven, the two of the page
# cache's bound and the two of the heap's limit).
declare -A expected=([Driver]=8 [SQL]=15 [Connection]=23 [Statement]=28 [PreparedStatement]=44
                     [ResultSet]=33 [ResultSetMetaData]=20 [DatabaseMetaData]=135)
total=0
for cls in "${!expected[@]}"; do
  n=$(grep -c "^Java_com_loma_sql_${cls}_[A-Za-z0-9]* " "$symbols" || true)
  total=$((total + n))
  if [ "$n" != "${expected[$cls]}" ]; then echo "contract list: $cls has $n natives, expected ${expected[$cls]}"; fail=1; fi
done
if [ "$total" != "$(wc -l < "$symbols")" ]; then echo "contract list: natives of unknown classes"; fail=1; fi

[ "$fail" = 0 ] || exit 1
echo "exports ok: $(wc -l <<<"$written") of $(wc -l < "$symbols") natives exported, $(grep -c . <<<"$pending" || true) pending"
