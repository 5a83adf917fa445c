#!/usr/bin/env bash
# Runs the end-to-end tests: node's test runner over the *.test.mjs files of this folder, under an X
# server of their own when there is none. Usage: run.sh BUILD_DIR [test files...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export VELLUMRY_BUILD_DIR="$(cd "$1" && pwd)"
shift
if [[ ! -d "$here/node_modules/playwright-core" ]]; then
    echo "e2e: playwright-core is missing; run scripts/install-deps.sh (it runs npm ci in tests/e2e)" >&2
    exit 1
fi
cd "$here"
files=("$@")
[[ ${#files[@]} -eq 0 ]] && files=(*.test.mjs)
if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" node --test --test-concurrency=1 "${files[@]}"
fi
exec node --test --test-concurrency=1 "${files[@]}"
