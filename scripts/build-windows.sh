#!/usr/bin/env bash
# Builds the Windows modules, 32-bit and 64-bit, with Debian's mingw-w64 and
# puts them into the one Tolmer.vst3 bundle beside the Linux module:
#   Tolmer.vst3/Contents/x86-win/Tolmer.vst3      (32-bit)
#   Tolmer.vst3/Contents/x86_64-win/Tolmer.vst3   (64-bit)
#   Tolmer.vst3/Contents/x86_64-linux/Tolmer.so   (scripts/setup.sh)
#   Tolmer.vst3/Contents/Resources                (shared)
# then checks both DLLs' exports, imports and machine, and runs the tests of
# both widths under Wine: the 64-bit ones with wine64, the 32-bit ones with
# the 32-bit Wine (natively where the kernel runs 32-bit code, else through
# qemu-i386). Installs what it needs from Debian.
#
#   scripts/build-windows.sh [--no-tests]
#
# TOLMER_BUNDLE_DIR: the bundle (default build/Tolmer.vst3, Linux's);
# TOLMER_WINDOWS_BUILD: the build folders' parent (default build-windows);
# TOLMER_WINDOWS_JOBS: parallel jobs (default: the number of cores); test
# programs run natively under Wine twice as many at once.
# Each step's time, a failed one's too, goes to $TOLMER_WINDOWS_BUILD/timings.txt;
# the logs of this run to $TOLMER_WINDOWS_BUILD/logs/, those of the two runs
# before to logs.1/ and logs.2/.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

runTests=1
[ "${1:-}" = "--no-tests" ] && runTests=0

bundle="$(realpath -m "${TOLMER_BUNDLE_DIR:-build/Tolmer.vst3}")"
work="$(realpath -m "${TOLMER_WINDOWS_BUILD:-build-windows}")"
jobs="${TOLMER_WINDOWS_JOBS:-$(nproc)}"
# Test programs under Wine wait for its server, its timers and windows for
# much of their time: one per core left the cores over half idle.
testJobs=$((2 * jobs))
logs="$work/logs"
mkdir -p "$work"
rm -rf "$logs.2"
[ -d "$logs.1" ] && mv "$logs.1" "$logs.2"
[ -d "$logs" ] && mv "$logs" "$logs.1"
mkdir -p "$logs"
timings="$work/timings.txt"
: >"$timings"

# step <name> <what it does> <command...>: runs the command (a failure of any
# command in it fails the step), says what it is doing and notes its time;
# a failed step is named with its logs, and the script stops.
step() {
    local name="$1" doing="$2"
    shift 2
    local start=$SECONDS status=0
    echo "== $name: $doing ($(date +%T))"
    set +e
    (set -e; "$@")
    status=$?
    set -e
    if [ "$status" -ne 0 ]; then
        echo "$name: FAILED after $((SECONDS - start)) s" | tee -a "$timings"
        echo "build-windows.sh: step \"$name\" failed; its logs are in $logs" >&2
        exit "$status"
    fi
    echo "$name: $((SECONDS - start)) s" | tee -a "$timings"
}

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# apt-get that waits for another apt's lock (aptGetWaiting).
. scripts/apt-wait.sh

wine32=/usr/lib/wine/wine
wine64=/usr/lib/wine/wine64
binfmt=/proc/sys/fs/binfmt_misc

install() {
    local packages=(cmake make ccache g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
        binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 googletest wine wine64 locales)
    if [ "$runTests" = 1 ]; then
        # The 32-bit Wine (i386 packages), and qemu-i386 where the kernel
        # cannot run it.
        if ! dpkg --print-foreign-architectures | grep -qx i386; then
            $SUDO dpkg --add-architecture i386
        fi
        # The 32-bit Direct2D of Wine draws through the 32-bit OpenGL.
        packages+=(wine32:i386 libgl1:i386 libgl1-mesa-dri:i386 qemu-user-static xvfb xauth)
    fi
    aptGetWaiting update -qq >"$logs/apt.log" 2>&1 || { tail -n 30 "$logs/apt.log"; return 1; }
    aptGetWaiting install -y -qq --no-install-recommends "${packages[@]}" >>"$logs/apt.log" 2>&1 ||
        { tail -n 30 "$logs/apt.log"; return 1; }
}

