"""Collects the datagrams that reach UDP port 40000 inside the capture's namespace, one hex
line each, until the driver's end marker arrives from loopback."""
import socket
import sys

END = b"qorv-capture-end"

s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
s.bind(("0.0.0.0", 40000))
s.settimeout(120)
print("ready", flush=True)
with open(sys.argv[1], "w") as out:
    while True:
        try:
            data, _ = s.recvfrom(65536)
        except socket.timeout:
            print("listener: no end marker within 120 s", file=sys.stderr)
            sys.exit(1)
        if data == END:
            break
        out.write(data.hex() + "\n")
