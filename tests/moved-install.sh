#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the prefix elsewhere and
# runs the installed programs from a folder without data files: they find
# their data beside themselves, or where OMBRIX_DATA says.
# Usage: moved-install.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset OMBRIX_DATA

cmake --install "$build" --prefix "$work/zuerst" >/dev/null
mv "$work/zuerst" "$work/verschoben"
prefix=$work/verschoben
mkdir "$work/kurs"
cd "$work/kurs"
printf '.IMPORT\nkernel32.dll:ExitProcess\n.CODE\npush 3\ncall ExitProcess\n' >p.omb

fail() { echo "moved-install: $*" >&2; exit 1; }

status=0
"$prefix/bin/ombrixc" sim --kein-log p.omb 2>/dev/null || status=$?
[ "$status" -eq 3 ] || fail "ombrixc sim endete mit $status statt 3"
[ "$("$prefix/bin/ombrixc" --version)" = "ombrixc $version" ] || fail "ombrixc --version"
[ "$(QT_QPA_PLATFORM=offscreen "$prefix/bin/ombrix" --version)" = "Ombrix $version" ] || fail "ombrix --version"
QT_QPA_PLATFORM=offscreen "$prefix/bin/ombrix" --help | grep -q -- "--version" || fail "ombrix --help"

for file in share/ombrix/mnemos.tr share/ombrix/help/index.html share/ombrix/examples/hallo.omb \
    share/doc/ombrix/README.md share/doc/ombrix/LICENSE share/applications/ombrix.desktop \
    share/icons/hicolor/scalable/apps/ombrix.svg share/mime/packages/ombrix.xml \
    share/man/man1/ombrixc.1 share/man/man1/ombrix.1; do
    [ -f "$prefix/$file" ] || fail "$file fehlt"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/ombrix.desktop" || fail "desktop-file-validate"
fi

# Data in a folder of their own, named by OMBRIX_DATA.
mv "$prefix/share/ombrix" "$work/daten"
status=0
OMBRIX_DATA=$work/daten "$prefix/bin/ombrixc" sim --kein-log p.omb 2>/dev/null || status=$?
[ "$status" -eq 3 ] || fail "mit OMBRIX_DATA endete ombrixc sim mit $status statt 3"
echo "moved-install: ok"
