// The printed reports on a cache of 50,000 events over three years for 200
// names:
// - the Daily report of 20 names over 5 days into a 600-dpi PDF writer
//   (load, begin, every page), beside the raw SQL that reads the same event
//   rows and their attendees plus a bare QPainter that draws everything the
//   report's pages drew into as many pages of the same kind of writer (goal:
//   within 1.7x). The bare side's texts, lines and boxes are taken from the
//   report's pages recorded once (untimed): the event boxes and their texts
//   and the page furniture too (the small calendars' titles and day numbers,
//   hour labels, column headings, footer), each text one drawText at its
//   recorded baseline in its recorded font, each shape with its pen and
//   brush;
// - the Monthly report of the same 20 names over 12 months with Event Text
//   Wrap into the same writer, beside the raw SQL of the rows plus the same
//   bare painter of its recorded pages (goal: within 2x);
// - the agenda pages of one event with a 32,000-character agenda (the agenda
//   dialog allows 32,767) against one of 3,200 characters (goal: at most
//   12x).
// - the print preview of a 200-page Daily (one name a page, two time parts a
//   day): the time until its first page shows against laying the same job
//   out and drawing its first page into a PDF (goal: within 2x); turning to
//   page 150 must draw one page;
// - the Detail List (bench/DetailListBench.cpp);
// - the Planner and the Weekly Columnar (bench/PlannerReportBench.cpp);
// - the Two Page Planner (bench/PlannerPagesBench.cpp).
// Each figure is the min / median of several runs of thread CPU time, the
// goals read against the medians; a missed goal fails the program, as does
// a raw side that did not read the rows of the events a report loaded.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <sqlcipher/sqlite3.h>

#include "bench/BenchSupport.h"
#include "bench/ReportCases.h"
#include "bench/GridScene.h"
#include "bench/ViewBench.h"
#include "cache/OLEDBImpl.h"
#include "model/AutoPtr.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "platform/Messages.h"
#include "platform/ui/PrintJob.h"
#include "platform/ui/RecordedPage.h"
#include "printing/ColumnsView.h"
#include "printing/DetailsPages.h"
#include "printing/PreviewJob.h"
#include "printing/PreviewView.h"
#include "printing/MonthlyView.h"

namespace {

constexpr int kCache = 50'000;
constexpr int kRuns = 5;
constexpr int kPrintDays = 5;
constexpr int kDpi = 600;
constexpr int kPrintMonths = 12;

std::string AgendaText(size_t length)
{
    static const char* const kWords[] = {"budget", "review", "of", "the", "quarter's", "numbers,", "and", "next",
                                         "steps", "for", "R&D", "planning;", "see", "(attached)", "well-known"};
    std::string text;
    for (size_t i = 0; text.size() < length; ++i) {
        text += kWords[i % 15];
        text += (i % 60 == 59) ? "\n\n" : " ";
    }
    text.resize(length);
    return text;
}

// Stores an event of the name on the busy day with an agenda; its id.
int32_t AddAgendaEvent(IScheduleServer& service, int32_t nameID, const std::string& agenda)
{
    TAutoPtr<CScheduleName> name;
    name.Reset(service.GetName(nameID));
    TAutoPtr<CScheduleEvent> event;
    event.Reset(new CScheduleEvent);
    event->GetInfo().SetTitle("Agenda " + std::to_string(agenda.size()));
    event->GetInfo().SetTimes(kBusyDay + 9 * 3600, kBusyDay + 10 * 3600);
    event->GetInfo().SetRevision(1);
    event->GetAttendees().Add(nameID);
    event->SetOwner(name.get());
    event->SetLastModifiedBy(name.get());
    event->SetAgendaText(agenda);
    service.AddEvent(*event);
    return event->GetID();
}

// Lays out the agenda pages of one event at 600 dpi; the seconds and pages.
double LayOutAgenda(IScheduleServer& service, int32_t eventID, int& pages)
{
    CViewBenchApp app(&service);
    CRecordedPage printer(8 * kDpi, 105 * kDpi / 10, kDpi, kDpi);
    CDC dc(&printer);
    dc.SetPrinter(true);
    CRect rect(0, 0, 8 * kDpi, 105 * kDpi / 10);
    rect.DeflateRect(kDpi / 5, 0);
    const double start = GridThreadSeconds();
    CDetailsPages details;
    details.Add(EventInstance(eventID, false, TimeRange(CDateTime(kBusyDay + 9 * 3600), CDateTime(kBusyDay + 10 * 3600))));
    details.Layout(dc, rect);
    const double seconds = GridThreadSeconds() - start;
    pages = details.GetPageCount();
    return seconds;
}

// The preview's job, counting the pages it is asked to draw.
class CCountingPreviewJob : public IPreviewDocument {
public:
    explicit CCountingPreviewJob(std::unique_ptr<CJobPreviewDocument> job) : m_job(std::move(job)) {}
    int GetPageCount() const override { return m_job->GetPageCount(); }
    QSizeF GetPageSizeInches() const override { return m_job->GetPageSizeInches(); }
    void DrawPage(int page, QPainter& painter, const QRectF& target) override
    {
        drawn.push_back(page);
        m_job->DrawPage(page, painter, target);
    }
    int Recorded() const { return m_job->RecordedPages(); }
    std::vector<int> drawn;

private:
    std::unique_ptr<CJobPreviewDocument> m_job;
};

// Letter inset a quarter inch at the benchmark's resolution.
std::unique_ptr<QPrinter> BenchPreviewPrinter()
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setResolution(kDpi);
    printer->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                       QMarginsF(18, 18, 18, 18), QPageLayout::Point));
    return printer;
}

}  // namespace

