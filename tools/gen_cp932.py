#!/usr/bin/env python3
"""Generates src/frame/cp932_tables.cpp, the code page 932 tables of the library.

Usage: gen_cp932.py BESTFIT932.TXT OUTPUT.CPP

The input is Microsoft's best-fit description of code page 932 (sections
CODEPAGE, CPINFO, MBTABLE, DBCSRANGE, DBCSTABLE, WCTABLE). Python 3 standard
library only. The output defines the tables that src/frame/cp932_tables.h
declares:

  kDecodeLeadRow[256]       row of kDecodeUnits of a lead byte, 0 for other bytes;
                            the rows follow the lead bytes in order (0x81 is row
                            1, 0x9F row 31, 0xE0 row 32, 0xFC row 60), which the
                            vector code relies on
  kDecodeUnits[rows * 256]  row << 8 | column: row 0 holds the unit of each byte
                            on its own (a lead byte on its own, at the end of a
                            text or before a NUL, gives the default unit); row r
                            the unit of its lead byte followed by the byte in the
                            column, the default unit where the code page leaves
                            the pair undefined
  kEncodePage[256]          page of kEncodePages for the high byte of a unit
  kEncodePages[pages][256]  bytes of each UTF-16 unit's code page 932 form, best
                            fit included, first byte in the low 8 bits: a value
                            below 0x100 is one byte, any other lead | trail << 8;
                            units without a form (page 0 holds only those) give
                            the default byte
"""

import sys

SCRIPT = "tools/gen_cp932.py"


def fail(message):
    raise SystemExit("gen_cp932.py: " + message)


def parse(path):
    """Reads the sections; each table header gives the number of its entries,
    which tells a range line of DBCSRANGE from an entry of the table before it."""
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    entries = []
    for raw in text.split("\n"):  # not splitlines(): comments hold 0x85 (NEL)
        fields = raw.partition(";")[0].split()
        if fields:
            entries.append(fields)

    cp = {"singles": {}, "ranges": [], "pairs": {}, "wide": {}}
    leads = []          # lead bytes of the ranges read so far, in order
    i = 0

    def table(count):
        nonlocal i
        rows = entries[i:i + count]
        if len(rows) != count or any(len(r) != 2 or not r[0].startswith("0x") for r in rows):
            fail("table at entry %d is shorter than its count" % i)
        i += count
        return {int(a, 16): int(b, 16) for a, b in rows}

    while i < len(entries):
        fields = entries[i]
        key = fields[0]
        i += 1
        if key == "CODEPAGE":
            if fields[1] != "932":
                fail("not code page 932")
        elif key == "CPINFO":
            if fields[1] != "2":
                fail("not a double-byte code page")
            cp["default_byte"] = int(fields[2], 16)
            cp["default_unit"] = int(fields[3], 16)
        elif key == "MBTABLE":
            cp["singles"] = table(int(fields[1]))
        elif key == "DBCSRANGE":
            cp["range_count"] = int(fields[1])
        elif key == "DBCSTABLE":
            lead = leads[len(cp["pairs"])] if len(cp["pairs"]) < len(leads) else None
            if lead is None:
                fail("more DBCSTABLEs than lead bytes")
            cp["pairs"][lead] = table(int(fields[1]))
        elif key == "WCTABLE":
            cp["wide"] = table(int(fields[1]))
        elif key == "ENDCODEPAGE":
            break
        elif len(fields) == 2 and key.startswith("0x"):
            lo, hi = int(fields[0], 16), int(fields[1], 16)
            cp["ranges"].append((lo, hi))
            leads += range(lo, hi + 1)
        else:
            fail("unexpected line: " + " ".join(fields))
    if len(cp["ranges"]) != cp.get("range_count"):
        fail("DBCSRANGE count does not match its ranges")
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

    if leads != list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)):
        fail("lead bytes are not 0x81-0x9F and 0xE0-0xFC")
    lead_row = [0] * 256
    units_of = [single]
    for row, lead in enumerate(leads, start=1):
        lead_row[lead] = row
        units = [default_unit] * 256
        for trail, unit in cp["pairs"][lead].items():
            units[trail] = unit
        units_of.append(units)

    def stored(form):  # the form's bytes in output order, first byte lowest
        return form if form < 0x100 else (form >> 8) | (form & 0xFF) << 8

    page_of = [0] * 256
    pages = [[default_byte] * 256]
    for high in range(256):
        forms = [stored(cp["wide"].get(high << 8 | low, default_byte)) for low in range(256)]
        if forms != pages[0]:
            page_of[high] = len(pages)
            pages.append(forms)
    for unit, form in cp["wide"].items():
        if form >= 0x100 and (form >> 8) not in cp["pairs"]:
            fail("U+%04X maps to 0x%04x, which has no lead byte" % (unit, form))
        if form < 0x100 and form in cp["pairs"]:
            fail("U+%04X maps to the lone lead byte 0x%02x" % (unit, form))
        if form >= 0x100 and not form & 0xFF:
            fail("U+%04X maps to a pair with a NUL second byte" % unit)
    return lead_row, units_of, page_of, pages


def rows_of(values, fmt, per_line):
    out = []
    for i in range(0, len(values), per_line):
        out.append("    " + ", ".join(fmt % v for v in values[i:i + per_line]) + ",")
    return out


def render(tables):
    lead_row, units_of, page_of, pages = tables
    out = [
        "// Generated by %s from bestfit932.txt (Windows code page 932). Do not edit:"
        % SCRIPT,
        "// rerun the script instead. The layout is described in cp932_tables.h.",
        '#include "frame/cp932_tables.h"',
        "",
        "namespace qz {",
        "namespace cp932 {",
        "",
        "const uint8_t kDecodeLeadRow[256] = {",
    ]
    out += rows_of(lead_row, "%2d", 16)
    out += ["};", "", "const uint16_t kDecodeUnits[%d * 256] = {" % len(units_of)]
    for row, units in enumerate(units_of):
        lead = lead_row.index(row) if row else None
        out.append("    // row %d: " % row + ("lead byte 0x%02X" % lead if row else "single bytes"))
        out += rows_of(units, "0x%04X", 8)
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
