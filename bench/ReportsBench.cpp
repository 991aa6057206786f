// The printed reports on a cache of 50,000 events over three years for 200
// names:
// - the Daily report of 20 names over 5 days into a 600-dpi PDF writer
//   (load, begin, every page), beside the raw SQL that reads the same event
//   rows and their attendees plus a bare QPainter that draws everything the
//   report's pages drew into as many pages of the same kind of writer (goal:
//   within 2x). The bare side's texts, lines and boxes are taken from the
//   report's pages recorded once (untimed): the event boxes and their texts
//   and the page furniture too (the small calendars' titles and day numbers,
//   hour labels, column headings, footer), each text one drawText at its
//   recorded baseline in its recorded font, each shape with its pen and
//   brush;
// - the Monthly report of the same 20 names over 12 months with Event Text
//   Wrap into the same writer, beside the raw SQL of the rows plus a bare
//   QPainter that draws each month page's cells, lines, day numbers and
//   event titles (goal: within 2x);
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
// Each figure is the median of several runs of thread CPU time; a missed
// goal fails the program.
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

// What one report page drew: its boxes and the lines of text in them.
struct PageScene {
    std::vector<QRect> boxes;
    std::vector<std::pair<QPoint, QString>> texts;
};

// Everything one Daily page drew, as a bare painter takes it: every text
// with its font, every line and every rectangle with its pen and brush, in
// the writer's device pixels.
struct DrawnPage {
    struct Text {
        QPointF at;
        QString text;
        int font = 0;  // index into fonts
    };
    struct Shape {
        bool rect = false;  // else a line
        QRectF box;
        QLineF line;
        int style = 0;  // index into styles
    };
    std::vector<QFont> fonts;
    std::vector<std::pair<QPen, QBrush>> styles;
    std::vector<Text> texts;
    std::vector<Shape> shapes;
};

