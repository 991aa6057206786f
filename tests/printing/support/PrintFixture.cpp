/*
 * Sets up names, events, a print source and settings in memory and runs report views on them.
 * Begin prepares a view and starts a job, and Record then prints single pages through that job's
 * print info, while PrintToPdf sends an already prepared view to a file without using the job. The
 * fixture owns the views and keeps them alive past the job. The print clock is shared state,
 * replaced for the fixture's lifetime.
 */
#include "tests/printing/support/PrintFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include <QPdfWriter>

#include "model/ScheduleEvent.h"
#include "printing/PrintingService.h"

int64_t PrintDate(int year, unsigned month, unsigned dayOfMonth)
{
    using namespace std::chrono;
    // Counts whole days since 1970: 2 March 2026 is day 20514, which gives 1772409600, 34200
    // seconds (9:30) before kNow.
    const sys_days days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{dayOfMonth}};
    return int64_t{days.time_since_epoch().count()} * 86400;
}

CPrintFixture::CPrintFixture() : m_previousClock(SetPrintClock([] { return kNow; }))
{
    LOGFONT dateFont;
    dateFont.lfHeight = -20;
    dateFont.lfWeight = 700;
    dateFont.SetFaceName("Arial");
    source.DateTimeHeaderFont.CreateFontIndirect(dateFont);
    LOGFONT headerFont;
    headerFont.lfHeight = -13;
    headerFont.lfWeight = 400;
    headerFont.SetFaceName("Arial");
    source.HeaderFont.CreateFontIndirect(headerFont);
    settings.DisplayCodes[0] = "SECDLNKU";
    settings.DisplayCodes[1] = "NPHMAFEOTSCDWIU1234567890";
    SetRange(0, 0, 0, 24);
}

CPrintFixture::~CPrintFixture()
{
    // The job ends while the pinned clock is still in place and its view is still alive; only then
    // does the earlier clock return.
    m_job.reset();
    SetPrintClock(std::move(m_previousClock));
}

std::vector<int32_t> CPrintFixture::AddNames(int count)
{
    std::vector<int32_t> ids;
    for (int i = 1; i <= count; ++i) {
        char user[16];
        std::snprintf(user, sizeof user, "p%02d", i);
        ids.push_back(AddName(user));
        source.Names.AddIfAbsent(ids.back());
    }
    return ids;
}

CScheduleEvent& CPrintFixture::AddEventOn(const std::string& title, int dayOffset, int32_t startMinutes,
                                          int32_t endMinutes, std::initializer_list<int32_t> names)
{
    // Both times count from the fixture's day: 10:00 on day offset 1 is 1440 + 600 = 2040.
    return AddEvent(title, dayOffset * 1440 + startMinutes, dayOffset * 1440 + endMinutes, names);
}

void CPrintFixture::FindEventsByUniqueID()
{
    using ::testing::_;
    // The events are searched at each call, so those added after this one are found too. A hit
    // carries an extra reference for the caller.
    ON_CALL(events.names.server, GetEventByUniqueID(_)).WillByDefault([this](const std::string& uid) {
        for (int32_t id : eventIDs)
            if (events.Get(id).GetInfo().GetUniqueID() == uid) {
                events.Get(id).AddRef();
                return &events.Get(id);
            }
        // The cast gives both returns one type, which the lambda's deduced result needs.
        return static_cast<CScheduleEvent*>(nullptr);
    });
}

CFoundEventInfoList CPrintFixture::FoundRecords(std::initializer_list<size_t> indexes)
{
    CFoundEventInfoList found;
    for (size_t index : indexes) {
        const CScheduleEventInfo& info = events.Get(eventIDs.at(index)).GetInfo();
        found.push_back({info.GetUniqueID(), info.GetTitle(), CDateTime(info.GetStart()), info.GetDuration()});
    }
    return found;
}

void CPrintFixture::SetRange(int firstDay, int lastDay, int startHour, int endHour)
{
    // EndDate is the midnight that starts the last day, not the one that ends it: for days 0 to 6
    // it lies 6 * 86400 seconds after StartDate.
    settings.StartDate = CDateTime(day + int64_t{firstDay} * 86400);
    settings.EndDate = CDateTime(day + int64_t{lastDay} * 86400);
    settings.StartTime = startHour * 3600;
    settings.EndTime = endHour * 3600;
}

CPrintingView& CPrintFixture::MakeReport()
{
    std::unique_ptr<CPrintingView> view = CreatePrintingView(settings);
    if (!view)
        throw std::logic_error("CPrintFixture::MakeReport: no report of these settings");
    // The reference stays good after the move, since only the pointer changes hands and not the
    // view.
    CPrintingView& made = *view;
    m_views.push_back(std::move(view));
    return made;
}

void CPrintFixture::GiveEveryReportTheDailyFields()
{
    // Each kind has two neighbouring slots, 2 * kind and 2 * kind + 1; kind 3 takes 6 and 7. Slots
    // 0 and 1 are read now, so set them before the call.
    for (size_t kind = 1; kind < 4; ++kind) {
        settings.DisplayCodes[2 * kind] = settings.DisplayCodes[0];
        settings.DisplayCodes[2 * kind + 1] = settings.DisplayCodes[1];
    }
}

void CPrintFixture::Begin(CPrintingView& view)
{
    const CPrintableView* printable = &view;
    if (std::none_of(m_views.begin(), m_views.end(), [&](const auto& made) { return made.get() == printable; }))
        throw std::logic_error("CPrintFixture::Begin: make the view with MakeView");
    // The old job ends through its view, which may be this very one, so it must go before the view
    // is prepared again and before its page is replaced.
    m_job.reset();
    view.Prepare(source, settings);
    m_beginPage = MakeLetterPage(300);
    m_job = std::make_unique<CPrintJob>(view);
    m_job->Begin(*m_beginPage);
}

std::unique_ptr<CRecordedPage> CPrintFixture::Record(CPrintingView& view, int page)
{
    auto recorded = MakeLetterPage(300);
    CDC dc(recorded.get());
    dc.SetPrinter(true);
    // Needs an earlier Begin with the same view: the info belongs to the running job and carries
    // over from page to page.
    CPrintInfo& info = m_job->Info();
    info.m_nCurPage = page;
    info.m_rectDraw = CRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
    view.OnPrint(dc, info);
    return recorded;
}

std::string CPrintFixture::PrintToPdf(CPrintingView& view, const std::string& name)
{
    const std::string path = TempPdfPath(name);
    auto writer = MakePdfWriter(path, 300);
    PrintViewToDevice(view, *writer);
    return path;
}
