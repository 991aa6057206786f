// CEventDrawer: lays out and paints one event box: the icons that describe
// the event, then its text in the order and with the fields of the view's
// event field options, word-wrapped inside the box.
//
// Draw lays out (it loads the event once and keeps everything Paint needs:
// colours, icon rectangles, text and its broken lines); Paint paints the
// last layout at a point, on the screen (CEventDrawerOnScreen) or, in gray
// with the text on white, on a printer or any other device context
// (CEventDrawerOnGrayPrinter).
//
// Coordinates are logical units of the device context's map mode. Widths
// grow along x; a height is signed: under MM_LOENGLISH the grids give
// negative heights so that time runs down the screen. The layout itself is
// worked out along the downward direction with positive numbers (the plain
// functions below) and turned into signed rectangles with the height's sign.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "platform/Palette.h"
#include "platform/SystemInfo.h"
#include "platform/ui/DC.h"
#include "platform/ui/Geometry.h"
#include "views/framework/EventFieldOptions.h"

class CScheduleEvent;
class EventInstance;

// What a point of an event box hits.
enum EventHit : int32_t {
    kEventHitNone = 0,
    kEventHitAgenda = 1,
    kEventHitPrivate = 2,
    kEventHitAttendees = 3,
    kEventHitRecurring = 4,
    kEventHitReminder = 5,
    kEventHitContacts = 6,
    kEventHitWebLink = 7,
    kEventHitWebAvailable = 8,
};

// Character positions (code points) of a part of the box text: its first
// and last character, -1 while unset.
struct TextSpan {
    int32_t first = -1;
    int32_t last = -1;
    bool Contains(size_t position) const
    {
        return first >= 0 && static_cast<int64_t>(position) >= first && static_cast<int64_t>(position) <= last;
    }
    bool operator==(const TextSpan&) const = default;
};

struct EventTextSpans {
    TextSpan start;
    TextSpan end;
    TextSpan names;
    bool operator==(const EventTextSpans&) const = default;
};

// One icon due in a box, in placing order.
struct EventIconDue {
    EventHit hit = kEventHitNone;
    uint32_t bitmap = 0;
    // The attendee or contact count shown after the icon.
    std::optional<int32_t> count;
    bool operator==(const EventIconDue&) const = default;
};

// What a box shows, decided from the event alone.
struct EventBoxContent {
    COLORREF fill = 0;
    std::vector<EventIconDue> icons;
    std::u32string text32;  // '~' breaks a line
    EventTextSpans spans;

    // The text in UTF-8.
    std::string Text() const;
};

// Describes the occurrence of event: the fill colour (the label's, else
// noLabelColor), the icons (only the private one when not viewable) and the
// text of the enabled fields. ownNameID is the current user's name (0 for
// none), now the current local time (a reminder shows only on an occurrence
// not yet started).
EventBoxContent DescribeEventBox(const CScheduleEvent& event, const EventInstance& occurrence,
                                 const CEventFieldOptions& options, bool viewable, bool reminderIcons,
                                 bool keepLineBreaks, int32_t ownNameID, int64_t now, COLORREF noLabelColor);

// The date a box writes before a time of the occurrence (its start or its
// end): the short date and a blank when the occurrence runs into another
// day, else nothing. The printed lists write their times the same way.
std::string OccurrenceDatePrefix(const EventInstance& occurrence, int64_t moment);

// DescribeEventBox of the occurrence's event as the cache has it now (the
// current user and time for the reminder icon); false when it does not load.
bool DescribeOccurrence(const EventInstance& occurrence, const CEventFieldOptions& options, bool viewable,
                        bool reminderIcons, bool keepLineBreaks, COLORREF noLabelColor, EventBoxContent& box);

// While one lives on a thread, the drawers there that lay out the same
// occurrence with the same options and flags share one load and
// description of the event: a planner load lays out an event once for all
// the rows it is in. Scopes nest; the innermost is used.
class CEventBoxContentScope {
public:
    CEventBoxContentScope();
    ~CEventBoxContentScope();
    CEventBoxContentScope(const CEventBoxContentScope&) = delete;
    CEventBoxContentScope& operator=(const CEventBoxContentScope&) = delete;

    static CEventBoxContentScope* Current();
    // As DescribeOccurrence; nullptr when the event does not load.
    std::shared_ptr<const EventBoxContent> Describe(const EventInstance& occurrence,
                                                    const CEventFieldOptions& options, bool viewable,
                                                    bool reminderIcons, bool keepLineBreaks, COLORREF noLabelColor);

private:
    struct Key {
        int32_t eventID;
        int64_t start;
        int64_t end;
        uint32_t options;  // index in m_options
        COLORREF noLabelColor;
        bool viewable;
        bool reminderIcons;
        bool keepLineBreaks;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    uint32_t OptionsIndex(const CEventFieldOptions& options);

