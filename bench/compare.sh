#!/usr/bin/env bash
# Runs the benchmarks on the account sets of scale 0.1 and of scale 1.0 (bench/run.sh each time)
# and prints one table: per case the minimum time of the repetitions at each scale, the time of
# its bare statements beside it (the case's ".../bare-sql" twin, where it has one) and the growth
# from 0.1 to 1.0. Arguments go to every benchmark program, e.g.
#   bench/compare.sh --benchmark_filter='^(Ticket|Picker)/' --benchmark_repetitions=11
# Without --benchmark_repetitions each case runs 11 times. `bench/compare.sh --table DIR` prints
# the table of an earlier run kept in DIR (its 0.1/ and 1.0/ folders of JSON files).
set -euo pipefail
cd "$(dirname "$0")/.."

table() {
  local dir=$1
  jq -rn --slurpfile a <(cat "$dir"/0.1/*.json | jq -c '.benchmarks[]') \
         --slurpfile b <(cat "$dir"/1.0/*.json | jq -c '.benchmarks[]') '
    def mins($runs): [$runs[] | select(.run_type == "iteration" and (.error_occurred | not))
                      | {name: (.name | sub("/real_time$"; "") | sub("/iterations:[0-9]+"; "")), t: .real_time}]
                     | group_by(.name) | map({key: .[0].name, value: (map(.t) | min)}) | from_entries;
    def ms($x): if $x == null then "—" else ($x * 100 | round / 100 | tostring) end;
    (mins($a)) as $s | (mins($b)) as $l
    | ([$s, $l] | map(keys) | add | unique | map(select(endswith("/bare-sql") | not))) as $cases
    | "| case | 0.1 step | 0.1 bare | 1.0 step | 1.0 bare | growth |",
      "|---|---|---|---|---|---|",
      ($cases[] as $c
       | "| \($c) | \(ms($s[$c])) | \(ms($s[$c + "/bare-sql"])) | \(ms($l[$c])) | \(ms($l[$c + "/bare-sql"])) | "
         + (if $s[$c] and $l[$c] and $s[$c] > 0 then "\($l[$c] / $s[$c] * 100 | round / 100)×" else "—" end) + " |")'
}

if [ "${1:-}" = --table ]; then
  table "$2"
  exit 0
fi

out=$(mktemp -d)
args=("$@")
case " ${args[*]-} " in *" --benchmark_repetitions="*) ;; *) args+=(--benchmark_repetitions=11) ;; esac
for scale in 0.1 1.0; do
  mkdir -p "$out/$scale"
  TILL_BENCH_SCALE=$scale TILL_BENCH_OUT="$out/$scale" bench/run.sh "${args[@]}" >&2
done
table "$out"
echo "(the runs are kept in $out)" >&2
