/*
 * Works out what an event's box in a calendar view shows, lays it out and paints it on the screen
 * or on a gray printer. DescribeOccurrence fetches the event, and DescribeEventBox turns it into a
 * fill colour, icons and one text with spans; an open CEventBoxContentScope keeps these answers
 * for repeated asks. In CEventDrawer, Reset clears the state and sets size and direction, then
 * LayOut places the icons and wraps the text. Paint and HitTest only read what that stored, so
 * Draw comes first. Layout counts y downwards, and m_down gives it the sign of the device's axis.
 */
#include "views/framework/EventDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <QString>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/OccurrenceInstants.h"
#include "model/DateTime.h"
#include "model/EventInstance.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/ServiceLookup.h"
#include "platform/ui/Dib.h"
#include "res/StringTable.h"
#include "settings/Settings.h"
#include "views/framework/DrawHelpers.h"
#include "views/framework/EventIcons.h"
#include "views/framework/HTimeScale.h"

namespace {

constexpr uint32_t kNoneText = 33453;

// Box texts are mostly ASCII: those widen and narrow byte by byte, the rest
// goes through Qt's codec (which also settles malformed input).
std::u32string ToU32(std::string_view text)
{
    // The cast matters where char is signed: a byte of 0x80 or more would be negative there and
    // pass for ASCII.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::u32string(text.begin(), text.end());
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU32String();
}

// Box texts are mostly in the basic plane: those copy unit by unit.
QString ToQString(std::u32string_view text)
{
    // Surrogate codes standing alone go to Qt as well, since copied as they are they could pair up
    // with a neighbour into another character.
    if (std::any_of(text.begin(), text.end(), [](char32_t c) { return c > 0xFFFF || (c >= 0xD800 && c < 0xE000); }))
        return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
    // The units start out uninitialized, which is fine only because the transform below writes
    // every one of them.
    QString out(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    std::transform(text.begin(), text.end(), out.begin(), [](char32_t c) { return QChar(static_cast<char16_t>(c)); });
    return out;
}

// The way back from ToU32: pure ASCII narrows character by character, and a single character
// outside it sends the whole text through Qt.
std::string ToUtf8(std::u32string_view text)
{
    if (std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x80; })) {
        std::string narrow(text.size(), '\0');
        std::transform(text.begin(), text.end(), narrow.begin(), [](char32_t c) { return static_cast<char>(c); });
        return narrow;
    }
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

// The number of the day a moment lies in, rounded down on both sides of zero. Plain division would
// round -1 up to day 0; here (1 + 86399) / 86400 gives 1, so the day is -1, and -86400 is day -1
// too.
int64_t DayOf(int64_t seconds)
{
    return seconds >= 0 ? seconds / kSecondsPerDay : -((-seconds + kSecondsPerDay - 1) / kSecondsPerDay);
}

// Ends a line whose last word did not fit.
constexpr const char* kEventTextEllipsis = "\xE2\x80\xA6";

bool IsOneOf(char32_t c, std::u32string_view set)
{
    return set.find(c) != std::u32string_view::npos;
}

// Appends text to out with line breaks made '~' (unless they are kept) and
// other control characters blanks.
template <class Text>
void AppendCleaned(const Text& text, bool keepLineBreaks, std::u32string& out)
{
    // Each input character yields at most one output character, so this reservation covers the
    // whole call. For example "a\r\nb\tc" becomes "a~b c", or keeps its "\r\n" when line breaks
    // are kept.
    out.reserve(out.size() + text.size());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        // The run before the next control character goes in whole.
        size_t plain = i;
        // A zero character counts as plain and is copied, unlike the other codes below 32.
        while (plain < size && (static_cast<char32_t>(text[plain]) == 0 || static_cast<char32_t>(text[plain]) > 31))
            ++plain;
        const size_t at = out.size();
        out.resize(at + plain - i);
        std::transform(text.begin() + static_cast<std::ptrdiff_t>(i), text.begin() + static_cast<std::ptrdiff_t>(plain),
                       out.begin() + static_cast<std::ptrdiff_t>(at), [](auto c) { return static_cast<char32_t>(c); });
        i = plain;
        if (i == size)
            break;
        const auto c = static_cast<char32_t>(text[i]);
        // A "\r\n" pair is one line break, so it gives one '~' and its second character is
        // skipped; two would show as an empty line between.
        if (!keepLineBreaks && c == U'\r' && i + 1 < size && static_cast<char32_t>(text[i + 1]) == U'\n') {
            out += U'~';
            ++i;
        } else if (!keepLineBreaks && (c == U'\r' || c == U'\n')) {
            out += U'~';
        } else if (c != U'\r' && c != U'\n') {
            out += U' ';
        } else {
            out += c;
        }
        ++i;
    }
}

