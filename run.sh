#!/usr/bin/env bash
# Builds curvequant and starts it.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

install_packages "${BUILD_PACKAGES[@]}"
build_preset default
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "curvequant is built (build/curvequant) but there is no display to show its window on: DISPLAY is not set." >&2
  exit 1
fi
exec build/curvequant
