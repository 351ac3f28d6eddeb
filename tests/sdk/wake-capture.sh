#!/usr/bin/env bash
# Runs WakeSender.exe under Wine inside a network namespace of its own (only loopback, with
# the limited broadcast routed to it) and checks the datagrams that arrive on port 40000.
# Nothing is sent on the machine's own network: Wine's sockets are made by the wineserver,
# so the sender gets a wineserver of its own, started inside the namespace (a private
# server directory and a private prefix). Exits 77 when namespaces cannot be made here.
# Usage: wake-capture.sh <WakeSender.exe> <work dir>
set -uo pipefail
sender=$(readlink -f "$1")
work=$2
here=$(dirname "$(readlink -f "$0")")
root=$(cd "$here/../.." && pwd)

[ "$(id -u)" = 0 ] || { echo "skipped: creating a network namespace needs root"; exit 77; }
command -v unshare >/dev/null || { echo "skipped: no unshare"; exit 77; }
python=$(command -v python3) || { echo "skipped: no python3"; exit 77; }

ns=qorv-wake-$$
ip netns add "$ns" 2>/dev/null || { echo "skipped: ip netns is not permitted here"; exit 77; }
listener=
cleanup() {
  [ -n "$listener" ] && kill "$listener" 2>/dev/null
  # Whatever still runs in the namespace was started by this test.
  for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
  ip netns del "$ns" 2>/dev/null
}
trap cleanup EXIT

ip -n "$ns" link set lo up
ip -n "$ns" route add 255.255.255.255/32 dev lo
ip -n "$ns" route add broadcast 255.255.255.255 dev lo table local scope link 2>/dev/null

mkdir -p "$work"
captured=$work/captured.txt
log=$work/listener.log
rm -f "$captured" "$log"
ip netns exec "$ns" "$python" "$here/wake_listener.py" "$captured" >"$log" 2>&1 &
listener=$!
for _ in $(seq 200); do
  grep -q ready "$log" 2>/dev/null && break
  kill -0 "$listener" 2>/dev/null || { echo "listener failed:"; cat "$log"; exit 1; }
  sleep 0.05
done
grep -q ready "$log" || { echo "listener not ready"; exit 1; }

export QORV_WINEPREFIX=$work/wineprefix
source "$root/scripts/wine-env"
unset DISPLAY
ip netns exec "$ns" unshare --mount --propagation private bash -c '
  set -e
  dir=/tmp/.wine-$(id -u)
  mkdir -p "$dir"
  mount -t tmpfs -o mode=0700 qorv-wake "$dir"
  [ -f "$WINEPREFIX/system.reg" ] || "$WINELOADER" wineboot -i >/dev/null 2>&1
  "$WINELOADER" "$1"
  wineserver -k 2>/dev/null || true
' wake "$sender" || { echo "sender failed"; exit 1; }

# Loopback keeps the order: once the marker is in, every datagram of the sender is too.
ip netns exec "$ns" "$python" -c 'import socket; socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(b"qorv-capture-end", ("127.0.0.1", 40000))'
wait "$listener"; rc=$?; listener=
[ $rc = 0 ] || { echo "listener failed:"; cat "$log"; exit 1; }

packet() { printf 'ff%.0s' 1 2 3 4 5 6; for _ in $(seq 16); do printf '%s' "$1"; done; echo; }
expected=$(packet aabbccddeeff; packet 00010fff3abc)
if [ "$(cat "$captured")" != "$expected" ]; then
  echo "captured datagrams differ from the expected two:"
  diff <(echo "$expected") "$captured"
  exit 1
fi
echo "wake-on-lan: the expected 102-byte datagrams, nothing for short or absent texts"
