#include "model/DateTime.h"
#include "model/ClockSpan.h"
#include "model/DefaultZone.h"
#include "model/Stamp.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <locale.h>
#include <mutex>

#include <unicode/basictz.h>
#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/tztrans.h>
#include <unicode/unistr.h>

#include "model/OccurrenceInstants.h"
#include "model/ProlepticCalendar.h"
#include "model/QDStream.h"
#include "model/RangeRule.h"
#include "platform/Locale.h"

namespace {

constexpr size_t kMaxNameBytes = 255;

// Fields and the conversions between the wall clock and UTC are worked out
// here from the zone's offsets: an ICU calendar reads the locale's week
// data when it is built (about a megabyte resident), which the start-up
// need not pay. The calendar steps (adding months, years) go through an ICU
// calendar that each thread keeps (a calendar is not safe to share between
// threads) and sets up afresh for every use.

// Counts the default zone's replacements (AdoptDefaultTimeZone): a thread's
// copy of the zone is taken anew when the count has moved since.
std::atomic<uint64_t> g_zoneGeneration{1};

// This thread's copy of the default zone (a zone is not safe to share between
// threads); shared, so that a caller's copy outlives a replacement in a call
// it makes.
std::shared_ptr<const icu::TimeZone> HereZone()
{
    thread_local std::shared_ptr<const icu::TimeZone> zone;
    thread_local uint64_t seen = 0;
    const uint64_t generation = g_zoneGeneration.load(std::memory_order_acquire);
    if (seen != generation || !zone) {
        zone.reset(icu::TimeZone::createDefault());
        seen = generation;
    }
    return zone;
}

double ToMillis(int64_t seconds)
{
    return double(seconds) * 1000.0;
}

// Floor, so that an instant before 1970 keeps its own second.
int64_t ToSeconds(double millis)
{
    return static_cast<int64_t>(std::floor(millis / 1000.0));
}

int64_t WrapAdd(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// Raw plus daylight offset in seconds east of UTC; date in UTC or, with
// local set, in local milliseconds. 0 when the zone cannot answer.
int64_t OffsetSeconds(const icu::TimeZone* zone, int64_t seconds, bool local)
{
    std::shared_ptr<const icu::TimeZone> here;
    if (!zone) {
        here = HereZone();
        zone = here.get();
    }
    if (!zone) {
        return 0;
    }
    int32_t raw = 0;
    int32_t daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone->getOffset(ToMillis(seconds), local, raw, daylight, status);
    if (U_FAILURE(status)) {
        return 0;
    }
    return raw / 1000 + daylight / 1000;
}

int64_t CurrentUtcSeconds()
{
    return ToSeconds(icu::Calendar::getNow());
}

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar
// (month 1..12; year 0 is the year before 1).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = FloorDiv(year, 400);
    const int64_t ofEra = year - era * 400;
    const int64_t ofYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t ofCycle = ofEra * 365 + ofEra / 4 - ofEra / 100 + ofYear;
    return era * 146097 + ofCycle - 719468;
}

// The local seconds of wall-clock fields (month 1..12), each field running
// over into the next as a lenient calendar adds them up: month 13 is the
// next year's January, day 0 the month before's last day, hour -1 the day
// before's last hour.
int64_t WallSecondsOf(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    const int64_t months = int64_t{month} - 1;
    const int64_t yearsOver = FloorDiv(months, 12);
    const int64_t days = DaysFromCivil(year + yearsOver, months - yearsOver * 12 + 1, 1) + day - 1;
    return days * kSecondsPerDay + int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
}

// Wall-clock fields as a Gregorian calendar reads them: the year is the
// year of its era (the year before 1 reads as 1 again, of the era before).
struct WallFields {
    int32_t year, month, day, hour, minute, second;
    int32_t dayOfYear;  // 1..366
    int32_t dayOfWeek;  // 0 for Sunday
};

WallFields SplitWall(int64_t localSeconds)
{
    const int64_t days = FloorDiv(localSeconds, kSecondsPerDay);
    const int64_t intoDay = localSeconds - days * kSecondsPerDay;
    const int64_t shifted = days + 719468;
    const int64_t era = FloorDiv(shifted, 146097);
    const int64_t ofCycle = shifted - era * 146097;
    const int64_t ofEra = (ofCycle - ofCycle / 1460 + ofCycle / 36524 - ofCycle / 146096) / 365;
    const int64_t ofYear = ofCycle - (365 * ofEra + ofEra / 4 - ofEra / 100);
    const int64_t fromMarch = (5 * ofYear + 2) / 153;
    const int64_t month = fromMarch < 10 ? fromMarch + 3 : fromMarch - 9;
    const int64_t year = ofEra + era * 400 + (month <= 2 ? 1 : 0);
    WallFields fields{};
    fields.year = static_cast<int32_t>(year > 0 ? year : 1 - year);
    fields.month = static_cast<int32_t>(month);
    fields.day = static_cast<int32_t>(ofYear - (153 * fromMarch + 2) / 5 + 1);
    fields.hour = static_cast<int32_t>(intoDay / 3600);
    fields.minute = static_cast<int32_t>(intoDay % 3600 / 60);
    fields.second = static_cast<int32_t>(intoDay % 60);
    fields.dayOfYear = static_cast<int32_t>(days - DaysFromCivil(year, 1, 1) + 1);
    // 1970-01-01 was a Thursday.
    fields.dayOfWeek = static_cast<int32_t>(days + 4 - FloorDiv(days + 4, 7) * 7);
    return fields;
}

// The offset, in seconds east of UTC, in which a wall-clock time is read
// when fields are set: a time the clock skips in the offset before the
// change (so it lands as far past the change), a repeated time in the
// offset after it (its second instant). 0 when the zone cannot answer.
int64_t WallOffsetSeconds(const icu::TimeZone& zone, int64_t wallSeconds)
{
    int32_t raw = 0;
    int32_t daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    if (const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(&zone))
        basic->getOffsetFromLocal(ToMillis(wallSeconds), UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_LATTER, raw, daylight,
                                  status);
    else
        zone.getOffset(ToMillis(wallSeconds), true, raw, daylight, status);
    return U_FAILURE(status) ? 0 : (int64_t{raw} + daylight) / 1000;
}

// The instant of local wall-clock fields (month 1..12) in the default zone,
// and the zone it was read in; null when there is no zone.
std::shared_ptr<const icu::TimeZone> FieldsToUtcSeconds(int32_t year, int32_t month, int32_t day, int32_t hour,
                                                        int32_t minute, int32_t second, int64_t& utc)
{
    std::shared_ptr<const icu::TimeZone> zone = HereZone();
    if (!zone) {
        return nullptr;
    }
    const int64_t wall = WallSecondsOf(year, month, day, hour, minute, second);
    utc = WrapAdd(wall, -WallOffsetSeconds(*zone, wall));
    return zone;
}

bool ReadInstant(const icu::Calendar& calendar, int64_t& utcSeconds)
{
    UErrorCode status = U_ZERO_ERROR;
    const UDate millis = calendar.getTime(status);
    if (U_FAILURE(status)) {
        return false;
    }
    utcSeconds = ToSeconds(millis);
    return true;
}

// A calendar on the wall clock itself: GMT reads local seconds as they
// stand, so a value in an hour that a spring-forward change skips keeps its
// time of day through the steps as well (the zone's calendar would first move
// it on by the lost hour).
// This thread's wall calendar, set to localSeconds; null when ICU fails.
icu::Calendar* WallCalendar(int64_t localSeconds)
{
    thread_local std::unique_ptr<icu::Calendar> calendar;
    if (!calendar) {
        calendar = NewProlepticCalendar(icu::TimeZone::getGMT()->clone());
        if (!calendar) {
            return nullptr;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    calendar->clear();
    calendar->setTime(ToMillis(localSeconds), status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return calendar.get();
}

// The wall-clock result of a step, settled on the default zone's clock: a
// time the clock skips moves on by the lost hour, as the zone's calendar
// moves it; any other time stays.
bool ReadWall(const icu::Calendar& calendar, int64_t& localSeconds)
{
    int64_t wall = 0;
    if (!ReadInstant(calendar, wall)) {
        return false;
    }
    const std::shared_ptr<const icu::TimeZone> zone = HereZone();
    localSeconds = UtcToLocalSeconds(LocalToUtcSeconds(wall, zone.get()), zone.get());
    return true;
}

void AddField(int64_t& value, UCalendarDateFields field, int32_t count)
{
    icu::Calendar* calendar = WallCalendar(value);
    if (!calendar) {
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    calendar->add(field, count, status);
    int64_t result = 0;
    if (U_FAILURE(status) || !ReadWall(*calendar, result)) {
        return;
    }
    value = result;
}

std::string ToUtf8(const icu::UnicodeString& text, size_t maxBytes)
{
    std::string out;
    text.toUTF8String(out);
    if (out.size() > maxBytes) {
        size_t cut = maxBytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        out.resize(cut);
    }
    return out;
}

bool IsUnknownZone(const icu::TimeZone& zone)
{
    icu::UnicodeString id;
    zone.getID(id);
    return id == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID, -1, US_INV);
}

// ICU answers an id it does not know with "Etc/Unknown"; we use GMT.
std::unique_ptr<icu::TimeZone> ZoneOrGmt(icu::TimeZone* zone)
{
    std::unique_ptr<icu::TimeZone> owned(zone);
    if (!owned || IsUnknownZone(*owned)) {
        owned.reset(icu::TimeZone::getGMT()->clone());
    }
    return owned;
}

std::mutex g_zoneMutex;
std::string g_startupZoneId;

struct LocalePatterns {
    std::string shortDate;
    std::string longDate;
    std::string monthYear;
    std::string time;
    std::string shortTime;
    bool built = false;
};

std::mutex g_patternMutex;
LocalePatterns g_patterns;

// One of the patterns; formatting asks for them per call, so only the one is copied.
std::string Pattern(std::string LocalePatterns::*which)
{
    InitLocaleDateFormats();
    std::lock_guard lock(g_patternMutex);
    return g_patterns.*which;
}

locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// The "%#" flag (no leading zero) is glibc's "%-".
std::string ToGlibcPattern(const std::string& pattern)
{
    std::string out;
    out.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        out += pattern[i];
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            const char next = pattern[++i];
            out += next == '#' ? '-' : next;
        }
    }
    return out;
}

std::tm g_staticTm;

}  // namespace

std::unique_ptr<icu::Calendar> NewProlepticCalendar(icu::TimeZone* zone)
{
    std::unique_ptr<icu::TimeZone> owned(zone != nullptr ? zone : icu::TimeZone::createDefault());
    if (!owned) {
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    auto made = std::make_unique<icu::GregorianCalendar>(owned.release(), status);
    made->setGregorianChange(U_DATE_MIN, status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return made;
}

int64_t NowUtcSeconds()
{
    return CurrentUtcSeconds();
}

// ---------------------------------------------------------------------------
// CDateTime

CDateTime::CDateTime()
{
    const int64_t utc = CurrentUtcSeconds();
    value = WrapAdd(utc, OffsetSeconds(nullptr, utc, false));
}

CDateTime CDateTime::operator-(uint32_t span) const
{
    return CDateTime(WrapAdd(value, -int64_t{span}));
}

CDateTime CDateTime::operator-(int64_t span) const
{
    return CDateTime(static_cast<int64_t>(static_cast<uint64_t>(value) - static_cast<uint64_t>(span)));
}

int64_t CDateTime::operator-(const CDateTime& other) const
{
    return static_cast<int64_t>(static_cast<uint64_t>(value) - static_cast<uint64_t>(other.value));
}

CDateTime CDateTime::operator+(uint32_t span) const
{
    return CDateTime(WrapAdd(value, int64_t{span}));
}

CDateTime CDateTime::operator+(int64_t span) const
{
    return CDateTime(WrapAdd(value, span));
}

CDateTime& CDateTime::operator+=(int64_t span)
{
    value = WrapAdd(value, span);
    return *this;
}

CDateTime& CDateTime::operator-=(int64_t span)
{
    value = static_cast<int64_t>(static_cast<uint64_t>(value) - static_cast<uint64_t>(span));
    return *this;
}

void CDateTime::SetTimeOfDay(int32_t hours, int32_t minutes, int32_t seconds)
{
    // Floor to midnight: a value before 1970 is negative and must stay on its own day.
    int64_t intoDay = value % kSecondsPerDay;
    if (intoDay < 0) {
        intoDay += kSecondsPerDay;
    }
    CDateTime result(value - intoDay);
    result = result + int64_t{hours} * 3600;
    result = result + int64_t{minutes} * 60;
    result = result + int64_t{seconds};
    value = result.value;
}

void CDateTime::AddDays(int32_t count)
{
    AddField(value, UCAL_DATE, count);
}

void CDateTime::AddWeeks(int32_t count)
{
    const int64_t days = std::clamp<int64_t>(int64_t{count} * 7, INT32_MIN, INT32_MAX);
    AddDays(static_cast<int32_t>(days));
}

void CDateTime::AddMonths(int32_t count)
{
    AddField(value, UCAL_MONTH, count);
}

void CDateTime::AddYears(int32_t count)
{
    AddField(value, UCAL_YEAR, count);
}

CDateTime CDateTime::FirstDayOfMonth() const
{
    icu::Calendar* calendar = WallCalendar(value);
    if (!calendar) {
        return *this;
    }
    calendar->set(UCAL_DATE, 1);
    int64_t result = 0;
    return ReadWall(*calendar, result) ? CDateTime(result) : *this;
}

CDateTime CDateTime::LastDayOfMonth() const
{
    icu::Calendar* calendar = WallCalendar(value);
    if (!calendar) {
        return *this;
    }
    UErrorCode status = U_ZERO_ERROR;
    calendar->set(UCAL_DATE, 1);
    calendar->add(UCAL_MONTH, 1, status);
    calendar->add(UCAL_DATE, -1, status);
    int64_t result = 0;
    if (U_FAILURE(status) || !ReadWall(*calendar, result)) {
        return *this;
    }
    return CDateTime(result);
}

std::tm* CDateTime::ToTm(std::tm* target) const
{
    if (!target) {
        target = &g_staticTm;
    }
    const std::shared_ptr<const icu::TimeZone> zone = HereZone();
    if (!zone) {
        return target;
    }
    const int64_t utc = LocalToUtcSeconds(value, zone.get());
    int64_t shown = UtcToLocalSeconds(utc, zone.get());
    int32_t raw = 0;
    int32_t daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone->getOffset(ToMillis(utc), false, raw, daylight, status);
    if (U_FAILURE(status)) {
        return target;
    }
    bool inDaylight = daylight != 0 && zone->useDaylightTime();
    // A date the clock skipped whole is still a date of the calendar: read
    // as written, not as the date the clock shows next (a day has two 31sts).
    if (shown != value && !DateHasMoments(FloorDiv(value, kSecondsPerDay) * kSecondsPerDay, zone.get())) {
        shown = value;
        inDaylight = false;
    }
    const WallFields wall = SplitWall(shown);
    target->tm_year = wall.year - 1900;
    target->tm_mon = wall.month - 1;
    target->tm_mday = wall.day;
    target->tm_wday = wall.dayOfWeek;
    target->tm_yday = wall.dayOfYear - 1;
    target->tm_hour = wall.hour;
    target->tm_min = wall.minute;
    target->tm_sec = wall.second;
    target->tm_isdst = inDaylight ? 1 : 0;
    return target;
}

std::string CDateTime::FormatDateTime(const std::string& pattern, bool designator) const
{
    // A structure of its own rather than the static one, so that formatting is safe off the UI thread.
    std::tm fields{};
    ToTm(&fields);
    char buffer[200];
    const std::string glibcPattern = ToGlibcPattern(pattern);
    const size_t length = CLocale() ? strftime_l(buffer, sizeof buffer, glibcPattern.c_str(), &fields, CLocale())
                                    : std::strftime(buffer, sizeof buffer, glibcPattern.c_str(), &fields);
    std::string text(buffer, length);
    if (designator && IsLocale12HourClock() && pattern == GetShortTimeFormat()) {
        text += fields.tm_hour < 12 ? "am" : "pm";
    }
    return text;
}

std::string CDateTime::FormatShortDate() const
{
    return FormatDateTime(GetShortDateFormat(), true);
}

std::string CDateTime::FormatLongDate() const
{
    return FormatDateTime(GetLongDateFormat(), true);
}

std::string CDateTime::FormatTime() const
{
    return FormatDateTime(GetTimeFormat(), true);
}

std::string CDateTime::FormatMonthYear() const
{
    return FormatDateTime(GetMonthYearFormat(), true);
}

std::string CDateTime::GetShortDateFormat()
{
    return Pattern(&LocalePatterns::shortDate);
}

std::string CDateTime::GetLongDateFormat()
{
    return Pattern(&LocalePatterns::longDate);
}

std::string CDateTime::GetMonthYearFormat()
{
    return Pattern(&LocalePatterns::monthYear);
}

std::string CDateTime::GetTimeFormat()
{
    return Pattern(&LocalePatterns::time);
}

std::string CDateTime::GetShortTimeFormat()
{
    return Pattern(&LocalePatterns::shortTime);
}

void CDateTime::ToOleDate(int64_t localSeconds, COleDateTime& target)
{
    target.status = OleDateStatus::Invalid;
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!SplitLocalSeconds(localSeconds, year, month, day, hour, minute, second) || year < 0 || year > 0xFFFF) {
        return;
    }
    SystemTime time;
    time.year = uint16_t(year);
    time.month = uint16_t(month);
    time.day = uint16_t(day);
    time.hour = uint16_t(hour);
    time.minute = uint16_t(minute);
    time.second = uint16_t(second);
    OleDate date = 0.0;
    SystemTime back;
    if (!SystemTimeToOleDate(time, date) || !OleDateToSystemTime(date, back)) {
        return;
    }
    if (back.year != time.year || back.month != time.month || back.day != time.day || back.hour != time.hour
        || back.minute != time.minute || back.second != time.second) {
        return;
    }
    target.date = date;
    target.status = OleDateStatus::Valid;
}

int64_t CDateTime::FromOleDate(const COleDateTime& date, int64_t& target)
{
    int32_t year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;
    SystemTime time;
    if (date.status == OleDateStatus::Valid && OleDateToSystemTime(date.date, time)) {
        year = time.year;
        month = time.month;
        day = time.day;
        hour = time.hour;
        minute = time.minute;
        second = time.second;
    }
    target = MakeLocalSeconds(year, month, day, hour, minute, second);
    return target;
}

// ---------------------------------------------------------------------------
// Conversions

int64_t UtcToLocalSeconds(int64_t utcSeconds, const icu::TimeZone* zone)
{
    return WrapAdd(utcSeconds, OffsetSeconds(zone, utcSeconds, false));
}

bool IsNoStamp(int64_t localSeconds)
{
    return localSeconds == UtcToLocalSeconds(0);
}

std::string FormatStamp(int64_t localSeconds)
{
    if (IsNoStamp(localSeconds))
        return {};
    const CDateTime when(localSeconds);
    return when.FormatTime() + ", " + when.FormatLongDate();
}

int64_t ReadLocalTime(IQDStream& stream)
{
    return UtcToLocalSeconds(HoldToCalendarYears(stream.ReadLongLong()));
}

int64_t LocalToUtcSeconds(int64_t localSeconds, const icu::TimeZone* zone)
{
    return WrapAdd(localSeconds, -OffsetSeconds(zone, localSeconds, true));
}

namespace {

// Longer than any clock change, so that the offsets on both sides of one
// are seen.
constexpr int64_t kAroundChange = 3 * 3600;

bool IsRepeatedIn(const icu::TimeZone* zone, int64_t localSeconds)
{
    const int64_t at = LocalToUtcSeconds(localSeconds, zone);
    for (const int64_t near : {at - kAroundChange, at + kAroundChange}) {
        const int64_t other = WrapAdd(localSeconds, -OffsetSeconds(zone, near, false));
        if (other != at && UtcToLocalSeconds(other, zone) == localSeconds)
            return true;
    }
    return false;
}

}  // namespace

bool IsRepeatedLocalTime(int64_t localSeconds)
{
    const std::shared_ptr<const icu::TimeZone> here = HereZone();
    return here && IsInCalendarYears(localSeconds) && IsRepeatedIn(here.get(), localSeconds);
}

std::string RepeatedTimeMark(int64_t utcSeconds)
{
    const std::shared_ptr<const icu::TimeZone> here = HereZone();
    if (!here || !IsInCalendarYears(utcSeconds) || !IsRepeatedIn(here.get(), UtcToLocalSeconds(utcSeconds, here.get())))
        return std::string();
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString("z"), icu::Locale::getDefault(), status);
    if (U_FAILURE(status))
        return std::string();
    format.setTimeZone(*here);
    icu::UnicodeString name;
    format.format(ToMillis(utcSeconds), name);
    std::string text;
    name.toUTF8String(text);
    return text.empty() ? text : " " + text;
}

namespace {

// Further than any one change moves the clock (Apia skipped a whole day).
constexpr int64_t kChangeReach = kSecondsPerDay + 3 * 3600;

int64_t TotalOffset(const icu::TimeZoneRule* rule)
{
    return rule == nullptr ? 0 : (int64_t{rule->getRawOffset()} + rule->getDSTSavings()) / 1000;
}

}  // namespace

int64_t FirstInstantOf(int64_t localSeconds, const icu::TimeZone* zone)
{
    std::shared_ptr<const icu::TimeZone> here;
    if (zone == nullptr) {
        here = HereZone();
        zone = here.get();
    }
    const int64_t at = LocalToUtcSeconds(localSeconds, zone);
    const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(zone);
    if (basic == nullptr || !IsInCalendarYears(localSeconds) ||
        OffsetSeconds(zone, at - kChangeReach, false) == OffsetSeconds(zone, at + kChangeReach, false))
        return at;
    // The changes near it: one that put the clock back over the time showed
    // it first before the change; one that skipped it starts the span where
    // the skip ends.
    int64_t first = UtcToLocalSeconds(at, zone) >= localSeconds ? at : INT64_MAX;
    icu::TimeZoneTransition change;
    UDate base = ToMillis(at + kChangeReach);
    bool inclusive = true;
    while (basic->getPreviousTransition(base, inclusive, change)) {
        const int64_t when = ToSeconds(change.getTime());
        if (when < at - kChangeReach)
            break;
        const int64_t before = TotalOffset(change.getFrom());
        const int64_t after = TotalOffset(change.getTo());
        const int64_t earlier = WrapAdd(localSeconds, -before);
        if (earlier < when && UtcToLocalSeconds(earlier, zone) == localSeconds)
            first = std::min(first, earlier);
        else if (localSeconds >= when + before && localSeconds < when + after)
            first = std::min(first, when);
        base = change.getTime();
        inclusive = false;
    }
    return first == INT64_MAX ? at : first;
}

bool DateHasMoments(int64_t day, const icu::TimeZone* zone)
{
    std::shared_ptr<const icu::TimeZone> here;
    if (zone == nullptr) {
        here = HereZone();
        zone = here.get();
    }
    return FirstInstantOf(day, zone) < FirstInstantOf(WrapAdd(day, kSecondsPerDay), zone);
}

bool OccurrenceMeetsDate(int64_t start, int64_t end, int64_t day)
{
    if (!OccurrenceMeetsRange(start, end, day, WrapAdd(day, kSecondsPerDay)))
        return false;
    const bool runsAcross = start < day && end >= WrapAdd(day, kSecondsPerDay);
    return !runsAcross || DateHasMoments(day);
}

int64_t ClockEndOf(int64_t startUtc, int64_t endUtc, const icu::TimeZone* zone)
{
    const int64_t after = UtcToLocalSeconds(endUtc, zone);
    if (endUtc <= startUtc)
        return after;
    const int64_t before = UtcToLocalSeconds(endUtc - 1, zone) + 1;
    // The last day each reading reaches into.
    const auto lastDay = [](int64_t end) { return FloorDiv(end - 1, kSecondsPerDay); };
    return lastDay(before) == lastDay(after) ? after : before;
}

int64_t ShownEndOf(int64_t clockEnd, int64_t endUtc)
{
    const int64_t reading = UtcToLocalSeconds(endUtc);
    return reading < clockEnd ? reading : clockEnd;
}

int64_t GetZoneOffsetAt(int64_t utcSeconds)
{
    // "Now" as an instant: reading the current local seconds as one would
    // take the offset of the wrong hour near a daylight-saving change.
    if (utcSeconds == 0) {
        utcSeconds = CurrentUtcSeconds();
    }
    return -OffsetSeconds(nullptr, utcSeconds, false);
}

int64_t MakeLocalSeconds(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    int64_t utc = 0;
    const std::shared_ptr<const icu::TimeZone> zone = FieldsToUtcSeconds(year, month, day, hour, minute, second, utc);
    if (!zone) {
        return 0;
    }
    return UtcToLocalSeconds(utc, zone.get());
}

bool SplitLocalSeconds(int64_t localSeconds, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                       int32_t& minute, int32_t& second, int32_t* dayOfYear)
{
    const std::shared_ptr<const icu::TimeZone> zone = HereZone();
    if (!zone) {
        return false;
    }
    const WallFields wall = SplitWall(UtcToLocalSeconds(LocalToUtcSeconds(localSeconds, zone.get()), zone.get()));
    year = wall.year;
    month = wall.month;
    day = wall.day;
    hour = wall.hour;
    minute = wall.minute;
    second = wall.second;
    if (dayOfYear) {
        *dayOfYear = wall.dayOfYear;
    }
    return true;
}

void Split1904Seconds(uint32_t seconds, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                      int32_t& minute, int32_t& second, int32_t* dayOfYear)
{
    static constexpr int32_t kLeapTable[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};
    static constexpr int32_t kCommonTable[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
    constexpr uint32_t kCycleSeconds = 1461u * 86400u;

    const uint32_t intoDay = seconds % 86400u;
    hour = int32_t(intoDay / 3600u);
    minute = int32_t(intoDay % 3600u / 60u);
    second = int32_t(intoDay % 60u);

    // Day within a four-year cycle that starts with a leap year. Signed, so
    // that (d - 1) / 365 is 0 for the cycle's first day too.
    int32_t d = int32_t(seconds / 86400u % 1461u);
    const int32_t e = (d - 1) / 365;
    if (e != 0) {
        d -= e * 365 + 1;
    }
    if (dayOfYear) {
        *dayOfYear = d;
    }
    const int32_t* table = e == 0 ? kLeapTable : kCommonTable;
    const int32_t index = int32_t(std::lower_bound(table + 1, table + 13, d + 1) - table);
    month = index;
    day = d - table[index - 1] + 1;
    year = 1904 + 4 * int32_t(seconds / kCycleSeconds) + e;
}

int64_t SecondsSince1904ToUtc(uint32_t seconds)
{
    if (seconds == 0) {
        return 0;
    }
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    Split1904Seconds(seconds, year, month, day, hour, minute, second);
    int64_t utc = 0;
    return FieldsToUtcSeconds(year, month, day, hour, minute, second, utc) != nullptr ? utc : 0;
}

// ---------------------------------------------------------------------------
// Time zones

std::unique_ptr<icu::TimeZone> CreateTimeZoneByID(const std::string& id)
{
    const icu::UnicodeString zoneId = icu::UnicodeString::fromUTF8(id);
    if (zoneId.isBogus()) {
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
    }
    return ZoneOrGmt(icu::TimeZone::createTimeZone(zoneId));
}

std::string GetTimeZoneDisplayName(bool shortForm)
{
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    if (!zone) {
        return {};
    }
    UErrorCode status = U_ZERO_ERROR;
    const bool daylight = zone->useDaylightTime() && zone->inDaylightTime(icu::Calendar::getNow(), status)
                          && U_SUCCESS(status);
    icu::UnicodeString name;
    zone->getDisplayName(daylight, shortForm ? icu::TimeZone::SHORT : icu::TimeZone::LONG, name);
    return ToUtf8(name, kMaxNameBytes);
}

std::string GetDefaultTimeZoneID()
{
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    if (!zone) {
        return {};
    }
    icu::UnicodeString id;
    zone->getID(id);
    std::unique_ptr<icu::TimeZone> byId(icu::TimeZone::createTimeZone(id));
    icu::UnicodeString again;
    if (byId) {
        byId->getID(again);
    }
    if (id == again && !IsUnknownZone(*zone)) {
        return ToUtf8(id, kMaxNameBytes);
    }
    return GetTimeZoneDisplayName(true);
}

bool SetDefaultTimeZoneByID(const std::string& id)
{
    std::string zoneId = id;
    if (zoneId.empty()) {
        std::lock_guard lock(g_zoneMutex);
        zoneId = g_startupZoneId;
    }
    if (zoneId.empty()) {
        // No start-up zone was recorded: go back to the host's.
        AdoptDefaultTimeZone(icu::TimeZone::detectHostTimeZone());
        return true;
    }
    const icu::UnicodeString unicodeId = icu::UnicodeString::fromUTF8(zoneId);
    if (unicodeId.isBogus()) {
        return false;
    }
    AdoptDefaultTimeZone(ZoneOrGmt(icu::TimeZone::createTimeZone(unicodeId)).release());
    return true;
}

void AdoptDefaultTimeZone(icu::TimeZone* zone)
{
    icu::TimeZone::adoptDefault(zone);
    g_zoneGeneration.fetch_add(1, std::memory_order_release);
}

std::shared_ptr<const icu::TimeZone> DefaultTimeZone()
{
    return HereZone();
}

void SelectTimeZone(const std::string& id)
{
    {
        const std::string current = GetDefaultTimeZoneID();
        std::lock_guard lock(g_zoneMutex);
        g_startupZoneId = current;
    }
    if (!id.empty()) {
        SetDefaultTimeZoneByID(id);
    }
}

// ---------------------------------------------------------------------------
// Locale patterns

bool IsLocale12HourClock()
{
    return GetLocaleValue(LocaleItem::TimeFormat, 2) == "0";
}

void InitLocaleDateFormats()
{
    std::lock_guard lock(g_patternMutex);
    if (g_patterns.built) {
        return;
    }
    LocalePatterns p;
    p.shortDate = ConvertLocaleDatePicture(GetLocaleValue(LocaleItem::ShortDate, 256).value_or("mm/dd/yyyy"));
    p.longDate = ConvertLocaleDatePicture(GetLocaleValue(LocaleItem::LongDate, 256).value_or("dddd, mmmm d, yyyy"));
    p.monthYear = ConvertLocaleDatePicture(GetLocaleValue(LocaleItem::LongDateOrder, 4) == "2" ? "yyyy mmmm"
                                                                                                : "mmmm yyyy");
    const std::string separator = GetLocaleValue(LocaleItem::TimeSeparator, 4).value_or(":");
    if (IsLocale12HourClock()) {
        p.time = "%I" + separator + "%M %p";
        p.shortTime = "%#I" + separator + "%M";
    } else {
        p.time = "%H" + separator + "%M";
        p.shortTime = "%#H" + separator + "%M";
    }
    p.built = true;
    g_patterns = p;
}

void ResetLocaleDateFormats()
{
    std::lock_guard lock(g_patternMutex);
    g_patterns = LocalePatterns{};
}

std::string ConvertLocaleDatePicture(const std::string& picture)
{
    static constexpr char kConversions[3][4] = {
        {'d', 'd', 'a', 'A'},  // day
        {'m', 'm', 'b', 'B'},  // month
        {'y', 'y', 'y', 'Y'},  // year: a run of one or three still gives the two-digit year
    };
    auto kindOf = [](char c) {
        switch (c) {
        case 'd': case 'D': return 0;
        case 'm': case 'M': return 1;
        case 'y': case 'Y': return 2;
        default: return -1;
        }
    };

    std::string result;
    size_t i = 0;
    while (i < picture.size()) {
        const char c = picture[i];
        if (c == '\'' || c == '"') {
            const size_t close = picture.find(c, i + 1);
            if (close == std::string::npos) {
                result.append(picture, i + 1, std::string::npos);
                break;
            }
            result.append(picture, i + 1, close - i - 1);
            i = close + 1;
            continue;
        }
        const int kind = kindOf(c);
        if (kind >= 0) {
            size_t run = 0;
            while (i + run < picture.size() && kindOf(picture[i + run]) == kind) {
                ++run;
            }
            // Runs longer than four letters read as four.
            result += '%';
            result += kConversions[kind][std::min<size_t>(run, 4) - 1];
            i += run;
            continue;
        }
        const size_t next = picture.find_first_of("dmyDMY'\"", i);
        const size_t end = next == std::string::npos ? picture.size() : next;
        result.append(picture, i, end - i);
        i = end;
    }
    return result;
}

void StoreCurrentTime(int64_t* slot)
{
    if (slot) {
        *slot = CDateTime().value;
    }
}