// piece cleaned onto out: an ASCII piece (times, most titles) byte by byte,
// any other through its code points.
void AppendPiece(const std::string& piece, bool keepLineBreaks, std::u32string& out)
{
    if (std::all_of(piece.begin(), piece.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        AppendCleaned(piece, keepLineBreaks, out);
    else
        AppendCleaned(ToU32(piece), keepLineBreaks, out);
}

// The box text as it is put together, with the spans of the times and names.
class TextBuilder {
public:
    explicit TextBuilder(bool keepLineBreaks) : m_keep(keepLineBreaks) {}

    void Append(const std::string& piece) { AppendPiece(piece, m_keep, m_text); }
    // Appends piece and records where it stands.
    void AppendSpan(const std::string& piece, TextSpan& span)
    {
        const size_t first = m_text.size();
        Append(piece);
        // An empty piece leaves the span as it was, so a field without text has no span. Both ends
        // are character indexes into the 32-bit text, and last is the final character itself, not
        // one past it.
        if (m_text.size() > first) {
            span.first = static_cast<int32_t>(first);
            span.last = static_cast<int32_t>(m_text.size() - 1);
        }
    }
    std::u32string& Text() { return m_text; }

private:
    bool m_keep;
    std::u32string m_text;
};

// A time of day formatted with pattern: the text depends on the time of day
// alone, and boxes repeat a few of them, so each is formatted once. The
// answer lasts until the next call.
const std::string& TimeOfDayText(int64_t t, const std::string& pattern)
{
    struct Formatted {
        std::string pattern;
        std::unordered_map<int64_t, std::string> texts;
    };
    static std::vector<Formatted> known;  // UI thread only; a few patterns
    auto entry = std::find_if(known.begin(), known.end(), [&](const Formatted& each) { return each.pattern == pattern; });
    if (entry == known.end()) {
        // Keeps the table small when patterns change: a ninth pattern empties it. References
        // handed out earlier die here, so callers copy a text before they ask for the next one.
        if (known.size() >= 8)
            known.clear();
        entry = known.insert(known.end(), Formatted{pattern, {}});
    }
    // Only the seconds since the start of t's day serve as the key, so 9:00 on two different days
    // shares one entry.
    const int64_t timeOfDay = t - DayStartOf(t);
    if (entry->texts.size() > 4096)
        entry->texts.clear();
    auto [it, added] = entry->texts.try_emplace(timeOfDay);
    // Any day would do for formatting, as the key holds no date; a fixed one makes the text
    // independent of the t that happened to ask first.
    if (added)
        it->second = CDateTime(kSecondsPerDay * 20000 + timeOfDay).FormatDateTime(pattern, true);
    return it->second;
}

std::string CountOf(int32_t count)
{
    return std::to_string(count);
}

}  // namespace

// ---------------------------------------------------------------------------
// What a box shows

std::string EventBoxContent::Text() const
{
    return ToUtf8(text32);
}

// The short date and a blank when an occurrence touches two days, otherwise nothing. The end
// counts as it stands: one that runs from 22:00 to midnight ends on the next day, so both its
// times get a date.
std::string OccurrenceDatePrefix(const EventInstance& occurrence, int64_t moment)
{
    if (DayOf(occurrence.start) == DayOf(occurrence.end))
        return std::string();
    return CDateTime(moment).FormatShortDate() + " ";
}

// Builds the content from the event and the options alone, without a device context. The icons
// come first, in a fixed order, then the text field by field. For an event that is not viewable,
// the result is the fill, an empty text and at most the private icon.
EventBoxContent DescribeEventBox(const CScheduleEvent& event, const EventInstance& occurrence,
                                 const CEventFieldOptions& options, bool viewable, bool reminderIcons,
                                 bool keepLineBreaks, int32_t ownNameID, int64_t now, COLORREF noLabelColor)
{
    EventBoxContent box;
    box.fill = noLabelColor;
    if (event.GetLabelID() != 0 || event.GetLabelRecord().HasData())
        box.fill = event.GetLabelColor() & 0xFFFFFFu;

    const CScheduleEventInfo& info = event.GetInfo();
    if (options.smallIcons) {
        const int32_t attendees = static_cast<int32_t>(event.GetAttendees().size());
        const int32_t contacts = static_cast<int32_t>(event.GetLinkedContacts().size());
        if (viewable && info.IsWebAvailable())
            box.icons.push_back({kEventHitWebAvailable,
                                 event.IsContactLimitReached() ? IDB_EVENT_WEB_FULL : IDB_EVENT_WEB_AVAILABLE, {}});
        // A single attendee gets no icon. The count is set only if the options ask for totals;
        // with personOnly, a name that cannot be fetched or is no person is not counted, so three
        // attendees with one such name show 2.
        if (viewable && attendees > 1) {
            std::optional<int32_t> count;
            if (options.totalNames) {
                int32_t shown = attendees;
                if (options.personOnly) {
                    shown = 0;
                    for (int32_t id : event.GetAttendees()) {
                        TAutoPtr<CScheduleName> name;
                        IScheduleServer* service = CurrentScheduleServer();
                        name.Reset(service != nullptr ? service->GetName(id) : nullptr);
                        if (name != nullptr && name->IsPerson())
                            ++shown;
                    }
                }
                count = shown;
            }
            box.icons.push_back({kEventHitAttendees, IDB_EVENT_ATTENDEES, count});
        }
        if (viewable && contacts > 0)
            box.icons.push_back({kEventHitContacts, IDB_EVENT_CONTACTS,
                                 options.totalContacts ? std::optional<int32_t>(contacts) : std::nullopt});
        if (viewable && info.IsRecurring())
            box.icons.push_back({kEventHitRecurring, IDB_EVENT_RECURRING, {}});
        // A reminder is shown only for occurrences that have not begun. An ownNameID of 0 means no
        // user to look up, which DescribeOccurrence uses to switch this icon off.
        if (viewable && reminderIcons && ownNameID != 0 && event.HasReminderMark(ownNameID) &&
            occurrence.start >= now)
            box.icons.push_back({kEventHitReminder, IDB_EVENT_REMINDER, {}});
        // Does not ask for viewable, so a hidden event still shows that it is private.
        if (info.IsPrivate())
            box.icons.push_back({kEventHitPrivate, IDB_EVENT_PRIVATE, {}});
        if (viewable && event.GetAgenda().HasData())
            box.icons.push_back({kEventHitAgenda, IDB_EVENT_AGENDA, {}});
        if (viewable && !info.GetWebLink().empty())
            box.icons.push_back({kEventHitWebLink, IDB_EVENT_WEBLINK, {}});
    }
    // The icons are settled by now; returning here keeps the title, names and times of a hidden
    // event out of the text.
    if (!viewable)
        return box;

    TextBuilder builder(keepLineBreaks);
    const std::string none = LoadStringResource(kNoneText);
    const std::string& codes = options.eventCodes;
    const std::string& flags = options.eventFlags;
    // Codes and flags run side by side: field i is shown when flags[i] is '1'. A code past the end
    // of the flags is off.
    auto enabled = [&](size_t i) { return i < codes.size() && i < flags.size() && flags[i] == '1'; };
    const bool otherDay = DayOf(occurrence.start) != DayOf(occurrence.end);
    const std::string startDate = OccurrenceDatePrefix(occurrence, occurrence.start);
    const std::string endDate = OccurrenceDatePrefix(occurrence, occurrence.end);
    // Looked up at the first time field and kept for the rest of this call, so a box without times
    // never asks for it.
    std::optional<std::string> format;
    const auto timeFormat = [&]() -> const std::string& {
        if (!format)
            format = CDateTime::GetTimeFormat();
        return *format;
    };
    // A time in an hour the clock repeats says which copy it is; the end
    // is written as its instant reads.
    std::optional<ShownTimes> shown;
    const auto shownOf = [&]() -> const ShownTimes& {
        if (!shown)
            shown = ShownTimesOf(info, occurrence.start, occurrence.end);
        return *shown;
    };
    const auto marksOf = [&]() -> const TimeMarks& { return shownOf().marks; };

    for (size_t i = 0; i < codes.size(); ++i) {
        if (!enabled(i))
            continue;
        // The length before the field tells afterwards whether the field added anything, which
        // decides about its separator.
        const size_t before = builder.Text().size();
        bool always = false;
        std::string separator = ":";
        switch (codes[i]) {
        case 'S': {
            // With an enabled 'E' right behind it, 'S' writes the whole range and uses up both
            // codes. Otherwise it writes the start alone, with its own mark.
            builder.Append(startDate);
            std::string start = TimeOfDayText(occurrence.start, timeFormat());
            if (i + 1 < codes.size() && codes[i + 1] == 'E' && enabled(i + 1)) {
                // Ends in the same copy share its mark, as they share a
                // designator.
                const bool shared = marksOf().start == marksOf().end;
                // When both times fall in the same half of the day, the start drops its last two
                // characters, the designator: "09:00AM" and "10:30AM" give "09:00-10:30AM". Times
                // on two days, or with different marks, keep both designators.
                if (IsLocale12HourClock() && !otherDay && shared && start.size() >= 2) {
                    static const std::string designator = "%p";
                    // Has to be a copy: the next call to TimeOfDayText may drop the text a
                    // reference would point to.
                    const std::string startHalf = TimeOfDayText(occurrence.start, designator);
                    if (startHalf == TimeOfDayText(shownOf().end, designator))
                        start.resize(start.size() - 2);
                }
                // Equal marks are written once, behind the end. This comes after the resize above,
                // which would otherwise cut into the mark instead of the designator.
                if (!shared)
                    start += marksOf().start;
                builder.AppendSpan(start, box.spans.start);
                builder.Append("-");
                builder.Append(endDate);
                builder.AppendSpan(TimeOfDayText(shownOf().end, timeFormat()) + marksOf().end, box.spans.end);
                // The end is already written, so its code is passed over. The separator test after
                // the switch then looks at the code behind 'E'.
                ++i;
                separator = " ";
            } else {
                builder.AppendSpan(start + marksOf().start, box.spans.start);
            }
            break;
        }
        case 'E':
            builder.Append(endDate);
            builder.AppendSpan(TimeOfDayText(shownOf().end, timeFormat()) + marksOf().end, box.spans.end);
            break;
        case 'D':
            builder.Append(info.GetTitle());
            // The title counts as added even when it is empty, so its separator is still written
            // and the fields behind it keep their distance.
            always = true;
            break;
        case 'N':
            builder.AppendSpan(event.GetNamesText(), box.spans.names);
            break;
        case 'L': {
            const std::string label = event.GetLabelText();
            // An event without a label reports the "none" text, which would only fill the box; the
            // keyword below is treated the same way.
            if (label != none)
                builder.Append(label);
            break;
        }
        case 'K': {
            const std::string keyword = info.GetKeywordName();
            if (keyword != none)
                builder.Append(keyword);
            break;
        }
        case 'C':
            if (!event.GetLinkedContacts().empty())
                builder.Append(event.FormatLinkedContacts(options.contactCodes, options.contactFlags));
            break;
        case 'U':
            // The two custom values are joined by a ':' only when both are there; the second alone
            // stands without one.
            if (!info.GetCustom1().empty()) {
                builder.Append(info.GetCustom1());
                if (!info.GetCustom2().empty())
                    builder.Append(":");
            }
            builder.Append(info.GetCustom2());
            break;
        default:
            break;
        }
        // A field that added nothing gets no separator, so "Title" followed by an empty label does
        // not end up with two.
        const bool added = always || builder.Text().size() > before;
        if (added && i + 1 < codes.size())
            builder.Append(separator);
    }
    std::u32string& text = builder.Text();
    // A separator is written before it is known whether a later field has text. If none has,
    // "Title:" would be left, so one trailing character goes.
    if (!text.empty() && IsOneOf(text.back(), U":; "))
        text.pop_back();
    box.text32 = std::move(text);
    return box;
}

// Returns false, with box untouched, when there is no schedule server or it has no such event.
// Otherwise box is replaced as a whole.
bool DescribeOccurrence(const EventInstance& occurrence, const CEventFieldOptions& options, bool viewable,
                        bool reminderIcons, bool keepLineBreaks, COLORREF noLabelColor, EventBoxContent& box)
{
    IScheduleServer* service = CurrentScheduleServer();
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service != nullptr ? service->GetEvent(occurrence.eventID) : nullptr);
    if (event == nullptr)
        return false;
    // The reminder icon alone needs the user's name and the time, and both
    // cost a look-up in the cache file (the clock a time zone): ask only
    // when the icon can show and somebody's reminder mark is set.
    int32_t ownID = 0;
    int64_t now = 0;
    // The tests below run from cheap to dear and stop at the first that fails, so the user's name
    // and the clock are reached only when the icon may show.
    const auto& marks = event->GetReminderMarks();
    if (options.smallIcons && viewable && reminderIcons &&
        std::any_of(marks.begin(), marks.end(), [](const auto& mark) { return mark.second != 0; }) &&
        CurrentUserNameID(ownID) && event->HasReminderMark(ownID))
        now = CDateTime().value;
    else
        ownID = 0;
    box = DescribeEventBox(*event, occurrence, options, viewable, reminderIcons, keepLineBreaks, ownID, now,
                           noLabelColor);
    return true;
}