double PrintReportSeconds(CPrintingView& view, const PrintSource& source, const CPrintSettings& settings,
                          const std::string& path, int dpi)
{
    const double start = GridThreadSeconds();
    view.Prepare(source, settings);
    {
        auto writer = MakePdfWriter(path, dpi);
        PrintViewToDevice(view, *writer);
    }
    return GridThreadSeconds() - start;
}

int main(int argc, char** argv)
{
    CViewBenchProcess process(argc, argv);
    CMessageQueue& queue = process.queue;

    const std::filesystem::path big = TempFile("reports.db");
    std::printf("building the cache ...\n");
    const std::vector<int32_t> ids = BuildCache(big, kCache);

    PrintSource source;
    for (int32_t id : ids)
        source.Names.AddIfAbsent(id);
    CPrintSettings settings;
    settings.StartDate = CDateTime(kBusyDay);
    settings.EndDate = CDateTime(kBusyDay + (kPrintDays - 1) * kDay);
    settings.StartTime = 7 * 3600;
    settings.EndTime = 19 * 3600;

    const std::string barePdf = TempFile("bare.pdf").string();
    // A report of kind View printed into a writer, from loading its events
    // to its last page; its pages recorded once (untimed) for the bare side,
    // and the events it loaded.
    struct ReportRun {
        Timing report;
        Timing raw;
        int32_t pages = 0;
        std::vector<DrawnPage> drawn;
        std::vector<int32_t> loaded;
        std::vector<int32_t> rows;
    };
    const auto timeReport = [&]<typename View>(const CPrintSettings& chosen, const std::string& pdf) {
        ReportRun run;
        // The raw side, in turns with the report: the rows of the names over
        // the report's range and the bare painter of its pages.
        const TurnTimings turns = ServiceAgainstRaw(
            kRuns, big, queue,
            [&](IScheduleServer&) {
                CLoadListingView<View> view;
                const double seconds = PrintReportSeconds(view, source, chosen, pdf, kDpi);
                run.pages = view.TotalPages;
                run.loaded = view.loaded;
                if (run.drawn.empty())
                    run.drawn = RecordReportPages(view, barePdf, kDpi);
                return seconds;
            },
            [&](sqlite3* db) {
                run.rows = ReadEventRowsOfNames(db, ids, chosen.StartDate.value + chosen.StartTime,
                                                chosen.EndDate.value + chosen.EndTime);
                PaintDrawnPages(run.drawn, barePdf, kDpi);
            });
        run.report = turns.first;
        run.raw = turns.second;
        return run;
    };

    const ReportRun daily = timeReport.template operator()<CDailyView>(settings, TempFile("daily.pdf").string());
    const auto [shapes, texts] = CountDrawn(daily.drawn);

    // The Monthly over a year with Event Text Wrap.
    CPrintSettings monthly = settings;
    monthly.ReportKind = 2;
    monthly.WrapText = 1;
    monthly.StartDate = CDateTime(kFirstDay);
    monthly.EndDate = CDateTime(kFirstDay + 364 * kDay);
    monthly.StartTime = 0;
    monthly.EndTime = 24 * 3600;
    const ReportRun month = timeReport.template operator()<CMonthlyView>(monthly, TempFile("monthly.pdf").string());
    const auto [monthShapes, monthTexts] = CountDrawn(month.drawn);
    const bool sameRows = SameEventRows("the Daily", daily.rows, daily.loaded) &&
                          SameEventRows("the Monthly", month.rows, month.loaded);

    // The agendas: one long, one a tenth of it.
    int32_t longID = 0;
    int32_t shortID = 0;
    {
        auto service = OpenViewBenchService(big);
        CViewBenchApp app(service.get());
        longID = AddAgendaEvent(*service, ids[0], AgendaText(32'000));
        shortID = AddAgendaEvent(*service, ids[0], AgendaText(3'200));
    }
    int longPages = 0;
    int shortPages = 0;
    auto service = OpenViewBenchService(big);
    const auto [longAgenda, shortAgenda] =
        TakeTurns(kRuns, [&] { return LayOutAgenda(*service, longID, longPages); },
                  [&] { return LayOutAgenda(*service, shortID, shortPages); });

    // The preview of a 200-page Daily against its first page into a PDF.
    CPrintSettings paged = settings;
    paged.NamesPerPage = 1;
    paged.Increment = 0;  // "10 min.": 07:00 to 19:00 takes two parts a day
    PrintSource twenty;
    for (size_t i = 0; i < 20 && i < ids.size(); ++i)
        twenty.Names.AddIfAbsent(ids[i]);
    const std::string firstPdf = TempFile("first.pdf").string();
    int previewPages = 0;
    const Timing onePage = MedianServiceSeconds(kRuns, big, queue, [&](IScheduleServer&) {
        const double start = GridThreadSeconds();
        CDailyView view;
        view.Prepare(twenty, paged);
        auto writer = MakePdfWriter(firstPdf, kDpi);
        PrintViewToDevice(view, *writer, 1, 1);
        return GridThreadSeconds() - start;
    });
    size_t drawnAtStart = 0;
    size_t drawnForPage150 = 0;
    int recordedAfter150 = 0;
    const Timing preview = MedianServiceSeconds(kRuns, big, queue, [&](IScheduleServer&) {
        const double start = GridThreadSeconds();
        double seconds = 0;
        {
            CDailyView view;
            view.Prepare(twenty, paged);
            auto job = std::make_unique<CJobPreviewDocument>(view, BenchPreviewPrinter());
            if (!job->Begin())
                std::abort();
            auto counting = std::make_unique<CCountingPreviewJob>(std::move(job));
            CCountingPreviewJob* pages = counting.get();
            CQDPreviewView* shown = StartPrintPreview(std::move(counting), nullptr);
            if (shown == nullptr)
                std::abort();
            shown->resize(850, 1100);
            const QImage first = shown->grab().toImage();
            seconds = GridThreadSeconds() - start;
            previewPages = pages->GetPageCount();
            drawnAtStart = pages->drawn.size();
            pages->drawn.clear();
            for (int turn = 1; turn < 150; ++turn)
                shown->OnCommand(ID_PREVIEW_NEXT, 0);
            (void)shown->grab();
            drawnForPage150 = pages->drawn.size();
            recordedAfter150 = pages->Recorded();
            shown->ClosePreview();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return seconds;
    });

    std::printf("Daily of %d names over %d days at %d dpi: %d pages, %zu lines and boxes, %zu texts, %zu event rows\n",
                static_cast<int>(ids.size()), kPrintDays, kDpi, daily.pages, shapes, texts, daily.rows.size());
    std::printf("raw rows + bare painter    %s\n", daily.raw.Ms().c_str());
    std::printf("Daily report               %s\n", daily.report.Ms().c_str());
    std::printf("Monthly of %d names over %d months at %d dpi: %d pages, %zu lines and boxes, %zu texts, %zu event "
                "rows\n",
                static_cast<int>(ids.size()), kPrintMonths, kDpi, month.pages, monthShapes, monthTexts,
                month.rows.size());
    std::printf("raw rows + bare painter    %s\n", month.raw.Ms().c_str());
    std::printf("Monthly report             %s\n", month.report.Ms().c_str());
    std::printf("agenda pages, 3,200 chars  %s (%d pages)\n", shortAgenda.Ms().c_str(), shortPages);
    std::printf("agenda pages, 32,000 chars %s (%d pages)\n", longAgenda.Ms().c_str(), longPages);
    std::printf("Daily of 20 names, one a page, at %d dpi: %d pages\n", kDpi, previewPages);
    std::printf("layout + first page to PDF %s\n", onePage.Ms().c_str());
    std::printf("preview, first page shown  %s; pages drawn to show it: %zu; to show page 150: %zu (recorded in all: "
                "%d)\n",
                preview.Ms().c_str(), drawnAtStart, drawnForPage150, recordedAfter150);

    bool met = PrintRatios({
        {"Daily / raw rows + bare painter", daily.report / daily.raw, 1.7},
        {"Monthly / raw rows + bare painter", month.report / month.raw, 2.0},
        {"agenda pages, 32,000 / 3,200 chars", longAgenda / shortAgenda, 12.0},
        {"preview first page / layout + first page to PDF", preview / onePage, 2.0},
    });
    met = sameRows && drawnForPage150 == 1 && met;
    met = RunDetailListBench(queue, big, ids) && met;
    std::filesystem::remove(big);
    met = RunPlannerReportBench(queue) && met;
    met = RunPlannerPagesBench(queue) && met;
    std::filesystem::remove_all(big.parent_path());
    return met ? 0 : 1;
}
