#!/usr/bin/env bash
# Usage: check_exports.sh <library> <JAVA_CLASS>
# Passes when the library's dynamic symbol table defines exactly the four
# plain entry points and the JNI method of its class, so that several
# kernels in one process can never bind to each other's runtime.
set -euo pipefail
library=$1
class=$2
expected=$(printf '%s\n' tarvo tarvo_msg tarvo_qif tarvo_str \
  "Java_de_kelu_mirt_products_qv_kfz_${class}_tarvoNative" | sort)
actual=$(nm -D --defined-only "$library" | awk '{print $NF}' | sed 's/@.*//' | sort)
if [ "$expected" != "$actual" ]; then
  echo "unexpected exports of $library:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "$library exports exactly:"
echo "$actual"