namespace {

// The innermost open scope on this thread, or null when none is open. LayOut finds it here, so no
// caller has to pass it along.
thread_local CEventBoxContentScope* g_contentScope = nullptr;

}  // namespace

// Opening a scope hides the one around it until the destructor puts that one back. Scopes must
// therefore close in the reverse order of opening, as local variables do.
CEventBoxContentScope::CEventBoxContentScope() : m_outer(g_contentScope)
{
    g_contentScope = this;
}

CEventBoxContentScope::~CEventBoxContentScope()
{
    g_contentScope = m_outer;
}

CEventBoxContentScope* CEventBoxContentScope::Current()
{
    return g_contentScope;
}

size_t CEventBoxContentScope::KeyHash::operator()(const Key& key) const
{
    // The no-label colour is left out: keys that differ only there share a hash value and are told
    // apart by comparison. Anything added here must also take part in that comparison, or equal
    // keys would hash differently.
    size_t hash = std::hash<int64_t>()(key.start) * 31 + std::hash<int64_t>()(key.end);
    hash = hash * 31 + static_cast<size_t>(static_cast<uint32_t>(key.eventID));
    hash = hash * 31 + key.options;
    // Multiplying by 8 frees the three low bits for the flags, so their eight combinations never
    // collide with each other: viewable with keepLineBreaks adds 5.
    return hash * 8 + (key.viewable ? 4u : 0u) + (key.reminderIcons ? 2u : 0u) + (key.keepLineBreaks ? 1u : 0u);
}

// Stands in for the options in the key, so that a look-up compares one number instead of two
// strings of codes and more. Sets are only ever appended, so an index handed out stays good while
// the scope lives.
uint32_t CEventBoxContentScope::OptionsIndex(const CEventFieldOptions& options)
{
    // Usually one set of options for all: the last one matches.
    for (size_t i = m_options.size(); i > 0; --i)
        if (m_options[i - 1] == options)
            return static_cast<uint32_t>(i - 1);
    m_options.push_back(options);
    return static_cast<uint32_t>(m_options.size() - 1);
}

std::shared_ptr<const EventBoxContent> CEventBoxContentScope::Describe(const EventInstance& occurrence,
                                                                       const CEventFieldOptions& options,
                                                                       bool viewable, bool reminderIcons,
                                                                       bool keepLineBreaks, COLORREF noLabelColor)
{
    const Key key{occurrence.eventID, occurrence.start,  occurrence.end, OptionsIndex(options),
                  noLabelColor,       viewable,          reminderIcons,  keepLineBreaks};
    // One look-up both finds and reserves the place. An occurrence that cannot be described leaves
    // a null there, so it is asked for only once in a scope and LayOut gets the null again.
    auto [known, added] = m_known.try_emplace(key);
    if (added) {
        auto box = std::make_shared<EventBoxContent>();
        if (DescribeOccurrence(occurrence, options, viewable, reminderIcons, keepLineBreaks, noLabelColor, *box))
            known->second = std::move(box);
    }
    return known->second;
}

// ---------------------------------------------------------------------------
// Layout functions

