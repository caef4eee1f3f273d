#!/usr/bin/env bash
# Tries the built plug-in in Ardour 7 without its window (ardour7-lua with
# the "None (Dummy)" audio backend), in a private home folder:
#   1. Ardour scans the bundle, puts Lumivane on a MIDI track with its MIDI
#      monitor after it, saves a preset of Lumivane and the session;
#   2. the example session's state goes into the saved session; Ardour
#      opens it, plays four seconds and counts Lumivane's MIDI events
#      (the example melody is 16 in four seconds);
#   3. Ardour opens the session again and loads the preset through its own
#      preset loading, which is given 20 seconds.
# Needs the ardour package (Debian 12: Ardour 7.3) and a build (make build).
#   tools/ardour/try-in-ardour.sh [BUNDLE] [STATE.xml]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bundle=$(realpath "${1:-$root/build/formats/Lumivane_artefacts/Release/VST3/Lumivane.vst3}")
document=$(realpath "${2:-$root/examples/step-melody.xml}")
host=$root/build/tools/lumivane-host

for tool in ardour7-lua python3; do
  command -v "$tool" >/dev/null || { echo "try-in-ardour: $tool is missing (apt-get install ardour python3)" >&2; exit 127; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/run
export TRIAL_SESSION=$work/session
mkdir -p "$HOME/.vst3" "$XDG_RUNTIME_DIR"

# Ardour takes its cache of the plug-in only when the cache is newer than
# the library, compared in whole seconds: the copy is dated a minute back.
cp -r "$bundle" "$HOME/.vst3/Lumivane.vst3"
so=$HOME/.vst3/Lumivane.vst3/Contents/x86_64-linux/Lumivane.so
touch -d "@$(( $(date +%s) - 60 ))" "$so"
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$HOME/.vst3/Lumivane.vst3"

# The plug-in's own state chunk for the document, as a host would keep it.
"$host" "$bundle" --quiet --bars 0 --state-in "$document" --state-out "$work/state"

# Ardour's own chatter on its standard output is left out.
run() {
  local seconds=$1 script=$2
  timeout "$seconds" ardour7-lua "$here/$script" 2>/dev/null > "$work/out" || status=$?
  grep -v '^Butler\|^\[WARNING\]\|^lua/unknown' "$work/out" || true
}

status=0
run 60 session.lua
[ "$status" -eq 0 ] || { echo "making the session failed (exit status $status)"; exit 1; }
python3 "$here/set-state.py" "$TRIAL_SESSION/trial.ardour" "$work/state"
run 60 play.lua
[ "$status" -eq 0 ] || { echo "playing the session failed (exit status $status)"; exit 1; }
run 20 preset.lua
[ "$status" -eq 0 ] || echo "preset load: Ardour did not return within 20 s (exit status $status)"
