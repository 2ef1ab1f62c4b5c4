# Shared by the scripts: install what is missing, then build.
# shellcheck shell=bash
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD="$ROOT/build"

# What building and running the program need. GoogleTest is among them
# because configuring the build finds it for the test programs; Qt's
# Wayland plugin lets the program start on a Wayland session.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libpng-dev libtiff-dev
                libgtest-dev fonts-liberation qt6-wayland)
# What the tests add: the Debian package tools, the checkers of the
# installed files, the file systems the result tests write to, and a
# Wayland compositor that runs without a screen.
TEST_PACKAGES=(dpkg-dev lintian desktop-file-utils appstream bindfs e2fsprogs weston clang-format git)
PACKAGES=("${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}")

install_missing() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

# build [target...]: the targets given, with what building needs; without
# targets everything, the tests too, with what the tests need as well.
build() {
    local targets=()
    if [ $# -eq 0 ]; then
        install_missing "${PACKAGES[@]}"
    else
        install_missing "${BUILD_PACKAGES[@]}"
        targets=(--target "$@")
    fi
    # PICTAVIA_WERROR=ON in the environment (as CI sets it) makes warnings errors.
    if [ ! -f "$BUILD/CMakeCache.txt" ]; then
        cmake -S "$ROOT" -B "$BUILD" -G Ninja -DPICTAVIA_WERROR="${PICTAVIA_WERROR:-OFF}"
    elif [ -n "${PICTAVIA_WERROR:-}" ]; then
        cmake -B "$BUILD" -DPICTAVIA_WERROR="$PICTAVIA_WERROR" > /dev/null
    fi
    cmake --build "$BUILD" --parallel "$(nproc)" "${targets[@]}"
}
