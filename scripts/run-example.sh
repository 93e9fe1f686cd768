#!/usr/bin/env bash
# Installs the dependencies, builds Ombrix and takes the example programs through the tools:
# assemble (with the four result trees), link, simulate (answering the API calls), and run under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
export WINEDEBUG=-all
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/*.omb "$work/"
ombrixc=$PWD/build/ombrixc
cd "$work"

echo "== ombrixc asm --trees hallo.omb"
"$ombrixc" asm --trees hallo.omb
echo "== ombrixc build hallo.omb"
"$ombrixc" build hallo.omb && ls -l hallo.exe
echo "== ombrixc sim hallo.omb (MessageBoxA returns 1 = IDOK; questions and messages on standard error)"
echo 1 | "$ombrixc" sim hallo.omb || echo "(simulated exit code $?)"
echo "== ombrixc sim schleife.omb (each WriteFile returns 1)"
printf '1\n1\n1\n' | "$ombrixc" sim schleife.omb || echo "(simulated exit code $?)"
echo "== ombrixc run schleife.omb (under wine)"
"$ombrixc" run schleife.omb || echo "(exit code $?)"
