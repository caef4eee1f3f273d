#!/usr/bin/env bash
# Runs a command on a private virtual X display with a window manager, as
# real editor windows need (JUCE cannot open a window on a bare X server):
#   tools/host/window-session.sh build/tools/lumivane-host BUNDLE --editor-shot shot.png --scale 2
# Needs xvfb, xauth and openbox (tools/install-deps.sh window).
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
  shift
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  status=0
  "$@" || status=$?
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
  exit "$status"
fi

for tool in xvfb-run Xvfb openbox xauth; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "window-session: $tool is missing (tools/install-deps.sh window installs it)" >&2
    exit 127
  fi
done

# -noreset: the server must not restart when its last client leaves (a
# program that looks at the display before the window manager connects
# would otherwise pull the display away from both). The search for a free
# display starts at a random number, so sessions started at the same moment
# (parallel test runs) rarely race for one.
exec xvfb-run -a -n $((200 + RANDOM % 700)) -s "-screen 0 1920x1200x24 -nolisten tcp -noreset" "$0" --inside "$@"
