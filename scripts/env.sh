# Shared settings for the project's scripts: build folders, Wine and the
# virtual X display. Sourced, not run.
TARNWELL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TARNWELL_BUILD=${TARNWELL_BUILD:-$TARNWELL_ROOT/build}
export WINEPREFIX=${WINEPREFIX:-$TARNWELL_BUILD/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# Wine's menu builder off: it would make menu and file-type folders in the home
# folder (~/.config/menus, ~/.local/share/applications, ...) for the programs
# of a new prefix, and everything the scripts make stays in the clone.
case "$WINEDLLOVERRIDES" in
  *winemenubuilder*) ;;
  *) WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d" ;;
esac
export WINEARCH=win32
# Wine converts file names between Linux and Windows through the locale's
# character set: under one that is not UTF-8 (a fresh root shell without LANG
# has ANSI_X3.4-1968) a non-ASCII name is read and written wrongly. C.UTF-8 is
# on every glibc system.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
  export LC_ALL=C.UTF-8
fi
JOBS=${JOBS:-$(nproc)}

# The program's version, names and home page as shell variables
# (TARNWELL_VERSION_TEXT, TARNWELL_VERSION_DOTTED, TARNWELL_COPYRIGHT, ...),
# from the one reader of resources/version.h, cmake/version.cmake.
read_version() {
  local facts name value
  facts=$(cmake -P "$TARNWELL_ROOT/cmake/version.cmake") || return 1
  while IFS='=' read -r name value; do
    printf -v "$name" '%s' "$value"
  done <<<"$facts"
}

# Starts Xvfb on a free display unless one is already set and answering. A
# display is taken when a running process holds its lock file; and since
# another server may answer a display whose lock cannot be seen here (a private
# /tmp), the display is the one our Xvfb reports with -displayfd: it writes the
# number only once it listens there, and ends instead when the display is
# another server's. Xvfb makes no lock file with -displayfd, so we write one for
# the other X servers and tools that look for it.
start_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local first=${TARNWELL_DISPLAY_NUMBER:-97} n holder ready tries
  ready=$(mktemp)
  for ((n = first; n < first + 100; n++)); do
    holder=$(tr -d ' ' 2>/dev/null <"/tmp/.X$n-lock") && [ -n "$holder" ] && kill -0 "$holder" 2>/dev/null && continue
    : >"$ready"
    Xvfb ":$n" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
    TARNWELL_XVFB_PID=$!
    for ((tries = 0; tries < 200; tries++)); do
      [ -s "$ready" ] || ! kill -0 "$TARNWELL_XVFB_PID" 2>/dev/null && break
      sleep 0.05
    done
    if [ -s "$ready" ] && [ "$(cat "$ready")" = "$n" ]; then
      rm -f "$ready"
      (set -C; printf '%10d\n' "$TARNWELL_XVFB_PID" >"/tmp/.X$n-lock") 2>/dev/null && TARNWELL_XVFB_LOCK=/tmp/.X$n-lock
      export DISPLAY=":$n"
      return 0
    fi
    kill "$TARNWELL_XVFB_PID" 2>/dev/null || true
    wait "$TARNWELL_XVFB_PID" 2>/dev/null || true
    [ "$tries" -lt 200 ] || break  # not the display taken: Xvfb did not come up at all
  done
  rm -f "$ready"
  unset TARNWELL_XVFB_PID
  echo "Xvfb did not start (displays :$first to :$n tried)" >&2
  return 1
}

stop_display() {
  if [ -n "${TARNWELL_XVFB_PID:-}" ]; then
    kill "$TARNWELL_XVFB_PID" 2>/dev/null || true
    wait "$TARNWELL_XVFB_PID" 2>/dev/null || true
  fi
  if [ -n "${TARNWELL_XVFB_LOCK:-}" ]; then rm -f "$TARNWELL_XVFB_LOCK"; fi
  unset TARNWELL_XVFB_PID TARNWELL_XVFB_LOCK
}

# A Wine prefix of our own, made once, with every program shown inside one
# 1024x768 virtual desktop (frames and menus drawn without a window manager).
prepare_wine() {
  if [ ! -f "$WINEPREFIX/.tarnwell-ready" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.tarnwell-ready"
  fi
  # Wine's own fonts (Debian's fonts-wine) into the prefix's Fonts folder, where
  # this Wine finds them: without Marlett it draws the caption buttons as the
  # letters "0 1 r", without Tahoma and MS Sans Serif dialogs use other widths.
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  if [ -d /usr/share/wine/fonts ] && [ ! -e "$fonts/marlett.ttf" ]; then
    mkdir -p "$fonts"
    cp -n /usr/share/wine/fonts/* "$fonts/"
  fi
  # Keep one server and Wine's own service processes up between test programs.
  # They are started here with their output on /dev/null: started by a test
  # program instead, they would inherit its output pipe and ctest would wait
  # for that pipe until they exit.
  wineserver -p >/dev/null 2>&1 </dev/null || true
  wine cmd /c exit >/dev/null 2>&1 </dev/null || true
}

# Ends every Wine process of our prefix: the programs, Wine's services that
# prepare_wine started, and the server. The scripts that start Wine call it
# on their way out.
stop_wine() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  # The server's folder for this prefix, server-<device>-<inode> in hex, which
  # Wine makes in a wine-XXXXXX folder of the temporary folder and leaves there.
  [ -d "$WINEPREFIX" ] || return 0
  local key dir
  key=$(stat -c '%d %i' "$WINEPREFIX" | { read -r d i; printf 'server-%x-%x' "$d" "$i"; })
  for dir in "${TMPDIR:-/tmp}"/wine-*/"$key" "${TMPDIR:-/tmp}/.wine-$(id -u)/$key"; do
    [ -d "$dir" ] || continue
    rm -rf "$dir"
    rmdir "$(dirname "$dir")" 2>/dev/null || true
  done
}

# The native Release tree of the Debian package: the tool only, source paths
# recorded relative to the clone, as in the Windows programs.
configure_deb() {
  cmake -S "$TARNWELL_ROOT" -B "$TARNWELL_BUILD/package-deb" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTARNWELL_TESTS=OFF -DTARNWELL_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$TARNWELL_ROOT=tarnwell" >/dev/null
}

configure_win32() {
  cmake -S "$TARNWELL_ROOT" -B "$TARNWELL_BUILD/win32" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TARNWELL_ROOT/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DTARNWELL_JPEG_PREFIX="$TARNWELL_BUILD/jpeg-i686" \
    -DTARNWELL_ZLIB_PREFIX="$TARNWELL_BUILD/zlib-i686" -DTARNWELL_PNG_PREFIX="$TARNWELL_BUILD/png-i686" \
    -DTARNWELL_TIFF_PREFIX="$TARNWELL_BUILD/tiff-i686" -DTARNWELL_WEBP_PREFIX="$TARNWELL_BUILD/webp-i686" \
    -DTARNWELL_GIF_PREFIX="$TARNWELL_BUILD/gif-i686" -DTARNWELL_EXIF_PREFIX="$TARNWELL_BUILD/exif-i686" \
    -DCMAKE_CROSSCOMPILING_EMULATOR=wine >/dev/null
}
