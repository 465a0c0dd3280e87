#!/usr/bin/python3
"""Writes coders/CvCharsetTableData.inc, the rows of CharsetTable.

Usage: CvCharsetTableGen.py IANA-CSV > coders/CvCharsetTableData.inc

Row 0 is the empty name. Then come the names and aliases of the IANA character-set registry
(registry order; within one character set its preferred name, its name and its aliases, the
"iso-ir-" aliases last), then platform names (Mac, EBCDIC, ISCII and x-cp code pages, the
Windows code-page names and a few DOS ones). Rows that other code refers to by number are fixed
below and placed at their numbers; every other row takes the next free place. Each row carries
the Windows code page of its character set, or 0 where Windows has none. The script checks the
total (912 rows) and the number of rows without a code page (508).
"""

import csv
import sys

TOTAL_ROWS = 912
ROWS_WITHOUT_CODE_PAGE = 508

# Rows referred to by number (locale defaults, header generation, tests).
FIXED = {
    0: ("", 0),
    1: ("US-ASCII", 20127),
    62: ("csEUCKR", 51949),
    63: ("ISO-2022-JP", 50220),
    223: ("ISO-8859-1", 28591),
    624: ("KOI8-R", 20866),
    680: ("UTF-16", 1200),
    688: ("UTF-8", 65001),
    697: ("ISO-8859-15", 28605),
    713: ("Shift_JIS", 932),
    716: ("EUC-JP", 20932),
    819: ("UNICODE-1-1", 0),
    822: ("UTF-7", 65000),
    879: ("GB2312", 936),
    881: ("Big5", 950),
    901: ("windows-1251", 1251),
    902: ("windows-1252", 1252),
}

# Windows code page of each IANA character set, by its registry name; aliases inherit it.
IANA_CODE_PAGES = {
    "US-ASCII": 20127,
    "ISO_8859-1:1987": 28591,
    "ISO_8859-2:1987": 28592,
    "ISO_8859-3:1988": 28593,
    "ISO_8859-4:1988": 28594,
    "ISO_8859-5:1988": 28595,
    "ISO_8859-6:1987": 28596,
    "ISO_8859-7:1987": 28597,
    "ISO_8859-8:1988": 28598,
    "ISO_8859-9:1989": 28599,
    "ISO-8859-13": 28603,
    "ISO-8859-15": 28605,
    "ISO_8859-8-I": 38598,
    "Shift_JIS": 932,
    "Windows-31J": 932,
    "Extended_UNIX_Code_Packed_Format_for_Japanese": 20932,
    "KS_C_5601-1987": 949,
    "ISO-2022-KR": 50225,
    "EUC-KR": 51949,
    "ISO-2022-JP": 50220,
    "CP50220": 50220,
    "CP51932": 51932,
    "GB_2312-80": 936,
    "GBK": 936,
    "GB2312": 936,
    "GB18030": 54936,
    "HZ-GB-2312": 52936,
    "Big5": 950,
    "UTF-8": 65001,
    "UTF-7": 65000,
    "UNICODE-1-1-UTF-7": 65000,
    "UTF-16": 1200,
    "UTF-16LE": 1200,
    "UTF-16BE": 1201,
    "ISO-10646-UCS-2": 1200,
    "ISO-10646-UCS-4": 12000,
    "UTF-32": 12000,
    "UTF-32LE": 12000,
    "UTF-32BE": 12001,
    "ISO-8859-1-Windows-3.1-Latin-1": 1252,
    "windows-874": 874,
    "TIS-620": 874,
    "KOI8-R": 20866,
    "KOI8-U": 21866,
    "macintosh": 10000,
    "IBM037": 37,
    "IBM273": 20273,
    "IBM277": 20277,
    "IBM278": 20278,
    "IBM280": 20280,
    "IBM284": 20284,
    "IBM285": 20285,
    "IBM290": 20290,
    "IBM297": 20297,
    "IBM420": 20420,
    "IBM423": 20423,
    "IBM424": 20424,
    "IBM437": 437,
    "IBM500": 500,
    "IBM775": 775,
    "IBM850": 850,
    "IBM852": 852,
    "IBM855": 855,
    "IBM857": 857,
    "IBM860": 860,
    "IBM861": 861,
    "IBM862": 862,
    "IBM863": 863,
    "IBM864": 864,
    "IBM865": 865,
    "IBM866": 866,
    "IBM869": 869,
    "IBM870": 870,
    "IBM871": 20871,
    "IBM880": 20880,
    "IBM905": 20905,
    "IBM1026": 1026,
    "IBM1047": 1047,
    "IBM00858": 858,
    "IBM00924": 20924,
    "IBM-Thai": 20838,
}
IANA_CODE_PAGES.update({"IBM0114%d" % i: 1140 + i for i in range(10)})
IANA_CODE_PAGES.update({"windows-125%d" % i: 1250 + i for i in range(9)})

