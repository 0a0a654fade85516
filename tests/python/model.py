"""A plain Python reading of itemsort's order and filter, the yardstick of the tests."""


def order(sets):
    """Input positions in itemsort's order: larger sets first, then descending
    lexicographic order of the ascending items; ties keep input order."""
    keyed = [sorted(s) for s in sets]
    # sorted() stays stable with reverse=True.
    return sorted(range(len(keyed)), key=lambda i: (len(keyed[i]), keyed[i]), reverse=True)


def contained(a, b):
    """Whether ascending `a` lies in ascending `b`: copies of one item in `a`
    all match one occurrence in `b`, and `a` has no more items than `b`."""
    return len(a) <= len(b) and set(a) <= set(b)


def maximal_positions(sets):
    """Positions of the sets kept by -c: each dropped when an earlier kept one holds it."""
    keyed = [sorted(s) for s in sets]
    kept = []
    for i in order(sets):
        if not any(contained(keyed[i], keyed[k]) for k in kept):
            kept.append(i)
    return kept