# How this machine runs 32-bit programs, written to $work/32bit, and why:
# natively where the kernel runs them (tried first), else through qemu
# (binfmt_misc hands them to qemu-i386-static: the one change to the machine
# this script makes, and only where the kernel cannot run them). A qemu-i386
# entry that something else left in binfmt_misc would take every 32-bit
# program, and narrow the 32-bit tests to the qemu subset, even where the
# kernel runs them: while native code is tried, and for the whole run where it
# works, that entry is switched off (and on again when the script ends).
# Fails, naming what is missing, where neither works.
# (The steps run in subshells: the switch is noted in a file.)
qemuEntryOff="$work/qemu-i386-entry-off"
rm -f "$qemuEntryOff"
restoreQemuEntry() {
    if [ -e "$qemuEntryOff" ]; then
        echo 1 | $SUDO tee "$binfmt/qemu-i386" >/dev/null || true
        rm -f "$qemuEntryOff"
    fi
}
find32bit() {
    local entry=0
    if [ -e "$binfmt/qemu-i386" ] && grep -qx enabled "$binfmt/qemu-i386"; then
        entry=1
        echo 0 | $SUDO tee "$binfmt/qemu-i386" >/dev/null && : >"$qemuEntryOff"
    fi
    if "$wine32" --version >/dev/null 2>&1; then
        echo native >"$work/32bit"
        if [ "$entry" = 1 ]; then
            echo "32-bit programs run natively: the kernel runs 32-bit code (the qemu-i386 entry in" \
                "$binfmt, left by another program, is switched off until this script ends)"
        else
            echo "32-bit programs run natively: the kernel runs 32-bit code"
        fi
        return 0
    fi
    restoreQemuEntry
    local why="the kernel runs no 32-bit code (the 32-bit Wine, $wine32, does not start natively)"
    if [ "$entry" = 0 ]; then
        [ -e "$binfmt/register" ] || $SUDO mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || true
        if [ ! -e "$binfmt/register" ]; then
            echo "The 32-bit tests cannot run here: $why, and binfmt_misc ($binfmt) cannot be mounted to" \
                "hand them to qemu-i386 (run with --no-tests to build only)."
            return 1
        fi
        printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' |
            $SUDO tee "$binfmt/register" >/dev/null
    fi
    echo qemu >"$work/32bit"
    if ! QEMU_RESERVED_VA=$reservedVa "$wine32" --version >/dev/null 2>&1; then
        echo "The 32-bit Wine ($wine32) does not start through qemu-i386 either: the 32-bit tests cannot run."
        return 1
    fi
    echo "32-bit programs run through qemu-i386-static: $why; binfmt_misc hands them to qemu" \
        "($([ "$entry" = 1 ] && echo "its entry was there already" || echo "entry registered now"))"
}
# 32-bit Wine under qemu needs the guest's address space reserved up front
# (the environment form of `qemu-i386 -R`): without it Wine cannot map its
# shared user data and every 32-bit program fails. Ignored where 32-bit
# programs run natively.
reservedVa=0x81000000

# build <arch folder> <toolchain> <targets...>
build() {
    local dir="$work/$1" toolchain="$2" name="$1"
    shift 2
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTOLMER_WERROR=ON -DTOLMER_UNITY_BUILD=ON \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" -DTOLMER_BUNDLE_DIR="$bundle" \
        -DTOLMER_BUILD_TESTS="$runTests" >"$logs/$name.configure.log" 2>&1 ||
        { tail -n 30 "$logs/$name.configure.log"; return 1; }
    cmake --build "$dir" -j"$jobs" --target "$@" >"$logs/$name.build.log" 2>&1 ||
        { grep -E "error|warning" "$logs/$name.build.log" | head -n 40; return 1; }
    # No warning passes, even from the resource compiler or the linker.
    if grep -E "warning" "$logs/$name.build.log"; then return 1; fi
}

