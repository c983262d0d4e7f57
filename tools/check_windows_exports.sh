#!/usr/bin/env bash
# Checks that each cross-built kernel DLL exports exactly its decorated
# stdcall names and nothing else, and that lomasql.dll exports exactly every
# native of the JNI contract list whose body exists, each under the name a
# 32-bit JVM looks up: "_", the JNI name, "@" and the bytes of its arguments
# (JNIEnv* and the object or class included).
set -euo pipefail
dir=${1:-build/windows-cross}
status=0
for pair in tariff_current/tarvo:TARVO tariff_gen8/tarvo8:TARVO8 tariff_fleet/tarvokf:TARVOKF; do
  IFS=: read -r path cls <<<"$pair"
  dll="$dir/$path.dll"
  expected=$(printf '%s\n' _tarvo@8 _tarvo_msg@24 _tarvo_str@24 _tarvo_qif@12 \
    "_Java_de_kelu_mirt_products_qv_kfz_${cls}_tarvoNative@20" | sort)
  actual=$(i686-w64-mingw32-objdump -p "$dll" |
    awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^[ \t]*\[/{print $NF} t&&/^$/{t=0}' | sort)
  if [ "$expected" = "$actual" ]; then
    echo "exports ok: $dll"
  else
    echo "exports WRONG: $dll"; echo "expected:"; echo "$expected"; echo "actual:"; echo "$actual"
    status=1
  fi
done
exports() {
  i686-w64-mingw32-objdump -p "$1" |
    awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^[ \t]*\[/{print $NF} t&&/^$/{t=0}' | sort
}

# The names worked out from the contract list here, apart from its generator.
dll="$dir/sql_engine/lomasql.dll"
expected=$( (python3 - "$(dirname "$0")/../sql_engine/jdbc/jni_contract.txt" <<'PY'
import re, sys
for raw in open(sys.argv[1], encoding="utf-8"):
    line = raw.strip()
    if not line or line.startswith("#"):
        continue
    cls, decl, _, _, layer = [c.strip() for c in line.split("|")]
    if layer == "pending":
        continue
    name, params = re.match(r"^(?:static\s+)?\S+\s+(\w+)\s*\((.*)\)$", decl).groups()
    size = 8 + sum(8 if p.split()[0] in ("long", "double") else 4 for p in params.split(",") if p.strip())
    print("_Java_com_loma_sql_%s_%s@%d" % (cls, name, size))
PY
) | sort)
actual=$(exports "$dll")
if [ "$expected" = "$actual" ]; then
  echo "exports ok: $dll ($(wc -l <<<"$actual") names)"
else
  echo "exports WRONG: $dll"
  diff <(echo "$expected") <(echo "$actual") | sed -n 's/^</missing: /p; s/^>/unexpected: /p'
  status=1
fi
exit $status
