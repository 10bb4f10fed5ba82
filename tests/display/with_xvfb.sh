#!/usr/bin/env bash
# Runs a command inside a virtual X server of its own, then stops the server.
#
#   with_xvfb.sh [--depth 24|16|15] [--size 1280x1024] [--wm] -- command [arguments...]
#
# Xvfb picks a free display number itself (-displayfd), so several runs can share a machine.
# --wm also starts openbox and waits until it manages the screen (needed to close windows with
# wmctrl, which asks the window manager to send WM_DELETE_WINDOW). The command runs with DISPLAY
# set and WAYLAND_DISPLAY unset; its exit status is this script's. A missing Xvfb or openbox, or
# a server that does not come up, is an error (exit status 125), never a silent pass.
set -u

depth=24
size=1280x1024
with_wm=0
while (($# > 0)); do
  case "$1" in
    --depth) depth="$2"; shift 2 ;;
    --size) size="$2"; shift 2 ;;
    --wm) with_wm=1; shift ;;
    --) shift; break ;;
    *) echo "with_xvfb.sh: unknown option $1" >&2; exit 125 ;;
  esac
done
if (($# == 0)); then
  echo "usage: with_xvfb.sh [--depth N] [--size WxH] [--wm] -- command [arguments...]" >&2
  exit 125
fi

fail() { echo "with_xvfb.sh: $*" >&2; exit 125; }
command -v Xvfb >/dev/null || fail "Xvfb is not installed (Debian package xvfb)"
if ((with_wm)); then
  command -v openbox >/dev/null || fail "openbox is not installed"
  command -v wmctrl >/dev/null || fail "wmctrl is not installed"
fi

workdir=$(mktemp -d "${TMPDIR:-/tmp}/with_xvfb.XXXXXX") || fail "cannot make a temporary directory"
xvfb_pid=""
wm_pid=""
cleanup() {
  [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -screen 0 "${size}x${depth}" -nolisten tcp -noreset 3>"$workdir/display" \
  >"$workdir/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$workdir/display" ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
number=$(head -n1 "$workdir/display" 2>/dev/null)
if [[ -z "$number" ]]; then
  cat "$workdir/xvfb.log" >&2
  fail "Xvfb did not start"
fi
export DISPLAY=":$number"
unset WAYLAND_DISPLAY

if ((with_wm)); then
  openbox --sm-disable >"$workdir/openbox.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    wmctrl -m >/dev/null 2>&1 && break
    sleep 0.05
  done
  wmctrl -m >/dev/null 2>&1 || { cat "$workdir/openbox.log" >&2; fail "openbox did not start"; }
fi

"$@"
