#!/usr/bin/env bash
# The layering check fails on each kind of upward include: a copy of the
# source tree gets one bad include at a time, and the check must name it;
# the file is put back before the next.
set -euo pipefail
root=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cases=(
    "base/PathUtils.cpp|#include <QWidget>"
    "base/Settings.cpp|#include <QtWidgets/QMessageBox>"
    "filelist/FileListModel.cpp|#include <QPixmap>"
    "filelist/AddFolder.cpp|#include \"Form1.h\""
    "convert/Shell32.cpp|#include \"ui_Form1.h\""
    "convert/ConversionRun.cpp|#include \"FileListModel.h\""
    "base/ErrorReport.cpp|#include \"ConversionRun.h\""
    "filelist/Samples.cpp|#include \"../app/Skin.h\""
    "png2tiff/Plan.cpp|#include <QString>"
    "fileio/FileIo.cpp|#include <QFile>"
    "fileio/ResultFile.cpp|#include \"PathUtils.h\""
    "fileio/ResultFile.cpp|#include \"FileJob.h\""
)
(cd "$root" && tar cf - fileio base filelist convert app compression png2tiff scripts/check-layers) \
    | (mkdir "$scratch/tree" && cd "$scratch/tree" && tar xf -)
(cd "$scratch/tree" && scripts/check-layers .) > /dev/null \
    || fail "the check fails on the unchanged tree"
for entry in "${cases[@]}"; do
    file=${entry%%|*} line=${entry#*|}
    cp "$scratch/tree/$file" "$scratch/original"
    printf '%s\n' "$line" >> "$scratch/tree/$file"
    if output=$(cd "$scratch/tree" && scripts/check-layers .); then
        fail "the check passed with '$line' in $file"
    fi
    [[ $output == *"$file: includes"* ]] || fail "the check did not name $file: $output"
    cp "$scratch/original" "$scratch/tree/$file"
done
echo "every upward include was caught"
