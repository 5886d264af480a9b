#!/usr/bin/env python3
"""Holds the texts the code asks for to the shipped language table.

Every key written as a literal in a Language::Get call under src/ must have a row in the table, so
that no dialog or label shows an empty text. Keys listed with DTXLoader::kErrorKeys count too.

Usage: check_language_keys.py SRC LANGUAGE_TABLE
"""

import re
import sys
from pathlib import Path

GET = re.compile(r'Language::Get\(\s*"([^"\\]+)"\s*\)')
KEY_LIST = re.compile(r'kErrorKeys\[\]\s*=\s*\{([^}]*)\}', re.S)
SOURCE_SUFFIXES = {".h", ".cpp"}


def table_keys(path):
    keys = set()
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.startswith("//"):
            continue
        keys.add(line.split(",", 1)[0])
    return keys


def used_keys(src):
    used = {}
    for file in sorted(Path(src).rglob("*")):
        if file.suffix not in SOURCE_SUFFIXES:
            continue
        text = file.read_text(encoding="utf-8", errors="replace")
        for match in GET.finditer(text):
            used.setdefault(match.group(1), f"{file}:{text.count(chr(10), 0, match.start()) + 1}")
        for block in KEY_LIST.finditer(text):
            for key in re.findall(r'"([^"]+)"', block.group(1)):
                used.setdefault(key, f"{file}:{text.count(chr(10), 0, block.start()) + 1}")
    return used


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    have = table_keys(argv[2])
    missing = {key: where for key, where in used_keys(argv[1]).items() if key not in have}
    for key, where in sorted(missing.items()):
        print(f"{where}: the language table has no row \"{key}\"")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
