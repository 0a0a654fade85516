#!/usr/bin/env bash
# Times itemsort, itemsort -c, the all-pairs reference filter and LC_ALL=C sort
# on the same files, interleaved and repeated, and prints Markdown tables of
# medians (also written to bench/out/<series>.md).
#
# Usage: bench/sorter/run.sh [SERIES...] [--quick] [--rounds N] [--bound SECONDS] [--no-build]
# Series (the default table when none is given; several run one after another):
#   --full      the default table plus 5M sparse sets, the reference bound 200 s
#   --threads   1, 2, 4, 8 threads and the default, the speed-up over one thread
#               (also on 1M sets of the filter's classes),
#               and sort with its default threads next to --parallel=1
#   --memory    peak memory on wide items, long lines, skewed baskets, tiny lines
#   --hostile   inputs built against the filter, at n/2 and n: -c over sort and
#               the growth per doubling of n
#   --classes   the filter's input classes (dense of varying size, few frequent
#               items, items in blocks, downward-closed, colour-class pairs),
#               each doubling from its smallest size, as --hostile, and -c on the
#               default threads against sort on its default threads
#   --nearsort  -c beside plain itemsort, on one thread and the default: the real
#               files (every mined one), downward-closed families, chains, and
#               heads of 10k, 30k and 100k lines of these and of sparse baskets
#   --scale     scaling.sh: 1M to 20M sets, three catalogues, docs/scaling.png
# Options:
#   --quick     1 round and small inputs: checks the script, not the figures
#   --rounds N  rounds per series (default 5 for the table, 3 for threads and
#               hostile, 1 for memory)
#   --bound S   the reference's bound in seconds (default 10)
#   --limit S   the bound of every other command (default 120 s for the table
#               and hostile, 300 s for threads, 600 s for memory)
#   --commit REV  time commit REV (e.g. HEAD), exported and built in
#               bench/out/at-<hash>, instead of the working tree
#   --no-build  time the binaries already built
# Real files come from $ITEMSORT_DATA_DIR (default: ../shared/data beside the checkout).
set -euo pipefail
export LC_NUMERIC=C
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/common.sh"

series=() rounds= limit= ref_bound=10 ref_once=2 quick= do_build=1
while (($#)); do
  case $1 in
    --full) series+=(full) ref_bound=200 ;;
    --threads | --memory | --hostile | --classes | --nearsort | --scale) series+=("${1#--}") ;;
    --quick) quick=1 ;;
    --rounds) rounds=$2; shift ;;
    --bound) ref_bound=$2; shift ;;
    --limit) limit=$2; shift ;;
    --commit) at_commit "$2"; shift ;;
    --no-build) do_build= ;;
    *) sed -n '2,30s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
  shift
