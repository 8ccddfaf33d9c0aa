#!/usr/bin/env bash
# The shared settings of the scripts (scripts/env.sh) on a fresh machine:
#   check_scripts.sh ROOT TOOL.com WORK
# - a shell without LANG: env.sh sets a UTF-8 locale, so Wine reads and writes a
#   non-ASCII file name as it is (TOOL.com encodes "Kamera ä.bmp" to "Kamera ä.jpg");
# - a display answered by another X server whose lock file cannot be seen (as in
#   a private /tmp): start_display takes another one, answered by its own Xvfb;
# - a new Wine prefix made by prepare_wine and one program run in it leave the
#   home folder as it was (empty).
# Each case runs env.sh in a shell of its own. Ends with one ctest-style line.
set -uo pipefail
root=$1 tool=$2 work=$3
shared=$root/../shared
rm -rf "$work" && mkdir -p "$work"
failed=0 total=0
report() {  # name, problem (empty: passed)
  total=$((total + 1))
  if [ -n "$2" ]; then failed=$((failed + 1)); echo "FAIL $1: $2"; else echo "ok   $1"; fi
}
# A shell with none of the locale's variables, as a fresh root login has.
fresh_shell() {
  env -i PATH="$PATH" HOME="${HOME:-/root}" TMPDIR="${TMPDIR:-/tmp}" "$@"
}

# Locale: the tool's output is named after its input, byte for byte.
mkdir -p "$work/locale"
cp "$shared/corpus/coins_288_g8.bmp" "$work/locale/Kamera ä.bmp"
problem=$(fresh_shell WINEPREFIX="${WINEPREFIX:-}" TARNWELL_BUILD="${TARNWELL_BUILD:-}" bash -c '
  source "$1/scripts/env.sh"
  charmap=$(locale charmap)
  [ "$charmap" = UTF-8 ] || echo "the locale'"'"'s character set is $charmap"
  cd "$3" && wine "$2" encode -q 50 "Kamera ä.bmp" >/dev/null 2>&1
  [ -f "Kamera ä.jpg" ] || echo "wrote $(ls -m | tr -d "\n"), not Kamera ä.jpg"
' - "$root" "$tool" "$work/locale" 2>&1)
report "a shell without LANG: Wine reads and writes a non-ASCII name" "$problem"

# Display: a server of another on a display with no lock file to see.
Xvfb -displayfd 3 -screen 0 64x64x8 -nolisten tcp 3>"$work/other-display" >/dev/null 2>&1 &
other=$!
for _ in $(seq 100); do [ -s "$work/other-display" ] && break; sleep 0.05; done
taken=$(cat "$work/other-display")
if [ -z "$taken" ] || [ -e "/tmp/.X$taken-lock" ]; then
  report "start_display passes over a display another server answers" "the other server did not start without a lock file"
else
  problem=$(fresh_shell TARNWELL_DISPLAY_NUMBER="$taken" bash -c '
    source "$1/scripts/env.sh"
    start_display >/dev/null 2>&1 || { echo "start_display failed"; exit; }
    if [ "$DISPLAY" = ":$2" ]; then echo "it took :$2, which another server answers"
    elif ! kill -0 "${TARNWELL_XVFB_PID:-0}" 2>/dev/null; then echo "its Xvfb is not running"
    elif ! xdpyinfo >/dev/null 2>&1; then echo "nothing answers $DISPLAY"
    fi
    stop_display
  ' - "$root" "$taken" 2>&1)
  report "start_display passes over a display another server answers" "$problem"
fi
kill "$other" 2>/dev/null; wait "$other" 2>/dev/null

# Home folder: a new prefix and one program in it make nothing there.
mkdir -p "$work/home"
problem=$(fresh_shell HOME="$work/home" WINEPREFIX="$work/prefix" bash -c '
  source "$1/scripts/env.sh"
  prepare_wine >/dev/null 2>&1
  wine "$2" --version >/dev/null 2>&1 || echo "the tool did not run in the new prefix"
  stop_wine
' - "$root" "$tool" 2>&1)
left=$(cd "$work/home" && find . -mindepth 1 | sort | tr '\n' ' ')
[ -z "$left" ] || problem="${problem:+$problem; }the home folder now holds $left"
report "a new Wine prefix leaves the home folder as it was" "$problem"

rm -rf "$work"
echo "$(( (total - failed) * 100 / total ))% tests passed, $failed tests failed out of $total"
[ "$failed" = 0 ]
