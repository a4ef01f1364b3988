#!/usr/bin/env bash
# Sets the machine up, builds the plug-in twice (Release, and with Address- and
# UndefinedBehaviorSanitizer), runs every test of both builds and sums them up.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

./scripts/setup || exit 1
jobs="$(nproc)"
passed=0
failed=0
# CI stops at any warning in our code; elsewhere the build goes on. Passed every time,
# so an existing build folder follows the environment.
werror="$([[ "${CI:-}" == true ]] && echo ON || echo OFF)"

run_preset() {
  local preset="$1" log
  cmake --preset "$preset" -DRAVELINO_WERROR="$werror" >/dev/null || return 1
  cmake --build --preset "$preset" -j "$jobs" || return 1
  log="build/ctest-$preset.log"
  (cd "build/$preset" && ctest -j "$jobs" --output-on-failure) 2>&1 | tee "$log"
  local line total fails
  line="$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)"
  if [[ -z "$line" ]]; then
    grep -q 'No tests were found' "$log" && return 0
    return 1
  fi
  fails="$(sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/' <<<"$line")"
  total="$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")"
  passed=$((passed + total - fails))
  failed=$((failed + fails))
}

status=0
run_preset release || status=1
run_preset asan || status=1

echo "$passed passed, $failed failed"
if ((status != 0 || failed != 0)); then
  exit 1
fi
