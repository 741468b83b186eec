#!/usr/bin/env python3
"""Generates src/frame/cp932_tables.cpp, the code page 932 tables of the library.

Usage: gen_cp932.py BESTFIT932.TXT OUTPUT.CPP

The input is Microsoft's best-fit description of code page 932 (sections
CODEPAGE, CPINFO, MBTABLE, DBCSRANGE, DBCSTABLE, WCTABLE). Python 3 standard
library only. The output defines the tables that src/frame/cp932_tables.h
declares:

  kDecodeSingle[256]        unit of each byte on its own; a lead byte on its own
                            (at the end of a text, before a NUL) gives the
                            default unit
  kDecodeLeadRow[256]       row of kDecodePairs of a lead byte, 0 for other bytes
  kDecodePairs[rows][256]   unit of a lead byte followed by any second byte
                            (row 0 is never used); pairs that the code page
                            leaves undefined give the default unit
  kEncodePage[256]          page of kEncodePages for the high byte of a unit
  kEncodePages[pages][256]  code page 932 form of each UTF-16 unit, best-fit
                            forms included: below 0x100 one byte, otherwise
                            lead << 8 | trail; units without a form (page 0
                            holds only those) give the default byte
"""

import sys

SCRIPT = "tools/gen_cp932.py"


def fail(message):
    raise SystemExit("gen_cp932.py: " + message)


def parse(path):
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")

    cp = {"singles": {}, "ranges": [], "pairs": {}, "wide": {}}
    section = None
    leads = []      # lead bytes in the order of the ranges; DBCSTABLEs follow it
    lead = None
    for raw in text.splitlines():
        code, _, comment = raw.partition(";")
        fields = code.split()
        if not fields:
            continue
        key = fields[0]
        if key == "CODEPAGE":
            if fields[1] != "932":
                fail("not code page 932")
        elif key == "CPINFO":
            if fields[1] != "2":
                fail("not a double-byte code page")
            cp["default_byte"] = int(fields[2], 16)
            cp["default_unit"] = int(fields[3], 16)
        elif key in ("MBTABLE", "DBCSRANGE", "WCTABLE"):
            section = key
        elif key == "DBCSTABLE":
            section = key
            if not leads:
                leads = [b for lo, hi in cp["ranges"] for b in range(lo, hi + 1)]
            if len(cp["pairs"]) >= len(leads):
                fail("more DBCSTABLEs than lead bytes")
            lead = leads[len(cp["pairs"])]
            named = comment.split("=")
            if len(named) == 2 and int(named[1], 16) != lead:
                fail("DBCSTABLE out of order at lead byte 0x%02x" % lead)
            cp["pairs"][lead] = {}
        elif key == "ENDCODEPAGE":
            section = None
        elif section == "MBTABLE":
            cp["singles"][int(fields[0], 16)] = int(fields[1], 16)
        elif section == "DBCSRANGE":
            cp["ranges"].append((int(fields[0], 16), int(fields[1], 16)))
        elif section == "DBCSTABLE":
            cp["pairs"][lead][int(fields[0], 16)] = int(fields[1], 16)
        elif section == "WCTABLE":
            cp["wide"][int(fields[0], 16)] = int(fields[1], 16)
        else:
            fail("unexpected line: " + raw)
    leads = [b for lo, hi in cp["ranges"] for b in range(lo, hi + 1)]
    if sorted(cp["pairs"]) != leads:
        fail("DBCSTABLEs do not match the lead byte ranges")
    return cp


def build(cp):
    default_unit, default_byte = cp["default_unit"], cp["default_byte"]
    leads = sorted(cp["pairs"])

    single = []
    for b in range(256):
        if b in cp["pairs"]:
            if b in cp["singles"]:
                fail("lead byte 0x%02x also in MBTABLE" % b)
            single.append(default_unit)
        elif b in cp["singles"]:
            single.append(cp["singles"][b])
        else:
            fail("byte 0x%02x neither single nor lead" % b)
    # The converter's fast paths copy ASCII unchanged in both directions.
    for b in range(0x80):
        if single[b] != b or cp["wide"].get(b) != b:
            fail("ASCII byte 0x%02x does not map to itself" % b)

    lead_row = [0] * 256
    pairs = [[default_unit] * 256]
    for row, lead in enumerate(leads, start=1):
        lead_row[lead] = row
        units = [default_unit] * 256
        for trail, unit in cp["pairs"][lead].items():
            units[trail] = unit
        pairs.append(units)

    page_of = [0] * 256
    pages = [[default_byte] * 256]
    for high in range(256):
        forms = [cp["wide"].get(high << 8 | low, default_byte) for low in range(256)]
        if forms != pages[0]:
            page_of[high] = len(pages)
            pages.append(forms)
    for unit, form in cp["wide"].items():
        if form >= 0x100 and (form >> 8) not in cp["pairs"]:
            fail("U+%04X maps to 0x%04x, which has no lead byte" % (unit, form))
        if form < 0x100 and form in cp["pairs"]:
            fail("U+%04X maps to the lone lead byte 0x%02x" % (unit, form))
    return single, lead_row, pairs, page_of, pages


def rows_of(values, fmt, per_line):
    out = []
    for i in range(0, len(values), per_line):
        out.append("    " + ", ".join(fmt % v for v in values[i:i + per_line]) + ",")
    return out


def render(tables):
    single, lead_row, pairs, page_of, pages = tables
    out = [
        "// Generated by %s from bestfit932.txt (Windows code page 932). Do not edit:"
        % SCRIPT,
        "// rerun the script instead. The layout is described in cp932_tables.h.",
        '#include "frame/cp932_tables.h"',
        "",
        "namespace qz {",
        "namespace cp932 {",
        "",
        "const uint16_t kDecodeSingle[256] = {",
    ]
    out += rows_of(single, "0x%04X", 8)
    out += ["};", "", "const uint8_t kDecodeLeadRow[256] = {"]
    out += rows_of(lead_row, "%2d", 16)
    out += ["};", "", "const uint16_t kDecodePairs[%d][256] = {" % len(pairs)]
    for row, units in enumerate(pairs):
        lead = lead_row.index(row) if row else None
        out.append("  {  // " + ("lead byte 0x%02X" % lead if row else "not a lead byte"))
        out += ["  " + line for line in rows_of(units, "0x%04X", 8)]
        out.append("  },")
    out += ["};", "", "const uint8_t kEncodePage[256] = {"]
    out += rows_of(page_of, "%2d", 16)
    out += ["};", "", "const uint16_t kEncodePages[%d][256] = {" % len(pages)]
    for page, forms in enumerate(pages):
        high = page_of.index(page) if page else None
        out.append("  {  // " + ("U+%02X00-U+%02XFF" % (high, high) if page else "units without a form"))
        out += ["  " + line for line in rows_of(forms, "0x%04X", 8)]
        out.append("  },")
    out += ["};", "", "}  // namespace cp932", "}  // namespace qz", ""]
    return "\n".join(out)


def main(argv):
    if len(argv) != 3:
        fail("usage: gen_cp932.py BESTFIT932.TXT OUTPUT.CPP")
    source = render(build(parse(argv[1])))
    with open(argv[2], "w", encoding="ascii", newline="\n") as f:
        f.write(source)


if __name__ == "__main__":
    main(sys.argv)
