#!/usr/bin/env bash
# Fuzzes the GVCP reply checks and the discovery list of the GigE re-addressing with clang's
# libFuzzer for a bounded time (default 60 s):
#   bash scripts/fuzz-gvcp.sh [seconds]
# Builds into build-fuzz/ and keeps its corpus there; a crash leaves its input in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
out=build-fuzz
mkdir -p "$out/corpus-gvcp"
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -I. \
  tests/fuzz/fuzz_gvcp_reply.cpp -o "$out/fuzz-gvcp-reply"
# Seeds: one well-formed discovery acknowledgement with the maker's mark, a force-IP
# acknowledgement, and one of each cut short.
python3 - "$out/corpus-gvcp" <<'PY'
import sys, os
d = sys.argv[1]
ack = bytearray(256)
ack[3] = 3; ack[5] = 248; ack[7] = 1
ack[18:24] = bytes([0, 0x11, 0x1c, 0, 0, 1])
ack[44:48] = bytes([192, 168, 0, 20]); ack[60:64] = bytes([255, 255, 255, 0])
ack[176:180] = b"F622"
force = bytes([0, 0, 0xf0, 0x09, 0, 0, 0, 7])
def rec(b, flags=0): return bytes([len(b) >> 8, len(b) & 255, flags]) + bytes(b)
open(os.path.join(d, "seed-discovery"), "wb").write(rec(ack) + rec(ack) + rec(ack[:200]))
open(os.path.join(d, "seed-forceip"), "wb").write(rec(force) + rec(force[:5]) + rec(force, 1) + rec(force, 2))
PY
cd "$out"
./fuzz-gvcp-reply -max_total_time="$seconds" -max_len=8192 -rss_limit_mb=1024 -print_final_stats=1 corpus-gvcp
