/*
 * Builds a day view over in-memory books and gives tests the means to press, drag, paint and
 * inspect it. Names and events are added first, MakeDocument then chooses the names to show, and
 * OpenFrame puts a frame on that document, which View and Render need. Changes post messages to
 * the books' queue, so the steps that build or paint pump it before they return or grab.
 */
#include "tests/views/support/DayFixture.h"

#include <algorithm>

#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QTest>

#include "model/PermissionSlip.h"
#include "model/RangeRule.h"

#include "res/images/ProgramImages.h"
#include "tests/support/QtApp.h"
#include "views/MonthCtrl.h"
#include "views/framework/DrawHelpers.h"

using ::testing::_;

namespace {
constexpr int64_t kDay = 86400;
}

void SaveScreenshot(const QImage& image, const std::string& name)
{
    const char* folder = std::getenv("QUENDRA_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0')
        return;
    QDir().mkpath(folder);
    image.save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

QPoint GridPixelAt(CMultiColumnCtrl& grid, int32_t column, int64_t time, int dx)
{
    const POINT origin = grid.GetOrigin();
    CConversionDC conversion(MM_LOENGLISH, origin.x, origin.y);
    // The geometry gives logical coordinates, which the grid's origin turns into device pixels. dx
    // is added after the conversion and so counts in pixels.
    const POINT device =
        conversion.ToDevice(POINT{grid.Geometry().ColumnLeft(column), grid.Geometry().TimeToY(time)});
    return QPoint(device.x + dx, device.y);
}

int MarkPixels(const QImage& image, int left, int right, int top, int bottom)
{
    const QColor mark(90, 90, 90);
    int count = 0;
    // The bounds are cut to the image, so a rectangle partly or wholly outside it is no error and
    // adds nothing to the count.
    for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y)
        for (int x = std::max(0, left); x < std::min(image.width(), right); ++x)
            count += image.pixelColor(x, y) == mark ? 1 : 0;
    return count;
}

void DragOnGrid(QWidget& grid, QPoint from, QPoint to)
{
    QTest::mouseClick(&grid, Qt::LeftButton, {}, from);
    QTest::mousePress(&grid, Qt::LeftButton, {}, from);
    QTest::mouseMove(&grid, (from + to) / 2);
    QTest::mouseMove(&grid, to);
    QTest::mouseRelease(&grid, Qt::LeftButton, {}, to);
}

// Each setter returns the host it replaces. The destructor puts those back, so nested hosts must
// be destroyed in the reverse order of their making.
CRecordingViewHost::CRecordingViewHost()
    : m_previousView(SetScheduleViewHost(this)), m_previousDoc(SetViewDocHost(this))
{
}

CRecordingViewHost::~CRecordingViewHost()
{
    SetScheduleViewHost(m_previousView);
    SetViewDocHost(m_previousDoc);
}

void CRecordingViewHost::RequestEventSummaries(const INamesSource& names, const TimeRange& range)
{
    Summary summary;
    names.Enumerate(summary.names);
    summary.range = range;
    summaries.push_back(summary);
}

CPermissionSlip* CSlipApp::GetPermissionSlip(const CScheduleName& owner, const CScheduleName& grantee)
{
    auto* slip = new CPermissionSlip(owner.GetUser(), grantee.GetUser());
    const bool blind = std::find(hidden.begin(), hidden.end(), owner.GetID()) != hidden.end();
    slip->SetRights(blind ? 0 : 0xFFFFFFFFu);
    return slip;
}

CDayFixture::CDayFixture()
{
    app.serverName = "north";
    app.userName = "ann";
    // This goes through GetEvent, so an event found this way adds to eventLoads too and carries a
    // reference for the caller.
    ON_CALL(events.names.server, FindEvent(_)).WillByDefault([this](int32_t id) {
        return events.names.server.GetEvent(id);
    });
    TestQtApp();
    // A static's initializer runs once per process, so the images are registered once however many
    // fixtures are made.
    static const bool images = [] {
        RegisterProgramImages();
        return true;
    }();
    (void)images;
    const int64_t now = CDateTime().value;
    // Cuts the time down to a multiple of 86400: a now of 200000 less its remainder 27200 gives
    // 172800.
    day = now - now % kDay;
    events.names.app.serverName = "north";
    events.names.app.userName = "ann";
    ann = events.names.Add("ann", "north");
    ON_CALL(events.names.server, GetEventIDsOfNamesInRange(_, _, _))
        .WillByDefault([this](const TimeRange& range, const std::vector<int32_t>& names, std::vector<int32_t>& ids) {
            for (int32_t id : eventIDs) {
                const CScheduleEvent& event = events.Get(id);
                // As the cache reads a range.
                if (!OccurrenceMeetsRange(event.GetInfo().GetStart(), event.GetInfo().GetEnd(), range.start.value,
                                          range.end.value))
                    continue;
                for (int32_t name : names)
                    if (event.GetAttendees().Contains(name)) {
                        ids.push_back(id);
                        // One attendee among the names is enough; going on would list an event of
                        // two shown names twice.
                        break;
                    }
            }
        });
}

CDayFixture::~CDayFixture()
{
    // The frame was built on the document, so it goes first, while the books and the host still
    // stand.
    frame.reset();
    document.reset();
}

int32_t CDayFixture::AddName(const std::string& user)
{
    return events.names.Add(user, "north");
}

CScheduleEvent& CDayFixture::AddEvent(const std::string& title, int32_t startMinutes, int32_t endMinutes,
                                      std::initializer_list<int32_t> names)
{
    // Minutes become seconds from midnight: 540 is nine hours, day + 32400.
    CScheduleEvent& event = events.Add(title, day + startMinutes * 60, day + endMinutes * 60, names);
    eventIDs.push_back(event.GetID());
    return event;
}

CViewDoc& CDayFixture::MakeDocument(const std::vector<int32_t>& names)
{
    document = std::make_unique<CViewDoc>();
    CIDList ids;
    for (int32_t id : names)
        ids.push_back(id);
    document->GetViewNamesDoc().Add(CIDListAsNamesSource(ids));
    document->GetViewDateDoc().SetDate(CDateTime(day));
    Pump();
    return *document;
}

CScheduleFrame& CDayFixture::OpenFrame(int width, int height)
{
    frame = std::make_unique<CScheduleFrame>(*document);
    frame->resize(width, height);
    frame->CreateViewOfKind(true);
    Pump();
    return *frame;
}

CDayView& CDayFixture::View()
{
    // The cast is not checked: a frame must be open and its active view must be a day view.
    return *dynamic_cast<CDayView*>(frame->GetActiveView());
}

QImage CDayFixture::Render()
{
    // Posted messages may still change what the frame shows, so they are delivered before Qt's own
    // events and the grab.
    Pump();
    QApplication::processEvents();
    return frame->grab().toImage();
}

std::vector<std::string> ListedTitles(CDayFixture& fx, CDayData& cell)
{
    struct Lines : CDayData::CRectsReceiver {
        explicit Lines(CDayFixture& fx) : fx(fx) {}
        void OnEventRect(const EventInstance& instance, CDayData::DDEventData&, const CRect&) override
        {
            // A box brings only the event's id, so the title comes from the fixture's book; Get
            // throws for an id that is not in it.
            titles.push_back(fx.events.Get(instance.eventID).GetInfo().GetTitle());
        }
        CDayFixture& fx;
        std::vector<std::string> titles;
    } lines(fx);
    cell.EnumShownEvents(200, 1 << 20, CDayData::DrawParams(), lines);
    return lines.titles;
}
