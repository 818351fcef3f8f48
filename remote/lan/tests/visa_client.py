#!/usr/bin/env python3
"""A real VISA client (pyvisa with the pure-Python backend) against the socket server.

Usage: visa_client.py PORT [tree]. Without "tree" the server runs the LAN tests' small instrument;
with it, the command-language parser and its test tree. Exits 0 when every exchange gave the
expected answer.
"""
import sys

import pyvisa


def open_socket(port):
    rm = pyvisa.ResourceManager("@py")
    inst = rm.open_resource(f"TCPIP0::127.0.0.1::{port}::SOCKET")
    inst.timeout = 20000
    inst.read_termination = "\n"
    inst.write_termination = "\n"
    return rm, inst


def against_tree(port):
    rm, inst = open_socket(port)
    assert inst.query("*IDN?") == "VANTOR,TEST-TREE,0,1.00", "query"
    inst.write(":ACQ:POIN 250")
    inst.write(":ACQ:POIN?")
    assert inst.read() == "+250", "write and read"
    assert inst.query(":SYST:ERR?") == '0,"No error"', "no error"
    data = bytes(i & 0xFF for i in range(700))
    inst.write_binary_values(":DISP:DATA ", data, datatype="B")
    back = inst.query_binary_values(":DISP:DATA?", datatype="B", container=bytes)
    assert back == data, "binary block round trip"
    inst.write("NOSUCH:HEADER")
    assert inst.query(":SYST:ERR?") == '-113,"Undefined header"', "standard error"
    inst.close()
    rm.close()
    print("visa client: the parser answered every exchange")
    return 0


def main():
    port = int(sys.argv[1])
    if len(sys.argv) > 2 and sys.argv[2] == "tree":
        return against_tree(port)
    rm, inst = open_socket(port)

    assert inst.query("*IDN?") == "VANTOR,FAKE,0,1.00", "query"
    inst.write("TEXT? written then read")
    assert inst.read() == "written then read", "write and read"
    inst.write("SRE 0")
    assert inst.query("SYST:ERR?") == '0,"No error"', "command without reply"

    data = inst.query_binary_values("BLOCK? 512", datatype="B", container=bytes)
    assert data == bytes(i & 0xFF for i in range(512)), "binary block"

    # Raw bytes by count: the block holds line feeds, so a read up to the terminator would stop.
    inst.write("BLOCK? 300")
    raw = inst.read_bytes(5 + 300 + 1)
    assert raw == b"#3300" + bytes(i & 0xFF for i in range(300)) + b"\n", "raw block"

    # The default write termination of a VISA socket resource is CR LF: also accepted.
    inst.write_termination = "\r\n"
    assert inst.query("*IDN?") == "VANTOR,FAKE,0,1.00", "CR LF"
    inst.close()
    rm.close()
    print("visa client: all exchanges answered")
    return 0


if __name__ == "__main__":
    sys.exit(main())
