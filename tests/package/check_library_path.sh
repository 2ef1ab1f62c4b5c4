#!/usr/bin/env bash
# The programs load their libraries from the system only: started in a
# folder holding broken files named like every library they need (and in
# the subfolders the loader tries), each still starts, and neither carries
# a run path. The window's converter is bin/png2tiff's bytes.
# Usage: check_library_path.sh <build folder>
set -euo pipefail
BUILD=$(cd "$1" && pwd)
DECOY=$(mktemp -d)
trap 'rm -rf "$DECOY"' EXIT
for program in png2tiff pictavia; do
    binary="$BUILD/bin/$program"
    if readelf -d "$binary" | grep -Eq '\((RPATH|RUNPATH)\)'; then
        echo "FAIL: $program carries a run path:"
        readelf -d "$binary" | grep -E '\((RPATH|RUNPATH)\)'
        exit 1
    fi
    for library in $(readelf -d "$binary" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
        for folder in . tls x86_64 haswell glibc-hwcaps/x86-64-v2 glibc-hwcaps/x86-64-v3; do
            mkdir -p "$DECOY/$folder"
            echo "not a library" > "$DECOY/$folder/$library"
        done
    done
    if ! output=$(cd "$DECOY" && QT_QPA_PLATFORM=offscreen "$binary" --help 2>&1 >/dev/null); then
        echo "FAIL: $program does not start in a folder of broken libraries: $output"
        exit 1
    fi
done
echo "both programs load their libraries from the system only"
