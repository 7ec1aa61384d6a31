#!/usr/bin/env bash
# Makes the Debian package of a build with CPack, unpacks it into a staging
# root and runs the program from there as a user would: --user-dir on a
# scratch XDG_DATA_HOME, seeded from the package's bundled start directory
# the first time and left alone the second. Also checks the package's
# contents and dependencies, the desktop entry, the man pages, the AppStream
# description and, where lintian is installed, that it finds nothing the
# package's overrides do not explain.
#   package.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
source=$2
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }
for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate mandoc; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (tools/test installs it)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tresko-package.XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

cpack -G DEB -B "$work/pkg" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(tail -n 20 "$work/cpack.log")"
deb=$(ls "$work"/pkg/tresko_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package: $(tail -n 5 "$work/cpack.log")"

# What the package holds, below its prefix.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' >"$work/contents"
prefix=$(grep -m1 '/bin/tresko$' "$work/contents" | sed 's|/bin/tresko$||')
[ -n "$prefix" ] || fail "no program in the package: $(cat "$work/contents")"
for path in bin/tresko share/man/man1/tresko.1.gz share/man/man5/tresko-script.5.gz \
  share/applications/tresko.desktop share/metainfo/invalid.tresko.tresko.metainfo.xml \
  share/icons/hicolor/32x32/apps/tresko.png share/icons/hicolor/48x48/apps/tresko.png \
  share/icons/hicolor/64x64/apps/tresko.png share/icons/hicolor/128x128/apps/tresko.png \
  share/icons/hicolor/scalable/apps/tresko.svg \
  share/doc/tresko/README.md share/doc/tresko/scripting.md share/doc/tresko/copyright \
  share/doc/tresko/docs/command-line.md share/doc/tresko/docs/event-files.md \
  share/doc/tresko/docs/web-page.md share/doc/tresko/docs/package.md share/doc/tresko/docs/scripting.md \
  share/doc/tresko/changelog.gz share/lintian/overrides/tresko \
  share/tresko/demo/tresko.ini share/tresko/demo/desk/boot.txt share/tresko/demo/gfx/back.bmp \
  share/tresko/demo/gfx/icon.ico share/tresko/demo/tmp/ \
  share/tresko/demo-320x200/tresko.ini share/tresko/demo-320x200/desk/boot.txt \
  share/tresko/demo-320x200/gfx/back.bmp share/tresko/demo-320x200/tmp/; do
  grep -qx "$prefix/$path" "$work/contents" || fail "the package lacks $prefix/$path"
done
grep -q '\.keep$' "$work/contents" && fail "the package holds the repository's placeholder"
# Nothing but the program and its data: no libraries, headers or tests.
extra=$(grep -v -e "^$prefix/bin/tresko\$" -e "^$prefix/share/" -e '/$' "$work/contents")
[ -z "$extra" ] || fail "the package holds more than it should: $extra"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libpng libgif libjpeg; do
  echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done
# Every installed file of the bundled start directories is read-only.
writable=$(dpkg-deb -c "$deb" | grep "share/tresko/demo[^/]*/.*[^/]$" | grep -v '^-r--r--r--')
[ -z "$writable" ] || fail "writable bundled files: $writable"
# Its dependencies are to be had here (apt only pretends to install it).
if command -v apt-get >/dev/null; then
  apt-get install -s "$deb" >"$work/apt.log" 2>&1 || fail "apt-get cannot install it: $(tail -n 5 "$work/apt.log")"
fi

root=$work/root
dpkg-deb -x "$deb" "$root" || fail "cannot unpack the package"
program=$root/$prefix/bin/tresko
bundled=$root/$prefix/share/tresko/demo

desktop-file-validate "$root/$prefix/share/applications/tresko.desktop" >"$work/desktop.log" 2>&1 ||
  fail "desktop-file-validate: $(cat "$work/desktop.log")"
[ -s "$work/desktop.log" ] && fail "desktop-file-validate: $(cat "$work/desktop.log")"
grep -qx 'Exec=tresko --user-dir' "$root/$prefix/share/applications/tresko.desktop" ||
  fail "the desktop entry does not start tresko --user-dir"
grep -qx 'Icon=tresko' "$root/$prefix/share/applications/tresko.desktop" || fail "the desktop entry has no icon"

man=$root/$prefix/share/man/man1/tresko.1.gz
script_man=$root/$prefix/share/man/man5/tresko-script.5.gz
for page in "$man" "$script_man"; do
  lint=$(mandoc -T lint "$page" 2>&1) || fail "mandoc $(basename "$page"): $lint"
  [ -z "$lint" ] || fail "mandoc $(basename "$page"): $lint"
  if command -v man >/dev/null; then
    warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man $(basename "$page"): $warnings"
  fi
done
# Each page names the other, and the guide where it is installed.
mandoc -T ascii "$man" | sed "s/.\x08//g" | grep -q 'tresko-script(5)' || fail "tresko(1) does not name tresko-script(5)"
mandoc -T ascii "$script_man" | sed "s/.\x08//g" | grep -q 'tresko(1)' || fail "tresko-script(5) does not name tresko(1)"
"$root/$prefix/bin/tresko" --help | grep -q 'man 5 tresko-script' || fail "--help does not name the scripting guide"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/$prefix/share/metainfo/invalid.tresko.tresko.metainfo.xml" >"$work/appstream.log" 2>&1 ||
    fail "appstreamcli: $(cat "$work/appstream.log")"
fi
# lintian finds nothing, or only what the package's overrides explain, in
# the package as Debian installs it: under /usr (this build's is for its own
# prefix). A sanitizer build's program is no such package: its checks stand
# in for the C library's hardened calls.
sanitized=$(grep -E '^TRESKO_(SANITIZE|FUZZ):BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null)
if command -v lintian >/dev/null && [ -z "$sanitized" ]; then
  cpack -G DEB -B "$work/usr" --config "$build/CPackConfig.cmake" -D CPACK_PACKAGING_INSTALL_PREFIX=/usr \
    >"$work/cpack-usr.log" 2>&1 || fail "cpack for /usr: $(tail -n 20 "$work/cpack-usr.log")"
  lintian --pedantic --display-info "$(ls "$work"/usr/tresko_*.deb | head -n 1)" >"$work/lintian.log" \
    2>"$work/lintian.err" || fail "lintian: $(cat "$work/lintian.log" "$work/lintian.err")"
  [ -s "$work/lintian.log" ] && fail "lintian: $(cat "$work/lintian.log")"
fi
# The man page names every option the program lists, and its bundled
# directory where the package puts it.
page=$(mandoc -T ascii -O width=200 "$man" | sed "s/.\x08//g")
options=$(echo "$page" | sed -n '/^OPTIONS/,/^[A-Z]/p')
for option in $("$program" --help | grep -o -e '--[a-z-]*' | sort -u); do
  echo "$options" | grep -q -E -e "^ +$option( |,|\$)" || fail "the man page's OPTIONS do not describe $option"
done
echo "$page" | grep -q "/$prefix/share/tresko/demo/" || fail "the man page does not name /$prefix/share/tresko/demo/"

# The program from the staging root, as the desktop entry starts it but
# headless, with the user's start directory on a scratch XDG_DATA_HOME.
mkdir -p "$work/elsewhere"
echo "at 11 key esc" >"$work/esc.txt"
before=$(cd "$bundled" && find . -printf '%p %m %s\n' | sort | md5sum)
run() {
  (cd "$work/elsewhere" &&
    env XDG_DATA_HOME="$work/data" HOME="$work/home" "$program" --user-dir --headless \
      --events "$work/esc.txt" --trace "$work/trace.txt" --max-time 60 2>"$work/stderr.txt")
}
run
status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/stderr.txt")"
user=$work/data/tresko
[ "$(cat "$work/stderr.txt")" = "tresko: made your start directory $user, a copy of $bundled" ] ||
  fail "first start said: $(cat "$work/stderr.txt")"
tail -n 1 "$work/trace.txt" | grep -q ' exit 0$' || fail "trace ends: $(tail -n 1 "$work/trace.txt")"
diff -r "$bundled" "$user" >/dev/null || fail "the copy differs from the bundled directory"
unwritable=$(find "$user" ! -perm -u+w)
[ -z "$unwritable" ] || fail "not writable in the copy: $unwritable"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "the run wrote where it was started: $(ls -A "$work/elsewhere")"

# The second start uses the copy as the user left it.
printf "' mine\r\n" >>"$user/tresko.ini"
echo "at 11 key esc" >"$user/desk/mine.txt"
run
status=$?
[ "$status" -eq 0 ] || fail "second start: exit status $status: $(cat "$work/stderr.txt")"
[ -s "$work/stderr.txt" ] && fail "second start said: $(cat "$work/stderr.txt")"
grep -q "' mine" "$user/tresko.ini" || fail "the user's tresko.ini was replaced"
[ -f "$user/desk/mine.txt" ] || fail "the user's script is gone"

after=$(cd "$bundled" && find . -printf '%p %m %s\n' | sort | md5sum)
[ "$before" = "$after" ] || fail "the bundled directory changed"

# Without --user-dir an empty directory is no start directory: the error
# and what to do about it.
(cd "$work/elsewhere" && "$program" --headless --max-time 60 >/dev/null 2>"$work/stderr.txt")
status=$?
[ "$status" -eq 1 ] || fail "in an empty directory: exit status $status"
sed -n 2p "$work/stderr.txt" | grep -q "^tresko runs in its start directory" ||
  fail "in an empty directory: $(cat "$work/stderr.txt")"

echo "package $(basename "$deb"): $(wc -l <"$work/contents") entries, $(stat -c %s "$deb") bytes"
echo "PASSED"
