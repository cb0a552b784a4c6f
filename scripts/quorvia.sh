#!/usr/bin/env bash
# Set-up, build, run and test of Quorvia on Debian 12.
#   scripts/quorvia.sh run    installs what is missing, builds the programs, starts the program on a fresh data folder
#   scripts/quorvia.sh test   installs what is missing, builds everything, runs every test
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=${QUORVIA_BUILD_DIR:-$top/build}
jobs=${QUORVIA_JOBS:-$(nproc)}
# ccache shares its results between clones of the tree in different folders: paths
# below the tree are taken relative to it, and the build folder's own path is not hashed
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

packages=(
  build-essential cmake ninja-build ccache pkg-config lld
  qt6-base-dev libqt6sql6-sqlite libgl-dev qt6-translations-l10n qt6-serialport-dev
  qt6-connectivity-dev
  libsqlite3-dev libsodium-dev sqlite3 pxlib-dev nettle-dev
  libxlsxwriter-dev libfreexl-dev zlib1g-dev libminizip-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-wqy-zenhei xvfb xauth
  libvorbis-dev libogg-dev libfftw3-dev
  qt6-multimedia-dev pulseaudio pulseaudio-utils
  libxcb1-dev papirus-icon-theme libqt6svg6
  poppler-utils cups cups-bsd libcups2-dev
  libxcb-screensaver0-dev xdotool libxcb-xtest0-dev
  python3-nacl python3-xlwt openssl
  clang libclang-rt-14-dev libclang-14-dev openbox
  trayer x11-utils wmctrl
  gdb
)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# configure_in DIR OPT [cmake options...]
# Optimised at OPT, with line tables only (-g1): enough for the sanitizers' and a
# crash's file:line, and it compiles and links a third faster than full debug
# information.
configure_in() {
  local dir=$1 opt=$2
  shift 2
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$opt -g1 -DNDEBUG" "$@" >/dev/null
}

# build_in DIR OPT [cmake options...]: everything of the build
build_in() {
  configure_in "$@"
  cmake --build "$1" -j"$jobs"
}

# The plain build's options, the same for both commands, so that they share one build
# folder: the test command after the run command builds only what the run left out.
# Warnings are errors; the benchmarks, which no stage runs, are left out (a
# developer's build has them: -DQUORVIA_BENCH=ON, the default).
plain_options=(-DQUORVIA_WERROR=ON -DQUORVIA_BENCH=OFF)

build_all() { build_in "$build" -O2 "${plain_options[@]}"; }

# What the run command runs, and what they need (the template database, the shipped
# files, the media module): the program, the updater Renovo and the reader program it
# starts. Not the test, fuzz and benchmark programs, which are three fifths of a build.
run_targets=(quorvia renovo quorvia-pxread)
build_programs() {
  configure_in "$build" -O2 "${plain_options[@]}"
  cmake --build "$build" -j"$jobs" --target "${run_targets[@]}"
}

# Every failure fails the run: a test is never run again to pass. Each test program
# runs as a few shards of one process each (qv_test_folder); the real-X tests
# (label realx) run in their own stage.
run_tests() {
  ctest --test-dir "$1" --output-on-failure --no-tests=error -j"$jobs" -LE realx
}

# The number grab and the order-page capture against a real X server: they time real
# key presses and copies, so they run here on their own, one after the other.
# The random-input run (MonkeyOnX) runs under the sanitizers only.
run_x_tests() {
  QUORVIA_REAL_X_TESTS=1 ctest --test-dir "$1" --output-on-failure --no-tests=error -j1 -L realx -E '^realx\.MonkeyOnX$'
}

# Under the sanitizers the pastes on a real X server run again: a paste that reads past
# what the clipboard holds is found there even where it does not crash. Then the
# random-input run of the program (about 2 minutes, QUORVIA_MONKEY_SECONDS; a fixed seed
# unless QUORVIA_MONKEY_SEED names one): its seed is printed from the test's log.
run_x_sanitized_tests() {
  local status=0
  QUORVIA_REAL_X_TESTS=1 ctest --test-dir "$1" --output-on-failure --no-tests=error -j1 -L realx \
    -R '^realx\.(PasteOnX|MonkeyOnX)$' || status=$?
  grep -h '^monkey: \(seed\|ran\)' "$1/Testing/Temporary/LastTest.log" 2>/dev/null | sort -u || true
  return $status
}

# The sanitizer build is a clang build: AddressSanitizer and UndefinedBehaviorSanitizer
# on everything, the libFuzzer programs (QUORVIA_FUZZ) linked beside the tests. A
# folder configured with another compiler starts afresh.
build_sanitized() {
  local dir=$1
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++' "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  local san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  # -O1, as the sanitizers' own guides advise: instrumented code compiles a third
  # faster than at -O2 and still runs at nearly the same speed. The test programs'
  # own files at -O0: instrumented, they compile in half the time of -O1, and the
  # suite, whose time goes into the code under test, takes a fifth longer.
  CC=clang CXX=clang++ build_in "$dir" -O1 -DQUORVIA_WERROR=ON -DQUORVIA_BENCH=OFF -DQUORVIA_FUZZ=ON \
    -DQUORVIA_TEST_OPT=-O0 \
    -DCMAKE_CXX_FLAGS="$san" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
}

