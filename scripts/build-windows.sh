#!/usr/bin/env bash
# Builds the Windows modules, 32-bit and 64-bit, with Debian's mingw-w64 and
# puts them into the one Tolmer.vst3 bundle beside the Linux module:
#   Tolmer.vst3/Contents/x86-win/Tolmer.vst3      (32-bit)
#   Tolmer.vst3/Contents/x86_64-win/Tolmer.vst3   (64-bit)
#   Tolmer.vst3/Contents/x86_64-linux/Tolmer.so   (scripts/setup.sh)
#   Tolmer.vst3/Contents/Resources                (shared)
# then checks both DLLs' exports and class names, runs the 64-bit tests under
# Wine and a smoke test of the 32-bit module (natively where the machine runs
# 32-bit code, else through qemu-i386). Installs what it needs from Debian.
#
#   scripts/build-windows.sh [--no-tests]
#
# TOLMER_BUNDLE_DIR: the bundle (default build/Tolmer.vst3, Linux's);
# TOLMER_WINDOWS_BUILD: the build folders' parent (default build-windows);
# TOLMER_WINDOWS_JOBS: parallel jobs (default: the number of cores).
# Each step's time goes to $TOLMER_WINDOWS_BUILD/timings.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

runTests=1
[ "${1:-}" = "--no-tests" ] && runTests=0

bundle="$(realpath -m "${TOLMER_BUNDLE_DIR:-build/Tolmer.vst3}")"
work="$(realpath -m "${TOLMER_WINDOWS_BUILD:-build-windows}")"
jobs="${TOLMER_WINDOWS_JOBS:-$(nproc)}"
mkdir -p "$work"
timings="$work/timings.txt"
: >"$timings"

