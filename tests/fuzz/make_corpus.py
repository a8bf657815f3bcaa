#!/usr/bin/env python3
"""Writes the seed corpora in corpus/<target>/ from valid examples of each input.

Run it again only to change the seeds; findings are added to the corpus as files of their own.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def image(size, seed=1):
    return bytes((seed * 31 + i * 7 + (i >> 8)) & 0xFF for i in range(size))


def record(product, size, version=257, beta=0, start=0x1000, claimed=None):
    header = struct.pack("<HHIII12x", version, beta, start, size if claimed is None else claimed,
                         product)
    return header + image(size, product & 0xFF)


def frame(command, payload=b"", address=0, total=0, checksum=False, reserved=0):
    body = struct.pack("<BHHHHII", 5, command, reserved, len(payload),
                       crc16(payload) if checksum else 0, total, address) + payload
    return (bytes([0x81]) + body).ljust(64, b"\0")


def reply(command, status=0, lead=2, info=None):
    body = bytearray(64)
    body[0], body[1] = lead, 5
    struct.pack_into("<HH", body, 2, status, command)
    if info:
        version, beta, product, revision = info
        struct.pack_into("<HBxHxxH", body, 18, version, beta, product, revision)
    return bytes(body)


def session(size, address=0x100):
    data = image(size, 3)
    reports = [frame(0x21), frame(0x04, address=address, total=size)]
    for at in range(0, size, 46):
        reports.append(frame(0x03, data[at:at + 46], address + at, size, checksum=True))
    reports.append(frame(0xC4, struct.pack("<II", size, 0x00010123), total=8))
    reports.append(frame(0x07))
    return b"".join(reports)


CORPORA = {
    "package": {
        "two-records": record(0x1A41, 100) + record(0x1A5C, 300),
        "one-record": record(0x1A5C, 46),
        "cut-last-header": record(0x1A5C, 60) + record(0x1B61, 20)[:12],
        "empty-image": record(0x1A5C, 0) + record(0x1A52, 10),
        "past-the-end": record(0x1A5C, 40, claimed=4000),
        "short": record(0x1A5C, 10)[:20],
        "zeros-after-record": record(0x1A5C, 30) + bytes(200),
        "zeros-then-byte": record(0x1A5C, 30) + bytes(60) + b"\x01",
        "headers-without-end": record(0x1A41, 1) * 1100 + record(0x1A5C, 4),
    },
    "reply": {
        "identify-numbered": bytes([64]) + reply(0x21, info=(123, 0, 0x1A5C, 5)),
        "identify-unnumbered-beta": bytes([64]) + reply(0x21, lead=0,
                                                        info=(310, 4, 0x1A5C, 2))[:63],
        "write-ack-caption": bytes([64]) + reply(0x03) + b"Kestrix Update v2.10",
        "error-status": bytes([64]) + reply(0x04, status=0xEE),
        "foreign-echo-short": bytes([10]) + reply(0x84)[:12],
    },
    "bootloader": {
        "whole-session": session(100),
        "refused-requests": frame(0x03, b"abc", 0x100, 3, checksum=True) +
        frame(0x04, total=0) + frame(0xC4, b"\0" * 8, total=8) + frame(0x55),
        "not-frames": frame(0x21)[:63] + bytes(64) + bytes([0x81, 6]) + bytes(62),
    },
}

for target, files in CORPORA.items():
    directory = os.path.join(HERE, "corpus", target)
    os.makedirs(directory, exist_ok=True)
    for name, content in files.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(content)
