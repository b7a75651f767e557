#!/usr/bin/env bash
# A manual page names the same long options as its program's --help, no more, no fewer.
#
#   man_page_options_test.sh PROGRAM MANUAL_PAGE
set -euo pipefail
program=$1 page=$2
help_options=$("$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
# roff writes a dash of an option as \-
page_options=$(sed 's/\\-/-/g' "$page" | grep -o -- '--[a-z][a-z-]*' | sort -u)
if [ "$help_options" != "$page_options" ]; then
  echo "FAIL: $(basename "$page") and $(basename "$program") --help name different options"
  diff <(echo "$help_options") <(echo "$page_options") | sed -n 's/^</  only in --help:/p; s/^>/  only in the page:/p'
  exit 1
fi
echo "$(basename "$page"): the options of --help, all of them:" $help_options