# step <name> <command...>: runs the command and notes its time.
step() {
    local name="$1"
    shift
    local start=$SECONDS
    echo "== $name"
    "$@"
    echo "$name: $((SECONDS - start)) s" | tee -a "$timings"
}

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# Whether this machine runs the 32-bit Wine: natively (most 64-bit kernels)
# or through qemu-i386 registered with the kernel's binfmt_misc.
runs32bit() {
    [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1
}

# Where the kernel runs no 32-bit code (some virtual machines), 32-bit
# programs are handed to qemu-i386 through binfmt_misc: the one change to the
# machine this script makes, and only there. Needs root.
# Where neither works (no binfmt_misc in a container), the 32-bit smoke test
# is left out with a notice; the 32-bit build and its checks still run.
emulate32bit() {
    runs32bit && return 0
    local binfmt=/proc/sys/fs/binfmt_misc
    [ -e "$binfmt/register" ] || $SUDO mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || true
    if [ -e "$binfmt/register" ] && [ ! -e "$binfmt/qemu-i386" ]; then
        printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' |
            $SUDO tee "$binfmt/register" >/dev/null || true
    fi
    if runs32bit; then
        echo "32-bit programs run through qemu-i386"
    else
        echo "NOTICE: this machine runs no 32-bit programs and binfmt_misc cannot hand them to qemu-i386:" \
            "the 32-bit smoke test will be left out"
    fi
}

install() {
    local packages=(cmake make g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
        binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 googletest wine wine64 locales)
    if [ "$runTests" = 1 ]; then
        # The 32-bit Wine, and qemu-i386 where the kernel cannot run it.
        if ! dpkg --print-foreign-architectures | grep -qx i386; then
            $SUDO dpkg --add-architecture i386
        fi
        # The 32-bit Direct2D of Wine draws through the 32-bit OpenGL (the
        # smoke test opens the editor).
        packages+=(wine32:i386 libgl1:i386 libgl1-mesa-dri:i386 qemu-user-static xvfb xauth)
    fi
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${packages[@]}" >"$work/apt.log" 2>&1 ||
        { tail -n 30 "$work/apt.log"; return 1; }
}

# build <arch folder> <toolchain> <targets...>
build() {
    local dir="$work/$1" toolchain="$2"
    shift 2
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTOLMER_WERROR=ON \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" -DTOLMER_BUNDLE_DIR="$bundle" \
        -DTOLMER_BUILD_TESTS="$runTests" >"$dir.configure.log" 2>&1 ||
        { tail -n 30 "$dir.configure.log"; return 1; }
    cmake --build "$dir" -j"$jobs" --target "$@" >"$dir.build.log" 2>&1 ||
        { grep -E "error|warning" "$dir.build.log" | head -n 40; return 1; }
    # No warning passes, even from the resource compiler or the linker.
    if grep -E "warning" "$dir.build.log"; then return 1; fi
}

# checkModule <objdump> <dll> <format> <exports...>: the machine the module
# is built for (its class names follow from it: "Tolmer (32 bit)" on pei-i386,
# "Tolmer (64 bit)" on pei-x86-64, which the tests check in the loaded
# module), exactly these exports, and no runtime DLL beside the module.
checkModule() {
    local objdump="$1" dll="$2" format="$3"
    shift 3
    local dump expected actual
    dump="$("$objdump" -p "$dll")"
    actual="$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | awk '/\]/ && NR > 1 {print $NF}' | sort)"
    expected="$(printf '%s\n' "$@" | sort)"
    if [ "$actual" != "$expected" ]; then
        echo "$dll exports:"; echo "$actual"; echo "expected:"; echo "$expected"; return 1
    fi
    if grep -iE "DLL Name: (libstdc|libgcc|libwinpthread)" <<<"$dump"; then
        echo "$dll needs a runtime DLL"; return 1
    fi
    grep -q "file format $format\$" <<<"$dump" || { echo "$dll is not $format"; return 1; }
    echo "$dll: $format, exports $(tr '\n' ' ' <<<"$actual")"
}

step "install" install
[ "$runTests" = 1 ] && step "32-bit programs" emulate32bit

targets=()
if [ "$runTests" = 1 ]; then targets=(all); else targets=(tolmer_vst3); fi
# Both widths build the editor; its tests draw under Wine, which needs the X
# display CI provides.
step "build x86_64" build x86_64 x86_64-w64-mingw32.cmake "${targets[@]}"
# Every 32-bit test is built (warnings are errors there too); only the smoke
# test runs, see below.
step "build x86" build x86 i686-w64-mingw32.cmake "${targets[@]}"
step "check x86_64" checkModule x86_64-w64-mingw32-objdump "$bundle/Contents/x86_64-win/Tolmer.vst3" pei-x86-64 \
    InitDll ExitDll GetPluginFactory
step "check x86" checkModule i686-w64-mingw32-objdump "$bundle/Contents/x86-win/Tolmer.vst3" pei-i386 \
    InitDll ExitDll GetPluginFactory _GetPluginFactory@0

[ "$runTests" = 1 ] || exit 0

# A fresh Wine prefix of our own, one wineserver for all test programs, and a
# generated ja_JP.UTF-8 locale for the locale test (no change to the system).
# Debian's 64-bit Wine is /usr/lib/wine/wine64; /usr/bin/wine picks the
# 32-bit one when it is installed.
wine64=/usr/lib/wine/wine64
export WINELOADER="$wine64"
export WINEPREFIX="$work/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LOCPATH="$work/locales"
rm -rf "$WINEPREFIX"
stopWine() { wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true; }
trap stopWine EXIT
prefix() {
    mkdir -p "$LOCPATH"
    for locale in ja_JP en_US; do
        localedef -i "$locale" -f UTF-8 "$LOCPATH/$locale.UTF-8" >/dev/null 2>&1 || true
    done
    mkdir -p "$WINEPREFIX"
    wineserver -p >/dev/null 2>&1
    "$wine64" wineboot -i >"$work/wineboot.log" 2>&1
}
step "wine prefix" prefix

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

run64() {
    LANG=en_US.UTF-8 withDisplay ctest --test-dir "$work/x86_64" -j"$jobs" --output-on-failure >"$work/x86_64.tests.log" 2>&1 ||
        { grep -E "Failed|FAILED|\*\*\*" "$work/x86_64.tests.log" | head -n 60; return 1; }
    tail -n 3 "$work/x86_64.tests.log"
    # The locale: Japanese and English users.
    local exe="$work/x86_64/tests/test_plugin_WindowsUserLocaleTest.exe"
    LANG=ja_JP.UTF-8 TOLMER_EXPECTED_LANGUAGE=ja scripts/wine-run.sh "$wine64" "$exe" >"$work/locale-ja.log" 2>&1 ||
        { cat "$work/locale-ja.log"; return 1; }
    LANG=en_US.UTF-8 TOLMER_EXPECTED_LANGUAGE=en scripts/wine-run.sh "$wine64" "$exe" >"$work/locale-en.log" 2>&1 ||
        { cat "$work/locale-en.log"; return 1; }
    grep -h "PASSED\|SKIPPED" "$work/locale-ja.log" "$work/locale-en.log"
}
step "tests x86_64 under wine64" run64

# The 32-bit smoke test with the 32-bit Wine (through qemu-i386 where the
# kernel runs no 32-bit code: slow, and a crash there shows as a crash); it
# opens the editor in a window too.
smoke32() {
    local exe="$work/x86/tests/test_plugin_WindowsSmokeTest.exe"
    if ! runs32bit; then
        echo "NOTICE: 32-bit smoke test left out: this machine runs no 32-bit programs"
        return 0
    fi
    LANG=en_US.UTF-8 WINELOADER=/usr/lib/wine/wine withDisplay scripts/wine-run.sh /usr/lib/wine/wine "$exe" \
        >"$work/x86.smoke.log" 2>&1 || { cat "$work/x86.smoke.log"; return 1; }
    grep -E "PASSED|OK \]" "$work/x86.smoke.log"
}
step "smoke test x86" smoke32
cat "$timings"
