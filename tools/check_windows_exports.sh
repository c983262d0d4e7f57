#!/usr/bin/env bash
# Checks that each cross-built kernel DLL exports exactly its decorated
# stdcall names and nothing else.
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
exit $status
