#!/bin/sh
# The reference pictures of the corpus: every enhanced metafile through
# emf2svg-conv and every (placeable) Windows metafile through wmf2svg, each
# written beside its file as <file>.svg. Run after write_acceptance.py or
# after the DC pages were made anew (KV_MAKE_CORPUS=1).
set -e
cd "$(dirname "$0")"
for f in *.emf; do emf2svg-conv -i "$f" -o "$f.svg"; done
for f in *.wmf; do wmf2svg -o "$f.svg" "$f"; done
