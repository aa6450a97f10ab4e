#!/usr/bin/env bash
# Set-up and build driver.
#   ./setup.sh run     install what is missing, build (Release) and run the main job (the examples)
#   ./setup.sh test    install what is missing, build with the sanitizers and run every test through CTest
#   ./setup.sh bench   install what is missing, build the benchmarks (Release) and run them
#   ./setup.sh tidy    install clang-tidy if missing and run it over the libraries' sources, on the compile
#                      commands of the sanitized build
#   ./setup.sh fuzz [SECONDS]
#                      install clang and its fuzzer run-time if missing, build the fuzz targets with libFuzzer
#                      (the libraries under the fuzzer's coverage, with the sanitizers) and run each for
#                      SECONDS (60 when left out) from its seeds in the tree; what they find stays in
#                      build/fuzz/corpus/ and a crashing input in build/fuzz/
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(g++ cmake ninja-build pkg-config
          qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql
          libpugixml-dev libfmt-dev uuid-dev libhowardhinnant-date-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          libsqlite3-dev libpq-dev postgresql-15
          locales
          xvfb xauth) # a virtual display: the chart gallery's test runs it as a real X11 window
# (Qt's X11 platform plugin comes with qt6-base-dev.)
# Only for `./setup.sh tidy`; the package brings run-clang-tidy too.
TIDY_PACKAGES=(clang-tidy)
# Only for `./setup.sh fuzz`: the compiler and its fuzzing engine.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# The libraries' folders that clang-tidy goes over (their tests, the examples and the benchmarks it leaves out).
TIDY_FOLDERS=(platform velmora collections runtime sessions parameters studies spinterfaces api providers ui testing
              dbaccess dataobjects vistrel charting collector programs)

# A locale with a decimal comma, so that the tests show the formatter never follows the machine's locale.
TEST_LOCALE=de_DE
TEST_CHARSET=UTF-8

# Parallel jobs for building and testing; set either variable to share the machine.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() { # packages...
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

make_test_locale() {
    # locale -a lists de_DE.UTF-8 as de_DE.utf8.
    local installed
    installed=$(locale -a 2>/dev/null || true)
    grep -qix "${TEST_LOCALE}\.utf-\?8" <<<"$installed" && return 0
    echo "Making the locale ${TEST_LOCALE}.${TEST_CHARSET}"
    as_root localedef -i "$TEST_LOCALE" -f "$TEST_CHARSET" "${TEST_LOCALE}.${TEST_CHARSET}"
}

ASAN_ARGS=(-DCMAKE_BUILD_TYPE=Debug -DTK_SANITIZE=ON -DTK_WERROR=ON)

configure_build() { # dir, extra cmake args...
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir"
}

configure_build_target() { # dir, target, extra cmake args...
    local dir=$1 target=$2; shift 2
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" --target "$target"
}

mode=${1:-run}
install_missing "${PACKAGES[@]}"
case "$mode" in
run)
    configure_build build/release -DCMAKE_BUILD_TYPE=Release -DTK_BUILD_TESTS=OFF
    export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
    ./build/release/examples/loopdemo
    ./build/release/examples/tradingdemo
    ./build/release/examples/tickreplay
    ./build/release/examples/dbroundtrip
    ;;
test)
    make_test_locale
    configure_build build/asan "${ASAN_ARGS[@]}"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
    export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export QT_QPA_PLATFORM=offscreen
    # The database tests' PostgreSQL server, stopped when this script ends, also on failure.
    pg_folder=$(mktemp -d /tmp/tkpg-XXXXXX)
    trap 'tools/pgtestserver.sh stop "$pg_folder"' EXIT
    TK_TEST_POSTGRES=$(tools/pgtestserver.sh start "$pg_folder")
    export TK_TEST_POSTGRES TK_TEST_POSTGRES_FOLDER=$pg_folder
    ctest --test-dir build/asan --output-on-failure
    ;;
bench)
    configure_build build/bench -DCMAKE_BUILD_TYPE=Release -DTK_BUILD_TESTS=OFF -DTK_BUILD_BENCH=ON
    for b in build/bench/bench/*_bench; do "$b"; done
    ;;
tidy)
    install_missing "${TIDY_PACKAGES[@]}"
    # Configuring is enough: it writes the compile commands and the generated headers.
    cmake -S . -B build/asan -G Ninja "${ASAN_ARGS[@]}" >/dev/null
    # A regular expression on the sources' paths: the folders, less any tests/ below them.
    root=$(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$PWD")
    sources="^$root/($(IFS='|'; echo "${TIDY_FOLDERS[*]}"))/(?!(.*/)?tests/).*\.cpp\$"
    # The compile commands are GCC's: clang passes over the warning options it does not have. Plain text in
    # the log: no colours, no count of the warnings it suppressed in each file.
    run-clang-tidy -p build/asan -j "$CMAKE_BUILD_PARALLEL_LEVEL" -quiet -extra-arg=-Wno-unknown-warning-option \
        "$sources" 2>&1 |
        sed -e 's/\x1b\[[0-9;]*m//g' -e '/^[0-9]* warnings\? generated\.$/d'
    ;;
fuzz)
    seconds=${2:-60}
    install_missing "${FUZZ_PACKAGES[@]}"
    # Only what the fuzz targets link: no tests, examples or Qt. Optimised, for more runs a second.
    configure_build_target build/fuzz fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTK_FUZZ=ON -DTK_SANITIZE=ON -DTK_BUILD_TESTS=OFF -DTK_BUILD_EXAMPLES=OFF -DTK_BUILD_QT=OFF -DTK_INSTALL=OFF
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # One line for each target: its name, its program and its seeds.
    while read -r name program seeds; do
        [ -n "$name" ] || continue
        echo "== $name: $seconds s from $seeds"
        mkdir -p "build/fuzz/corpus/$name"
        "$program" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="build/fuzz/$name-" \
            "build/fuzz/corpus/$name" "$seeds"
    done <build/fuzz/fuzz-targets.txt
    ;;
*)
    echo "usage: $0 run|test|bench|tidy|fuzz [SECONDS]" >&2; exit 2 ;;
esac
