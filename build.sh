#!/usr/bin/env bash
# Sets the machine up, builds the plug-in (Release), installs it for CLAP and VST3
# hosts and renders a short demo through the CLAP interface to build/demo.wav.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

./scripts/setup
# CI stops at any warning in our code; elsewhere the build goes on. Passed every time,
# so an existing build folder follows the environment.
werror="$([[ "${CI:-}" == true ]] && echo ON || echo OFF)"
cmake --preset release -DRAVELINO_WERROR="$werror" >/dev/null
cmake --build --preset release

mkdir -p "$HOME/.clap" "$HOME/.vst3"
cp build/release/Ravelino.clap "$HOME/.clap/Ravelino.clap"
rm -rf "$HOME/.vst3/Ravelino.vst3"
cp -r build/release/Ravelino.vst3 "$HOME/.vst3/Ravelino.vst3"
echo "installed $HOME/.clap/Ravelino.clap and $HOME/.vst3/Ravelino.vst3"

if [[ -x build/release/tools/ravelino-host ]]; then
  build/release/tools/ravelino-host render build/release/Ravelino.clap build/demo.wav \
    --rate 48000 --block 256 --seconds 3 --notes "0:60:2.5,0:64:2.5,0:67:2.5"
  echo "rendered build/demo.wav"
fi
