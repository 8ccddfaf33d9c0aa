#!/bin/sh
# The batch race of batch_race_test.cpp for the Windows tool under Wine, whose
# Win32 side can neither make a Unix symbolic link nor move one (it moves
# what the link leads to): the tool runs under Wine and this shell plants the
# links. A --force batch into o/: once its first file is in place, a link
# o/zz_small.jpg -> ../lk/zz_small.bmp is planted, or o/ is swapped for a
# link to the inputs' folder. Every input must keep its bytes, every try.
#   batch_race_wine.sh EMULATOR TOOL WORKDIR [TRIES]
set -u
emulator=$1 tool=$2 work=$3 tries=${4:-10}
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

# A 24-bit BMP of side 512 (or 64), its pixels random.
bmp() {
    if [ "$2" = 512 ]; then
        printf 'BM\066\000\014\000\000\000\000\000\066\000\000\000\050\000\000\000\000\002\000\000\000\002\000\000\001\000\030\000\000\000\000\000\000\000\014\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000' >"$1"
        head -c 786432 /dev/urandom >>"$1"
    else
        printf 'BM\066\060\000\000\000\000\000\000\066\000\000\000\050\000\000\000\100\000\000\000\100\000\000\000\001\000\030\000\000\000\000\000\000\060\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000' >"$1"
        head -c 12288 /dev/urandom >>"$1"
    fi
}

# Runs the batch over lk/*.$1 into o/ while `$2` strikes once a JPEG is in o/.
race() {
    rm -rf o o.old && mkdir o
    "$emulator" "$tool" encode --force --jobs 1 lk/*."$1" --out-dir o >/dev/null 2>err.txt &
    pid=$!
    while ! ls o/*.jpg >/dev/null 2>&1 && kill -0 $pid 2>/dev/null; do :; done
    eval "$2"
    wait $pid
    [ -L o ] && rm o
    if ! md5sum -c --quiet sums >/dev/null 2>&1; then
        echo "try $i ($1): an input changed"; md5sum -c sums; cat err.txt
        failed=1
    fi
}

failed=0
mkdir lk
for k in 1 2 3 4 5 6; do bmp lk/p$k.bmp 512; done
bmp lk/zz_small.bmp 64
md5sum lk/* >sums
for i in $(seq "$tries"); do race bmp 'ln -s ../lk/zz_small.bmp o/zz_small.jpg 2>/dev/null'; done
# JPEG inputs, whose outputs have their names.
for k in 1 2 3 4 5 6; do "$emulator" "$tool" encode -q 9$k lk/p$k.bmp -o lk/p$k.jpg >/dev/null 2>&1 || exit 1; done
rm lk/*.bmp
md5sum lk/* >sums
for i in $(seq "$tries"); do race jpg 'mv o o.old; ln -s lk o'; done
[ $failed = 0 ] && echo "every input intact in $tries tries of each race"
exit $failed
