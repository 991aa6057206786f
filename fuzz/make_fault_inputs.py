#!/usr/bin/env python3
"""Writes the reproducers of the faults fuzzing found into fuzz/corpus/<entry>/fault-*.

Each input is built from the stream layouts in model/ (integers little-endian);
the replay test runs them in every build. Run from anywhere; it rewrites the
files in place.
"""
import calendar
import os
import struct

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def i16(v): return struct.pack("<h", v)
def i32(v): return struct.pack("<i", v)
def u32(v): return struct.pack("<I", v)
def i64(v): return struct.pack("<q", v)
def boolean(v): return b"\xff" if v else b"\x00"
def text(s): return i32(len(s)) + s
def fixed(s, width): return s + bytes(width - len(s))
def fourcc(code): return struct.unpack(">I", code)[0]


def utc(year, month=1, day=1, hour=0):
    """Seconds since 1970 of a UTC date (also the zone-free local seconds)."""
    return calendar.timegm((year, month, day, hour, 0, 0))


BERLIN = b"Europe/Berlin"
DAILY, WEEKLY, MONTHLY, YEARLY = 1, 2, 3, 4
NO_LIMIT = -1


def rule(kind=0, until=0, weekdays=62, days=0, weeks=31, interval=0, zone=BERLIN, exceptions=()):
    return (i32(4) + i32(kind) + i64(until) + u32(weekdays) + u32(days) + u32(weeks) + i32(interval)
            + i32(len(exceptions)) + b"".join(i64(d) for d in exceptions) + text(zone))


def info(start, end, duration, recurrence=None):
    return (i32(9) + i32(1) + i64(start) + i64(end) + i32(0) + i32(duration)
            + i64(utc(2026)) + i64(utc(2026)) + fixed(b"Fault", 256) + boolean(False)
            + text(b"fault-event-1") + (recurrence or rule())
            + text(b"") + text(b"") + text(b"") + text(b"")
            + boolean(False) + i32(0) + i32(999) + boolean(False) + i32(0) + i32(999) + boolean(False))


def name(user=b"alice", server=b"north"):
    """A person's name in the long form."""
    return (i32(4) + fixed(user, 64) + fixed(server, 32) + u32(fourcc(b"Pers")) + boolean(False)
            + text(b"") + text(b"") + boolean(False) + i32(0) + i64(1))


def event(start, end, duration, recurrence=None):
    """An event in the clipboard form, the form its Read expects."""
    return (i32(8943) + info(start, end, duration, recurrence) + i16(3) + boolean(False)
            + u32(fourcc(b"null")) + i32(0) + i32(0) + i32(0) + name() + name() + i32(0))


def contact(created, modified, owner_changed):
    """A contact in the reply form, with empty texts and no category or links."""
    return (i32(4) + i32(3) + i32(9) + text(b"") * 29 + boolean(False) + i64(utc(2026)) + text(b"")
            + boolean(False) + text(b"") * 13 + i32(0) + i64(created) + i64(modified) + i64(owner_changed)
            + text(b"fault-contact-1") + name() + name() + name() + i16(0) + text(b"") + boolean(False))


def alarm(occurrence, event_bytes):
    """A reminder's reply form for the event, followed by the event."""
    return (i32(2) + i32(2) + i32(1) + i64(occurrence) + i64(occurrence)
            + boolean(False) + boolean(True) + boolean(False) + text(b"") + i32(1800)
            + text(b"fault-alarm-1") + i16(1) + text(b"fault-event-1") + i32(0)
            + i64(utc(2026)) + name() + name() + i16(3) + event_bytes)


def expansion(start, end, window_from, window_limit, recurrence):
    return i64(start) + i64(end) + i64(window_from) + i64(window_limit) + recurrence


def write(entry, label, data):
    folder = os.path.join(CORPUS, entry)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "fault-" + label), "wb") as f:
        f.write(data)