PlacedIcons PlaceEventIcons(const std::vector<IconSlot>& iconSlots, POINT pen, int32_t width, int32_t height,
                            int32_t lineHeight, const CEventFieldOptions& options)
{
    // Fills rows from the left, starting at the pen, and returns one rectangle for each slot in
    // the same order, along with the place where the text may begin.
    PlacedIcons placed;
    placed.pen = pen;
    POINT& p = placed.pen;
    for (const IconSlot& slot : iconSlots) {
        if (p.y >= height - options.topMargin || p.x >= width - options.leftMargin) {
            // An icon without room still gets an empty rectangle: LayOut matches rectangles to
            // icons by index, and ShownIcons passes over empty ones.
            placed.rects.emplace_back();
            continue;
        }
        CRect rect(p.x, p.y, p.x + slot.width, p.y + lineHeight);
        // An icon that starts inside the box is clipped at the right and bottom margins, and the
        // max keeps it from turning inside out when the margins leave no space at all.
        rect.right = std::max(rect.left, std::min(rect.right, width - options.rightMargin));
        rect.bottom = std::max(rect.top, std::min(rect.bottom, height - options.topMargin));
        placed.rects.push_back(rect);
        // With width 50, margins of 2 and icons 16 wide without counts, icons start at 2, 18 and
        // 34. The third is clipped to end at 48, which reaches the right limit, so the pen moves
        // to the start of the next row.
        p.x += rect.Width() + slot.extra;
        if (p.x >= width - options.leftMargin) {
            p.x = options.leftMargin;
            p.y += options.iconRowGap + lineHeight;
        }
    }
    return placed;
}

// Breaks the text into lines for the box, working only with character indexes and the two
// measuring functions. Each round takes the longest prefix that fits, moves the cut back to a
// word's start where it can, and otherwise shortens the word with an ellipsis. Every round moves
// pos or y forward, which is what ends the loop.
std::vector<WrappedLine> WrapEventText(const std::u32string& text, const EventTextSpans& spans, int32_t width,
                                       int32_t height, int32_t leftMargin, POINT pen, int32_t lineHeight,
                                       bool iconsShown, const TextMeasure& measure,
                                       const std::function<int32_t()>& ellipsisWidth)
{
    std::vector<WrappedLine> lines;
    // A height of zero would divide by zero below, and the lines would never reach the bottom of
    // the box.
    if (lineHeight <= 0)
        return lines;
    const size_t size = text.size();
    // As many lines as the height holds, but no more than the text has characters.
    const int64_t rows = std::max<int64_t>(0, (int64_t{height} - pen.y) / lineHeight + 1);
    lines.reserve(static_cast<size_t>(std::min<int64_t>(rows, static_cast<int64_t>(size))));
    // Whether a word ends after position i: at a break, or where a time
    // ends, with the ':' that may follow it (a time's own ':' does not
    // break: "01:30 AM:Title" has the words "01:30 ", "AM:" and "Title").
    const auto endsWord = [&](size_t i, std::u32string_view breaks) {
        if (IsOneOf(text[i], breaks))
            return true;
        for (const TextSpan* time : {&spans.start, &spans.end}) {
            const auto at = static_cast<int64_t>(i);
            if (time->first >= 0 && (at == time->last || (at == time->last + 1 && text[i] == U':')))
                return true;
        }
        return false;
    };
    // Whether [from, to) holds nothing but blanks.
    const auto blanks = [&](size_t from, size_t to) {
        return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                           text.begin() + static_cast<std::ptrdiff_t>(to), [](char32_t c) { return c == U' '; });
    };
    size_t pos = 0;
    // Only the first line begins at the pen, perhaps beside icons; later ones begin at leftMargin.
    // So x > leftMargin means that something stands to the left.
    int32_t x = pen.x;
    int32_t y = pen.y;
    bool first = true;
    // A word has shown only its first character beside an ellipsis.
    bool stubShown = false;
    // The end of the text's line that pos is in, sought again only once pos passes it.
    size_t lineEnd = std::min(text.find(U'~'), size);
    while (pos < size && y < height) {
        // Standing right on a '~' is no reason to search again: that is an empty line, with no
        // characters before its break.
        if (pos > lineEnd)
            lineEnd = std::min(text.find(U'~', pos), size);
        // The number of characters this line takes, counted from pos: at first everything up to
        // the next '~', shortened below if that is too wide.
        size_t cut = lineEnd - pos;
        // The left margin is kept free on the right side as well.
        const int32_t room = width - leftMargin - x;
        if (measure(pos, lineEnd) > room) {
            // The longest prefix that fits: the one before the first that does not.
            size_t fits = 0;
            size_t misfit = cut;
            // Halves the range between a length known to fit and one known not to, relying on
            // longer prefixes not being narrower. With 10 characters of which 6 fit, it tries 5, 7
            // and 6 and stops with 6.
            while (misfit - fits > 1) {
                const size_t middle = fits + (misfit - fits) / 2;
                if (measure(pos, pos + middle) <= room)
                    fits = middle;
                else
                    misfit = middle;
            }
            cut = fits;
            const bool lastLine = y + lineHeight >= height;
            // On the last line there is no next one to move a word to, so the cut stays at what
            // fits and the word gets its ellipsis further down.
            if (!lastLine) {
                // Punctuation must not start a line. If "Hello" fits but its comma does not,
                // stepping back one puts the cut inside the word, so the search below moves the
                // word down together with its comma.
                if (cut > 0 && IsOneOf(text[pos + cut], U"!,.?;:-'"))
                    --cut;
                const size_t at = pos + cut;
                // A cut in front of a blank or a break splits no word and can stay.
                if (at < size && text[at] != U' ' && text[at] != U'~') {
                    // Within a time a ':' belongs to the time, so "10:30" is not broken after its
                    // hour.
                    const bool inTime = spans.start.Contains(pos) || spans.end.Contains(pos);
                    const std::u32string_view breaks = inTime ? U"- ~" : U":- ~";
                    // Where the word at the cut begins, counted from pos. It stays 0 if that word
                    // is the first on the line, so there is nothing before it to break after.
                    size_t s = 0;
                    for (size_t j = cut; j > 0; --j) {
                        if (endsWord(pos + j - 1, breaks)) {
                            s = j;
                            break;
                        }
                    }
                    // Where the same word ends, counted from pos; without any break after the cut
                    // it runs to the end of the text.
                    size_t p = size - pos;
                    for (size_t j = at + 1; j < size; ++j) {
                        if (IsOneOf(text[j], breaks) || endsWord(j - 1, U"")) {
                            p = j - pos;
                            break;
                        }
                    }
                    // Beside the icons the first line starts below them;
                    // below icons that filled their row it is any line.
                    if (s > 0 || (first && iconsShown && x > leftMargin)) {
                        // The word goes to the next line whole; only a word
                        // wider than a line of its own is split where the
                        // width ends (never inside a time or the names).
                        const size_t wordEnd = pos + p < size && text[pos + p] == U'-' ? pos + p + 1 : pos + p;
                        // Compared with a full line between both margins, not with the room left
                        // here: in a box 100 wide with a margin of 2, a word up to 96 wide moves
                        // down whole.
                        const bool wider = measure(pos + s, wordEnd) > width - 2 * leftMargin;
                        const bool protectedText = inTime || spans.names.Contains(pos);
                        if (!wider || protectedText)
                            cut = s;
                        // A line of blanks alone would only waste a line:
                        // the word starts this one instead.
                        if (cut > 0 && cut == s && x <= leftMargin && blanks(pos, pos + s)) {
                            // Drops the blanks without using up a line: y stays, and the next
                            // round measures the word from the same x. As s is above 0 here, the
                            // round still makes progress.
                            pos += s;
                            continue;
                        }
                    }
                }
            }
            // A cut inside a word: what fits with an ellipsis, and the rest
            // of the word left out; beside the icons the word starts below.
            const bool inTime = spans.start.Contains(pos) || spans.end.Contains(pos);
            const std::u32string_view breaks = inTime ? U"- ~" : U":- ~";
            const size_t at = pos + cut;
            // The cut splits a word when text of this line follows it, the next character is
            // neither blank nor break, and the one before does not end a word. A cut of 0 before a
            // word counts too: not even its first character fits.
            const bool insideWord = at < lineEnd && !IsOneOf(text[at], U" ~") &&
                                    (cut == 0 || !endsWord(at - 1, breaks));
            if (insideWord && x > leftMargin) {
                // Leaves this line empty and keeps pos; the shared steps at the end of the loop
                // then move to the next line, where the word has the full width.
                cut = 0;
            } else if (insideWord) {
                // Gives up characters of the cut word until the rest and the ellipsis fit, but
                // never goes back past the word's start into the words before it.
                size_t wordStart = cut;
                while (wordStart > 0 && !endsWord(pos + wordStart - 1, breaks))
                    --wordStart;
                const int32_t ellipsis = ellipsisWidth();
                while (cut > wordStart && measure(pos, pos + cut) + ellipsis > room)
                    --cut;
                // Not one character beside an ellipsis: the box is too
                // narrow for any more text.
                if (cut == 0)
                    break;
                // The word's first character does not fit beside the ones
                // before it: it starts the next line (blanks alone take none).
                if (cut == wordStart) {
                    if (blanks(pos, pos + wordStart)) {
                        pos += cut;
                        continue;
                    }
                    // The words before it stand without an ellipsis, since nothing of them is
                    // missing.
                    lines.push_back(WrappedLine{pos, pos + cut, x, y});
                    pos += cut;
                    x = leftMargin;
                    y += lineHeight;
                    first = false;
                    continue;
                }
                // A line that would hold only the first character of a word
                // beside its ellipsis (an all-day strip, too narrow for its
                // words): the first such line stands for them all, the words
                // that fit whole still follow, not a stack of such lines.
                const bool stub = cut == wordStart + 1 && blanks(pos, pos + wordStart);
                // From the second stub on nothing is stored, though pos still moves past the word
                // below.
                if (!stub || !stubShown)
                    lines.push_back(WrappedLine{pos, pos + cut, x, y, true});
                const bool skipped = stub && stubShown;
                stubShown = stubShown || stub;
                pos += cut;
                // Leaves out the rest of the shortened word, so after "Conf…" for "Conference
                // room" the next line starts with "room" and not with the word's tail.
                while (pos < lineEnd && !IsOneOf(text[pos], breaks) && !endsWord(pos - 1, U""))
                    ++pos;
                // The blanks, hyphens and field separators after it go too.
                while (pos < lineEnd && IsOneOf(text[pos], U" -:"))
                    ++pos;
                if (skipped) {
                    // Nothing was drawn on this line: a line break after
                    // the word takes none.
                    if (pos < size && text[pos] == U'~')
                        ++pos;
                    continue;
                }
                // The line is stored and pos already stands behind the word, so the steps below
                // must add no characters and only move down.
                cut = 0;
            }
        }
        // An empty line stores nothing but still takes its height: "a~~b" gives two entries, with
        // 'b' two line heights below 'a'.
        if (cut > 0)
            lines.push_back(WrappedLine{pos, pos + cut, x, y});
        pos += cut;
        // The break character itself is used up here and never drawn. One that is left standing
        // would be read as another empty line.
        if (pos < size && text[pos] == U'~')
            ++pos;
        x = leftMargin;
        y += lineHeight;
        first = false;
    }
    return lines;
}

