#!/usr/bin/env bash
# Sets up the machine (tools/setup.sh) and runs every test tier:
#   native   GoogleTest under ASan/UBSan           (build/native, ctest)
#   fuzz     each libFuzzer target for a short, fixed time (build/fuzz)
#   windows  the i686 deliverables and Wine test programs (build/windows)
#   wine     the built programs under Wine         (build/windows, ctest)
# Ends with one line "N passed, N failed" and exits non-zero when anything failed.
# NUMORA_FUZZ_SECONDS (default 30) sets each fuzz target's time; NUMORA_JOBS (default 2) the
# parallel jobs of builds and native tests.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
fuzz_seconds=${NUMORA_FUZZ_SECONDS:-30}
jobs=${NUMORA_JOBS:-2}
logs=$root/build/test-logs
passed=0
failed=0
results=()

if ! bash tools/setup.sh; then
  echo "setup failed"
  echo "0 passed, 1 failed"
  exit 1
fi
mkdir -p "$logs"

# tier NAME PASSED FAILED SECONDS [NOTE]
tier() {
  passed=$((passed + $2))
  failed=$((failed + $3))
  results+=("$(printf '%-8s %4d passed %4d failed %5ds %s' "$1" "$2" "$3" "$4" "${5:-}")")
  echo "== $1: $2 passed, $3 failed (${4}s) ${5:-}"
}

# build PRESET [TARGET]: configure and build, keeping on after errors; the log is in $logs.
build() {
  local log=$logs/build-$1.log
  echo "== building preset $1"
  if cmake --preset "$1" >"$log" 2>&1 &&
     cmake --build --preset "$1" -j "$jobs" ${2:+--target "$2"} -- -k 0 >>"$log" 2>&1; then
    return 0
  fi
  echo "-- build of preset $1 failed; the errors of $log:"
  grep -E -A4 'FAILED:|error:|CMake Error' "$log" | head -n 80
  return 1
}

# ctest_tier NAME BUILD_DIR PARALLEL: runs ctest and adds its counts.
ctest_tier() {
  local name=$1 dir=$2 start=$SECONDS log=$logs/ctest-$1.log build_failed=${4:-0}
  # A hung test fails after 5 minutes (Wine test modules set their own limit).
  ctest --test-dir "$dir" --output-on-failure -j "$3" --timeout 300 2>&1 | tee "$log" |
    grep -v -E '^ +Start |Passed +[0-9.]+ sec$' || true
  local line total fails
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -n "$line" ]; then
    fails=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  else
    fails=0 total=0
    grep -q 'No tests were found' "$log" || fails=1  # ctest itself failed
  fi
  tier "$name" $((total - fails)) $((fails + build_failed)) $((SECONDS - start)) \
    "$([ "$build_failed" = 1 ] && echo '(build failed)')"
}

# --- native ---
start=$SECONDS
build native
native_build=$?
echo "   built in $((SECONDS - start))s"
ctest_tier native build/native "$jobs" $((native_build != 0))

# --- fuzz ---
start=$SECONDS
if [ -f tests/fuzz/CMakeLists.txt ]; then
  fuzz_pass=0 fuzz_fail=0
  # Only the fuzz targets (and what they need), not the whole tree again under clang.
  build fuzz tests/fuzz/all || fuzz_fail=1
  mapfile -t targets < <(find build/fuzz/tests/fuzz -type f -perm -u+x ! -path '*/CMakeFiles/*' \
                           -exec grep -l LLVMFuzzerTestOneInput {} + 2>/dev/null | sort)
  for bin in "${targets[@]}"; do
    name=$(basename "$bin")
    corpus=build/fuzz/corpus/$name
    mkdir -p "$corpus" build/fuzz/artifacts
    if [ -d "tests/fuzz/corpus/$name" ]; then cp -r "tests/fuzz/corpus/$name/." "$corpus"; fi
    log=$logs/fuzz-$name.log
    # -timeout: an input that runs 20 s counts as a hang and is saved as an artifact.
    if timeout $((fuzz_seconds + 120)) "$bin" -max_total_time="$fuzz_seconds" -timeout=20 \
         -artifact_prefix="build/fuzz/artifacts/$name-" "$corpus" >"$log" 2>&1; then
      fuzz_pass=$((fuzz_pass + 1))
      echo "   fuzz $name: ok, $(grep -o -E 'Done [0-9]+ runs in [0-9]+ second' "$log" | tail -n 1)"
    else
      fuzz_fail=$((fuzz_fail + 1))
      echo "   fuzz $name: FAILED; end of $log:"
      tail -n 60 "$log"
    fi
  done
  [ ${#targets[@]} -gt 0 ] || echo "   no fuzz targets found in build/fuzz"
  tier fuzz $fuzz_pass $fuzz_fail $((SECONDS - start))
else
  tier fuzz 0 0 0 "(no tests/fuzz yet)"
fi

# --- windows + wine ---
start=$SECONDS
build windows
windows_build=$?
tier windows 0 $((windows_build != 0)) $((SECONDS - start)) \
  "$([ $windows_build = 0 ] && echo '(deliverables built)')"
# Wine tests run one at a time: each has its own prefix and display, but key timing under
# load is not what they test.
ctest_tier wine build/windows 1

echo
echo "== summary"
printf '   %s\n' "${results[@]}"
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
