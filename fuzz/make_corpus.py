#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpus of fuzz_receive into corpus/receive/ (small, readable cases)."""
import os

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "receive")


def frame(type_, payload):
    body = bytes([0xAB, 0xCD, len(payload) + 3, type_]) + bytes(payload)
    s = sum(body) & 0xFFFF
    return body + bytes([s >> 8, s & 0xFF])


def measurement(function=1, rng=b"1", text=b" 1.234", status=(0, 0, 0, 0, 0)):
    return frame(0x02, bytes([function]) + rng + text + b"\x00\x00" + bytes(status))


def case(sizes, stream, opened=False, reopen=False, nested=False):
    control = (len(sizes) - 1) | (0x08 if opened else 0) | (0x10 if reopen else 0)
    control |= 0x20 if nested else 0
    return bytes([control]) + bytes(sizes) + stream


dc = measurement()
ol = measurement(1, b"0", b"      ", (0x0D, 0, 0x08, 0, 0))
err = measurement(8, b"2", b" 0.000", (0, 0x04, 0, 0, 0))
diode = measurement(10, b"0", b" 0.512", (0x04, 0, 0x0C, 0, 0x03))
gate = measurement(21, b"1", b"1.0000")
ident = frame(0x00, b"LX5310\x00")
bad_sum = bytearray(dc)
bad_sum[-1] ^= 1
long_len = bytearray(dc)
long_len[2] = 0x7F

cases = {
    "whole_frame": case([0], dc),
    "split_bytes": case([1], dc + ol),
    "split_odd": case([7, 3, 11], dc + err + diode + gate),
    "bridge_reads": case([29], (dc + ol + err + gate) * 3),
    "identification": case([0], ident + dc, opened=True),
    "garbage_stray_cd": case([5], b"\x00\xCD\x12\xAB\xAB" + dc + b"\xCD" + ol),
    "bad_checksum": case([0], bytes(bad_sum) + dc),
    "corrupt_length": case([0], bytes(long_len) + dc + ol + err),
    "short_lengths": case([2], b"\xAB\xCD\x00\xAB\xCD\x02\x00" + b"\xAB\xCD\x80" + dc),
    "short_measurement": case([0], frame(0x02, b"\x01\x31\x20") + dc),
    "burst_190": case([0], dc + ol + err + gate + diode + dc + ol + err + gate, opened=True),
    "reopen_nested": case([13, 0], dc + ident + gate + dc, opened=True, reopen=True, nested=True),
}

os.makedirs(OUT, exist_ok=True)
for name, data in cases.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
