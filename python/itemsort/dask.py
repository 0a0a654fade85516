"""itemsort.maximal over a dask.bag.Bag, as a tree reduction.

Each partition is filtered by the compiled code, and partial results are
merged by the same filter: the maximal sets of a union are the maximal sets
of the union of the parts' maximal sets. Partial results travel between
workers in the flat form (two numpy arrays), never as lists of lists.

Cost: the last merge holds every set that survives on one worker, so the
reduction pays off where the filter drops most sets (mined item sets); where
it keeps most of them, ``itemsort.maximal(bag.compute())`` is as fast.
"""

import functools as _functools

import itemsort as _itemsort

try:
    import dask.bag as _bag
except ImportError:  # the module stays importable; maximal() says what is missing
    _bag = None


def _missing():
    return ImportError(
        "itemsort.dask needs dask with dask.bag "
        "(Debian: python3-dask; pip: 'dask[bag]'); for a cluster also distributed"
    )


def _partition_maximal(sets, threads):
    return _itemsort.maximal_flat(*_itemsort.to_flat(sets), threads=threads)


def _merge(parts, threads):
    import numpy as np

    parts = list(parts)
    items = np.concatenate([p[0] for p in parts]) if parts else np.zeros(0, np.int32)
    offsets = [np.zeros(1, np.int64)]
    end = 0
    for p in parts:
        offsets.append(p[1][1:] + end)
        end += int(p[1][-1])
    return _itemsort.maximal_flat(items, np.concatenate(offsets), threads=threads)


def _finalize_lists(results):
    return _itemsort.from_flat(*results[0])


if _bag is not None:

    class MaximalSets(_bag.Item):
        """The maximal sets, kept in the flat form until they reach the caller: two arrays
        travel from the worker, where a list of lists would be serialised list by list."""

        def __dask_postcompute__(self):
            return _finalize_lists, ()

        def _rebuild(self, dsk, *, rename=None):
            item = super()._rebuild(dsk, rename=rename)
            return MaximalSets(item.dask, item.key)


def maximal(bag, *, split_every=None, threads=None):
    """maximal(bag, *, split_every=None, threads=None) -> dask.bag.Item

    The maximal sets of ``bag``, a dask.bag.Bag of item sets, as a lazy
    Item (which brings them to the caller as two arrays, turned into lists
    there): ``maximal(bag).compute()`` equals
    ``itemsort.maximal(bag.compute())``. Partitions are filtered where they
    lie; ``split_every`` partial results are merged at a time (dask's
    default when None); ``threads`` caps each call's threads.

    Raises ImportError when dask is not installed.
    """
    if _bag is None:
        raise _missing()
    if not isinstance(bag, _bag.Bag):
        raise TypeError(f"itemsort.dask.maximal takes a dask.bag.Bag, not {type(bag).__name__}")
    reduced = bag.reduction(
        _functools.partial(_partition_maximal, threads=threads),
        _functools.partial(_merge, threads=threads),
        split_every=split_every,
        name="itemsort-maximal",
    )
    return MaximalSets(reduced.dask, reduced.key)


__all__ = ["maximal"]
