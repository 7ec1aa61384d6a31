#!/usr/bin/env bash
# Builds the web page for the browser tests; skipped where emscripten or
# cmark is missing.
#   build_page.sh SOURCE_DIR BUILD_DIR
set -u
source=$1
build=$2
for tool in emcmake em++ cmark; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed (.ci/run installs emscripten and cmark)"; exit 77; }
done
"$source/tools/run-web" --build-only "$build"
