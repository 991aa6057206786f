#!/usr/bin/env bash
# Writes cmake/StartupOrder.txt: the sections of the functions that a
# returning user's start runs, which the link places together (see
# CMakeLists.txt): first those up to the day view's paint after the log-in,
# then those of opening the contacts window.
# It runs bench_login on the X platform with its first two measured clients
# under callgrind (what runs depends a little on timing), in ./build (or
# $QUENDRA_BUILD_DIR), built first. Run it again
# when start-up code has moved a good deal: a function the list misses only
# stays where it was, and a section no longer built is passed over
# (bench_login_client's link warns when many are; scripts/startup-order-check.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${QUENDRA_BUILD_DIR:-build}"
QUENDRA_JOBS="${QUENDRA_JOBS:-2}" scripts/build.sh bench_login
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat > "$work/wrap.sh" <<WRAP
#!/bin/sh
for run in a b; do
  if mkdir "$work/\$run" 2>/dev/null; then
    exec valgrind --tool=callgrind --demangle=no --dump-instr=no --dump-before='*CLoginProbe7Painted*' \\
      --callgrind-out-file="$work/profile-\$run" "\$@" 2>"$work/valgrind-\$run.log"
  fi
done
exec "\$@"
WRAP
chmod +x "$work/wrap.sh"
QUENDRA_LOGIN_X=1 QUENDRA_LOGIN_WRAP="$work/wrap.sh" "$build/bench/bench_login" > "$work/bench.log" || true
# Each function's section in the objects: -ffunction-sections names most
# after their function, but a constructor's after its base variant.
find "$build" -name '*.o' -print0 | xargs -0 objdump -t 2>/dev/null > "$work/symbols"
# Each profile comes in parts: up to the day view's paint (.1), up to the
# contacts list's (.2), and the rest.
python3 - "$work/symbols" "$root/cmake/StartupOrder.txt" "$work"/profile-{a,b}.1 "$work"/profile-{a,b}.2 <<'LIST'
import re, sys


def functions_run(profile):
    # Callgrind names an object or function once, "(id) name", then by its id.
    objects, functions, run = {}, {}, set()
    current = None
    for line in open(profile):
        line = line.rstrip("\n")
        m = re.match(r"^(c?ob)=\((\d+)\)(?: (.*))?$", line)
        if m:
            kind, key, name = m.groups()
            if name:
                objects[key] = name
            if kind == "ob":
                current = objects[key]
            continue
        m = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line)
        if m:
            kind, key, name = m.groups()
            if name:
                functions[key] = name
            if kind == "fn" and current and current.endswith("/bench_login_client"):
                run.add(functions[key].split("'")[0])  # "'2" marks a recursion
    return run

sections = {}
for line in open(sys.argv[1]):
    m = re.search(r" F (\.text\S*)\s+[0-9a-f]+\s+(?:\.hidden\s+)?(\S+)$", line)
    if m:
        sections.setdefault(m.group(2), set()).add(m.group(1))
# The static initialisers (.text.startup) stand there already. A function's
# cold part (.text.unlikely.*) that ran is listed as well.
def listed(run):
    return {s for name in run for s in sections.get(name, ())
            if re.match(r"^\.text\.[A-Za-z0-9_.$]+$", s) and not s.startswith(".text.startup")}


day = listed(functions_run(sys.argv[3]) | functions_run(sys.argv[4]))
contacts = listed(functions_run(sys.argv[5]) | functions_run(sys.argv[6])) - day
if len(day) < 500:
    sys.exit(f"only {len(day)} sections seen: did the client start?")
with open(sys.argv[2], "w") as out:
    out.write("# The sections of the functions a returning user's start runs, which the\n"
              "# link places together (scripts/startup-order.sh writes this list).\n"
              "# Up to the day view's paint after the log-in:\n")
    out.writelines(s + "\n" for s in sorted(day))
    out.write("# Opening the contacts window:\n")
    out.writelines(s + "\n" for s in sorted(contacts))
print(f"{len(day)} + {len(contacts)} sections")
LIST
