#!/usr/bin/env bash
# Installs what is missing, builds, and starts the simulator:
#   ./run.sh            starts ORBFINE
#   ./run.sh ORBWIDE    starts ORBWIDE
source "$(dirname "$0")/scripts/common.sh"
program="${1:-ORBFINE}"
case "$program" in ORBFINE|ORBWIDE) ;; *) echo "usage: $0 [ORBFINE|ORBWIDE]" >&2; exit 2 ;; esac
install_missing
build --target "$program"
exec "$BUILD/$program"
