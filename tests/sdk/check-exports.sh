#!/usr/bin/env bash
# The library's export table holds exactly the twelve names, under the library's own name,
# with nothing else exported; its import library offers the same twelve; and it needs no
# compiler runtime DLL beside it.
# Usage: check-exports.sh <objdump> <QorvPlusSDK.dll> <QorvPlusSDK.lib>
set -uo pipefail
objdump=$1 dll=$2 lib=$3

expected=$(printf '%s\n' WmiInit WmiExit GetObjectIDWMI GetObjectIDInfoWMI GetValueWMI SetWTDWMI \
  SetDIOWMI SetValueWMI BeepWMI Remote_heart_package_SrvCimv2WMI Remote_PowerOff_RestartWMI \
  Remote_PowerOn | sort)
status=0

dump=$("$objdump" -p "$dll") || { echo "objdump failed on $dll"; exit 1; }
names=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && NF==0 {on=0} on {print $NF}' <<<"$dump" | sort)
if [ "$names" != "$expected" ]; then
  echo "export names differ from the twelve:"; diff <(echo "$expected") <(echo "$names"); status=1
fi
count=$(awk '/Export Address Table -- Ordinal Base/ {on=1; next} on && /Export RVA|Forwarder RVA/ {n++} on && NF==0 {on=0} END {print n+0}' <<<"$dump")
if [ "$count" != 12 ]; then
  echo "the export address table has $count entries, not 12"; status=1
fi
if ! grep -Eq '^Name[[:space:]]+[0-9a-f]+ QorvPlusSDK\.dll$' <<<"$dump"; then
  echo "the export directory does not name QorvPlusSDK.dll"; status=1
fi
runtime=$(grep -Ei 'DLL Name: (libstdc|libgcc|libwinpthread)' <<<"$dump")
if [ -n "$runtime" ]; then
  echo "needs a compiler runtime DLL: $runtime"; status=1
fi

imports=$("$objdump" -t "$lib" | sed -n 's/.* __imp_\([A-Za-z_0-9]*\)$/\1/p' | sort -u)
if [ "$imports" != "$expected" ]; then
  echo "the import library does not offer exactly the twelve:"; diff <(echo "$expected") <(echo "$imports"); status=1
fi

[ $status = 0 ] && echo "exports: the twelve names, nothing else"
exit $status
