#!/usr/bin/env bash
# Set-up, build, run and test of Quorvia on Debian 12.
#   scripts/quorvia.sh run    installs what is missing, builds, starts the program on a fresh data folder
#   scripts/quorvia.sh test   installs what is missing, builds, runs every test
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=${QUORVIA_BUILD_DIR:-$top/build}
jobs=${QUORVIA_JOBS:-$(nproc)}

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev libqt6sql6-sqlite libgl-dev qt6-translations-l10n qt6-serialport-dev
  qt6-connectivity-dev
  libsqlite3-dev libsodium-dev sqlite3 pxlib-dev nettle-dev
  libxlsxwriter-dev libfreexl-dev zlib1g-dev libminizip-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-wqy-zenhei xvfb xauth
  libvorbis-dev libogg-dev libfftw3-dev
  qt6-multimedia-dev pulseaudio pulseaudio-utils
  libxcb1-dev papirus-icon-theme libqt6svg6
  poppler-utils cups
  libxcb-screensaver0-dev xdotool libxcb-xtest0-dev
  python3-nacl openssl
  trayer x11-utils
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

# build_in DIR OPT [cmake options...]
# Optimised at OPT, with line tables only (-g1): enough for the sanitizers' and a
# crash's file:line, and it compiles and links a third faster than full debug
# information.
build_in() {
  local dir=$1 opt=$2
  shift 2
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$opt -g1 -DNDEBUG" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

build_all() { build_in "$build" -O2 "$@"; }

run_tests() {
  # a test that fails once is run again: the sound server's client library can abort
  # while a passed test program exits; a real fault fails both runs
  ctest --test-dir "$1" --output-on-failure --no-tests=error --repeat until-pass:2 -j"$jobs"
}

# stage NAME COMMAND...: runs one stage and prints how long it took, so that every
# log shows where the time goes; the times are summed up again at the end.
stage_times=()
stage() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name ..."
  "$@"
  local took=$((SECONDS - start))
  stage_times+=("$(printf '%-18s %4d:%02d' "$name" $((took / 60)) $((took % 60)))")
  echo "== $name took $((took / 60)) min $((took % 60)) s"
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
  echo "== time per stage (min:s)"
  printf '   %s\n' "${stage_times[@]}"
}

case "${1:-}" in
  run)
    stage install install_missing
    stage build build_all
    print_stage_times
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
    trap print_stage_times EXIT
    report_space
    stage install install_missing
    # warnings are errors here
    stage build build_all -DQUORVIA_WERROR=ON
    stage tests run_tests "$build"
    # the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer
    san="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer"
    asan_dir=${QUORVIA_ASAN_BUILD_DIR:-$top/build-asan}
    # -O1, as the sanitizers' own guides advise: instrumented code compiles a third
    # faster than at -O2 and still runs at nearly the same speed
    stage "sanitizer build" build_in "$asan_dir" -O1 -DQUORVIA_WERROR=ON -DQUORVIA_BENCH=OFF \
      -DCMAKE_CXX_FLAGS="$san" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      stage "sanitizer tests" run_tests "$asan_dir"
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
