#!/usr/bin/env bash
# Builds Marl and runs a game: ./run.sh [player options] [GAME_DIR]
# With no game folder the bundled demo runs.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh"
cmake -S "$here" -B "$here/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$here/build/release" --target marl_player marl-tool
exec "$here/build/release/player/marl" "$@"
