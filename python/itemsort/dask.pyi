# Type stubs of itemsort.dask.
from typing import Any

def maximal(bag: Any, *, split_every: int | None = None, threads: int | None = None) -> Any: ...

__all__: list[str]
