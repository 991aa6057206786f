#!/usr/bin/env bash
# The start-up order list's check against link maps made here: it warns, with
# the command that makes the list again, from 5 per mille of the listed
# sections missing from the linked program, and never fails the build.
set -uo pipefail
check="$(dirname "$0")/startup-order-check.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

# A list of 400 sections; the map links all of them but those given, each
# either on one line with its address or, as a long name is, on two. The
# gone ones stand among the discarded sections before the memory map, as
# does a discarded copy of section 5, which is linked.
make_case() {
  local gone=" $* "
  {
    echo "# The sections of the functions a returning user's start runs."
    for i in $(seq 1 400); do echo ".text._Z4f${i}v"; done
  } > "$work/list"
  {
    echo "Discarded input sections"
    echo
    echo " .text._Z4f5v   0x0 0x10 copy.o"
    for i in $(seq 1 400); do
      [[ "$gone" == *" $i "* ]] && echo " .text._Z4f${i}v" && echo "                0x0 0x10 gone.o"
    done
    echo
    echo "Linker script and memory map"
    echo
    echo ".text           0x0000000000012340    0x9a000"
    for i in $(seq 1 400); do
      [[ "$gone" == *" $i "* ]] && continue
      if ((i % 2)); then
        echo " .text._Z4f${i}v 0x0000000000012340       0x10 libviews.a(DayView.cpp.o)"
      else
        echo " .text._Z4f${i}v"
        echo "                0x0000000000012350       0x10 libviews.a(DayView.cpp.o)"
      fi
    done
  } > "$work/map"
}

# gone sections | what the check must print ("" for nothing)
cases=(
  "|"
  "7|"
  "7 201|warning: 2 of the 400 sections in cmake/StartupOrder.txt are not in client: the start-up order list is stale; make it again with scripts/startup-order.sh"
  "$(seq -s ' ' 1 40)|warning: 40 of the 400 sections"
)
for entry in "${cases[@]}"; do
  gone="${entry%%|*}"
  want="${entry#*|}"
  make_case $gone
  out="$("$check" "$work/map" "$work/list" client 2>&1)"
  status=$?
  if [ $status -ne 0 ]; then
    echo "FAILED: gone '$gone': exit status $status"
    failed=1
  fi
  if [ -z "$want" ] && [ -n "$out" ]; then
    echo "FAILED: gone '$gone': expected no warning, got: $out"
    failed=1
  elif [ -n "$want" ] && [[ "$out" != "$want"* ]]; then
    echo "FAILED: gone '$gone': expected '$want...', got: '$out'"
    failed=1
  fi
done

# Without a map (a link that wrote none) or a list it says nothing.
make_case 1 2 3 4 5
for args in "$work/none $work/list" "$work/map $work/none"; do
  # shellcheck disable=SC2086
  out="$("$check" $args client 2>&1)"
  status=$?
  if [ $status -ne 0 ] || [ -n "$out" ]; then
    echo "FAILED: $args: exit status $status, output '$out'"
    failed=1
  fi
done
exit $failed
