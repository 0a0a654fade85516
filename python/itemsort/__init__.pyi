# Type stubs of the itemsort package.
from ._itemsort import (
    from_flat as from_flat,
    maximal as maximal,
    maximal_flat as maximal_flat,
    maximal_indices as maximal_indices,
    maximal_indices_flat as maximal_indices_flat,
    sort as sort,
    sort_flat as sort_flat,
    sort_indices as sort_indices,
    sort_indices_flat as sort_indices_flat,
    to_flat as to_flat,
)

__all__: list[str]
