#!/usr/bin/env bash
# Runs each kernel's 32-bit Windows DLL, as it ships, under 32-bit wine on
# every sample contract of tools/samples and on seeded random variations of
# them, and compares every answer byte for byte with the Linux library of
# the same sources: the result code, the three outputs of tarvo_msg, tarvo_str
# and tarvo, and the whole message buffer (tests/kernel_runtime/entry_recorder.cpp
# makes the contract list and both records). The records are kept in
# <windows test build>/tests/kernel_runtime/records.
# Usage: compare_kernel_dlls.sh <linux build> <windows-cross build> <windows test build>
# WINE names the 32-bit loader (default /usr/lib/wine/wine); WINEPREFIX and
# a running wine server are the caller's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
linux=$1
cross=$2
windows=$3
wine=${WINE:-/usr/lib/wine/wine}
seed=1
random_contracts=300

recorder="$linux/tests/kernel_runtime/entry_recorder"
recorder_exe="$windows/tests/kernel_runtime/entry_recorder.exe"
records="$windows/tests/kernel_runtime/records"
mkdir -p "$records"
status=0
for path in tariff_current/tarvo tariff_gen8/tarvo8 tariff_fleet/tarvokf; do
  name=${path#*/}
  dir=${path%/*}
  contracts="$records/$name.contracts"
  "$recorder" contracts "$seed" "$random_contracts" "$contracts" "$root"/tools/samples/"$name"_*.txt
  "$recorder" run "$linux/$dir/lib$name.so" "$contracts" "$records/$name.linux"
  run_status=0
  "$wine" "$recorder_exe" run "$cross/$dir/$name.dll" "$contracts" "$records/$name.windows" || run_status=$?
  total=$(wc -l <"$contracts")
  if [ $run_status -eq 0 ] && cmp -s "$records/$name.linux" "$records/$name.windows"; then
    echo "kernel DLL ok: $name.dll gives the answers of lib$name.so on $total contracts"
    continue
  fi
  status=1
  echo "kernel DLL WRONG: $name.dll against lib$name.so (records in $records)"
  if [ $run_status -ne 0 ]; then
    # One line of interface queries, then three a contract, each written
    # before the next call.
    done_lines=$(wc -l <"$records/$name.windows")
    stopped=$(( done_lines > 0 ? (done_lines - 1) / 3 + 1 : 1 ))
    echo "  the DLL's process ended with status $run_status at contract $stopped of $total:" \
         "$(sed -n "${stopped}p" "$contracts" | cut -d' ' -f1)"
  fi
  # Both records line by line up to the shorter; each difference with its
  # contract, entry point and code.
  linux_lines=$(wc -l <"$records/$name.linux")
  windows_lines=$(wc -l <"$records/$name.windows")
  common=$(( linux_lines < windows_lines ? linux_lines : windows_lines ))
  paste -d'\n' <(head -n "$common" "$records/$name.linux") <(head -n "$common" "$records/$name.windows") |
    awk 'NR % 2 == 1 { linux = $0; next }
         $0 != linux { n++; if (n <= 5) { split(linux, l, " "); split($0, w, " ");
                         printf "  differs: %s %s: Linux code %s %s, Windows code %s %s\n",
                                l[1], l[2], l[3], substr(l[4], 1, 48), w[3], substr(w[4], 1, 48) } }
         END { if (n > 5) printf "  ... %d answers differ\n", n }'
done
exit $status
