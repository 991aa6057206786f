// Printed reports over the day view's fixture: names and events in memory,
// a print source of chosen names with fixed heading fonts, settings over a
// chosen range, a pinned clock, and a report printed onto recorded pages
// (Letter inset 0.25 inch, 300 dpi) or into a PDF file.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "printing/ColumnsView.h"
#include "printing/PrintSource.h"
#include "tests/printing/support/PrintRecording.h"
#include "tests/views/support/DayFixture.h"

// The local midnight of a calendar date (the tests run in UTC).
int64_t PrintDate(int year, unsigned month, unsigned dayOfMonth);

class CPrintFixture : public CDayFixture {
public:
    // The clock reads 2 March 2026 09:30 local time.
    static constexpr int64_t kNow = 1772443800;

    CPrintFixture();
    ~CPrintFixture();

    // count names "p01", "p02", ... put into the source in that order.
    std::vector<int32_t> AddNames(int count);
    // An event of names on day offset (0 = the fixture's day) from hh:mm to
    // hh:mm (minutes of that day; past 1440 runs into the next days).
    CScheduleEvent& AddEventOn(const std::string& title, int dayOffset, int32_t startMinutes, int32_t endMinutes,
                               std::initializer_list<int32_t> names);
    // The cache finds the fixture's events by their unique ids.
    void FindEventsByUniqueID();
    // A found list of the events at indexes of eventIDs, at their starts.
    CFoundEventInfoList FoundRecords(std::initializer_list<size_t> indexes);

    // Settings over days first to last (offsets from the fixture's day),
    // times in hours.
    void SetRange(int firstDay, int lastDay, int startHour, int endHour);

    // A view of the fixture's own, alive until the fixture goes: a begun job
    // ends through its view on the next Begin or at the fixture's end, so
    // the view must outlive it.
    template <class V, class... A>
    V& MakeView(A&&... args)
    {
        auto view = std::make_unique<V>(std::forward<A>(args)...);
        V& made = *view;
        m_views.push_back(std::move(view));
        return made;
    }

    // The report the settings choose, made by the report factory; alive as
    // MakeView's views are.
    CPrintingView& MakeReport();
    // The week, month and planner fields set to the Daily's.
    void GiveEveryReportTheDailyFields();

    // The view (one of MakeView's) prepared (Init) with the source and
    // settings, then begun on a recorded page; pages recorded on demand.
    // Throws std::logic_error for a view the fixture did not make.
    void Begin(CPrintingView& view);
    // Records page of the begun view.
    std::unique_ptr<CRecordedPage> Record(CPrintingView& view, int page);
    CPrintInfo& Info() { return m_job->Info(); }
    // The prepared view printed into a PDF file; its path.
    std::string PrintToPdf(CPrintingView& view, const std::string& name);

    PrintSource source;
    CPrintSettings settings;

private:
    // Declared before the job: the views go after it.
    std::vector<std::unique_ptr<CPrintableView>> m_views;
    std::unique_ptr<CRecordedPage> m_beginPage;
    std::unique_ptr<CPrintJob> m_job;
    PrintClock m_previousClock;
};
