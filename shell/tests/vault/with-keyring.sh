#!/usr/bin/env bash
# Runs a command against a private, unlocked GNOME Keyring. Call it inside dbus-run-session:
# the keyring lives in a throwaway HOME with a password drawn for this run, which the tests read
# from QUILLMOOR_TEST_KEYRING_PASSWORD to unlock it again after locking it.
set -euo pipefail
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "with-keyring.sh: no D-Bus session; run it inside dbus-run-session" >&2
  exit 2
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_RUNTIME_DIR=$home/run XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config
mkdir -m 0700 "$XDG_RUNTIME_DIR"
QUILLMOOR_TEST_KEYRING_PASSWORD=$(head -c 18 /dev/urandom | base64)
export QUILLMOOR_TEST_KEYRING_PASSWORD
eval "$(printf '%s' "$QUILLMOOR_TEST_KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
"$@"
