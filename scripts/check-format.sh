#!/usr/bin/env bash
# The tree follows .clang-format, as Debian's clang-format 14 (scripts/deps.txt)
# formats it: lists every file that differs and fails when there is one.
#   scripts/check-format.sh [file...]   # default: every tracked C and C++ source
set -euo pipefail
fmt="${CLANG_FORMAT:-clang-format-14}"
if ! command -v "$fmt" >/dev/null; then
  echo "check-format: $fmt is missing (scripts/deps.txt installs it)" >&2
  exit 2
fi
if [ $# -eq 0 ]; then
  cd "$(dirname "$0")/.."
  mapfile -d '' files < <(git ls-files -z '*.c' '*.cpp' '*.cxx' '*.h' '*.hpp')
else
  files=("$@")
fi
[ ${#files[@]} -eq 0 ] && exit 0
# --dry-run -Werror names each file that would change, with the first lines.
if ! printf '%s\0' "${files[@]}" | xargs -0 -n 200 "$fmt" --dry-run -Werror --ferror-limit=3; then
  echo "check-format: these files differ from .clang-format; format them with $fmt -i" >&2
  exit 1
fi