// ---------------------------------------------------------------------------
// CEventDrawer

namespace {

// Box texts laid out on the screen, by all that decides a layout: the text
// and its spans, the font as shaped and measured (CDC::ShapedFontSerial)
// with the map mode, the box's size, the margin, the pen, the line height
// and whether icons stand beside the first line. Application thread only.
class TextLayouts {
public:
    // Everything that WrapEventText and the shaping depend on must be in here; a value left out
    // would bring back a layout made for another box. The text is only a view, so a look-up copies
    // nothing.
    struct Key {
        std::u32string_view text;
        EventTextSpans spans;
        uint64_t font = 0;
        int mapMode = 0;
        int32_t width = 0;
        int32_t height = 0;
        int32_t leftMargin = 0;
        int32_t penX = 0;
        int32_t penY = 0;
        int32_t lineHeight = 0;
        bool icons = false;
        bool operator==(const Key&) const = default;
    };

    std::shared_ptr<const EventTextLayout> Find(const Key& key) const
    {
        const auto found = m_kept.find(key);
        return found != m_kept.end() ? found->second.layout : nullptr;
    }
    void Keep(const Key& key, std::shared_ptr<const EventTextLayout> layout)
    {
        // A full store is emptied rather than thinned out. Drawers still holding a layout keep it
        // through their shared pointer.
        if (m_kept.size() >= kLimit)
            m_kept.clear();
        // The key's text points into the entry's own copy.
        auto text = std::make_unique<const std::u32string>(key.text);
        // The caller's text may be gone before the entry is, so the stored key must view the
        // entry's copy.
        Key own = key;
        own.text = *text;
        m_kept.emplace(own, Entry{std::move(text), std::move(layout)});
    }

private:
    static constexpr size_t kLimit = 4096;
    struct Entry {
        // Held by pointer so that the characters stay in place when the entry is moved into the
        // map; a short string kept directly would move its characters and leave the key's view
        // dangling.
        std::unique_ptr<const std::u32string> text;
        std::shared_ptr<const EventTextLayout> layout;
    };
    struct Hash {
        size_t operator()(const Key& key) const
        {
            // The last characters of the spans are not mixed in, which costs at most a collision,
            // since the comparison covers all members.
            size_t hash = std::hash<std::u32string_view>()(key.text);
            for (const int64_t part :
                 {static_cast<int64_t>(key.font), int64_t{key.mapMode}, int64_t{key.width}, int64_t{key.height},
                  int64_t{key.leftMargin}, int64_t{key.penX}, int64_t{key.penY}, int64_t{key.lineHeight},
                  int64_t{key.spans.start.first}, int64_t{key.spans.end.first}, int64_t{key.spans.names.first}})
                hash = hash * 1'000'003 ^ static_cast<size_t>(part);
            return hash * 2 + (key.icons ? 1 : 0);
        }
    };
    std::unordered_map<Key, Entry, Hash> m_kept;
};

TextLayouts& TheTextLayouts()
{
    static TextLayouts layouts;
    return layouts;
}

}  // namespace

