#!/usr/bin/env bash
# Runs the tests labelled "keyring" against a Secret Service of their own: a private
# session bus (dbus-run-session) with gnome-keyring-daemon unlocked by a fixed password,
# HOME and the XDG folders on a fresh temporary folder. The user's own keyring is never
# reachable from here.
#   tests/keyring/run.sh build
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
  XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The tests refuse to touch a Secret Service unless this says they run in such a session.
export DRAVOLINT_KEYRING_SESSION="$scratch"
# The keyring's password prompt, as the session bus starts it, is a stand-in that writes one
# line to DRAVOLINT_KEYRING_PROMPTS and declines: a test can tell whether a call asked.
export DRAVOLINT_KEYRING_PROMPTS="$scratch/prompts"
mkdir -p "$XDG_DATA_HOME/dbus-1/services"
printf '#!/bin/sh\necho prompted >>"%s"\nexit 1\n' "$DRAVOLINT_KEYRING_PROMPTS" >"$scratch/prompter"
chmod +x "$scratch/prompter"
printf '[D-BUS Service]\nName=org.gnome.keyring.SystemPrompter\nExec=%s\n' "$scratch/prompter" \
  >"$XDG_DATA_HOME/dbus-1/services/org.gnome.keyring.SystemPrompter.service"
cd "$build"
exec dbus-run-session -- sh -c \
  'printf dravolint | gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec ctest -L keyring --output-on-failure'
