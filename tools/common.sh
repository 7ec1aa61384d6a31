# Sourced by the tools and .ci/run: the Debian packages each purpose needs,
# installing them, and the builds the tools share. Sets here to the
# checkout's top.
#   need_packages PURPOSE...  installs what is missing (as root), else says
#                             what to install and fails
#   want_packages PURPOSE...  the same, but as another user it only says so
#                             and goes on: the tests that need them skip
#   tresko_build DIR TARGET [CMAKE_ARGUMENT...]
#                             configures build/DIR and builds TARGET
#   release_build             build/release/tresko, the tools' own build
#   run_tests BUILD_DIR [CTEST_ARGUMENT...]
#                             runs its tests, then names each that skipped
#                             and why, which ctest alone shows only with -V;
#                             with TRESKO_NO_SKIPS set a skip fails the run
# TRESKO_JOBS sets how many compilers run at once (all cores).
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_jobs=${TRESKO_JOBS:-$(nproc)}
# In CI a warning fails the build.
warnings_as_errors=$([ -n "${CI:-}" ] && echo ON || echo OFF)

declare -gA tresko_packages=(
  # The program itself: compiler, CMake, and what it links.
  [build]="cmake make g++ pkg-config libsdl2-dev libpng-dev libgif-dev libjpeg62-turbo-dev"
  # The tests beside it.
  [tests]="googletest libgtest-dev"
  # Other programs' pictures, which the loaders must read (convert, icotool).
  [pictures]="imagemagick icoutils"
  # The real window under Xvfb: X input, window grabs (xwd) and the Python
  # that reads them.
  [window]="xvfb xdotool x11-apps python3"
  # The Debian package made: CPack finds its shared-library dependencies
  # with dpkg-shlibdeps, and which files are programs with file...
  [package]="dpkg-dev file"
  # ...and checked as Debian would: entry, man pages, AppStream, lintian.
  [package-checks]="desktop-file-utils mandoc man-db appstream lintian"
  # The web build.
  [web]="cmake make emscripten cmark python3"
  # The page in headless Chromium.
  [browser]="chromium chromium-driver python3-selenium"
  [fuzz]="clang libclang-rt-14-dev"
  [bench]="libbenchmark-dev"
  # The measurements of a real window (import and convert read its status line).
  [measure]="xvfb xdotool imagemagick python3"
)

# The packages of the purposes named, each once.
packages_for() {
  local purpose list=""
  for purpose in "$@"; do
    [ -n "${tresko_packages[$purpose]+set}" ] || { echo "tools/common.sh: no purpose $purpose" >&2; return 2; }
    list+=" ${tresko_packages[$purpose]}"
  done
  # shellcheck disable=SC2086
  printf '%s\n' $list | sort -u
}

# The packages named that are not installed.
missing_packages() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || echo "$package"
  done
}

# install_packages STRICT PURPOSE...: apt-get installs what is missing when
# run as root; otherwise names it, and fails when STRICT is yes.
install_packages() {
  local strict=$1 missing
  shift
  missing=$(packages_for "$@") || return
  # shellcheck disable=SC2086
  missing=$(missing_packages $missing | tr '\n' ' ')
  missing=${missing% }
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: $missing" >&2
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive apt-get update -qq >&2 &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >&2
  elif [ "$strict" = yes ]; then
    echo "tresko needs these packages; install them with:" >&2
    echo "  sudo apt-get install $missing" >&2
    return 1
  else
    echo "Not installed, so the tests that need them will skip: $missing" >&2
    echo "  (sudo apt-get install $missing)" >&2
  fi
}
need_packages() { install_packages yes "$@"; }
want_packages() { install_packages no "$@"; }