// Puts the drawer back to an empty box of the given size and reads the font's measures from dc, so
// the text font must already be selected. LayOut counts on this having run.
void CEventDrawer::Reset(CDC& dc, int32_t width, int32_t height)
{
    m_width = width;
    m_height = height;
    // -1 when y grows upwards, seen from a negative height. A height of 0 has no sign, so there
    // the map mode decides.
    m_down = height < 0 || (height == 0 && dc.GetMapMode() == MM_LOENGLISH) ? -1 : 1;
    m_iconRects.fill(CRect());
    m_iconBitmaps.fill(0);
    m_webFull = false;
    m_iconsShown = false;
    m_fill = static_cast<COLORREF>(ColorsSettings[idxNoLabelBg]);
    m_textColor = GetSysColor(COLOR_WINDOWTEXT);
    // One shared empty content, so m_content is never null, even when LayOut finds no event.
    static const auto none = std::make_shared<const EventBoxContent>();
    m_content = none;
    m_attendeeCount.clear();
    m_contactCount.clear();
    m_text = NoText();
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    m_lineHeight = tm.tmHeight;
    m_markRise = MarkRise(dc);
    // Made on the first Reset and kept by this drawer, so that device context settles its size.
    if (!m_smallFont) {
        // Arial 7 points in the units of the device context.
        LOGFONT font;
        // A negative height asks for the size of the characters without the spacing above them. 7
        // points are 10 units of a hundredth of an inch, or 9 pixels at 96 per inch, both rounded.
        font.lfHeight = dc.GetMapMode() == MM_LOENGLISH ? -MulDiv(7, 100, 72)
                                                        : -MulDiv(7, dc.GetDeviceCaps(LOGPIXELSY), 72);
        font.lfWeight = 400;
        font.lfOutPrecision = 4;   // stroke
        font.lfClipPrecision = 2;  // stroke
        font.lfQuality = 1;        // draft
        font.lfPitchAndFamily = 0x22;
        font.SetFaceName("Arial");
        m_smallFont.emplace();
        m_smallFont->CreateFontIndirect(font);
    }
}

void CEventDrawer::Draw(const EventInstance& instance, CDC& dc, int32_t width, int32_t height,
                        const CEventFieldOptions& options, bool viewable, bool reminderIcons, bool keepLineBreaks)
{
    Reset(dc, width, height);
    LayOut(instance, dc, options, viewable, reminderIcons, keepLineBreaks);
}

void CEventDrawer::LayOut(const EventInstance& instance, CDC& dc, const CEventFieldOptions& options, bool viewable,
                          bool reminderIcons, bool keepLineBreaks)
{
    // An open scope shares one content among all drawers that ask for the same box; without one,
    // this drawer describes the event for itself.
    std::shared_ptr<const EventBoxContent> described;
    if (CEventBoxContentScope* scope = CEventBoxContentScope::Current()) {
        described = scope->Describe(instance, options, viewable, reminderIcons, keepLineBreaks, m_fill);
    } else {
        auto own = std::make_shared<EventBoxContent>();
        if (DescribeOccurrence(instance, options, viewable, reminderIcons, keepLineBreaks, m_fill, *own))
            described = std::move(own);
    }
    // Without an event the box stays as Reset left it: no icons, no text and the fill for events
    // without a label.
    if (described == nullptr)
        return;
    m_content = std::move(described);
    const EventBoxContent& box = *m_content;
    const std::u32string& text32 = box.text32;
    // Until here m_fill was the colour for events without a label, as Reset set it and the
    // description took it; now it is the event's own.
    m_fill = box.fill;

    // The layout works with positive sizes and y counting downwards; m_down is applied only when
    // the icon rectangles are stored and the lines are painted.
    const int32_t width = std::abs(m_width);
    const int32_t height = std::abs(m_height);
    POINT pen{options.leftMargin, options.topMargin};
    if (!box.icons.empty()) {
        m_iconsShown = true;
        std::vector<IconSlot> iconSlots;
        // The counts are measured in the small font they are drawn with. The text font must be
        // back before LayOutText measures, or the lines would break at the wrong places.
        const int saved = dc.SaveDC();
        SelectSmallFont(dc);
        for (const EventIconDue& icon : box.icons) {
            const CMaskedBitmap* bitmap = EventIconBitmap(icon.bitmap);
            // An icon whose bitmap is missing keeps a slot of width 0, so slots and icons stay
            // matched by index.
            IconSlot slot{bitmap != nullptr ? bitmap->ScaledWidth(m_lineHeight) : 0, 0};
            if (icon.count) {
                std::string& text = icon.hit == kEventHitAttendees ? m_attendeeCount : m_contactCount;
                text = CountOf(*icon.count);
                // The count stands to the right of its icon, so its width and 2 units of space are
                // reserved before the next one.
                slot.extra = dc.GetTextExtent(text).cx + 2;
            }
            iconSlots.push_back(slot);
        }
        dc.RestoreDC(saved);
        PlacedIcons placed = PlaceEventIcons(iconSlots, pen, width, height, m_lineHeight, options);
        for (size_t i = 0; i < box.icons.size(); ++i) {
            const CRect& r = placed.rects[i];
            // Hit codes start at 1 and the arrays at 0.
            const size_t index = static_cast<size_t>(box.icons[i].hit - 1);
            m_iconRects[index] = CRect(r.left, r.top * m_down, r.right, r.bottom * m_down);
            m_iconBitmaps[index] = box.icons[i].bitmap;
        }
        pen = placed.pen;
        // A pen at 0 stands at the very edge of the box with no icon before it, so it needs no
        // gap.
        if (pen.x != 0)
            pen.x += options.iconGap;
    }
    m_pen = pen;
    if (!text32.empty())
        LayOutText(dc, box, options.leftMargin, pen);
}

// One empty layout for all drawers without text, so m_text can be read without a null test.
const std::shared_ptr<const EventTextLayout>& CEventDrawer::NoText()
{
    static const auto none = std::make_shared<const EventTextLayout>();
    return none;
}

// Fills m_text with the wrapped lines and their shaped runs, from the store when the same layout
// was made before. m_iconsShown and m_lineHeight must be set by then, as they are part of the key.
void CEventDrawer::LayOutText(CDC& dc, const EventBoxContent& box, int32_t leftMargin, POINT pen)
{
    const std::u32string& text32 = box.text32;
    const int32_t width = std::abs(m_width);
    const int32_t height = std::abs(m_height);
    // On the screen a day shown again, or an occurrence in several views,
    // lays out the same texts in the same sizes: each layout is kept.
    const uint64_t font = dc.ShapedFontSerial();
    const TextLayouts::Key key{text32, box.spans, font, dc.GetMapMode(), width, height, leftMargin, pen.x, pen.y,
                               m_lineHeight, m_iconsShown};
    // A serial of 0 marks a font that cannot serve as a key; its layouts are neither looked up nor
    // kept.
    if (font != 0) {
        if (auto kept = TheTextLayouts().Find(key)) {
            m_text = std::move(kept);
            return;
        }
    }
    auto laidOut = std::make_shared<EventTextLayout>();
    // Widths of slices of the text from the advances of its characters.
    const QString whole = ToQString(text32);
    std::vector<double> prefix;
    // Measuring once here turns the width of any slice into one subtraction, which the many trial
    // cuts in WrapEventText need.
    dc.GetPrefixWidths(whole, prefix);
    // The UTF-16 units before each character: its index but past the basic plane.
    const bool paired = static_cast<size_t>(whole.size()) != text32.size();
    std::vector<size_t> units;
    if (paired) {
        // Lines are counted in characters, the widths and the QString in UTF-16 units. For 'a', a
        // character past the basic plane and 'b', the units are 0, 1, 3, 4; the extra entry serves
        // the end of the text.
        units.assign(text32.size() + 1, 0);
        for (size_t i = 0; i < text32.size(); ++i)
            units[i + 1] = units[i] + (text32[i] > 0xFFFF ? 2 : 1);
    }
    const auto unit = [&](size_t i) { return paired ? units[i] : i; };
    // Measured many times a box: the mapping is taken once.
    const DCMapping mapping = dc.Mapping();
    const TextMeasure measure = [&](size_t begin, size_t end) {
        return mapping.LengthToLogicalX(static_cast<int32_t>(std::lround(prefix[unit(end)] - prefix[unit(begin)])));
    };
    static const QString ellipsisText(QChar(0x2026));
    // Measured at the first shortened word and then remembered, so texts that fit never pay for
    // it.
    std::optional<int32_t> ellipsisWidth;
    const auto ellipsis = [&]() {
        if (!ellipsisWidth)
            ellipsisWidth = std::abs(dc.GetTextExtent(ellipsisText).cx);  // already in logical units
        return *ellipsisWidth;
    };
    laidOut->lines = WrapEventText(text32, box.spans, width, height, leftMargin, pen, m_lineHeight, m_iconsShown,
                                   measure, ellipsis);
    // Each line copied into one buffer: the memo keeps its own copy of a text it has not seen.
    laidOut->shaped.reserve(laidOut->lines.size());
    QString shown;
    shown.reserve(whole.size() + 1);
    for (const WrappedLine& line : laidOut->lines) {
        shown.resize(0);
        shown.append(whole.constData() + unit(line.begin), static_cast<qsizetype>(unit(line.end) - unit(line.begin)));
        if (line.ellipsis)
            shown.append(ellipsisText);
        // Exactly one run is shaped for each line, in order: PaintText takes shaped[i] for
        // lines[i].
        laidOut->shaped.push_back(dc.ShapeText(shown));
    }
    if (font != 0)
        TheTextLayouts().Keep(key, laidOut);
    m_text = std::move(laidOut);
}

