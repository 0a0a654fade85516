"""itemsort.dask.maximal on a LocalCluster of worker processes: the tool's bytes on real files."""
import os
import subprocess
import sys

import pytest

import itemsort
import itemsort.dask
from conftest import as_text, bundled_data_dir, read_sets, shared_data_dir, tool_output

db = pytest.importorskip("dask.bag")
distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client():
    # Worker processes, so partial results really travel between processes.
    with distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                                  dashboard_address=None, silence_logs=40) as cluster:
        with distributed.Client(cluster) as c:
            yield c


def test_random_bags_equal_maximal_of_the_whole(client):
    import random
    rng = random.Random(4)
    sets = [[rng.randrange(-3, 12) for _ in range(rng.randrange(6))] for _ in range(3000)]
    sets += [[], [], [5, 5]]
    for partitions, split_every in [(1, None), (7, 2), (40, 3)]:
        bag = db.from_sequence(sets, npartitions=partitions)
        reduced = itemsort.dask.maximal(bag, split_every=split_every)
        assert isinstance(reduced, db.Item)
        assert reduced.compute() == itemsort.maximal(sets)
    assert reduced.persist().compute() == itemsort.maximal(sets)


def test_empty_bags_and_partitions(client):
    assert itemsort.dask.maximal(db.from_sequence([], npartitions=1)).compute() == []
    bag = db.from_sequence([[], [], [1]], npartitions=3).filter(lambda s: s != [1])
    assert itemsort.dask.maximal(bag).compute() == [[]]


def mined_files():
    files = sorted((bundled_data_dir() / "mined").glob("*_fpg_*.dat"))[:1]
    shared = shared_data_dir() / "mined"
    if shared.is_dir():
        files += sorted(shared.glob("T10I4D100K_fpg_mf-1000.dat"))
        files += sorted(shared.glob("T40I10D100K_fpg_mf-5000.dat"))
    return files


def test_real_files_give_the_tools_bytes(client):
    if not (shared_data_dir() / "mined").is_dir():
        print(f"shared data absent at {shared_data_dir()}: bundled files only")
    for path in mined_files():
        bag = db.read_text(str(path), blocksize=1 << 16).map(lambda line: [int(x) for x in line.split()])
        assert bag.npartitions >= 1
        assert as_text(itemsort.dask.maximal(bag, split_every=4).compute()) == \
            tool_output(path, "-c"), path


def test_imports_without_dask_and_says_what_is_missing():
    code = ("import sys; sys.modules['dask'] = sys.modules['dask.bag'] = None\n"
            "import itemsort.dask\n"
            "try:\n    itemsort.dask.maximal([])\n"
            "except ImportError as e:\n    print(e)\n")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         env=os.environ, check=True).stdout
    assert "itemsort.dask needs dask" in out and "python3-dask" in out


def test_only_bags_are_taken():
    with pytest.raises(TypeError, match="takes a dask.bag.Bag, not list"):
        itemsort.dask.maximal([[1]])