# The page's accessibility audit runs axe-core, which Debian does not carry:
# fetched once from the npm registry, this release only (its tarball checked
# against the registry's own digest), and kept beside the user's other
# caches rather than in the checkout.
axe_version=4.14.1
axe_tarball=https://registry.npmjs.org/axe-core/-/axe-core-$axe_version.tgz
axe_sha512=FHfa+lmNjQZfJz1q8wKqIDwC6DExcHt/pkjNQb09a3NPjCKg2rhu5qb2S4r76ASyFNNtuFooJpZe37OgudVGtQ==
axe_file=${XDG_CACHE_HOME:-$HOME/.cache}/tresko/axe-core-$axe_version/axe.min.js
export TRESKO_AXE=$axe_file

# want_axe: fetches it where it is missing; otherwise says that the tests
# that audit the page will skip.
want_axe() {
  [ -f "$axe_file" ] && return 0
  if /usr/bin/python3 - "$axe_tarball" "$axe_sha512" "$axe_file" <<'PY'; then return 0; fi
import base64, hashlib, io, os, sys, tarfile, urllib.request
url, digest, target = sys.argv[1:]
data = urllib.request.urlopen(url, timeout=60).read()
if base64.b64encode(hashlib.sha512(data).digest()).decode() != digest:
    sys.exit(f"{url} is not the release it should be")
script = tarfile.open(fileobj=io.BytesIO(data)).extractfile("package/axe.min.js").read()
os.makedirs(os.path.dirname(target), exist_ok=True)
with open(target + ".part", "wb") as out:
    out.write(script)
os.replace(target + ".part", target)
PY
  echo "axe-core $axe_version could not be fetched from the npm registry, so the page's audits will skip" >&2
}

tresko_build() {
  local dir=$here/build/$1 target=$2
  shift 2
  cmake -S "$here" -B "$dir" "$@" >/dev/null && cmake --build "$dir" --target "$target" -j"$build_jobs"
}

release_build() {
  need_packages build && tresko_build release tresko -DCMAKE_BUILD_TYPE=Release -DTRESKO_TESTS=OFF
}

run_tests() {
  local dir status=0
  dir=$(cd "$1" && pwd) || return
  shift
  rm -f "$dir/test-results.xml"
  ctest --test-dir "$dir" --output-on-failure -j"$build_jobs" --output-junit "$dir/test-results.xml" "$@" || status=$?
  if [ -f "$dir/test-results.xml" ] && ! skipped_tests "$dir/test-results.xml" && [ -n "${TRESKO_NO_SKIPS:-}" ]; then
    echo "With TRESKO_NO_SKIPS set no test may skip: a skip here is a missing install step."
    [ "$status" -ne 0 ] || status=1
  fi
  return $status
}

# skipped_tests JUNIT_FILE: the tests that skipped, grouped by the reason each
# gave: the line after GoogleTest's "Skipped", or a script's "SKIPPED: ...".
# Fails when any did.
skipped_tests() {
  awk '
    function text(s) {
      gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
      gsub(/&amp;/, "\\&", s)
      return s
    }
    /^[ \t]*tests="[0-9]+"/ { total = $0; gsub(/[^0-9]/, "", total) }
    /<testcase / {
      name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
      skipped = /status="notrun"/; reason = ""; output = 0; next_line = 0
      next
    }
    skipped && /<system-out>/ { output = 1; sub(/.*<system-out>/, "") }
    skipped && output {
      line = $0
      if (sub(/<\/system-out>.*/, "", line)) output = 0
      if (reason == "" && next_line && line != "") reason = line
      if (line ~ /: Skipped$/) next_line = 1
      if (reason == "" && line ~ /^SKIPPED: /) reason = substr(line, 10)
    }
    skipped && /<\/testcase>/ {
      reason = text(reason == "" ? "(no reason given)" : reason)
      if (reason in names) names[reason] = names[reason] ", " text(name)
      else { order[++reasons] = reason; names[reason] = text(name) }
      ++count
    }
    END {
      if (count == 0) exit
      printf "Skipped %d of %d tests:\n", count, total
      for (i = 1; i <= reasons; ++i) printf "  %s: %s\n", names[order[i]], order[i]
      exit 1
    }
  ' "$1"
}