# checkModule <objdump> <dll> <format> <exports...>: the machine the module
# is built for (its class names follow from it: "Tolmer (32 bit)" on pei-i386,
# "Tolmer (64 bit)" on pei-x86-64, which the tests check in the loaded
# module), exactly these exports, and only the system DLLs below imported:
# no runtime DLL beside the module, and no Direct2D, DirectWrite or WIC (they
# are loaded when an editor opens).
checkModule() {
    local objdump="$1" dll="$2" format="$3"
    shift 3
    local dump expected actual imports allowed
    dump="$("$objdump" -p "$dll")"
    actual="$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | awk '/\]/ && NR > 1 {print $NF}' | sort)"
    expected="$(printf '%s\n' "$@" | sort)"
    if [ "$actual" != "$expected" ]; then
        echo "$dll exports:"; echo "$actual"; echo "expected:"; echo "$expected"; return 1
    fi
    imports="$(awk '/DLL Name:/ {print tolower($3)}' <<<"$dump" | sort -u)"
    allowed="advapi32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll user32.dll"
    local import
    for import in $imports; do
        case " $allowed " in
            *" $import "*) ;;
            *) echo "$dll imports $import (allowed: $allowed)"; return 1 ;;
        esac
    done
    grep -q "file format $format\$" <<<"$dump" || { echo "$dll is not $format"; return 1; }
    echo "$(basename "$(dirname "$dll")")/$(basename "$dll"): $format, exports $(tr '\n' ' ' <<<"$actual"), imports $(tr '\n' ' ' <<<"$imports")"
}

trap restoreQemuEntry EXIT
step "install" "Windows compilers, Wine; for the tests the i386 architecture and its Wine, qemu-user-static, Xvfb (apt, 1-5 minutes)" install
[ "$runTests" = 1 ] && step "32-bit programs" "how this machine runs them" find32bit

# The 32-bit tests with the 32-bit Wine. Natively, the programs of the label
# "module" run (below).
# Through qemu-i386 (10 to 500 times slower, floating-point code the most) Wine cannot handle a processor
# fault that it expects ("segv_handler Got unexpected trap -1": qemu hands its
# signal handler no trap number), so each path where Wine or the C runtime
# catches one crashes: locale look-ups, some of the loader's checks, a
# GoogleTest skip or failure (its message goes to OutputDebugString), and
# Wine's Direct2D set-up in some processes (after its Vulkan probe, in its
# OpenGL one: "qemu: uncaught target signal 11"). There the module's own tests
# of audio, state and the editor's opening run (the design's own build is the
# 32-bit one): the plug-in driven through the test host, whole blocks
# rendered against the committed render, its threads, a host tearing it down
# from inside the calls of its timer, its editor opened in a host window, and
# the module unloaded and loaded again; only those are built. Floating-point
# code runs 100 to 500 times slower there: the comparison of every pair of
# presets' spectra (two minutes there, a second natively), which shows the
# design rather than the build, runs on Linux and in the 64-bit tests.
qemuTests32=(Processor Controller Link Allocation AmpWholePlugin ReferenceRender Threading
    HostTeardown ModuleReload WindowsModule WindowsSmoke)
qemuTestPattern32="^test_plugin_($(IFS='|'; echo "${qemuTests32[*]}"))Test\$"
# The cases of those programs left out through qemu, each with why
# (GoogleTest's names; they run natively and in the 64-bit tests): those that
# cannot run there, whose part stays shown by
# WindowsSmoke.EditorOpensInAHostWindowAndCloses (the editor opens and draws
# in a host window) and ModuleReload.FiveLoadsPlayedWithoutTheEditor (the
# module reloaded); and the link's tables of settings and hosts, which play
# hundreds of blocks (eight minutes there, seconds natively) through the
# same report code as the host cases of Hosts/EveryHost, which run.
qemuSkipped32=(
    "ModuleReload.FiveLoadsEachWithTheEditorOpened: Wine's Direct2D set-up crashes in its OpenGL probe"
    "ModuleReload.ClassesLeftRegisteredAreReplaced: Wine's Direct2D set-up crashes in its OpenGL probe"
    "ThreadingTest.EditorReadsTheBusWordWhileTheFirstBlockDerivesIt: Wine's Direct2D set-up (an editor opened off screen) crashes in its OpenGL probe"
    "Places/EditorUnderEngineCallsTest.TheEditorFollowsOnItsOwnThread/OffScreen: Wine's Direct2D set-up (an editor opened off screen) crashes in its OpenGL probe"
    "BothSettingsBothPhases/AutomatedLatency.*: time (two minutes through qemu)"
    "Settings/LazyHost.*: time (six minutes through qemu)"
)
qemuFilter32="-$(printf '%s\n' "${qemuSkipped32[@]}" | cut -d: -f1 | paste -sd:)"

