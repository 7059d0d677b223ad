#!/usr/bin/env bash
# Installs what is missing, builds Dravolint and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ -x build/dravolint ]; then
  exec build/dravolint "$@"
fi
echo "The desktop window is not built yet in this version; build/dravolint-invoke runs any command from the shell." >&2
exit 1
