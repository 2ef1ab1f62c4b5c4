#!/usr/bin/env bash
# Installs the built program into a scratch root, by `cmake --install` or
# from the Debian package, checks the installed files with the tools the
# desktop and Debian check them with (desktop-file-validate, appstreamcli,
# man, lintian), checks that the launcher hands its arguments on, then starts
# the installed program offscreen and converts an installed sample with the
# installed converter.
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
    # Qt's Wayland plugin, without which the program cannot start on a
    # Wayland session without X.
    recommends=$(dpkg-deb -f "$deb" Recommends)
    echo "Recommends: $recommends"
    [[ "$recommends" == *qt6-wayland* ]] || fail "the package does not recommend qt6-wayland"
    # Errors and warnings fail; informational and pedantic notes are shown.
    lintian_status=0
    lintian_report=$(lintian --fail-on error,warning --display-level '>=pedantic' "$deb" 2>&1) \
        || lintian_status=$?
    echo "lintian:"
    grep -v '^running with root privileges' <<< "$lintian_report" || true
    [ "$lintian_status" -eq 0 ] || fail "lintian finds errors or warnings"
    dpkg-deb -x "$deb" "$scratch/root"
fi

prefix="$scratch/root/usr"
for file in bin/pictavia bin/png2tiff lib/pictavia/pictavia lib/pictavia/HAND-M.CUR \
            lib/pictavia/drag.ico lib/pictavia/x/o.cjs share/applications/pictavia.desktop \
            share/icons/hicolor/48x48/apps/pictavia.png \
            share/metainfo/example.quillmere.Pictavia.metainfo.xml \
            share/doc/pictavia/copyright share/doc/pictavia/changelog.gz \
            share/doc/pictavia/README.md.gz; do
    [ -e "$prefix/$file" ] || fail "$file is not installed"
done
[ "$(ls "$prefix/lib/pictavia/Samples" | wc -l)" -ge 6 ] || fail "the samples are not installed"

# Manual pages: compressed, and man formats them without a warning.
for page in pictavia png2tiff; do
    file="$prefix/share/man/man1/$page.1.gz"
    [ -f "$file" ] || fail "the manual page $page(1) is not installed"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 > /dev/null)
    [ -z "$warnings" ] || fail "man warns about $page(1): $warnings"
done

# The desktop entry: valid with no hint at all, opens PNG files it is given.
desktop="$prefix/share/applications/pictavia.desktop"
echo "desktop-file-validate:"
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
grep -qx 'Exec=pictavia %F' "$desktop" || fail "the desktop entry does not pass on the files"
grep -qx 'MimeType=image/png;' "$desktop" || fail "the desktop entry does not open PNG files alone"

# AppStream metadata: valid offline together with the desktop entry it names.
# The only note accepted is the one about the placeholder domain's top level.
echo "appstreamcli validate-tree --no-net:"
appstreamcli validate-tree --no-net --strict --override=cid-maybe-not-rdns=pedantic \
    "$scratch/root" || fail "the AppStream metadata is not valid"
metainfo="$prefix/share/metainfo/example.quillmere.Pictavia.metainfo.xml"
for binary in $(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$metainfo"); do
    [ -x "$prefix/bin/$binary" ] || fail "the metadata provides $binary, which is not installed"
done
screenshots=$(grep -c '<screenshot[ >]' "$metainfo")
[ "$screenshots" -gt 0 ] || fail "the metadata shows no screenshot"
[ "$(grep -c '<caption>' "$metainfo")" -eq "$screenshots" ] || fail "a screenshot lacks its caption"
[ "$(grep -c '<image[^>]*>https://quillmere.example/pictavia/screenshots/[^<]*\.png</image>' \
     "$metainfo")" -eq "$screenshots" ] || fail "a screenshot is not on the maker's site"

# Documents: a machine-readable copyright file, kept plain; one version
# throughout the changelog, the metadata and the package.
head -n 1 "$prefix/share/doc/pictavia/copyright" \
    | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "the copyright file is not machine-readable"
version=$(zcat "$prefix/share/doc/pictavia/changelog.gz" | sed -n '1s/^pictavia (\([^)]*\)).*/\1/p')
[ -n "$version" ] || fail "the changelog does not begin with an entry for pictavia"
grep -q "<release version=\"$version\"" "$metainfo" \
    || fail "the metadata has no release $version, the changelog's latest"
if [ "$mode" = deb ]; then
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] \
        || fail "the package's version is not the changelog's $version"
fi
zcat "$prefix/share/doc/pictavia/README.md.gz" | grep -q '^# Pictavia' \
    || fail "the README is not installed"

# The launcher starts the program of its own installation, through links
# too, and hands on every argument unchanged.
mkdir -p "$scratch/fake/bin" "$scratch/fake/lib/pictavia" "$scratch/links"
cp "$prefix/bin/pictavia" "$scratch/fake/bin/pictavia"
printf '#!/bin/sh\nfor arg in "$@"; do printf "[%%s]\\n" "$arg"; done\n' \
    > "$scratch/fake/lib/pictavia/pictavia"
chmod +x "$scratch/fake/lib/pictavia/pictavia"
ln -s "$scratch/fake/bin/pictavia" "$scratch/links/pictavia"
expected=$(printf '[%s]\n' "a b.png" "" "--version" "*" "x'y\"z")
for launcher in "$scratch/fake/bin/pictavia" "$scratch/links/pictavia"; do
    [ "$("$launcher" "a b.png" "" "--version" "*" "x'y\"z")" = "$expected" ] \
        || fail "$launcher does not hand on its arguments"
done

# --version and --help answer without a display.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/pictavia" --version)
[ "$version" = "Pictavia 1.0.0" ] || fail "pictavia --version printed '$version'"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/pictavia" --help | grep -q '^Usage: pictavia' \
    || fail "pictavia --help printed no usage"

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
