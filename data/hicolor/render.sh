#!/usr/bin/env bash
# Renders the program icon at the hicolor theme's sizes from its SVG (rsvg-convert, package librsvg2-bin).
# Run after changing scalable/apps/vellumry.svg; the PNGs are kept in the tree so the build needs no renderer.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "${size}x${size}/apps"
    rsvg-convert -w "$size" -h "$size" scalable/apps/vellumry.svg -o "${size}x${size}/apps/vellumry.png"
done