# Natively the 32-bit run drives the 32-bit module, the design's own build,
# as hosts load it: every program under tests/plugin/ (audio, state, the
# editor in a window, threads, host orders, unload and reload) and the
# Windows platform layer's own programs (Windows*Test), the target
# tolmer_module_tests and the label "module". The layers' own tests run in
# the 64-bit run and on Linux: in 32-bit they would compile and run the same
# code once more (4 of CI's minutes on 2 cores).
targets=(tolmer_vst3)
targets32=(tolmer_vst3)
if [ "$runTests" = 1 ]; then
    targets=(all)
    targets32=(tolmer_vst3 tolmer_module_tests)
    if [ "$(cat "$work/32bit")" = qemu ]; then
        targets32=(tolmer_vst3)
        for name in "${qemuTests32[@]}"; do targets32+=("test_plugin_${name}Test"); done
    fi
fi
step "build x86_64" "the 64-bit module and its tests (2 cores, empty cache: 4.5 minutes; log: $logs/x86_64.build.log)" \
    build x86_64 x86_64-w64-mingw32.cmake "${targets[@]}"
step "build x86" "the 32-bit module and the tests that run (2 cores, empty cache: 2.5 minutes; log: $logs/x86.build.log)" \
    build x86 i686-w64-mingw32.cmake "${targets32[@]}"
step "check x86_64" "exports and imports" checkModule x86_64-w64-mingw32-objdump \
    "$bundle/Contents/x86_64-win/Tolmer.vst3" pei-x86-64 InitDll ExitDll GetPluginFactory
step "check x86" "exports and imports" checkModule i686-w64-mingw32-objdump \
    "$bundle/Contents/x86-win/Tolmer.vst3" pei-i386 InitDll ExitDll GetPluginFactory _GetPluginFactory@0

[ "$runTests" = 1 ] || exit 0

if [ "$(cat "$work/32bit")" = qemu ]; then export QEMU_RESERVED_VA=$reservedVa; fi

# A Wine prefix of our own, one wineserver for all test programs, and
# generated locales (no change to the system): ja_JP.UTF-8 and en_US.UTF-8,
# from which Wine takes the user's locale in the user-locale test. (The
# cases under a German numeric locale need none: the Windows C runtime holds
# its own locales, and knows German as de_DE.)
# Debian's 64-bit Wine is /usr/lib/wine/wine64; /usr/bin/wine picks the
# 32-bit one when it is installed. Wine's errors are kept in the logs.
export WINELOADER="$wine64"
export WINEPREFIX="$work/wineprefix"
export WINEDEBUG=fixme-all
# No debugger for a crash (it would wait for one): the process just ends.
export WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe="
export LOCPATH="$work/locales"
stopWine() { wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true; }
trap 'stopWine; restoreQemuEntry' EXIT

# The prefix is kept from the last run when it is whole (made by this Wine,
# both its 64-bit and its 32-bit system folders filled); else it is made anew.
prefixStamp() { echo "$("$wine64" --version) $(cat "$work/32bit")"; }
prefixWhole() {
    [ -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ] &&
        [ -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]
}
prefix() {
    mkdir -p "$LOCPATH"
    local locale
    for locale in ja_JP en_US; do
        # localedef's status counts its warnings too: the folder is what counts.
        [ -d "$LOCPATH/$locale.UTF-8" ] || localedef -i "$locale" -f UTF-8 "$LOCPATH/$locale.UTF-8" >/dev/null 2>&1 || true
        [ -d "$LOCPATH/$locale.UTF-8" ] || { echo "localedef could not make $locale.UTF-8 in $LOCPATH"; return 1; }
    done
    if prefixWhole && [ "$(cat "$WINEPREFIX/.tolmer-stamp" 2>/dev/null)" = "$(prefixStamp)" ]; then
        echo "the prefix of the last run is whole: kept"
        return 0
    fi
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineserver -p >/dev/null 2>&1
    "$wine64" wineboot -i >"$logs/wineboot.log" 2>&1 || { tail -n 30 "$logs/wineboot.log"; return 1; }
    # Everything it started has ended, its files written.
    stopWine
    # wineboot succeeds even where its 32-bit half could not run.
    if ! prefixWhole; then
        echo "The Wine prefix has no 32-bit system folder (syswow64/kernel32.dll is missing): the 32-bit Wine" \
            "failed while wineboot made it ($(cat "$work/32bit"); see $logs/wineboot.log)."
        return 1
    fi
    prefixStamp >"$WINEPREFIX/.tolmer-stamp"
}
step "wine prefix" "a Wine prefix with its 32-bit half (kept from the last run when whole; on 2 cores about 15 s when made)" prefix

