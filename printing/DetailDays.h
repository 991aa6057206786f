// The days of a Detail List: each day's instances in a CDayEventsLV that
// prints itself onto the current page (a gray bar with the date, then one
// row per instance in the printed columns), optionally subdivided into one
// block per name or group with a heading and a total row. A day may run over
// several pages; DayPrintPosition keeps where it stopped.
//
// The row printing (PrintDetailRow) and DayPrintPosition are shared with the
// contacts window's detailed report, which draws days of its own.
//
// Lengths: n units down are trunc(n x down unit) device pixels, n units
// across trunc(n x across unit); the units are the printing view's scales.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/EventInstance.h"
#include "model/IDList.h"
#include "platform/ui/DC.h"
#include "platform/ui/Geometry.h"
#include "views/framework/DayEvents.h"

class CColumn;
class CScheduleEvent;
class IScheduleServer;

// Where the printing of one day stopped. A new position has the day not
// started; the caller makes a new one before each day.
struct DayPrintPosition {
    // The instance being printed; all zero when the day (or, grouped, the
    // group) has not started.
    EventInstance instance;
    // Text lines of the current row printed on earlier pages.
    int32_t linesDone = 0;
    // Grouped: the index of the group being printed; -1 when the day has
    // not started.
    int32_t group = -1;
    // Grouped: the group's rows are done, its total row is still to come.
    bool totalsPending = false;
    // Grouped: a group heading was printed for this day on this page.
    bool separator = false;

    bool HasInstance() const { return !(instance == EventInstance()); }
    // Everything but the separator, which a page that places nothing clears.
    bool SamePlace(const DayPrintPosition& other) const
    {
        return instance == other.instance && linesDone == other.linesDone && group == other.group &&
               totalsPending == other.totalsPending;
    }
};

// One row of an occurrence of event in the printed columns from rect's top:
// each column draws its cell from line linesDone on; rect's top moves below
// the tallest cell and linesDone grows by its lines. False when a cell goes
// on (the page is full): the caller continues the row on the next page.
bool PrintDetailRow(CDC& dc, const std::vector<CColumn*>& columns, const CScheduleEvent& event,
                    const EventInstance& instance, RECT& rect, int32_t& linesDone, int32_t rowLineHeight);

// The list font in bold: the font of the total rows.
CFont DetailBoldFont(const LOGFONT& listFont);

// A group heading of a grouped Detail List with the ids it stands for:
// names (by names shown) or groups (by groups) of the print source that
// share the login name. The label of names without group has none.
struct DetailGroupLabel {
    std::string text;
    std::vector<int32_t> ids;
    bool noGroup = false;
};

// The group labels of a printout grouped by names shown (1) or groups (2),
// from the source's names that load: sorted byte by byte, each label once
// with every id it came from, and "No group assigned" last when some name
// has no group. Nothing is created in the cache.
std::vector<DetailGroupLabel> BuildDetailGroupLabels(IScheduleServer& service, int32_t groupBy,
                                                     const CIDList& sourceNames);

// What grouped printing needs of the printout.
struct DetailGrouping {
    int32_t groupBy = 0;
    bool showDuration = false;
    const std::vector<DetailGroupLabel>* labels = nullptr;
    // The print source's names.
    const CIDList* sourceNames = nullptr;
};

class CDayEventsLV : public CDayEvents {
public:
    explicit CDayEventsLV(int64_t day) : CDayEvents(day) {}

    // Prints as much of the day as fits from rect's top on, with the list
    // font selected in dc; moves rect's top below what it printed and
    // updates the position. True when the day is complete, false when the
    // page is full. daysOnPage: days completed on this page before.
    bool DrawDay(CDC& dc, const std::vector<CColumn*>& columns, DayPrintPosition& position, RECT& rect,
                 int32_t daysOnPage) const;
    // The same by groups; without labels the day prints ungrouped.
    bool DrawDayGrouped(CDC& dc, const std::vector<CColumn*>& columns, DayPrintPosition& position, RECT& rect,
                        int32_t daysOnPage, const DetailGrouping& grouping) const;

    void SetUnits(double down, double across)
    {
        m_downUnit = down;
        m_acrossUnit = across;
    }
    double GetDownUnit() const { return m_downUnit; }
    double GetAcrossUnit() const { return m_acrossUnit; }

private:
    int32_t Down(double n) const { return static_cast<int32_t>(n * m_downUnit); }
    int32_t Across(double n) const { return static_cast<int32_t>(n * m_acrossUnit); }
    // The gray bar with the date; false, drawing nothing, when it and what
    // must follow it do not fit.
    bool DrawHeading(CDC& dc, RECT& rect, int32_t daysOnPage, int32_t rowLineHeight, bool grouped) const;
    // Prints the rows from the position's instance on of the instances that
    // belong (all when belongs is empty); false when the page is full.
    template <class Belongs>
    bool DrawRows(CDC& dc, const std::vector<CColumn*>& columns, DayPrintPosition& position, RECT& rect,
                  int32_t rowLineHeight, bool gapForMissing, Belongs belongs) const;

    double m_downUnit = 1.0;
    double m_acrossUnit = 1.0;
};
