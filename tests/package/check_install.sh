#!/usr/bin/env bash
# Installs the built program into a scratch root, by `cmake --install` or
# from the Debian package, then starts the installed program offscreen and
# converts an installed sample with the installed converter.
# Usage: check_install.sh <build folder> install|deb
set -euo pipefail
build=$1 mode=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "$mode" = install ]; then
    cmake --install "$build" --prefix "$scratch/root/usr" > /dev/null
else
    (cd "$build" && cpack -G DEB -B "$scratch/deb" > /dev/null)
    deb=$(ls "$scratch"/deb/pictavia_*.deb)
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    for needed in fonts-liberation libqt6widgets6 libtiff6 libpng16-16; do
        [[ "$depends" == *"$needed"* ]] || fail "the package does not depend on $needed"
    done
    dpkg-deb -x "$deb" "$scratch/root"
fi

prefix="$scratch/root/usr"
for file in bin/pictavia bin/png2tiff lib/pictavia/pictavia lib/pictavia/HAND-M.CUR \
            lib/pictavia/drag.ico lib/pictavia/x/o.cjs share/applications/pictavia.desktop \
            share/icons/hicolor/48x48/apps/pictavia.png; do
    [ -e "$prefix/$file" ] || fail "$file is not installed"
done
ls "$prefix"/share/man/man1/png2tiff.1* > /dev/null || fail "the manual page is not installed"
[ "$(ls "$prefix/lib/pictavia/Samples" | wc -l)" -ge 6 ] || fail "the samples are not installed"

# The desktop entry: valid with no hint at all, opens PNG files it is given.
desktop="$prefix/share/applications/pictavia.desktop"
echo "desktop-file-validate:"
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
grep -qx 'Exec=pictavia %F' "$desktop" || fail "the desktop entry does not pass on the files"
grep -qx 'MimeType=image/png;' "$desktop" || fail "the desktop entry does not open PNG files alone"

# The installed program starts, finds its folder and records its samples.
mkdir -p "$scratch/home/Desktop"
status=0
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" QT_QPA_PLATFORM=offscreen \
    timeout 3 "$prefix/bin/pictavia" 2> "$scratch/stderr" || status=$?
[ "$status" -eq 124 ] || { cat "$scratch/stderr"; fail "the installed program ended with $status"; }
settings="$scratch/config/Quillmere/Quillmere.conf"
grep -q "^Text2=$scratch/home/Desktop/\$" "$settings" || fail "Text2 was not stored"
grep -q '^Snapshot=..*' "$settings" || fail "the installed samples were not recorded"

# The installed converter converts an installed sample.
cp "$prefix/lib/pictavia/Samples/harbour-evening.png" "$scratch/sample.png"
"$prefix/bin/png2tiff" -out tiff -c 3 "$scratch/sample.png"
[ -s "$scratch/sample.tif" ] || fail "the sample was not converted"
echo "installed ($mode) and working"
