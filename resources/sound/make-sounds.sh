#!/usr/bin/env bash
# Makes the wave files of the spoken amounts: make-sounds.sh LIST OUTDIR ESPEAK [SOX]
# Each line of LIST is a file name and its reading in pinyin; espeak-ng's Mandarin voice speaks
# it and sox, when given, trims the silence around it so an amount runs on without gaps.
set -euo pipefail
list=$1
out=$2
espeak=$3
sox=${4:-}
mkdir -p "$out"
raw="$out/raw-$$.wav"
trap 'rm -f "$raw"' EXIT
while read -r name reading; do
  [[ -z "$name" || "$name" == \#* ]] && continue
  "$espeak" -v cmn-latn-pinyin -s 190 -w "$raw" "$reading"
  if [[ -n "$sox" && -x "$sox" ]]; then
    "$sox" "$raw" "$out/$name.wav" silence 1 0.02 0.5% reverse silence 1 0.02 0.5% reverse
  else
    cp "$raw" "$out/$name.wav"
  fi
done < "$list"