// Asks the processor to load this object, one step of 64 bytes after the other, before it is
// painted. These are hints and change no result.
void CEventDrawer::PrefetchForPaint() const
{
    const char* object = reinterpret_cast<const char*>(this);
    for (size_t offset = 0; offset < sizeof(CEventDrawer); offset += 64)
        __builtin_prefetch(object + offset);
}

// Follows m_text into the object, so it pays off only after PrefetchForPaint has had time to bring
// that in.
void CEventDrawer::PrefetchLinesForPaint() const
{
    if (!m_text->lines.empty()) {
        __builtin_prefetch(m_text->lines.data());
        __builtin_prefetch(m_text->shaped.data());
    }
}

int32_t CEventDrawer::HitTest(POINT point) const
{
    // The point is relative to the box's corner, as the stored rectangles are. With y growing
    // upwards their bottom lies below their top in value, so a copy is normalized before the test.
    for (EventHit hit : {kEventHitWebAvailable, kEventHitAttendees, kEventHitRecurring, kEventHitAgenda,
                         kEventHitPrivate, kEventHitReminder, kEventHitContacts, kEventHitWebLink}) {
        CRect rect = m_iconRects[static_cast<size_t>(hit - 1)];
        rect.NormalizeRect();
        if (rect.PtInRect(point))
            return hit;
    }
    return kEventHitNone;
}

void CEventDrawer::AddColorsToPalette(LOGPALETTE& palette) const
{
    AddColorToPalette(ColorRed(m_textColor), ColorGreen(m_textColor), ColorBlue(m_textColor), palette);
    AddColorToPalette(ColorRed(m_fill), ColorGreen(m_fill), ColorBlue(m_fill), palette);
}

CRect CEventDrawer::GetIconRect(int32_t hit) const
{
    if (hit < 1 || hit > 8)
        return CRect();
    // The rectangle comes as stored, relative to the box and not normalized. Codes outside 1 to 8
    // would index past the array and get an empty one instead.
    return m_iconRects[static_cast<size_t>(hit - 1)];
}

std::string CEventDrawer::LineText(const WrappedLine& line) const
{
    const std::u32string& text32 = m_content->text32;
    // An empty line, or one that reaches past the present text, gives an empty string instead of a
    // bad slice.
    if (line.begin >= line.end || line.end > text32.size())
        return std::string();
    std::string shown = ToUtf8(std::u32string_view(text32).substr(line.begin, line.end - line.begin));
    if (line.ellipsis)
        shown += kEventTextEllipsis;
    return shown;
}

// Collects the icons that have a place, in the order the caller wants them painted. Those not due
// or without room have empty rectangles and drop out. The rectangles returned keep their
// direction, which the painting needs.
std::vector<CEventDrawer::ShownIcon> CEventDrawer::ShownIcons(std::initializer_list<EventHit> order) const
{
    std::vector<ShownIcon> shown;
    for (EventHit hit : order) {
        const size_t index = static_cast<size_t>(hit - 1);
        CRect rect = m_iconRects[index];
        CRect normal = rect;
        normal.NormalizeRect();
        if (!normal.IsRectEmpty())
            shown.push_back(ShownIcon{hit, m_iconBitmaps[index], rect});
    }
    return shown;
}

const std::string& CEventDrawer::CountText(EventHit hit) const
{
    static const std::string none;
    if (hit == kEventHitAttendees)
        return m_attendeeCount;
    if (hit == kEventHitContacts)
        return m_contactCount;
    return none;
}

void CEventDrawer::SelectSmallFont(CDC& dc) const
{
    if (m_smallFont)
        dc.SelectObject(*m_smallFont);
}

// Draws the stored lines with (x, y) as the corner that the layout counted from. What reaches past
// clip is cut off, such as a last line that only partly fits the height.
void CEventDrawer::PaintText(CDC& dc, int32_t x, int32_t y, const RECT& clip) const
{
    const std::vector<WrappedLine>& lines = m_text->lines;
    if (lines.empty())
        return;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    for (size_t i = 0; i < lines.size(); ++i)
        dc.ExtTextOut(x + lines[i].x, y + lines[i].y * m_down, ETO_CLIPPED, &clip, m_text->shaped[i]);
}

// Moves y down by gap and m_markRise, both in device pixels, and returns the logical value that
// lands there, so marks above the letters have room. If the steps run out first, it returns y
// unchanged.
int32_t CEventDrawer::TextCorner(const CDC& dc, int32_t y, int32_t gap) const
{
    auto rowOf = [&dc](int32_t logical) {
        POINT point{0, logical};
        dc.LPtoDP(&point, 1);
        return point.y;
    };
    const int32_t target = rowOf(y) + gap + m_markRise;
    // A logical unit may be less than a pixel: step a unit at a time.
    int32_t corner = y;
    // The bound keeps a coarse or odd mapping from looping on. With a gap of 1 and a rise of 2, up
    // to 8 steps are allowed; where a unit is a pixel, 3 are enough.
    for (int32_t steps = 2 * (gap + m_markRise) + 2; steps > 0 && rowOf(corner) < target; --steps)
        corner += m_down;
    return rowOf(corner) >= target ? corner : y;
}

// ---------------------------------------------------------------------------
// On the screen

