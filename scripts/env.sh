# Shared settings for the project's scripts: build folders, Wine and the
# virtual X display. Sourced, not run.
TARNWELL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TARNWELL_BUILD=${TARNWELL_BUILD:-$TARNWELL_ROOT/build}
export WINEPREFIX=${WINEPREFIX:-$TARNWELL_BUILD/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEARCH=win32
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

# Starts Xvfb on a free display unless one is already set and answering.
start_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local n=${TARNWELL_DISPLAY_NUMBER:-97}
  while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  TARNWELL_XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "Xvfb did not start" >&2
  return 1
}

stop_display() {
  if [ -n "${TARNWELL_XVFB_PID:-}" ]; then kill "$TARNWELL_XVFB_PID" 2>/dev/null || true; fi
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
    -DTARNWELL_GIF_PREFIX="$TARNWELL_BUILD/gif-i686" \
    -DCMAKE_CROSSCOMPILING_EMULATOR=wine >/dev/null
}
