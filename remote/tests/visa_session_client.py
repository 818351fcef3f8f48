#!/usr/bin/env python3
"""A real VISA client (pyvisa with the pure-Python backend) against the instrument's LAN session.

Usage: visa_session_client.py PORT. Asks for the identification and the error queue, then prints
"ready" and reads the port of its connection's control channel from standard input, sends a device
clear there and checks that the session goes on. Exits 0 when every exchange gave the expected
answer.
"""
import socket
import sys

import pyvisa


def main():
    port = int(sys.argv[1])
    rm = pyvisa.ResourceManager("@py")
    inst = rm.open_resource(f"TCPIP0::127.0.0.1::{port}::SOCKET")
    inst.timeout = 20000
    inst.read_termination = "\n"
    inst.write_termination = "\n"

    idn = inst.query("*IDN?")
    assert idn.startswith("Corvane Technologies,") and ",A.03.60," in idn, idn
    assert inst.query(":SYST:ERR? STR") == '0,"No error"', "no error"
    inst.write("*ESE 256")
    assert inst.query(":SYST:ERR? STR") == '-222,"Data out of range"', "out of range"

    print("ready", flush=True)
    control_port = int(sys.stdin.readline())
    with socket.create_connection(("127.0.0.1", control_port), timeout=20) as control:
        control.sendall(b"DCL\n")
        answer = b""
        while not answer.endswith(b"\n"):
            chunk = control.recv(16)
            assert chunk, "control connection closed"
            answer += chunk
        assert answer == b"DCL\n", answer

    assert inst.query("*OPC?") == "1", "after the clear"
    inst.close()
    rm.close()
    print("visa client: the instrument answered every exchange")
    return 0


if __name__ == "__main__":
    sys.exit(main())