void CEventDrawerOnScreen::Paint(CDC& dc, int32_t x, int32_t y, COLORREF fill, COLORREF text,
                                 const CEventFieldOptions&)
{
    const int saved = dc.SaveDC();
    const int32_t down = Down();
    // Reaches one unit past the corner to the left and above, so the frame line falls outside the
    // event's own area.
    const CRect box(x - 1, y - down, x + GetWidth(), y + GetHeight());
    dc.SelectObject(CBrush(fill));
    dc.Rectangle(box);
    dc.SetBkMode(TRANSPARENT);

    // Offsets for the counts, in pixels: 1 to the right of the icon and 9 up from its bottom.
    // Converted once, as the mapping is the same for every icon.
    SIZE pixel{1, 9};
    dc.DPtoLP(&pixel);
    for (const ShownIcon& icon : ShownIcons({kEventHitAgenda, kEventHitPrivate, kEventHitAttendees,
                                             kEventHitRecurring, kEventHitReminder, kEventHitContacts,
                                             kEventHitWebLink, kEventHitWebAvailable})) {
        CRect rect = icon.rect;
        rect.OffsetRect(x, y);
        if (const CMaskedBitmap* bitmap = EventIconBitmap(icon.bitmap)) {
            SIZE own{bitmap->GetWidth(), bitmap->GetHeight()};
            dc.DPtoLP(&own);
            if (own.cy < LineHeight()) {
                // A small bitmap keeps its size, centred on the line.
                const int32_t top = rect.top + (LineHeight() - own.cy) / 2 * down;
                bitmap->DrawStretched(dc, own.cy, CRect(rect.left, top, rect.left + own.cx, top + own.cy * down));
            } else {
                bitmap->DrawStretched(dc, LineHeight(), rect);
            }
        }
        const std::string& count = CountText(icon.hit);
        if (!count.empty()) {
            // Saved and restored around each count, so that the small font does not stay selected
            // for the event's text.
            const int keep = dc.SaveDC();
            SelectSmallFont(dc);
            dc.ExtTextOut(rect.right + pixel.cx, rect.bottom - pixel.cy * down, 0, nullptr, count);
            dc.RestoreDC(keep);
        }
    }
    dc.SelectObject(CPen(PS_SOLID, 1, text));
    // The text starts below the box's edge line, with room for the marks.
    PaintText(dc, x - 1, TextCorner(dc, y - down, 1), box);
    dc.RestoreDC(saved);
}

// ---------------------------------------------------------------------------
// On a gray printer

SIZE CEventDrawerOnGrayPrinter::Margin(const CDC& dc)
{
    // Four hundredths of an inch in either case: the map mode's own unit is that hundredth,
    // otherwise the printer's resolution converts it, to 12 pixels at 300 per inch.
    if (dc.GetMapMode() == MM_LOENGLISH)
        return SIZE{4, 4};
    return SIZE{MulDiv(4, dc.GetDeviceCaps(LOGPIXELSX), 100), MulDiv(4, dc.GetDeviceCaps(LOGPIXELSY), 100)};
}

void CEventDrawerOnGrayPrinter::Draw(const EventInstance& instance, CDC& dc, int32_t width, int32_t height,
                                     const CEventFieldOptions& options, bool viewable, bool reminderIcons,
                                     bool keepLineBreaks)
{
    // The outer size is kept for Paint, while the base class is given only the inner one. Its
    // rectangles and lines are therefore relative to the inner area.
    m_outerWidth = width;
    m_outerHeight = height;
    m_margin = Margin(dc);
    const int32_t down = height < 0 || (height == 0 && dc.GetMapMode() == MM_LOENGLISH) ? -1 : 1;
    const int32_t innerWidth = width - 2 * m_margin.cx;
    // The margins come off the size without its sign, then the direction is put back: -100 with
    // margins of 4 gives -92.
    const int32_t innerHeight = (std::abs(height) - 2 * m_margin.cy) * down;
    if (innerWidth <= 0 || innerHeight * down <= 0) {
        // Too small for its margins: only the event's colour.
        Reset(dc, 0, 0);
        LayOut(instance, dc, options, false, false, keepLineBreaks);
        return;
    }
    Reset(dc, innerWidth, innerHeight);
    LayOut(instance, dc, options, viewable, reminderIcons, keepLineBreaks);
}

void CEventDrawerOnGrayPrinter::Paint(CDC& dc, int32_t x, int32_t y, COLORREF fill, COLORREF text,
                                      const CEventFieldOptions&)
{
    const int saved = dc.SaveDC();
    // Worked out from the outer height again: a box too small for its margins was reset with
    // height 0, which no longer tells the direction.
    const int32_t down = m_outerHeight < 0 || (m_outerHeight == 0 && dc.GetMapMode() == MM_LOENGLISH) ? -1 : 1;
    dc.SelectObject(CBrush(fill));
    dc.SelectObject(CPen(PS_SOLID, 0, MakeColorRef(0, 0, 0)));
    // Fills the whole box with the event's colour. The white area laid over it below leaves that
    // colour visible as a border as wide as the margins.
    dc.Rectangle(CRect(x, y, x + m_outerWidth, y + m_outerHeight));

    // Where the event goes on beyond this box, the coloured border shrinks to at most 2 at the top
    // or vanishes at the bottom, which shows the cut.
    const int32_t topMargin = IsStartCut() ? std::min<int32_t>(m_margin.cy, 2) : m_margin.cy;
    const int32_t bottomMargin = IsEndCut() ? 0 : m_margin.cy;
    const int32_t outerHeight = std::abs(m_outerHeight);
    const CRect inner(x + m_margin.cx, y + topMargin * down, x + m_outerWidth - m_margin.cx,
                      y + (outerHeight - bottomMargin) * down);
    CRect normal = inner;
    normal.NormalizeRect();
    // Without an inner area nothing was laid out to draw, and the box stays plain colour.
    if (!normal.IsRectEmpty() && m_outerWidth > 2 * m_margin.cx) {
        dc.FillSolidRect(inner, MakeColorRef(255, 255, 255));
        const int32_t left = inner.left;
        const int32_t top = inner.top;
        for (const ShownIcon& icon : ShownIcons({kEventHitWebAvailable, kEventHitAttendees, kEventHitContacts,
                                                 kEventHitRecurring, kEventHitAgenda, kEventHitPrivate,
                                                 kEventHitReminder, kEventHitWebLink})) {
            CRect rect = icon.rect;
            rect.OffsetRect(left, top);
            const QImage bitmap = LoadBitmapResource(BitmapResourceName(icon.bitmap));
            const PackedDib dib = DibFromBitmap(bitmap, BI_RGB, 0);
            if (!dib.empty())
                StretchDibBlt(dc, rect.left, rect.top, rect.Width(), rect.Height(), &dib, 0, 0, bitmap.width(),
                              bitmap.height(), SRCCOPY);
            const std::string& count = CountText(icon.hit);
            if (!count.empty()) {
                const int32_t iconWidth = icon.rect.Width();
                const int keep = dc.SaveDC();
                SelectSmallFont(dc);
                dc.SetBkMode(TRANSPARENT);
                // Unlike on the screen, the count overlaps its icon, placed by the icon's size:
                // for a width of 20 it starts 4 left of the right edge and 15 above the bottom.
                dc.ExtTextOut(left + icon.rect.right - iconWidth / 5,
                              top + icon.rect.bottom - (iconWidth / 4) * 3 * down, 0, nullptr, count);
                dc.RestoreDC(keep);
            }
        }
        dc.SelectObject(CPen(PS_SOLID, 1, text));
        // No gap here, as the inner area has no edge line of its own to stay clear of; only the
        // room for the marks is added.
        PaintText(dc, left, TextCorner(dc, top, 0), inner);
    }
    dc.RestoreDC(saved);
}
