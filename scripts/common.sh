# Shared by scripts/run and scripts/test: install what is missing, then build.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD="$ROOT/build"

PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libpng-dev libtiff-dev
          libgtest-dev fonts-liberation dpkg-dev)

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

build() {
    install_missing "${PACKAGES[@]}"
    # PICTAVIA_WERROR=ON in the environment (as CI sets it) makes warnings errors.
    if [ ! -f "$BUILD/CMakeCache.txt" ]; then
        cmake -S "$ROOT" -B "$BUILD" -G Ninja -DPICTAVIA_WERROR="${PICTAVIA_WERROR:-OFF}"
    elif [ -n "${PICTAVIA_WERROR:-}" ]; then
        cmake -B "$BUILD" -DPICTAVIA_WERROR="$PICTAVIA_WERROR" > /dev/null
    fi
    cmake --build "$BUILD" --parallel "$(nproc)"
}
