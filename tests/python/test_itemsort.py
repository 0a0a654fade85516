"""itemsort against the plain model: both input forms, the index calls, every error, threads."""
import pydoc
import threading
import time

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import itemsort
import model
from conftest import as_text, bundled_data_dir, read_sets, tool_output

I32_MIN, I32_MAX = -(2**31), 2**31 - 1
items = st.one_of(st.integers(-3, 5), st.sampled_from([I32_MIN, I32_MAX]),
                  st.integers(I32_MIN, I32_MAX))
set_lists = st.lists(st.lists(items, max_size=6), max_size=40)


@st.composite
def collections(draw):
    """Sets with repeated items, empty sets and shuffled copies of earlier sets."""
    sets = draw(set_lists)
    for _ in range(draw(st.integers(0, 5))):
        if sets:
            copy = list(sets[draw(st.integers(0, len(sets) - 1))])
            sets.insert(draw(st.integers(0, len(sets))), copy[::-1])
    return sets


@settings(max_examples=300, deadline=None)
@given(collections(), st.integers(1, 4))
def test_nested_calls_equal_the_model(sets, threads):
    order = model.order(sets)
    kept = model.maximal_positions(sets)
    assert itemsort.sort_indices(sets, threads=threads) == order
    assert itemsort.maximal_indices(sets, threads=threads) == kept
    assert itemsort.sort(sets, threads=threads) == [sorted(sets[i]) for i in order]
    assert itemsort.maximal(sets, threads=threads) == [sorted(sets[i]) for i in kept]


@settings(max_examples=200, deadline=None)
@given(collections())
def test_flat_calls_equal_the_nested_ones(sets):
    flat = itemsort.to_flat(sets)
    assert flat[0].dtype == np.int32 and flat[1].dtype == np.int64
    assert itemsort.from_flat(*flat) == [list(s) for s in sets]
    for nested, flat_call in [(itemsort.sort, itemsort.sort_flat),
                              (itemsort.maximal, itemsort.maximal_flat)]:
        out_items, out_offsets = flat_call(*flat)
        assert out_items.dtype == np.int32 and out_offsets.dtype == np.int64
        assert itemsort.from_flat(out_items, out_offsets) == nested(sets)
    assert itemsort.sort_indices_flat(*flat).tolist() == itemsort.sort_indices(sets)
    assert itemsort.maximal_indices_flat(*flat).dtype == np.int64
    assert itemsort.maximal_indices_flat(*flat).tolist() == itemsort.maximal_indices(sets)


def test_every_kind_of_iterable_and_integer_is_a_set():
    sets = [
        [3, 1],
        (1, 3, 3),
        {2, 9},
        frozenset({9}),
        (x for x in [9, 2, 1]),
        np.array([2, 9, 1], dtype=np.int8),
        np.array([2**31 - 1], dtype=np.uint64),
        np.array([True, False]),
        [np.int16(-4), np.uint32(7)],
        [True, 5],  # True is the int 1
        range(0),
    ]
    assert itemsort.sort(sets) == [
        [1, 3, 3], [1, 2, 9], [1, 2, 9], [2, 9], [1, 5], [1, 3], [0, 1], [-4, 7],
        [2**31 - 1], [9], []]
    sets[4] = (x for x in [9, 2, 1])  # the generator was used up
    assert itemsort.maximal(iter(sets)) == [[1, 3, 3], [1, 2, 9], [1, 5], [0, 1], [-4, 7],
                                            [2**31 - 1]]


def test_indices_carry_annotations_of_mined_sets():
    # Mined sets with their supports: the maximal ones keep their own.
    mined = [([1], 9), ([2], 8), ([1, 2], 5), ([3], 4), ([1, 3], 2), ([2, 1], 5)]
    sets = [s for s, _ in mined]
    support = [n for _, n in mined]
    kept = itemsort.maximal_indices(sets)
    assert kept == [4, 2]  # of the two copies of {1, 2} the first
    assert [(itemsort.sort([sets[i]])[0], support[i]) for i in kept] == [([1, 3], 2), ([1, 2], 5)]


@pytest.mark.parametrize("sets, error, says", [
    ([[1], ["a"]], TypeError, "set 1: item 'a' of type str is not an integer"),
    ([[1.5]], TypeError, "set 0: item 1.5 of type float"),
    ([[], [], [None]], TypeError, "set 2: item None"),
    ([[1], 7], TypeError, "set 1 of type int is not an iterable"),
    ([np.array([1.0])], TypeError, "set 0: a numpy array of dtype float64"),
    ([np.zeros((2, 2), dtype=np.int32)], TypeError, "set 0: a numpy array of 2 dimensions"),
    ([[2**31]], OverflowError, "set 0: item 2147483648 is outside"),
    ([[0], [-(2**31) - 1]], OverflowError, "set 1: item -2147483649"),
    ([[2**80]], OverflowError, "set 0"),
    ([np.array([2**40])], OverflowError, "set 0: item 1099511627776"),
    ([np.array([2**32], dtype=np.uint64)], OverflowError, "set 0: item 4294967296"),
])
def test_bad_items_raise_naming_the_set(sets, error, says):
    for call in (itemsort.sort, itemsort.maximal, itemsort.sort_indices,
                 itemsort.maximal_indices, itemsort.to_flat):
        with pytest.raises(error, match=says.replace("*", r"\*").replace("(", r"\(")):
            call(sets)


