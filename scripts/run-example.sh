#!/usr/bin/env bash
# Installs the dependencies, builds Ombrix and takes the example program through the tools.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
example=examples/hallo.omb
echo "== ombrixc asm --trees $example"
./build/ombrixc asm --trees "$example"
