#!/usr/bin/env bash
# Builds the station and runs it in ./run (the program directory), with the simulated hardware when
# no real one is configured. A recorded reboot (exit code 3) starts the station again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
top=$(pwd)
prog="$top/run"
mkdir -p "$prog/images"
cp -u build/images/*.png "$prog/images/"
if [ -z "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
export CLEARMOULD_COMMAND_LOG="${CLEARMOULD_COMMAND_LOG:-$prog/RECORD/LOG/commands.log}"
cd "$prog"
while true; do
  set +e
  "$top/build/clearmould" "$@"
  code=$?
  set -e
  [ "$code" -eq 3 ] || exit "$code"
  echo "clearmould: recorded reboot, starting again"
done
