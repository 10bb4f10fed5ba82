#!/usr/bin/env bash
# Runs a command with a PulseAudio server of its own whose only, default, sink is a null sink
# (no sound card needed), then stops the server.
#
#   with_pulse.sh -- command [arguments...]
#
# The server keeps its state in a temporary directory and listens on a socket there, named to
# the command in PULSE_SERVER (and WITH_PULSE_SERVER, which marks it as this script's); it never
# exits on its own while the command runs. The sink's
# monitor is the default source ("check.monitor"), so a recorder hears what was played. The
# command's exit status is this script's; a missing pulseaudio, or a server that does not come
# up, is an error (exit status 125), never a silent pass.
set -u

if [[ "${1:-}" == "--" ]]; then shift; fi
if (($# == 0)); then
  echo "usage: with_pulse.sh -- command [arguments...]" >&2
  exit 125
fi
fail() { echo "with_pulse.sh: $*" >&2; exit 125; }
command -v pulseaudio >/dev/null || fail "pulseaudio is not installed (Debian package pulseaudio)"
command -v pactl >/dev/null || fail "pactl is not installed (Debian package pulseaudio-utils)"

workdir=$(mktemp -d "${TMPDIR:-/tmp}/with_pulse.XXXXXX") || fail "cannot make a temporary directory"
mkdir -p "$workdir/home" "$workdir/runtime"
chmod 700 "$workdir/runtime"
server_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# -n: no default.pa, only the modules named here. As root pulseaudio warns that it is meant to
# run in --system mode, then runs as asked; the private HOME keeps it off any real user's files.
socket="$workdir/runtime/native"
HOME="$workdir/home" XDG_RUNTIME_DIR="$workdir/runtime" PULSE_RUNTIME_PATH="$workdir/runtime" \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
  --load="module-null-sink sink_name=check rate=44100" \
  --load="module-native-protocol-unix socket=$socket auth-anonymous=1" \
  >"$workdir/pulseaudio.log" 2>&1 &
server_pid=$!
export PULSE_SERVER="unix:$socket"
# Tells a test that the server is this script's own, which it may stop.
export WITH_PULSE_SERVER="$PULSE_SERVER"
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.05
done
if ! pactl info >/dev/null 2>&1; then
  cat "$workdir/pulseaudio.log" >&2
  fail "pulseaudio did not start"
fi

"$@"
