#!/usr/bin/env python3
"""Builds the fuzzers' seed inputs from the project's own test cases, into fuzz/seeds/<target>/.

The tool's seeds are the standard inputs of the end-to-end and parser tests and the bundled
examples, each behind a first byte that picks the filter and the reader's chunk size; the
parser's are their lines; the bit set's are short programs of every operation. Nothing here is
committed: run it before fuzzing or replaying (usage: make_seeds.py [output-dir]).
"""
import ast
import hashlib
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "fuzz" / "seeds"

# A C++ string literal, optionally with the std::string suffix s: "1 2\0 3\n"s.
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"s?')


def literals(path):
    """Every string literal of a test file, decoded as the compiler reads it."""
    for match in LITERAL.finditer(path.read_text()):
        text = match.group(1)
        try:
            yield ast.literal_eval('"' + text + '"').encode("latin-1")
        except (SyntaxError, ValueError, UnicodeEncodeError):
            continue


def inputs():
    """Texts the tests feed the tool or the parser, and the example files."""
    seen = set()
    for test in sorted((ROOT / "tests" / "sorter").glob("*_test.cpp")):
        for text in literals(test):
            # Case names and messages are prose; inputs hold digits or the parser's separators.
            if text not in seen and re.search(rb"[0-9\r\t\0]|^\n|^$", text):
                seen.add(text)
                yield text
    for example in sorted((ROOT / "examples").glob("*")):
        if example.is_file():
            yield example.read_bytes()[:4000]


def write(target, data):
    folder = OUT / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / hashlib.sha1(data).hexdigest()).write_bytes(data)


def bitmap_programs():
    """Three lengths (two bytes each) and then operations: opcode, first and second operand,
    and the operand bytes. The lengths straddle byte and word boundaries."""
    lengths = [0, 1, 7, 8, 9, 57, 63, 64, 65, 130, 300]
    for i, n in enumerate(lengths):
        m = lengths[(i + 3) % len(lengths)]
        head = bytes([n >> 8, n & 255, n >> 8, n & 255, m >> 8, m & 255])
        sets = b"".join(bytes([0, k % 3, 0, 0, (k * 37) % 256]) for k in range(12))
        spare = bytes([0, 0, 0, 0, n & 255])  # the position just past the members
        ops = b"".join(bytes([op, a, b, 0, 5]) for op in range(16) for a in range(2) for b in range(3))
        write("bitmap", head + sets + spare + ops)


def main():
    count = 0
    for text in inputs():
        for first in (0x00, 0x01, 0x02, 0x03, 0x0F):  # whole input or 1 or 7 bytes at a time
            write("tool", bytes([first]) + text)
        for line in text.split(b"\n"):
            write("parse", line)
        count += 1
    bitmap_programs()
    print(f"{count} test inputs -> seeds in {OUT}")


if __name__ == "__main__":
    main()
