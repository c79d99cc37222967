#!/usr/bin/env bash
# Installs what is missing, builds the desktop host and plays the demo visit.
# Everything the visit writes goes under build/demo-data (or the folder given as $1).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target guide
data_dir="${1:-build/demo-data}"
exec build/default/host/guide/guide --data-dir "$data_dir" --run-for 15