# Runs a command on a virtual X display of our own, with a wineserver started
# on it: Wine's Direct2D draws through the display, the editor's window tests
# need a screen that holds the view at 200 %, and Wine's desktop keeps the
# screen size of the display its server started with.
withDisplay() {
    stopWine
    xvfb-run -a -s "-screen 0 1920x1200x24" bash -c \
        'wineserver -p >/dev/null 2>&1; "$@"; status=$?; wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1; exit $status' \
        withDisplay "$@"
}

# runSuite <arch folder> <wine> <parallel jobs> [ctest arguments...]: the
# test programs of the build; the verdict is printed, the failed programs'
# output too. Each program's output is kept in $logs/<arch folder>.programs/.
runSuite() {
    local name="$1" wine="$2" parallel="$3"
    shift 3
    TOLMER_WINE_LOGS="$logs/$name.programs" WINELOADER="$wine" LANG=en_US.UTF-8 withDisplay \
        ctest --test-dir "$work/$name" -j"$parallel" --output-on-failure "$@" >"$logs/$name.tests.log" 2>&1 ||
        { grep -E "Failed|FAILED|\*\*\*|wine-run:|err:" "$logs/$name.tests.log" | head -n 80; return 1; }
    grep -E "tests passed|Total Test time" "$logs/$name.tests.log"
    # The cases skipped inside the programs, each with its reason.
    bash scripts/ctest-skipped.sh "$work/$name"
}

run64() {
    runSuite x86_64 "$wine64" "$testJobs"
    # The locale: Japanese and English users.
    local exe="$work/x86_64/tests/test_plugin_WindowsUserLocaleTest.exe"
    LANG=ja_JP.UTF-8 TOLMER_EXPECTED_LANGUAGE=ja scripts/wine-run.sh "$wine64" "$exe" >"$logs/locale-ja.log" 2>&1 ||
        { cat "$logs/locale-ja.log"; return 1; }
    LANG=en_US.UTF-8 TOLMER_EXPECTED_LANGUAGE=en scripts/wine-run.sh "$wine64" "$exe" >"$logs/locale-en.log" 2>&1 ||
        { cat "$logs/locale-en.log"; return 1; }
    local language
    for language in ja en; do
        echo "the user-locale test with LANG=${language}_*.UTF-8: $(grep -h "PASSED\|SKIPPED" "$logs/locale-$language.log" | paste -sd' ')"
    done
}
step "tests x86_64" "every 64-bit test program under wine64 (2 cores: 2.5 minutes; log: $logs/x86_64.tests.log)" run64

# The 32-bit module as a host that never opens its editor uses it: load,
# play, save, restore, unload; the process must end cleanly.
host32() {
    WINELOADER="$wine32" LANG=en_US.UTF-8 withDisplay scripts/wine-run.sh "$wine32" \
        "$work/x86/tests/test_plugin_WindowsSmokeTest.exe" --gtest_filter='WindowsSmoke.LoadPlaySaveRestoreUnload' \
        >"$logs/x86.host.log" 2>&1 || { cat "$logs/x86.host.log"; return 1; }
    grep -E "PASSED|wine-run:" "$logs/x86.host.log"
}
step "host x86" "the 32-bit module loaded, played, saved, restored and unloaded" host32

run32() {
    if [ "$(cat "$work/32bit")" = qemu ]; then
        echo "through qemu-i386: the audio, state and editor-opening tests of the module ($(IFS=' '; echo "${qemuTests32[*]}")), less these cases:"
        printf '  skipped through qemu: %s\n' "${qemuSkipped32[@]}" | tee "$logs/x86.skipped.txt"
        GTEST_FILTER="$qemuFilter32" runSuite x86 "$wine32" "$jobs" -R "$qemuTestPattern32"
    else
        echo "natively: the programs that drive the module and the Windows platform's own (label \"module\")"
        runSuite x86 "$wine32" "$testJobs" -L '^module$'
    fi
}
step "tests x86" "the 32-bit tests under the 32-bit Wine (2 cores: natively 1.5 minutes, the qemu subset 1.5 to 3; log: $logs/x86.tests.log)" run32
echo "build-windows.sh: every step passed, $SECONDS s in all (each step's time also in $timings)"