# Each libFuzzer program of the build (the list CMake writes, fuzz-targets.txt) runs
# for a fixed time from its seed corpus in the tree, with leak detection, two at a
# time; new inputs go to a scratch folder. A crash, a failed check, a leak or a hang
# fails the run and leaves the input that did it in that folder.
fuzz_seconds=${QUORVIA_FUZZ_SECONDS:-20}
run_fuzzers() {
  local dir=$1 scratch
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvia-fuzz.XXXXXX")
  [ -s "$dir/fuzz-targets.txt" ] || { echo "no fuzz targets listed in $dir/fuzz-targets.txt" >&2; return 1; }
  export scratch fuzz_seconds
  local failed=0
  # leaks are found here too: an input that makes a reader lose memory fails the run
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 xargs -P "$jobs" -L 1 bash -c '
    name=$(basename "$0"); mkdir -p "$scratch/$name"
    # after the corpus: the options of the target (-dict=, -max_len=)
    if "$0" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
         -artifact_prefix="$scratch/$name/" "${@:2}" "$scratch/$name" "$1" >"$scratch/$name.log" 2>&1; then
      echo "   $name: $(grep -o "stat::number_of_executed_units: *[0-9]*" "$scratch/$name.log" | grep -o "[0-9]*$") runs"
    else
      echo "== $name FAILED; its log:"; tail -n 60 "$scratch/$name.log"; exit 255
    fi' <"$dir/fuzz-targets.txt" || failed=1
  if ((failed)); then
    echo "== a fuzz target failed; the inputs are in $scratch" >&2
    return 1
  fi
  rm -rf "$scratch"
}

# children_cpu: the CPU seconds (user and system) of every finished child of this
# shell so far, from bash's `times`. It must run in this shell itself: a command
# substitution is a new process whose children are none of these, so `times` writes
# to a file here and only the sum is read back in a substitution.
times_file=$(mktemp)
children_cpu() {
  times >"$times_file"
  cpu_read=$(awk 'NR == 2 {
    n = split($0, f, " "); s = 0
    for (i = 1; i <= n; i++) { split(f[i], p, "m"); s += p[1] * 60 + p[2] }
    printf "%d", s }' "$times_file")
}

# stage NAME COMMAND...: runs one stage and prints how long it took, on the clock and
# in CPU seconds (which a shared machine's load does not change much), so that every
# log shows where the time goes; the times are summed up again at the end.
stage_times=()
stage() {
  local name=$1 start=$SECONDS cpu_start
  children_cpu
  cpu_start=$cpu_read
  shift
  echo "== $name ..."
  "$@"
  children_cpu
  local took=$((SECONDS - start)) cpu=$((cpu_read - cpu_start))
  stage_times+=("$(printf '%-18s %4d:%02d %7d CPU s' "$name" $((took / 60)) $((took % 60)) "$cpu")")
  echo "== $name took $((took / 60)) min $((took % 60)) s, $cpu CPU s"
}

# The plain and the sanitizer build take about 8 GB of disk together; a disk that
# fills up stops the build with "No space left on device", so the log says first
# how much there is.
report_space() {
  local free_kb
  free_kb=$(df -Pk "$top" | awk 'NR == 2 { print $4 }')
  echo "== free disk space: $((free_kb / 1048576)) GB"
  if ((free_kb < 10 * 1048576)); then
    echo "== warning: less than 10 GB free; the builds need about 8 GB" >&2
  fi
}

print_stage_times() {
  echo "== time per stage (min:s on the clock, CPU seconds)"
  printf '   %s\n' "${stage_times[@]}"
}

case "${1:-}" in
  run)
    stage install install_missing
    stage build build_programs
    print_stage_times
    rm -f "$times_file"
    data="$top/run-data/$(date +%Y%m%d-%H%M%S)"
    mkdir -p "$data"
    echo "Program folder: $data"
    export QUORVIA_HOME="$data"
    if [ -z "${DISPLAY:-}" ]; then
      exec xvfb-run -a -s "-screen 0 1280x800x24" "$build/bin/quorvia"
    fi
    exec "$build/bin/quorvia"
    ;;
  test)
    # the times are printed also when a stage fails
    trap 'print_stage_times; rm -f "$times_file"' EXIT
    report_space
    stage install install_missing
    stage build build_all
    stage tests run_tests "$build"
    stage "X tests" run_x_tests "$build"
    # the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, built
    # by clang, and then the fuzz targets
    asan_dir=${QUORVIA_ASAN_BUILD_DIR:-$top/build-asan}
    stage "sanitizer build" build_sanitized "$asan_dir"
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    stage "sanitizer tests" run_tests "$asan_dir"
    stage "sanitizer X tests" run_x_sanitized_tests "$asan_dir"
    stage fuzz run_fuzzers "$asan_dir"
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