# Names the platform accepts for a registered character set, added to its aliases.
EXTRA_ALIASES = {"US-ASCII": ["ASCII"]}

# Platform names before the Windows code-page names.
PLATFORM_NAMES = [
    ("x-mac-japanese", 10001),
    ("x-mac-chinesetrad", 10002),
    ("x-mac-korean", 10003),
    ("x-mac-arabic", 10004),
    ("x-mac-hebrew", 10005),
    ("x-mac-greek", 10006),
    ("x-mac-cyrillic", 10007),
    ("x-mac-ce", 10029),
    ("x-EBCDIC-Germany", 20273),
    ("x-EBCDIC-France", 20297),
    ("x-EBCDIC-Italy", 20280),
    ("x-EBCDIC-Spain", 20284),
    ("x-EBCDIC-UK", 20285),
    ("x-iscii-de", 57002),
    ("x-iscii-be", 57003),
    ("x-iscii-ta", 57004),
    ("x-iscii-te", 57005),
    ("x-cp20001", 20001),
    ("x-cp20003", 20003),
    ("x-cp20004", 20004),
    ("x-cp20005", 20005),
    ("x-cp20936", 20936),
]
WINDOWS_NAMES = [("windows-125%d" % i, 1250 + i) for i in range(9)]
TRAILING_NAMES = [("DOS-720", 720), ("ibm737", 737), ("cp875", 875)]


def iana_rows(path):
    """(name, code page) of every IANA name and alias, in registry order."""
    rows = []
    with open(path, newline="", encoding="utf-8") as f:
        for entry in csv.DictReader(f):
            name = entry["Name"].strip()
            aliases = [a.strip() for a in entry["Aliases"].split("\n")]
            # The registry keeps remarks in the alias field, in parentheses.
            aliases = [a for a in aliases if a and not a.startswith("(")]
            aliases.sort(key=lambda a: a.lower().startswith("iso-ir-"))
            names = [entry["Preferred MIME Name"].strip(), name] + aliases
            names += EXTRA_ALIASES.get(name, [])
            code_page = IANA_CODE_PAGES.get(name, 0)
            rows.extend((n, code_page) for n in names if n)
    return rows


def build(path):
    fixed_names = {name.lower() for name, _ in FIXED.values()}
    windows_names = {name.lower() for name, _ in WINDOWS_NAMES}
    seen = set()
    fillers = []
    for name, code_page in iana_rows(path) + PLATFORM_NAMES:
        key = name.lower()
        if key in seen or key in fixed_names or key in windows_names:
            continue
        seen.add(key)
        fillers.append((name, code_page))
    tail = [r for r in WINDOWS_NAMES if r[0].lower() not in fixed_names] + TRAILING_NAMES

    table = [None] * TOTAL_ROWS
    for row, value in FIXED.items():
        table[row] = value
    free = [i for i, v in enumerate(table) if v is None]
    pool = fillers + tail
    if len(pool) != len(free):
        sys.exit("row count mismatch: %d names for %d free rows" % (len(pool), len(free)))
    for row, value in zip(free, pool):
        table[row] = value
    # The Windows names must sit around the fixed rows 901 and 902.
    if table[900][0] != "windows-1250" or table[903][0] != "windows-1253":
        sys.exit("Windows code-page names out of place")
    zero = sum(1 for _, cp in table if cp == 0)
    if zero != ROWS_WITHOUT_CODE_PAGE:
        sys.exit("%d rows without code page, expected %d" % (zero, ROWS_WITHOUT_CODE_PAGE))
    return table


def main():
    table = build(sys.argv[1])
    print("// Generated by coders/CvCharsetTableGen.py from the IANA character-set registry;")
    print("// edit the script, not this file. One row per line: name, Windows code page.")
    for row, (name, code_page) in enumerate(table):
        print('/* %3d */ {"%s", %d},' % (row, name, code_page))


if __name__ == "__main__":
    main()
