#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the program's images from the SVG drawings in icons/ and writes them to images/ and
# icons/hicolor/. The results are committed, so a build never needs these tools; rerun this
# after changing a drawing.
#   needs: rsvg-convert (librsvg2-bin), convert (imagemagick)
#   usage: resources/make-images.sh [--sheet FILE]   (--sheet also writes a contact sheet to look at)
set -euo pipefail
cd "$(dirname "$0")"
src=icons
out=images
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"

render() { # svg width height png
    rsvg-convert -w "$2" -h "$3" -f png -o "$4" "$1"
}

# Square icons: 32 px first, because QPixmap takes the first image of an .ico (the readout
# shows hv.ico as it comes); QIcon reads every size.
SQUARE=(app exit connect save remove picture print option hv)
SIZES=(32 16 24 48 64)
for name in "${SQUARE[@]}"; do
    pngs=()
    for s in "${SIZES[@]}"; do
        render "$src/$name.svg" "$s" "$s" "$tmp/$name-$s.png"
        pngs+=("$tmp/$name-$s.png")
    done
    convert "${pngs[@]}" "$out/$name.ico"
done

# Diode/SCR state icons are 2:1; the readout scales them to 48 x 24 with a fast (nearest
# pixel) transformation, so 48 x 24 comes first and is drawn at that size.
WIDE=(48x24 32x16 64x32 96x48)
for name in dio1 dio2 dio3 dio4; do
    pngs=()
    for wh in "${WIDE[@]}"; do
        render "$src/$name.svg" "${wh%x*}" "${wh#*x}" "$tmp/$name-$wh.png"
        pngs+=("$tmp/$name-$wh.png")
    done
    convert "${pngs[@]}" "$out/$name.ico"
done

render "$src/sct2.svg" 48 24 "$out/sct2.png"

# Desktop icon theme set for installation.
for s in 16 22 24 32 48 64 128 256; do
    mkdir -p "$src/hicolor/${s}x${s}/apps"
    render "$src/app.svg" "$s" "$s" "$src/hicolor/${s}x${s}/apps/lx5310.png"
done
mkdir -p "$src/hicolor/scalable/apps"
cp "$src/app.svg" "$src/hicolor/scalable/apps/lx5310.svg"

if [ "${1:-}" = "--sheet" ] && [ -n "${2:-}" ]; then
    # One row per image: 16, 24 and 32 px (48 x 24 and 32 x 16 for the wide ones), on a
    # light and on a dark toolbar colour, each magnified 4 times without smoothing.
    rows=()
    for name in "${SQUARE[@]}"; do
        convert "$tmp/$name-16.png" "$tmp/$name-24.png" "$tmp/$name-32.png" \
            -background none -gravity center -extent 34x34 +append +repage "$tmp/row-$name.png"
        rows+=("$tmp/row-$name.png")
    done
    for name in dio1 dio2 dio3 dio4; do
        convert "$tmp/$name-32x16.png" "$tmp/$name-48x24.png" \
            -background none -gravity center -extent 51x34 +append +repage "$tmp/row-$name.png"
        rows+=("$tmp/row-$name.png")
    done
    convert "$out/sct2.png" -background none -gravity center -extent 102x34 +repage "$tmp/row-sct2.png"
    rows+=("$tmp/row-sct2.png")
    convert "${rows[@]}" -background none -gravity west -append +repage "$tmp/sheet.png"
    convert \( "$tmp/sheet.png" -background '#efefef' -flatten \) \
        \( "$tmp/sheet.png" -background '#353535' -flatten \) +append \
        -filter point -resize 400% "$2"
fi
