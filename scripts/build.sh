#!/usr/bin/env bash
# Configures and builds Cadastro in build/ (or the folder given as $1), with
# any further arguments handed to CMake.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
shift || true
jobs=${CADASTRO_JOBS:-$(nproc)}
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
