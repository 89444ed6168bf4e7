#!/usr/bin/env bash
# Fuzzes the network link's frame decoders (the client's byte stream cut into messages, one inbound
# message read, outbound frames read back) with clang's libFuzzer for a bounded time (default 60 s):
#   bash scripts/fuzz-link.sh [seconds]
# Builds into build-fuzz/ and keeps its corpus there; a crash leaves its input in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
out=build-fuzz
mkdir -p "$out/corpus-link"
# shellcheck disable=SC2046
clang++ -std=c++17 -O1 -g -fPIC -fsanitize=fuzzer,address,undefined -I. $(pkg-config --cflags Qt6Core) \
  tests/fuzz/fuzz_link_frames.cpp network/cnt_frame.cpp -o "$out/fuzz-link-frames" $(pkg-config --libs Qt6Core)
# Seeds: acknowledgements, heartbeats, a reply split by the cut bytes, junk.
printf '\x03\x05\x11\x02POST /back/ HTTP/1.1\r\n\r\nGET /heart/ HTTP/1.1\r\n\r\n' > "$out/corpus-link/seed-markers"
printf '\x02\x07\x01R\r\nSessionId:14\r\n\r\n{"result":[{"product_name":"a}\\"b"}]}POST /back/\r\n\r\n' > "$out/corpus-link/seed-reply"
printf '\x00\xff\xfe junk\r\n\r\n{[{"\r\n\r\n' > "$out/corpus-link/seed-junk"
cd "$out"
./fuzz-link-frames -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=1024 -print_final_stats=1 corpus-link