    CEventBoxContentScope* m_outer;
    std::vector<CEventFieldOptions> m_options;
    std::unordered_map<Key, std::shared_ptr<const EventBoxContent>, KeyHash> m_known;
};

// Icon placement along the downward direction (positive numbers).
struct IconSlot {
    int32_t width = 0;  // the bitmap scaled to the line height
    int32_t extra = 0;  // a count's room after the icon
};
struct PlacedIcons {
    std::vector<CRect> rects;  // one per slot; empty when it found no room
    POINT pen;                 // where the text starts
};
// Places each slot at the pen, line height high, clipped at width - right
// margin and height - top margin; a row that reaches width - left margin
// goes on at the left margin one line (plus the row gap) lower.
PlacedIcons PlaceEventIcons(const std::vector<IconSlot>& iconSlots, POINT pen, int32_t width, int32_t height,
                            int32_t lineHeight, const CEventFieldOptions& options);

// One line of box text: code points [begin, end) drawn with the pen at x, y.
struct WrappedLine {
    size_t begin = 0;
    size_t end = 0;
    int32_t x = 0;
    int32_t y = 0;
    // The line ends inside a word that did not fit: an ellipsis follows it.
    bool ellipsis = false;
    bool operator==(const WrappedLine&) const = default;
};
// The width of text [begin, end) in the box's font.
using TextMeasure = std::function<int32_t(size_t begin, size_t end)>;
// Breaks text into lines from the pen on, each at most width - left margin -
// pen x wide, until the next line would start at or past height. A line that
// is too wide breaks after a word (with its punctuation) or starts below the
// icons. A word wider than the line is never broken into pieces: the line
// shows what fits followed by an ellipsis (ellipsisWidth() wide, asked only
// then) and the rest of the word is left out; when not even that fits at the
// left margin the text stops there (a narrow box shows its icons alone).
// When only a word's first character fits beside the ellipsis, the first such
// line stands for every later one: the words that fit whole still follow.
std::vector<WrappedLine> WrapEventText(const std::u32string& text, const EventTextSpans& spans, int32_t width,
                                       int32_t height, int32_t leftMargin, POINT pen, int32_t lineHeight,
                                       bool iconsShown, const TextMeasure& measure,
                                       const std::function<int32_t()>& ellipsisWidth);

// A box's text laid out: its lines and each one's text shaped for painting.
struct EventTextLayout {
    std::vector<WrappedLine> lines;
    std::vector<CShapedText> shaped;
};

class CEventDrawer {
public:
    CEventDrawer() = default;
    virtual ~CEventDrawer() = default;
    CEventDrawer(const CEventDrawer&) = delete;
    CEventDrawer& operator=(const CEventDrawer&) = delete;

    // Lays out the box of instance, width by height; draws nothing. An event
    // that does not load leaves an empty box in the no-label colour.
    virtual void Draw(const EventInstance& instance, CDC& dc, int32_t width, int32_t height,
                      const CEventFieldOptions& options, bool viewable, bool reminderIcons, bool keepLineBreaks);
    // Paints the last layout with its top-left corner at (x, y).
    virtual void Paint(CDC& dc, int32_t x, int32_t y, COLORREF fill, COLORREF text,
                       const CEventFieldOptions& options) = 0;

    // Asks the processor to fetch what Paint reads, ahead of painting: a
    // scroll paints boxes laid out long before, scattered in memory. The
    // lines' arrays are reached through the drawer, so they come second.
    void PrefetchForPaint() const;
    void PrefetchLinesForPaint() const;

    // The least width, in the units of dc, at which Paint still shows a box:
    // a grid widens a shorter event's box to it rather than lose the event.
    virtual int32_t MinimumWidth(const CDC&) const { return 1; }
    // How much of the box's width at its right end is frame, not content.
    virtual int32_t EndFrameWidth() const { return 1; }

    // The icon under point (relative to the box's corner), kEventHitNone
    // when on no icon.
    int32_t HitTest(POINT point) const;
    // Adds the text colour, then the fill colour.
    void AddColorsToPalette(LOGPALETTE& palette) const;

    COLORREF GetFillColor() const { return m_fill; }
    COLORREF GetTextColor() const { return m_textColor; }
    std::string GetText() const { return m_content->Text(); }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    // The box Paint fills, from its corner: the laid-out area unless the
    // drawer keeps a frame around it.
    virtual SIZE BoxSize() const { return SIZE{m_width, m_height}; }
    // Rectangles of the icons by hit code (1 to 8), relative to the box's
    // corner; empty when not shown.
    CRect GetIconRect(int32_t hit) const;
    const std::vector<WrappedLine>& GetLines() const { return m_text->lines; }
    // The line's text.
    std::string LineText(const WrappedLine& line) const;

