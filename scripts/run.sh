#!/usr/bin/env bash
# Builds the station and runs it in ./program (the program directory), with the simulated hardware
# when no real one is configured. A recorded reboot (exit code 3) starts the station again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
top=$(pwd)
prog="$top/program"
# A complete program directory (databases, pictures, group index); what is there already is kept,
# and pictures the build drew anew replace older copies.
build/make-program-dir "$prog"
cp -u build/images/*.png "$prog/images/"
if [ -z "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
export CLEARMOULD_COMMAND_LOG="${CLEARMOULD_COMMAND_LOG:-$prog/RECORD/LOG/commands.log}"
# Without an IO board named, the board simulator plays the board and the machine for the whole run
# (across recorded reboots); its log is RECORD/LOG/ioboard-sim.log. It ends with this script.
if [ -z "${CLEARMOULD_SERIAL:-}" ]; then
  simdir=$(mktemp -d)
  mkdir -p "$prog/RECORD/LOG"
  : > "$prog/RECORD/LOG/ioboard-sim.control"
  "$top/build/ioboard-sim" --stay --quiet --link "$simdir/ttyIO" --log "$prog/RECORD/LOG/ioboard-sim.log" \
    --control "$prog/RECORD/LOG/ioboard-sim.control" >/dev/null &
  simpid=$!
  trap 'kill "$simpid" 2>/dev/null; wait "$simpid" 2>/dev/null; rm -rf "$simdir"' EXIT
  for _ in $(seq 50); do [ -e "$simdir/ttyIO" ] && break; sleep 0.1; done
  export CLEARMOULD_SERIAL="$simdir/ttyIO"
fi
# Without cameras named, two simulated cameras show a mould scene (simcameras/, kept between runs:
# rename a picture to simcameras/cam1/live.png to change the scene, create simcameras/cam1/unplugged
# to pull the cable).
if [ -z "${CLEARMOULD_CAMERAS:-}" ]; then
  build/make-sim-cameras "$top/simcameras" --maker mindvision
  export CLEARMOULD_CAMERAS="$top/simcameras"
  # Their mould detection gets regions and templates (once; regions drawn since are kept), with a
  # delay of 0.6 s, so the station inspects every machine cycle.
  build/prepare-station "$prog" "$top/simcameras" --delay 6 >/dev/null
fi
cd "$prog"
while true; do
  set +e
  "$top/build/clearmould" "$@"
  code=$?
  set -e
  [ "$code" -eq 3 ] || exit "$code"
  echo "clearmould: recorded reboot, starting again"
done