done
((${#series[@]})) || series=(default)

mkdir -p "$inputs"
[[ -z $do_build ]] || build
make_generator
real_files=() all_mined=()
if [[ -d $data_dir ]]; then
  real_files+=("$data_dir"/*.dat "$data_dir"/mined/*_fpg_*.dat)
  # The near-sort goals hold for every mined file: closed and maximal too.
  all_mined+=("$data_dir"/mined/*_fpc_*.dat "$data_dir"/mined/*_fpm_*.dat)
else
  echo "no real data in $data_dir: synthetic inputs only" >&2
fi
commit=$(describe)

# size BIG SMALL: BIG, or SMALL under --quick.
size() { if [[ -n $quick ]]; then echo "$2"; else echo "$1"; fi; }

# table KIND ROUNDS [ARGS...]: the Markdown table of a series' log, printed and kept.
table() {
  local kind=$1 n=$2
  shift 2
  python3 "$here/table.py" "$kind" "$out/$kind.tsv" --rounds "$n" --commit "$commit" "$@" |
    tee "$out/$kind.md"
}

for s in "${series[@]}"; do
  log=$out/$s.tsv
  : > "$log"
  files=()
  case $s in
    default | full)
      n=${rounds:-5}
      [[ -z $quick ]] || n=1 ref_bound=2
      files+=("${real_files[@]}" "$(synthetic sparse 100000)")
      [[ -n $quick ]] || files+=("$(synthetic sparse 1000000)" "$(synthetic uniform 1000000)")
      [[ $s != full ]] || files+=("$(synthetic sparse 5000000)")
      files+=("$(synthetic dense 20000)" "$(synthetic mined 200000)" "$(synthetic equal 200000)"
              "$(synthetic chains 100000)" "$(synthetic dups 500000)")
      labels=(sort "sort all" itemsort "itemsort -c" "reference -c")
      run_series "$log" "$n" "${limit:-120}"
      table "$s" "$n" --bound "$ref_bound" --tool-bound "${limit:-120}"
      ;;
    threads)
      n=${rounds:-3}
      [[ -z $quick ]] || n=1
      files+=("${real_files[@]}")
      for kind in sparse uniform; do
        files+=("$(synthetic $kind "$(size 1000000 100000)")" "$(synthetic $kind "$(size 5000000 200000)")")
      done
      # The filter's classes at 1M sets, where 8 threads should take a fifth of one.
      for kind in frequent blocks closed bundles; do
        files+=("$(synthetic $kind "$(size 1000000 100000)")")
      done
      labels=(sort "sort all")
      for t in 1 2 4 8 ""; do labels+=("itemsort${t:+ t$t}" "itemsort -c${t:+ t$t}"); done
      run_series "$log" "$n" "${limit:-300}"
      table threads "$n" --tool-bound "${limit:-300}"
      ;;
    memory)
      n=${rounds:-1}
      files+=("$(synthetic wide "$(size 1000000 10000)")" "$(synthetic midrange "$(size 1000000 10000)")"
              "$(synthetic longlines "$(size 5000000 50000)")" "$(synthetic skewed "$(size 23000000 100000)")"
              "$(synthetic empty "$(size 209715200 1000000)")" "$(synthetic ones "$(size 104857600 1000000)")"
              "$(synthetic tiny "$(size 52428800 1000000)")")
      labels=(sort itemsort "itemsort -c" "itemsort t1" "itemsort -c t1")
      run_series "$log" "$n" "${limit:-600}"
      table memory "$n" --tool-bound "${limit:-600}"
      ;;
    hostile)
      n=${rounds:-3}
      [[ -z $quick ]] || n=1
      # kind:sets at the size of the figures; each also runs at half that size.
      for entry in evenodd:400000 forged:800000 unforged:800000 repeat-sparse:600000 \
                  repeat-dense:800000 giant:100000 skewed:23000000 chains:400000 mined:400000; do
        kind=${entry%:*} sets=$(size "${entry#*:}" 20000)
        files+=("$(synthetic "$kind" $((sets / 2)))" "$(synthetic "$kind" "$sets")")
      done
      # The goals are for one thread, against sort on one.
      labels=(sort "itemsort t1" "itemsort -c t1")
      run_series "$log" "$n" "${limit:-120}"
      table hostile "$n" --tool-bound "${limit:-120}"
      ;;
    classes)
      n=${rounds:-3}
      [[ -z $quick ]] || n=1
      # kind:smallest:largest, doubling between.
      for entry in dense:20000:320000 frequent:50000:400000 blocks:50000:400000 \
                  closed:50000:400000 colours:100000:800000 nearmiss:50000:200000 \
                  largeholders:50000:200000 catalogue:100000:400000 repeat-25:50000:200000 \
                  repeat-dense:100000:400000 bundles:400000:1600000; do
        IFS=: read -r kind sets last <<< "$entry"
        [[ -z $quick ]] || sets=5000 last=10000
        for ((; sets <= last; sets *= 2)); do files+=("$(synthetic "$kind" "$sets")"); done
      done
      # The goals are for one thread against sort on one, and for the default
      # threads against sort on its default threads.
      labels=(sort "sort all" "itemsort t1" "itemsort -c t1" "itemsort -c")
      run_series "$log" "$n" "${limit:-120}"
      table classes "$n" --tool-bound "${limit:-120}"
      ;;
    nearsort)
      n=${rounds:-5}
      [[ -z $quick ]] || n=1
      files+=("${real_files[@]}" "${all_mined[@]}" "$(synthetic closed "$(size 400000 20000)")"
              "$(synthetic chains "$(size 330000 20000)")")
      # Small inputs, where the fixed passes and thread start-up weigh most.
      small=("$(synthetic sparse 100000)" "$(synthetic closed 100000)" "$(synthetic chains 100000)")
      for f in "${real_files[@]}"; do [[ $f == */mined/* ]] || small+=("$f"); done
      mkdir -p "$inputs/heads"
      for f in "${small[@]}"; do
        for lines in 10000 30000 100000; do
          head=$inputs/heads/head$lines-$(basename "$f")
          [[ -s $head ]] || head -n "$lines" "$f" > "$head"
          files+=("$head")
        done
      done
      labels=(sort itemsort "itemsort -c" "itemsort t1" "itemsort -c t1")
      run_series "$log" "$n" "${limit:-120}"
      table nearsort "$n" --tool-bound "${limit:-120}"
      ;;
    scale)
      extra=()
      [[ -z $quick ]] || extra+=(--quick)
      [[ -z $rounds ]] || extra+=(--rounds "$rounds")
      [[ -z $limit ]] || extra+=(--limit "$limit")
      [[ -z ${commit_rev:-} ]] || extra+=(--commit "$commit_rev")
      "$here/scaling.sh" --no-build "${extra[@]}"
      ;;
  esac
done
