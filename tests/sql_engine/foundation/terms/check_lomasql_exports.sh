#!/usr/bin/env bash
# liblomasql exports only JNI_OnLoad and the natives of com.loma.sql: the
# engine's allocator and classes must not leak into the Java host's symbols.
set -euo pipefail
lib="$1"
bad=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -v -E '^(JNI_OnLoad|Java_com_loma_sql_[A-Za-z0-9_]+)$' || true)
if [ -n "$bad" ]; then
  echo "unexpected exports:"; echo "$bad"; exit 1
fi
nm -D --defined-only "$lib" | grep -q ' JNI_OnLoad$' || { echo "JNI_OnLoad missing"; exit 1; }
echo "exports ok"
