#!/usr/bin/env bash
# Warns (never fails) when many sections cmake/StartupOrder.txt names are
# not in a program as linked: a merge renamed or removed start-up functions,
# which then stay spread over the text and add to the start's resident
# memory (a list that had lost 18 of 2,241 cost about 1 MB with the new
# functions it lacked).
#   scripts/startup-order-check.sh <link map> <order list> <program name>
map="$1"
list="$2"
program="$3"
# Warn from this many per mille of the listed sections gone (a fresh list
# misses none in the program it was measured from).
limit=5
[ -r "$map" ] && [ -r "$list" ] || exit 0
listed="$(grep -E '^\.text\.[A-Za-z0-9_.$]+$' "$list" | sort -u)"
total="$(printf '%s\n' "$listed" | grep -c . || true)"
[ "$total" -gt 0 ] || exit 0
# The linked sections: the input sections of the memory map (one space before
# each name), not those the link discarded.
linked="$(sed -n '/^Linker script and memory map/,$p' "$map" | grep -oE '^ \.text\.[A-Za-z0-9_.$]+' | cut -c2- |
  sort -u)"
gone="$(comm -23 <(printf '%s\n' "$listed") <(printf '%s\n' "$linked") | grep -c . || true)"
if [ $((gone * 1000)) -ge $((total * limit)) ]; then
  echo "warning: $gone of the $total sections in cmake/StartupOrder.txt are not in $program: the start-up" \
    "order list is stale; make it again with scripts/startup-order.sh (it measures the start in ./build)" >&2
fi
exit 0