    // Whether the occurrence runs on past the box (end) or began before it
    // (start); the grid sets them after Draw.
    void SetCuts(bool endCut, bool startCut)
    {
        m_endCut = endCut;
        m_startCut = startCut;
    }
    bool IsEndCut() const { return m_endCut; }
    bool IsStartCut() const { return m_startCut; }

protected:
    // Resets the layout for a box of width by height.
    void Reset(CDC& dc, int32_t width, int32_t height);
    // Loads the event and lays out the box in the current size.
    void LayOut(const EventInstance& instance, CDC& dc, const CEventFieldOptions& options, bool viewable,
                bool reminderIcons, bool keepLineBreaks);
    // +1 when y grows down the box, -1 when it grows up (MM_LOENGLISH).
    int32_t Down() const { return m_down; }
    // The icons shown, in placing order, with the bitmap of each.
    struct ShownIcon {
        EventHit hit;
        uint32_t bitmap;
        CRect rect;  // signed, relative to the box's corner
    };
    std::vector<ShownIcon> ShownIcons(std::initializer_list<EventHit> order) const;
    const std::string& CountText(EventHit hit) const;
    // Draws the broken lines with the box's corner at (x, y), clipped to clip;
    // sets the background mode and text alignment (the caller restores).
    void PaintText(CDC& dc, int32_t x, int32_t y, const RECT& clip) const;
    // Where the lines' corner goes for the marks over the first line's
    // capitals to start gap device pixels below the row of y.
    int32_t TextCorner(const CDC& dc, int32_t y, int32_t gap) const;
    // Selects the small font of the counts.
    void SelectSmallFont(CDC& dc) const;
    int32_t LineHeight() const { return m_lineHeight; }

private:
    static const std::shared_ptr<const EventTextLayout>& NoText();
    // Lays out text32 from the pen in the current size and the font of dc.
    void LayOutText(CDC& dc, const EventBoxContent& box, int32_t leftMargin, POINT pen);

    bool m_endCut = false;
    bool m_startCut = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_down = 1;
    int32_t m_lineHeight = 0;
    // Device pixels by which marks over capitals reach past the ascent.
    int32_t m_markRise = 0;
    std::array<CRect, 8> m_iconRects;  // by hit code - 1
    std::array<uint32_t, 8> m_iconBitmaps{};
    bool m_webFull = false;
    POINT m_pen{};
    bool m_iconsShown = false;
    COLORREF m_fill = 0;
    COLORREF m_textColor = 0;
    // What the box shows: shared by the boxes of one occurrence laid out
    // together (CEventBoxContentScope).
    std::shared_ptr<const EventBoxContent> m_content;
    std::string m_attendeeCount;
    std::string m_contactCount;
    // The text's lines: on the screen shared by the boxes of one text, size
    // and font, whichever laid it out first.
    std::shared_ptr<const EventTextLayout> m_text = NoText();
    std::optional<CFont> m_smallFont;
};

class CEventDrawerOnScreen : public CEventDrawer {
public:
    // The box filled with the fill colour and outlined with the DC's pen one
    // unit out on its leading sides, the icons from the shared masked
    // bitmaps, the text in the DC's font and text colour.
    void Paint(CDC& dc, int32_t x, int32_t y, COLORREF fill, COLORREF text, const CEventFieldOptions& options) override;
};

class CEventDrawerOnGrayPrinter : public CEventDrawer {
public:
    // Lays out the area inside a margin of 4 hundredths of an inch; a box
    // without room inside only takes the event's colour.
    void Draw(const EventInstance& instance, CDC& dc, int32_t width, int32_t height,
              const CEventFieldOptions& options, bool viewable, bool reminderIcons, bool keepLineBreaks) override;
    // The whole box in the fill colour framed in black, the inner area white
    // with the icons copied from their bitmaps and the text.
    void Paint(CDC& dc, int32_t x, int32_t y, COLORREF fill, COLORREF text, const CEventFieldOptions& options) override;

    int32_t GetOuterWidth() const { return m_outerWidth; }
    int32_t GetOuterHeight() const { return m_outerHeight; }
    // The framed box, also when it is too small to hold an inner area.
    SIZE BoxSize() const override { return SIZE{m_outerWidth, m_outerHeight}; }
    // The margin in the units of dc.
    static SIZE Margin(const CDC& dc);
    // Both side margins: the frame in the event's colour, no inner area.
    int32_t MinimumWidth(const CDC& dc) const override { return 2 * Margin(dc).cx; }
    int32_t EndFrameWidth() const override { return std::max<int32_t>(m_margin.cx, 1); }

private:
    int32_t m_outerWidth = 0;
    int32_t m_outerHeight = 0;
    SIZE m_margin{};
};
