"""Shared pieces of the Python tests: the model on the path, the tool and the data folders."""
import os
import pathlib
import subprocess
import sys

import pytest

sys.path.insert(0, os.path.dirname(__file__))

ROOT = pathlib.Path(__file__).resolve().parents[2]


def shared_data_dir():
    """$ITEMSORT_DATA_DIR when set, else ../shared/data beside the checkout (may be absent)."""
    return pathlib.Path(os.environ.get("ITEMSORT_DATA_DIR", ROOT.parent / "shared" / "data"))


def bundled_data_dir():
    return ROOT / "tests" / "data"


def read_sets(path):
    """The item sets of a file as the tool reads plain lines of integers."""
    with open(path) as f:
        return [[int(x) for x in line.split()] for line in f]


def tool_output(path, *args):
    """What the itemsort binary (ITEMSORT_BINARY) prints for the file."""
    binary = os.environ.get("ITEMSORT_BINARY")
    if not binary:
        pytest.skip("ITEMSORT_BINARY not set (CTest sets it)")
    with open(path, "rb") as f:
        return subprocess.run([binary, *args], stdin=f, capture_output=True, check=True).stdout


def as_text(sets):
    """Sets as the tool prints them: every item followed by a blank, then a newline."""
    return "".join("".join(f"{x} " for x in s) + "\n" for s in sets).encode()
