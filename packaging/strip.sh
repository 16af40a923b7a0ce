#!/bin/sh
# SPDX-License-Identifier: MIT
# The packages' strip (CMAKE_STRIP of scripts/package.sh): as Debian's
# dh_strip does it, the compiler's notes (.comment, .note) go too.
exec strip --remove-section=.comment --remove-section=.note "$@"
