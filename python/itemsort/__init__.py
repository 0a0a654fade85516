"""Sort collections of item sets and keep the maximal ones.

itemsort orders item sets the way the ``itemsort`` tool does: larger sets
first, sets of one size in descending lexicographic order of their ascending
items. ``maximal`` keeps only the sets that no earlier set contains (the
tool's ``-c``); of identical sets it keeps one copy.

Two forms of input:

* nested: any iterable of iterables of ints (lists, tuples, sets,
  frozensets, numpy integer arrays): ``sort``, ``maximal``,
  ``sort_indices``, ``maximal_indices``;
* flat, for millions of sets without a Python object per item: numpy
  ``items`` (int32) and ``offsets`` (int64), set i being
  ``items[offsets[i]:offsets[i + 1]]``: ``sort_flat``, ``maximal_flat``,
  ``sort_indices_flat``, ``maximal_indices_flat``; ``to_flat`` and
  ``from_flat`` convert between the two.

The ``*_indices`` calls give input positions in output order, so that
annotations (supports, labels) travel along::

    kept = itemsort.maximal_indices(sets)
    supports = [support[i] for i in kept]

Items are 32-bit signed integers; True and False count as 1 and 0. Every
call takes ``threads=`` (default: the CPUs the process may use) and releases
the GIL while it works. ``itemsort.dask.maximal`` runs ``maximal`` over a
``dask.bag.Bag`` as a tree reduction.
"""

from ._itemsort import (
    from_flat,
    maximal,
    maximal_flat,
    maximal_indices,
    maximal_indices_flat,
    sort,
    sort_flat,
    sort_indices,
    sort_indices_flat,
    to_flat,
)

__all__ = [
    "sort",
    "maximal",
    "sort_indices",
    "maximal_indices",
    "sort_flat",
    "maximal_flat",
    "sort_indices_flat",
    "maximal_indices_flat",
    "to_flat",
    "from_flat",
]
