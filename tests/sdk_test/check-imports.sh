#!/usr/bin/env bash
# Trellan.exe imports exactly eleven functions of QorvPlusSDK.dll, by name, and not
# SetValueWMI; the library is bound at start, not loaded later; and the program needs no
# compiler runtime DLL, so the library is the only thing beside it that it needs.
# Usage: check-imports.sh <objdump> <Trellan.exe>
set -uo pipefail
objdump=$1 exe=$2

expected=$(printf '%s\n' WmiInit WmiExit GetObjectIDWMI GetObjectIDInfoWMI GetValueWMI SetWTDWMI \
  SetDIOWMI BeepWMI Remote_heart_package_SrvCimv2WMI Remote_PowerOff_RestartWMI Remote_PowerOn | sort)
status=0

dump=$("$objdump" -p "$exe") || { echo "objdump failed on $exe"; exit 1; }
blocks=$(grep -c 'DLL Name: QorvPlusSDK\.dll$' <<<"$dump")
if [ "$blocks" != 1 ]; then
  echo "QorvPlusSDK.dll appears $blocks times in the import tables, not once"; status=1
fi
# The entries of the library's block: "<vma> <hint> <name>"; an import by ordinal has no name.
entries=$(awk '/DLL Name: / {on = ($3 == "QorvPlusSDK.dll"); next} on && /vma:/ {next}
               on && NF == 0 {on = 0} on {print}' <<<"$dump")
names=$(awk 'NF >= 3 {print $3}' <<<"$entries" | sort)
if [ "$names" != "$expected" ]; then
  echo "imported names differ from the eleven:"; diff <(echo "$expected") <(echo "$names"); status=1
fi
if awk 'NF < 3 || $3 ~ /^<|rdinal/' <<<"$entries" | grep -q .; then
  echo "imports by ordinal:"; awk 'NF < 3 || $3 ~ /^<|rdinal/' <<<"$entries"; status=1
fi
if grep -q 'Delay Import' <<<"$dump" && grep -A3 'Delay Import' <<<"$dump" | grep -q QorvPlusSDK; then
  echo "the library is delay-loaded"; status=1
fi
runtime=$(grep -Ei 'DLL Name: (libstdc|libgcc|libwinpthread)' <<<"$dump")
if [ -n "$runtime" ]; then
  echo "needs a compiler runtime DLL: $runtime"; status=1
fi

[ $status = 0 ] && echo "imports: the eleven names by name, not SetValueWMI"
exit $status
