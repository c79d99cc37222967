#!/usr/bin/env bash
# Installs what is missing, builds the desktop host and the reference server, and plays the demo
# visits against the demo museum. Everything a visit writes goes under build/demo-data/<visit>
# (or under the folder given as $1), the app's whole log in its guide.log and the screens it showed
# as PNG in its screens/ folder; the terminal shows one line per stage. The exit status is not 0 when a visit did not reach its end.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset default >/dev/null
# Only what the visits run, on every core.
cmake --build --preset default --target guide museum-server demo_content --parallel "$(nproc)"
data_dir="${1:-build/demo-data}"
for visit in ar-visit qr-visit map-visit; do
    echo "== demo visit: $visit"
    rm -rf "$data_dir/$visit"
    mkdir -p "$data_dir/$visit"
    build/default/host/guide/guide --data-dir "$data_dir/$visit" --visit "demo/visits/$visit.json" \
        --log-file "$data_dir/$visit/guide.log" --screens "$data_dir/$visit/screens"
    echo "== screens of $visit: $(find "$data_dir/$visit/screens" -name '*.png' | wc -l) pictures in $data_dir/$visit/screens"
done
