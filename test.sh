#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds everything and runs every test.
source "$(dirname "$0")/scripts/common.sh"
install_missing
build
cd "$BUILD"
ctest --output-on-failure -j"$(nproc)"