@pytest.mark.parametrize("items, offsets, error, says", [
    ([1, 2], [], ValueError, "no offsets"),
    ([1, 2], [-1, 2], ValueError, r"offsets\[0\] = -1 is negative"),
    ([1, 2, 3], [0, 2, 1, 3], ValueError, r"set 1 ends at offsets\[2\] = 1"),
    ([1, 2], [0, 3], ValueError, r"offsets\[1\] = 3, is past the 2 items"),
    ([[1, 2]], [0, 2], ValueError, "items must be 1-D"),
    ([1.0, 2.0], [0, 2], TypeError, "items must hold integers, not dtype float64"),
    (["a"], [0, 1], TypeError, "items must hold integers"),
    ([1, 2], [0.0, 2.0], TypeError, "offsets must hold integers"),
    (np.array([2**31], dtype=np.int64), [0, 1], OverflowError, r"items\[0\] = 2147483648"),
    ([1], np.array([0, 2**63], dtype=np.uint64), OverflowError, r"offsets\[1\]"),
])
def test_bad_flat_input_raises(items, offsets, error, says):
    for call in (itemsort.sort_flat, itemsort.maximal_flat, itemsort.sort_indices_flat,
                 itemsort.maximal_indices_flat, itemsort.from_flat):
        with pytest.raises(error, match=says):
            call(items, offsets)


def test_flat_input_may_be_a_window_and_is_left_alone():
    items = np.array([9, 9, 2, 1, 7, 9], dtype=np.int32)
    offsets = np.array([2, 4, 5], dtype=np.int64)
    out_items, out_offsets = itemsort.sort_flat(items, offsets)
    assert out_items.tolist() == [1, 2, 7] and out_offsets.tolist() == [0, 2, 3]
    assert items.tolist() == [9, 9, 2, 1, 7, 9]  # the caller's array is not sorted in place
    # Other integer dtypes and lists are taken too.
    assert itemsort.sort_indices_flat([2, 1, 7], np.array([0, 2, 3], np.uint8)).tolist() == [0, 1]


@pytest.mark.parametrize("threads, error", [(0, ValueError), (-2, ValueError),
                                            (1.5, TypeError), ("2", TypeError)])
def test_bad_thread_counts_raise(threads, error):
    with pytest.raises(error, match="threads"):
        itemsort.sort([[1]], threads=threads)


def test_huge_thread_counts_are_capped():
    assert itemsort.maximal([[1], [1, 2]], threads=10**30) == [[1, 2]]


def random_flat(n, seed):
    rng = np.random.default_rng(seed)
    sizes = rng.integers(1, 12, n)
    offsets = np.concatenate([[0], np.cumsum(sizes)]).astype(np.int64)
    return rng.integers(0, 5000, int(offsets[-1])).astype(np.int32), offsets


def test_the_gil_is_released_while_the_work_runs():
    items, offsets = random_flat(300_000, 1)
    expected = itemsort.maximal_indices_flat(items, offsets, threads=1)
    start = time.perf_counter()
    itemsort.maximal_indices_flat(items, offsets, threads=1)
    alone = time.perf_counter() - start
    results, ticks = [], []
    worker = threading.Thread(
        target=lambda: results.append(itemsort.maximal_indices_flat(items, offsets, threads=1)))
    worker.start()
    while worker.is_alive():  # runs only while the worker lets go of the GIL
        ticks.append(time.perf_counter())
        time.sleep(0.001)
    worker.join()
    gaps = np.diff(ticks) if len(ticks) > 1 else [alone]
    assert max(gaps) < alone / 2, f"the main thread stood still {max(gaps):.3f}s of {alone:.3f}s"
    assert np.array_equal(results[0], expected)


def test_two_threads_at_once_get_their_own_results():
    inputs = [random_flat(100_000, seed) for seed in (2, 3)]
    expected = [itemsort.maximal_flat(*f) for f in inputs]
    got = [None, None]

    def run(k):
        got[k] = itemsort.maximal_flat(*inputs[k], threads=4)

    workers = [threading.Thread(target=run, args=(k,)) for k in (0, 1)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    for g, e in zip(got, expected):
        assert np.array_equal(g[0], e[0]) and np.array_equal(g[1], e[1])


def test_mined_files_give_the_tools_bytes():
    files = sorted((bundled_data_dir() / "mined").glob("*_fpg_*.dat"))
    assert files
    for path in files[:2]:
        sets = read_sets(path)
        assert as_text(itemsort.maximal(sets)) == tool_output(path, "-c")
        assert as_text(itemsort.sort(sets)) == tool_output(path)


def test_help_and_stubs_name_every_call():
    text = pydoc.render_doc(itemsort)
    stubs = (itemsort.__file__[:-3] + ".pyi")
    with open(stubs.replace("__init__.pyi", "_itemsort.pyi")) as f:
        stub_text = f.read()
    for name in itemsort.__all__:
        assert f"{name}(" in text
        assert f"def {name}(" in stub_text
        assert getattr(itemsort, name).__doc__.startswith(f"{name}(")
