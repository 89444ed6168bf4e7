#!/usr/bin/env bash
# Fuzzes the IO board's reply scanner with clang's libFuzzer for a bounded time (default 60 s):
#   bash scripts/fuzz-io.sh [seconds]
# Builds into build-fuzz/ and keeps its corpus there; a crash leaves its input in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
out=build-fuzz
mkdir -p "$out/corpus"
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -I. \
  tests/fuzz/fuzz_io_reply.cpp -o "$out/fuzz-io-reply"
# Seeds: whole replies, one cut short, one with a wrong sum, noise.
good='\x5f\x02\x0d\x00\x00\x00\x6e\xf5'
printf "\x00${good}${good}" > "$out/corpus/seed-two"
printf "\x03\x03\x05\x07${good}\x5f\x02\x0d\x00\x00${good}" > "$out/corpus/seed-cut"
printf "\x01\x02\x5f\x02\x0d\x00\x00\x00\x6f\xf5${good}\x5f\x0d\x11\x13\x7f" > "$out/corpus/seed-bad"
cd "$out"
./fuzz-io-reply -max_total_time="$seconds" -max_len=4200 -print_final_stats=1 corpus