// The Daily's pages drawn once more, each onto a recorded page that measures
// like the writer: the furniture (small calendars, hour labels, headings,
// footer) as well as the event boxes and their texts.
std::vector<DrawnPage> RecordDailyPages(CDailyView& view, const std::string& pdf)
{
    const auto writer = MakePdfWriter(pdf, kDpi);
    std::vector<DrawnPage> pages;
    for (int32_t p = 1; p <= view.TotalPages; ++p) {
        CRecordedPage recorded(*writer);
        if (!PrintViewToDevice(view, recorded, p, p))
            std::abort();
        DrawnPage page;
        const auto styleOf = [&](const CRecordedPage::State& state) {
            for (size_t i = 0; i < page.styles.size(); ++i)
                if (page.styles[i].first == state.pen && page.styles[i].second == state.brush)
                    return static_cast<int>(i);
            page.styles.emplace_back(state.pen, state.brush);
            return static_cast<int>(page.styles.size() - 1);
        };
        for (const CRecordedPage::Op& op : recorded.Ops()) {
            const CRecordedPage::State& state = recorded.StateOf(op);
            const QTransform& to = state.transform;
            switch (op.kind) {
            case CRecordedPage::Kind::Text: {
                int font = 0;
                while (font < static_cast<int>(page.fonts.size()) && page.fonts[static_cast<size_t>(font)] != op.font)
                    ++font;
                if (font == static_cast<int>(page.fonts.size()))
                    page.fonts.push_back(op.font);
                page.texts.push_back({to.map(op.at), op.text, font});
                break;
            }
            case CRecordedPage::Kind::Lines:
                for (const QLineF& line : op.lines)
                    page.shapes.push_back({false, {}, to.map(line), styleOf(state)});
                break;
            case CRecordedPage::Kind::Rects:
                for (const QRectF& rect : op.rects)
                    page.shapes.push_back({true, to.mapRect(rect), {}, styleOf(state)});
                break;
            case CRecordedPage::Kind::Path:
                page.shapes.push_back({true, to.mapRect(op.path.boundingRect()), {}, styleOf(state)});
                break;
            case CRecordedPage::Kind::Image:
                break;
            }
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

// The bare side: the same texts, lines and boxes, page by page, into a
// writer, each text with one drawText at its recorded baseline.
void PaintBarePages(const std::vector<DrawnPage>& pages, const std::string& path)
{
    PaintBarePdfPages(path, kDpi, pages.size(), 11 * kDpi / 100, [&](QPainter& painter, size_t i) {
        const DrawnPage& page = pages[i];
        int style = -1;
        for (const DrawnPage::Shape& shape : page.shapes) {
            if (shape.style != style) {
                style = shape.style;
                painter.setPen(page.styles[static_cast<size_t>(style)].first);
                painter.setBrush(page.styles[static_cast<size_t>(style)].second);
            }
            if (shape.rect)
                painter.drawRect(shape.box);
            else
                painter.drawLine(shape.line);
        }
        painter.setPen(Qt::black);
        int font = -1;
        for (const DrawnPage::Text& text : page.texts) {
            if (text.font != font) {
                font = text.font;
                painter.setFont(page.fonts[static_cast<size_t>(font)]);
            }
            painter.drawText(text.at, text.text);
        }
    });
}

// The month side's bare painter: its boxes and its texts in one font.
void PaintBareMonthPages(const std::vector<PageScene>& pages, const std::string& path)
{
    PaintBarePdfPages(path, kDpi, pages.size(), 11 * kDpi / 100, [&](QPainter& painter, size_t i) {
        const int ascent = painter.fontMetrics().ascent();
        for (const QRect& box : pages[i].boxes) {
            painter.fillRect(box, QColor(192, 192, 192));
            painter.drawRect(box);
        }
        for (const auto& [at, text] : pages[i].texts)
            painter.drawText(at + QPoint(0, ascent), text);
    });
}

// The month pages as a bare painter takes them: every cell of the page's
// rows as a box, its day number and the titles of its events one a line.
std::vector<PageScene> CollectMonthPages(CMonthlyView& view, IScheduleServer& service)
{
    std::vector<PageScene> pages;
    const CRect& page = view.GetPageRect();
    const int32_t width = page.Width() / 7;
    const int32_t height = page.Height() / 7;
    const int32_t line = 11 * kDpi / 100;
    for (int32_t p = 1; p <= view.MonthPages(); ++p) {
        const CMonthlyView::MonthPage* month = view.PageAt(p);
        PageScene scene;
        int64_t first = view.MonthStart(month->month);
        if (month->month == 0)
            first = view.Settings.StartDate.value / kDay * kDay;
        std::tm tm{};
        CDateTime(first).ToTm(&tm);
        const int64_t grid = first - int64_t{tm.tm_wday} * kDay;
        for (int32_t row = month->startRow; row < 6; ++row)
            for (int32_t column = 0; column < 7; ++column) {
                const int64_t day = grid + (int64_t{row} * 7 + column) * kDay;
                const QRect box(page.left + column * width, page.top + (row + 1 - month->startRow) * height, width,
                                height);
                scene.boxes.push_back(box);
                std::tm dayTm{};
                CDateTime(day).ToTm(&dayTm);
                scene.texts.emplace_back(box.topRight() - QPoint(line, 0), QString::number(dayTm.tm_mday));
                const CDayEventsMV* set = view.FindDay(day);
                if (set == nullptr)
                    continue;
                int32_t y = box.top() + line;
                for (const CEventsSet::Entry& entry : set->GetEvents()) {
                    TAutoPtr<CScheduleEvent> event;
                    event.Reset(service.GetEvent(entry.first.eventID));
                    if (event)
                        scene.texts.emplace_back(QPoint(box.left(), y),
                                                 QString::fromStdString(event->GetInfo().GetTitle()));
                    y += line;
                }
            }
        pages.push_back(std::move(scene));
    }
    return pages;
}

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
    details.Add(eventID, kBusyDay);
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
    // to its last page; its pages as the bare painter takes them.
    const auto timeReport = [&]<typename View>(const CPrintSettings& chosen, const std::string& pdf,
                                               int32_t& pagesOut, auto& scenesOut, auto collect) {
        return MedianServiceSeconds(kRuns, big, queue, [&](IScheduleServer& service) {
            View view;
            const double seconds = PrintReportSeconds(view, source, chosen, pdf, kDpi);
            pagesOut = view.TotalPages;
            if (scenesOut.empty())
                scenesOut = collect(view, service);
            return seconds;
        });
    };
    // The raw side: the rows of the names from start to end and the bare
    // painter's pages.
    const auto timeRaw = [&](int64_t start, int64_t end, const auto& bare, size_t& rowsOut, auto paint) {
        return MedianRawSeconds(kRuns, big, [&](sqlite3* db) {
            rowsOut = ReadEventRowsOfNames(db, ids, start, end).size();
            paint(bare, barePdf);
        });
    };

    std::vector<DrawnPage> scenes;
    int32_t pages = 0;
    const double report = timeReport.template operator()<CDailyView>(
        settings, TempFile("daily.pdf").string(), pages, scenes,
        [&](CDailyView& view, IScheduleServer&) { return RecordDailyPages(view, barePdf); });
    size_t rows = 0;
    const double raw = timeRaw(kBusyDay + settings.StartTime, settings.EndDate.value + settings.EndTime, scenes, rows,
                               PaintBarePages);
    size_t shapes = 0;
    size_t texts = 0;
    for (const DrawnPage& scene : scenes) {
        shapes += scene.shapes.size();
        texts += scene.texts.size();
    }

    // The Monthly over a year with Event Text Wrap.
    CPrintSettings monthly = settings;
    monthly.ReportKind = 2;
    monthly.WrapText = 1;
    monthly.StartDate = CDateTime(kFirstDay);
    monthly.EndDate = CDateTime(kFirstDay + 364 * kDay);
    monthly.StartTime = 0;
    monthly.EndTime = 24 * 3600;
    std::vector<PageScene> monthScenes;
    int32_t monthPages = 0;
    const double monthReport = timeReport.template operator()<CMonthlyView>(
        monthly, TempFile("monthly.pdf").string(), monthPages, monthScenes,
        [](CMonthlyView& view, IScheduleServer& service) { return CollectMonthPages(view, service); });
    size_t monthRows = 0;
    const double monthRaw =
        timeRaw(monthly.StartDate.value, monthly.EndDate.value + monthly.EndTime, monthScenes, monthRows,
                PaintBareMonthPages);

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
    const double longAgenda = MedianSeconds(kRuns, [&] { return LayOutAgenda(*service, longID, longPages); });
    const double shortAgenda = MedianSeconds(kRuns, [&] { return LayOutAgenda(*service, shortID, shortPages); });

    // The preview of a 200-page Daily against its first page into a PDF.
    CPrintSettings paged = settings;
    paged.NamesPerPage = 1;
    paged.Increment = 0;  // "10 min.": 07:00 to 19:00 takes two parts a day
    PrintSource twenty;
    for (size_t i = 0; i < 20 && i < ids.size(); ++i)
        twenty.Names.AddIfAbsent(ids[i]);
    const std::string firstPdf = TempFile("first.pdf").string();
    int previewPages = 0;
    const double onePage = MedianServiceSeconds(kRuns, big, queue, [&](IScheduleServer&) {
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
    const double preview = MedianServiceSeconds(kRuns, big, queue, [&](IScheduleServer&) {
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
                static_cast<int>(ids.size()), kPrintDays, kDpi, pages, shapes, texts, rows);
    std::printf("raw rows + bare painter    %8.2f ms\n", raw * 1e3);
    std::printf("Daily report               %8.2f ms   ratio %.2f (goal 2)\n", report * 1e3, report / raw);
    std::printf("Monthly of %d names over %d months at %d dpi: %d pages, %zu event rows\n",
                static_cast<int>(ids.size()), kPrintMonths, kDpi, monthPages, monthRows);
    std::printf("raw rows + bare painter    %8.2f ms\n", monthRaw * 1e3);
    std::printf("Monthly report             %8.2f ms   ratio %.2f (goal 2)\n", monthReport * 1e3,
                monthReport / monthRaw);
    std::printf("agenda pages, 3,200 chars  %8.2f ms (%d pages)\n", shortAgenda * 1e3, shortPages);
    std::printf("agenda pages, 32,000 chars %8.2f ms (%d pages)   ratio %.2f (goal 12)\n", longAgenda * 1e3,
                longPages, longAgenda / shortAgenda);
    std::printf("Daily of 20 names, one a page, at %d dpi: %d pages\n", kDpi, previewPages);
    std::printf("layout + first page to PDF %8.2f ms\n", onePage * 1e3);
    std::printf("preview, first page shown  %8.2f ms   ratio %.2f (goal 2); pages drawn to show it: %zu; "
                "to show page 150: %zu (recorded in all: %d)\n",
                preview * 1e3, preview / onePage, drawnAtStart, drawnForPage150, recordedAfter150);

    bool met = PrintRatios({
        {"Daily / raw rows + bare painter", report / raw, 2.0},
        {"Monthly / raw rows + bare painter", monthReport / monthRaw, 2.0},
        {"agenda pages, 32,000 / 3,200 chars", longAgenda / shortAgenda, 12.0},
        {"preview first page / layout + first page to PDF", preview / onePage, 2.0},
    });
    met = rows > 0 && monthRows > 0 && drawnForPage150 == 1 && met;
    met = RunDetailListBench(queue, big, ids) && met;
    std::filesystem::remove(big);
    met = RunPlannerReportBench(queue) && met;
    met = RunPlannerPagesBench(queue) && met;
    std::filesystem::remove_all(big.parent_path());
    return met ? 0 : 1;
}