# 1. Signed overflow on times read from bytes.
#   The end minus a start near -8.6e18 (copying the event recomputes the duration).
far_past = -8_600_000_000_000_000_000
write("event_info", "1-start-far-before-year-1", info(far_past, utc(2010, 6, 1), 3600))
write("event", "1-start-far-before-year-1", event(far_past, utc(2010, 6, 1), 3600))
#   The last end of a recurring event: until plus the duration. The until read
#   is 0x7FFFFFFFFFFFFF9C in local seconds (Berlin, one hour ahead); any offset
#   up to two hours still overflows.
long_until = rule(DAILY, 0x7FFFFFFFFFFFFF9C - 3600, 127, 0, 31, 1)
write("event", "1-until-plus-duration", event(utc(2026, 1, 5, 8), utc(2026, 1, 5, 9), 0x7FFFFFFF, long_until))
write("alarm", "1-until-plus-duration",
      alarm(utc(2026, 1, 6, 8), event(utc(2026, 1, 5, 8), utc(2026, 1, 5, 9), 0x7FFFFFFF, long_until)))

# 2. A start that drifts on every round trip.
write("event_info", "2-start-drifts", info(-(2**63) + 238, utc(2010, 6, 1), 3600))

# 3. The cost of expanding rules read from bytes: one call may take 10 ms.
jan_2026 = (utc(2026, 1, 1), utc(2026, 2, 1))
year_9999 = utc(9999, 12, 31)
write("recurrence", "3-daily-interval-16777215",
      expansion(utc(2026, 1, 5, 9), utc(2026, 1, 5, 10), utc(2026, 1, 6), NO_LIMIT,
                rule(DAILY, year_9999, 127, 0, 31, 16_777_215)))
write("recurrence", "3-monthly-every-846626033-months",
      expansion(utc(2026, 1, 5, 9), utc(2026, 1, 5, 10), utc(2026, 1, 6), NO_LIMIT,
                rule(MONTHLY, year_9999, 0, 1 << 4, 31, 846_626_033)))
write("recurrence", "3-every-2-days-from-year-1",
      expansion(utc(1, 1, 1, 9), utc(1, 1, 1, 10), *jan_2026, rule(DAILY, year_9999, 127, 0, 31, 2)))
write("recurrence", "3-every-1200000-days-from-year-1",
      expansion(utc(1, 1, 1, 9), utc(1, 1, 1, 10), utc(3000), utc(4000),
                rule(DAILY, year_9999, 127, 0, 31, 1_200_000)))

# 4. An event that ends before it starts: a monthly weekdays-only rule on
#   every day of the month walked day by day across the negative span until
#   the step budget (which each exception date raises) ran out.
write("recurrence", "4-monthly-weekdays-ending-before-start",
      expansion(utc(2026, 1, 5, 9), utc(1726, 1, 5, 9), utc(2026, 1, 6), NO_LIMIT,
                rule(MONTHLY, year_9999, 62, 0x7FFFFFFF, 31, 0,
                     exceptions=[utc(2030) + 86400 * i for i in range(20000)])))

# 5. Times outside the years 1 to 9999 in the other readers drifted on every
#   round trip west of UTC (the contact entry runs in New York too).
write("contact", "5-owner-changed-on-int64-min", contact(utc(2026), utc(2026), -(2**63)))

# 6. A saved view's name reference whose text starts with a zero byte: the
#    cache keeps the name up to that byte, so it made a person with an empty
#    name, which the next save wrote as no name at all.
def archive_text(s): return bytes([len(s)]) + s
legacy_view = (i16(1) + i32(10) + i32(20) + i32(810) + i32(620) + i32(0)
               + archive_text(b"ann") + archive_text(b"north") + i16(0)
               + i16(2) + i32(1800) + i32(600) + i32(100) + i16(0)
               + i32(1) + archive_text(b"\x00eve") + archive_text(b"north") + i32(0) + b"\x00" + b"\x01" + i32(100)
               + i32(50) + i32(0))
write("view_file", "6-name-after-a-zero-byte", legacy_view)
