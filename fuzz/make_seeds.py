#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the hand-made seeds of the fuzz targets into fuzz/corpus/<target>/.

The scripted card (fuzz/support/scripted_card.cpp) answers every exchange
from the input: one kind byte (0 reply, 0xff firmware failure, 0xfe transport
failure), a length in a byte and a nibble (length = hi << 4 | lo), the text.
Choices a target makes itself take one byte each, in the order it asks.
Run again after changing a target's input layout; the fuzzers' own finds are
merged into the same folders by scripts/ci-fuzz.sh --merge.
"""
import hashlib
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def answer(text, kind=0):
    data = text.encode("latin-1")
    assert len(data) < 4096
    return bytes([kind, len(data) >> 4, len(data) & 0x0F]) + data


def choice(n):
    return bytes([n])


def write(target, seeds):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    for seed in seeds:
        name = "seed-" + hashlib.sha1(seed).hexdigest()[:16]
        with open(os.path.join(folder, name), "wb") as f:
            f.write(seed)


def trailer(cursor, count):
    return "NEXTRECORD=" + "0x%08x" % cursor + " RC=" + (" %d" % count).ljust(28) + "\r\n"


def ini_seeds():
    return [s.encode() for s in [
        "[cfgLanNetworking]\ncfgNicEnable=1\ncfgNicIpAddress = 192.168.0.120 ; the address\n"
        "# comment\n\n[cfgUserAdmin]\ncfgUserAdminUserName=root\ncfgUserAdminPassword=calvin\n",
        "  [ spaced name ] trailing\n\tkey\t=\tva=lue;cut\n#not=kept\n\t#tabbed=key\r\n",
        "orphan=before header\n[a]\n[a]\nx=\n" + "y" * 300 + "=long\n",
        "[" + "s" * 255 + "]\n" + "k" * 255 + "=" + "v" * 255 + "\n",
    ]]


def named_seeds():
    groups = "01 00 00 cfgLanNetworking\n02 10 03 cfgUserAdmin\n03 00 00 idZepInfo"
    objects = ("04 00 01 00 00 01 cfgLanNetworkingCapabilities 0x1f\n"
               "04 00 02 01 00 03 cfgNicEnable 1\n"
               "04 00 03 02 00 03 cfgNicIpAddress 192.168.0.120\r\n"
               "04 00 04 02 08 01 cfgNicNoValue\n")
    users = "02 02 01 03 00 01 cfgUserAdminCapabilities 0\n02 02 03 08 00 03 cfgUserAdminUserName a b c\n"
    return [
        choice(63) + answer(groups + "\n") + choice(0) + answer(groups + "\n")
        + choice(0) + choice(0) + choice(63) + answer(objects)
        + choice(1) + choice(2) + choice(63) + answer(users)
        + choice(0) + choice(2) + choice(100) + b"a b c d",
        choice(1) + answer("", 0xFF) + choice(4) + answer("zz", 0xFE)
        + choice(4) + choice(0) + choice(0) + answer("")
        + choice(0) + choice(0) + choice(0) + answer(objects) + choice(1) + choice(1) + choice(3) + b"k=v",
    ]


def numbered_seeds():
    values = "1\r192.168.0.120\r255.255.255.0\r\r0\r"
    return [
        choice(0) + choice(0) + choice(63) + choice(0) + answer(values)
        + choice(1) + choice(3) + choice(2) + choice(1) + answer("root\rpw\r1\r")
        + choice(2) + choice(0) + choice(63) + choice(0) + answer("", 0xFF)
        + choice(1) + answer(""),
        choice(5) + choice(16) + choice(0) + choice(1) + answer("x" * 600 + "\r", 0)
        + choice(6) + choice(0) + choice(1) + choice(0) + answer("no carriage return"),
    ]


def log_trailer_seeds():
    page = "1 2023-01-01 boot\r\n2 2023-01-01 login root\r\n"
    sel = "Record 1 fan\nRecord 2 temp\n2\n"
    return [
        choice(0) + answer("4") + answer(page + trailer(0x18, 2)) + answer(page + trailer(0, 2)),
        choice(1) + answer("3") + answer(page * 12 + trailer(0x30, 24)) + answer(page * 3 + trailer(0, 6)),
        choice(2) + answer("4") + answer("short"),
        choice(3) + answer("4") + answer("Total records: 42\r\n"),
        choice(5) + answer("SEL entries: 4\n") + answer(sel) + answer(sel),
        choice(6) + answer("Total: 9 records\n") + answer(sel * 3 + " 5\n"),
        choice(8) + answer("9") + answer("no count here\n"),
        choice(10) + answer("4") + answer("ZEP log cleared\n"),
        b"label 0x25\r\n",
    ]


def log_pieces_seeds():
    return [
        choice(0) + answer("4") + answer("line 1\nline 2\nunfinNEXTRECORD=0x14")
        + answer("unfinished line\nlast NEXTRECORD=0x0"),
        choice(1) + answer("5") + answer("".join("line %d\n" % i for i in range(30)) + "NEXTRECORD=0x0"),
        choice(2) + answer("4") + answer("a\nb\nc\nNEXTRECORD=6") + answer("d\nNEXTRECORD=0"),
        choice(4) + answer("core piece one ") + answer("dump NEXTRECORD=0x0"),
        choice(4) + answer("no marker at all"),
    ]


def k3getopt_seeds():
    def vector(abandon, optstring, words):
        return bytes([abandon]) + b"\0".join([optstring.encode()] + [w.encode() for w in words])
    return [
        vector(1, "Ac:s:Z:vVim", ["-c", "30", "-mv", "-Zx", "file"]),
        vector(2, "im", ["-ix", "-m", "--", "-i"]),
        vector(3, "v:S:l:L:t:iu:p:r:db", ["-S", "-r", "10.0.0.1:5869", "-uroot", "-p", "pw", "getsel"]),
        vector(0, ":ab:", ["-:", "-b", "-", "rest"]),
    ]


def firmware_seeds():
    lines = [
        (0, "getoid -t "), (5, "getoid -g cfgLanNetworking "), (5, "getoid -g cfgUserAdmin -i 2 "),
        (0, "setoid -g cfgLanNetworking -o cfgNicIpAddress 10.0.0.9 "), (1, "k3debug fwver "),
        (1, "k3debug gethelp "), (2, "readsyslog -R 0x0 4000 "), (3, "getkorvalog  -R -s 0x0 -c 24 -v "),
        (4, "getsel -i "), (4, "getsel -s 0 -c 5 -v "), (0, "coredump  0x0 "), (0, "clearkorvalog  -R "),
        (1, "setgmt -R 20240101120000 "), (2, "racreset soft "), (3, "propget FIRMWARE_REVISION "),
        (5, "sslcsrgen -g "), (0, "serveraction powercycle "), (1, "!?"), (2, "   "),
    ]
    return [bytes([p]) + line.encode() for p, line in lines]


def frame_seeds():
    def frame(kind, payload):
        return b"ZEPF" + struct.pack("<HHI", 1, kind, len(payload)) + payload

    def s(text):
        return struct.pack("<I", len(text)) + text.encode()

    def i(v):
        return struct.pack("<i", v)

    login = frame(0x02, i(3) + s("root") + s("calvin"))
    command = frame(0x03, i(3) + i(4096) + s("getoid -t "))
    get = frame(0x04, i(3) + i(4) + i(0) + i(0) + i(4096))
    put = frame(0x05, i(3) + i(4) + i(3) + i(0) + s("10.0.0.1"))
    return [
        bytes([12]) + frame(0x01, b"") + login,
        bytes([1]) + command + get + put,
        bytes([60]) + frame(0x83, i(0) + i(0) + s("reply text")) + frame(0x7F, i(516) + s("bad")),
        bytes([7]) + b"ZEPF" + struct.pack("<HHI", 2, 1, 0),
    ]


def main():
    write("ini_reader_fuzz", ini_seeds())
    write("named_reply_fuzz", named_seeds())
    write("numbered_reply_fuzz", numbered_seeds())
    write("log_trailer_fuzz", log_trailer_seeds())
    write("log_pieces_fuzz", log_pieces_seeds())
    write("k3getopt_fuzz", k3getopt_seeds())
    write("firmware_command_fuzz", firmware_seeds())
    write("frame_decoder_fuzz", frame_seeds())


if __name__ == "__main__":
    main()
