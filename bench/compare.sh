#!/usr/bin/env bash
# Ours against the peers, measured side by side in one run:
# - the 30-row Chinese receipt on 80 mm against ReceiptLine encoding the same
#   receipt, and a 384 x 384 picture dithered and packed into raster bands
#   against receipt-printer-encoder (bench-anchors beside the checkout);
# - start-up to the first page's load end and memory against a bare WebKitGTK
#   window (bench/startup_measure, on a virtual display).
# Ours and the peers take turns, ROUNDS times; each figure is the median of
# its rounds (each round's own figure is already a median). Ratios: how many
# times faster we are for the encoders, client / bare window for start-up.
#
#   bench/compare.sh                 # build/ of this checkout
# Environment: BUILD (build folder), ANCHORS (the peers' folder),
#   ROUNDS (3), STARTUP_RUNS (10; 0 leaves start-up out).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
anchors=${ANCHORS:-../shared/bench-anchors}
rounds=${ROUNDS:-3}
startup_runs=${STARTUP_RUNS:-10}
bench=$build/bench/receipt_render_bench
[ -x "$bench" ] || { echo "no $bench: build with -DVORNA_BUILD_BENCH=ON first" >&2; exit 1; }
[ -f "$anchors/package-lock.json" ] || { echo "no peers in $anchors (set ANCHORS)" >&2; exit 1; }
command -v node >/dev/null || { echo "node is missing (Debian package nodejs)" >&2; exit 1; }

# The peers are installed in a folder of our own, never beside the anchors.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$anchors"/. "$work/"
chmod -R u+w "$work"
(cd "$work" && npm ci --silent --no-audit --no-fund >/dev/null)

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

ours_csv=$work/ours.csv peers_txt=$work/peers.txt
: >"$ours_csv"
: >"$peers_txt"
for round in $(seq "$rounds"); do
  echo "round $round of $rounds" >&2
  VORNA_BENCH_ANCHORS=$(realpath "$anchors") nice "$bench" --benchmark_filter='Shared|Dither' \
    --benchmark_repetitions=7 --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null | grep '_median"' >>"$ours_csv"
  (cd "$work" && nice node bench.js && nice node dither.js) >>"$peers_txt"
done

ours() { grep "\"$1_median\"" "$ours_csv" | cut -d, -f3 | median; }
peer() { grep -F "$1" "$peers_txt" | cut -f2 | awk '{print $1}' | median; }
row() { awk -v m="$1" -v o="$2" -v ou="$3" -v p="$4" -v pu="$5" -v t="$6" \
  'BEGIN { printf "%-52s %9.2f %s %9.2f %s %7.1fx  %s\n", m, o, ou, p, pu, p / o, t }'; }

receipt=$(ours BM_SharedReceipt30Zh80mm)
dither=$(ours BM_DitherAndRaster384)
printf '%-52s %12s %12s %8s  %s\n' measure ours peer ratio target
row "30-row Chinese receipt, 80 mm: ReceiptLine (cp936)" "$receipt" us \
  "$(peer 'receiptline (cp936 Chinese')" us ">= 20x"
row "  ReceiptLine, the ASCII receipt" "$receipt" us "$(peer 'receiptline (ASCII')" us ""
row "  receipt-printer-encoder, the ASCII receipt" "$receipt" us \
  "$(peer 'receipt-printer-encoder (ASCII')" us ""
for algorithm in floydsteinberg atkinson threshold; do
  target=""
  [ $algorithm = floydsteinberg ] && target=">= 10x"
  [ $algorithm = threshold ] && target="(no error diffusion)"
  row "384 x 384 dither + raster: $algorithm" "$dither" ms \
    "$(peer "image $algorithm 384x384")" ms "$target"
done

[ "$startup_runs" -gt 0 ] || exit 0
startup=$build/bench/startup_measure
[ -x "$startup" ] || { echo "no $startup: build the tests and benchmarks first" >&2; exit 1; }
echo
scripts/with-display.sh nice "$startup" "$startup_runs"
