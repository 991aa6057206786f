// The found-events palette: order, texts, the messages to the schedule
// frame, and the tab-separated export with its file handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>

#include "app/EventSearch.h"
#include "app/FrameMessages.h"
#include "app/PrintService.h"
#include "cache/ScheduleServer.h"
#include "editing/FoundEventsList.h"
#include "model/Contact.h"
#include "model/CustomField.h"
#include "model/Keyword.h"
#include "model/Label.h"
#include "res/StringTable.h"
#include "tests/editing/support/EditingFixture.h"
#include "tests/support/RepeatedHourRows.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/model/DateTimeTestZone.h"

namespace {

// Monday 2 March 2026 09:00 in UTC.
constexpr int64_t kFoundMonday9 = 1772442000;

// Keeps what the palette posts to the schedule frame.
class CFoundEventsOwner : public CMessageWindow {
public:
    // Creating the window in the constructor gives the test a handle to pass to the palette at
    // once. The destructor destroys it, so nothing can be posted to the owner after it goes out of
    // scope.
    CFoundEventsOwner() { Create("found events owner", kNoWindow); }
    ~CFoundEventsOwner() override { DestroyWindow(); }
    // Records each message that reaches the window, not just those of the palette, so a stray one
    // makes the comparison in the test fail. A message without a DateTimePayload is kept with
    // start -1, which tells "no start was sent" from a start of 0.
    LRESULT WindowProc(WindowMessage& message) override
    {
        const auto* start = dynamic_cast<const DateTimePayload*>(message.payload.get());
        received.push_back({message.message, message.wParam, start != nullptr ? start->seconds : -1});
        return 0;
    }
    // The defaulted comparison lets a test compare the whole vector at once: number, order, ids
    // and starts of the messages.
    struct Received {
        uint32_t message;
        WPARAM id;
        int64_t start;
        bool operator==(const Received&) const = default;
    };
    std::vector<Received> received;
};

// Keeps what the palette's Print Report hands the printing service.
class CFoundPrintRecorder : public IPrintService {
public:
    // Installs itself as the printing service and keeps the one it replaced, which the destructor
    // puts back. Recorders must therefore end in reverse order of their creation, as scoped
    // objects do.
    CFoundPrintRecorder() : m_previous(SetPrintService(this)) {}
    ~CFoundPrintRecorder() override { SetPrintService(m_previous); }
    void Print(IScheduleFrame*) override {}
    void PrintPreview(IScheduleFrame*) override {}
    void PrintSetup() override {}
    void PrintFoundEvents(const CFoundEventInfoList& found, const CIDList& names, CPrintSettings& settings,
                          QWidget* parent) override
    {
        // One entry is added per call, so comparing with {3} proves both that printing was asked
        // for once and that three records were handed over.
        foundCount.push_back(found.size());
        printedNames = names;
        record = &settings;
        sheetParent = parent;
    }
    std::vector<size_t> foundCount;
    CIDList printedNames;
    // The address of the caller's settings, not a copy, so a test can check which object was
    // passed. It isn't owned and must not be read after the palette is gone.
    CPrintSettings* record = nullptr;
    QWidget* sheetParent = nullptr;

private:
    IPrintService* m_previous;
};

class FoundEventsTest : public EditingTest {
protected:
    FoundEventsTest()
    {
        north->connected = false;
        // The process id and the test's name make the folder this test's own, so runs side by side
        // don't see each other's files and a count of its entries is exact. The destructor removes
        // it with all it holds.
        folder = std::filesystem::temp_directory_path() /
                 ("quendra-found-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    ~FoundEventsTest() override { std::filesystem::remove_all(folder); }

    // A stored event of ann's; edit changes it before it is stored.
    TAutoPtr<CScheduleEvent> Stored(const std::string& title, int64_t start, int64_t end,
                                    const std::function<void(CScheduleEvent&)>& edit = {})
    {
        // The edit runs before AddEvent, so what the service is given already has the attendees,
        // texts or missing owner a test wants. An event made with MakeEvent alone stays unknown to
        // the service, which is how the tests get a "Gone" record.
        TAutoPtr<CScheduleEvent> event = MakeEvent(title, start, end);
        if (edit)
            edit(*event);
        EXPECT_TRUE(service->AddEvent(*event));
        return event;
    }
    // Builds the record a search would hand over. The start comes from the caller rather than from
    // the event, and the record's last field keeps its default; the tests of the repeated hour
    // fill that one in themselves with the UTC time.
    static CFoundEventInfo Record(const CScheduleEvent& event, int64_t start)
    {
        const CScheduleEventInfo& info = event.GetInfo();
        return CFoundEventInfo{info.GetUniqueID(), info.GetTitle(), CDateTime(start), info.GetDuration()};
    }
    // The assertion returns from this helper only: if adding the field fails, the test is marked
    // failed but runs on.
    void NameCustomField(int16_t number, const std::string& name)
    {
        CCustomField field(number, CCustomField::eventField, "north");
        field.SetFieldName(name);
        ASSERT_TRUE(service->AddCustomField(field));
    }
    static std::string ReadFile(const std::filesystem::path& path)
    {
        // Binary mode keeps "\r\n" as it is in the file, so the export can be compared byte for
        // byte on any platform.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The expected dates and times are written for UTC: kFoundMonday9 reads "09:00 AM" only there.
    // As a member it holds for the whole test body; a test that needs another zone puts a further
    // ScopedTimeZone on top of it.
    ScopedTimeZone zone{"UTC"};
    std::filesystem::path folder;
};

// Puts a tab, a carriage return or a line feed into the text fields, since any of these would
// break the one-line, tab-separated layout. Each such character becomes one space, so "\r\n"
// leaves two. The description and the agenda are also quoted, with inner quotes doubled; other
// columns keep their quotes bare, as the header Pro j "x" shows.
TEST_F(FoundEventsTest, ExportWritesOneCleanLinePerEventWithEveryTextFieldCleaned)
{
    NameCustomField(1, "Rä\tum");
    NameCustomField(2, "Pro\nj \"x\"");
    TAutoPtr<CLabel> label;
    label.Reset(new CLabel());
    label->SetLabelName("Fé\trie");
    label->SetServerName("north");
    ASSERT_TRUE(service->AddLabel(*label));
    TAutoPtr<CKeyword> keyword;
    keyword.Reset(new CKeyword());
    keyword->SetKeywordName("Rei\rse");
    keyword->SetServerName("north");
    ASSERT_TRUE(service->AddKeyword(*keyword));
    TAutoPtr<CScheduleName> zoe;
    zoe.Reset(service->FindOrCreateName("Zoë\tQ", "north", CScheduleName::kKindPerson, false, true));
    TAutoPtr<CContact> contact;
    contact.Reset(new CContact());
    contact->FirstName = "Åsa";
    contact->LastName = "Lind\nqvist";
    contact->SetOwner(ann.get());
    contact->SetCreator(ann.get());
    contact->SetModifier(ann.get());
    ASSERT_TRUE(service->AddContact(*contact));

    TAutoPtr<CScheduleEvent> full = Stored("Plan \"A\"\r\nÜbersicht\tzwei", kFoundMonday9, kFoundMonday9 + 5400,
                                           [&](CScheduleEvent& e) {
                                               e.GetAttendees().Add(zoe->GetID());
                                               // An id that can't be resolved adds no name but
                                               // still counts: the expected line lists "ann, Zoë Q"
                                               // beside a total of 3.
                                               e.GetAttendees().Add(987654);  // not in the cache
                                               e.SetLabelID(label->GetID());
                                               e.GetInfo().SetKeywordID(keyword->GetID());
                                               e.SetAgendaText("erst\r\ndann \"so\"\tende");
                                               e.GetInfo().SetWebLink("http://ex.am/ple?a=1\tb");
                                               e.GetInfo().SetCustom1("eins\nzwei");
                                               e.GetInfo().SetCustom2("ü\t3");
                                               e.GetLinkedContacts().Add(contact->GetID());
                                           });
    // Covers the empty cases. Its 30 seconds give 0 minutes and the same start and end time, 09:30
    // AM. The null owner is written as "noone", the missing label as " None" with a leading space,
    // and the missing keyword and contacts as empty columns.
    TAutoPtr<CScheduleEvent> plain = Stored("Kurz", kFoundMonday9 + 86400 + 1800, kFoundMonday9 + 86400 + 1830,
                                            [](CScheduleEvent& e) { e.SetOwner(nullptr); });
    TAutoPtr<CScheduleEvent> gone = MakeEvent("Gone", kFoundMonday9, kFoundMonday9 + 60);  // never stored

    // The record whose event isn't stored stands between two that are, so the export has to skip
    // it without losing the one after it. In the text below, the literal is split after \xDC
    // because the "be" that follows are hex digits too and would be read as part of the escape.
    const CFoundEventInfoList records = {Record(*full, kFoundMonday9), Record(*gone, kFoundMonday9),
                                         Record(*plain, kFoundMonday9 + 86400 + 1800)};
    // In the code page, field by field.
    const std::string expected =
        "Start Date\tEnd Date\tStart Time\tEnd Time\tActual Time (minutes)\tEvent Description\tScheduled By\t"
        "Names\tTotal #\tLabel\tKeyword\tRecurring\tAgenda\tWebLink\tR\xE4 um\tPro j \"x\"\tContacts\tTotal #\r\n"
        "03/02/2026\t03/02/2026\t09:00 AM\t10:30 AM\t90\t\"Plan \"\"A\"\"  \xDC" "bersicht zwei\"\tann\t"
        "ann, Zo\xEB Q\t3\tF\xE9 rie\tRei se\tDon't repeat this event.\t\"erst  dann \"\"so\"\" ende\"\thttp://ex.am/ple?a=1 b\t"
        "eins zwei\t\xFC 3\t\xC5sa Lind qvist\t1\r\n"
        "03/03/2026\t03/03/2026\t09:30 AM\t09:30 AM\t0\t\"Kurz\"\tnoone\tann\t1\t None\t\t"
        "Don't repeat this event.\t\"\"\t\t\t\t\t0\r\n";
    EXPECT_EQ(BuildFoundEventsExport(*service, "north", records), expected);
}

// With both custom fields named, the export has 18 columns. Here the first field bears only the
// placeholder name, so its column and its value "one" are left out, which leaves 17 columns and 16
// tabs in the header and in the line alike.
TEST_F(FoundEventsTest, OnlyNamedCustomFieldsGetAColumn)
{
    NameCustomField(1, LoadStringResource(186));  // the unnamed placeholder
    NameCustomField(2, "Room");
    TAutoPtr<CScheduleEvent> event = Stored("Talk", kFoundMonday9, kFoundMonday9 + 3600, [](CScheduleEvent& e) {
        e.GetInfo().SetCustom1("one");
        e.GetInfo().SetCustom2("B12");
    });
    const std::string text = BuildFoundEventsExport(*service, "north", {Record(*event, kFoundMonday9)});
    const size_t firstEnd = text.find("\r\n");
    const std::string header = text.substr(0, firstEnd);
    // Takes the single line after the header: 2 characters are skipped for the header's "\r\n",
    // and 4 are taken off the length for that pair and the one at the end. This works only for an
    // export of one event.
    const std::string line = text.substr(firstEnd + 2, text.size() - firstEnd - 4);
    EXPECT_EQ(std::count(header.begin(), header.end(), '\t'), 16);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 16);
    EXPECT_NE(header.find("\tWebLink\tRoom\tContacts\t"), std::string::npos) << header;
    // B12 is followed by an empty Contacts column and its total of 0, so the value stands under
    // its own heading and hasn't slipped into the column of the field left out.
    EXPECT_NE(line.find("\tB12\t\t0"), std::string::npos) << line;
}

TEST_F(FoundEventsTest, TitlesTotalsAndOrder)
{
    EXPECT_EQ(FoundEventsTitle(""), "Found events ");
    EXPECT_EQ(FoundEventsTitle("Lunch"), "Found events with \"Lunch\"");
    // The samples go to the nearest minute: 29 seconds vanish, 45 become 1m, and 3629 are 60
    // minutes and 29 seconds, so 1h. A part that is zero is left out, each part shown ends in a
    // space, and hours don't turn into days: 86400 gives 24h.
    const struct {
        int64_t seconds;
        const char* tail;
    } totals[] = {{0, ""}, {29, ""}, {45, "1m "}, {3600, "1h "}, {3629, "1h "}, {5400, "1h 30m "}, {86400, "24h "}};
    for (const auto& t : totals)
        EXPECT_EQ(FoundEventsTotalText(2, t.seconds), std::string("Number of events found: 2\nTotal duration: ") + t.tail)
            << t.seconds;

    CFoundEventInfoList list;
    for (auto [id, start] : {std::pair{"a", 50}, std::pair{"b", 10}, std::pair{"c", 50}, std::pair{"d", 30}})
        list.push_back(CFoundEventInfo{id, id, CDateTime(int64_t{start}), 0});
    SortFoundEvents(list);
    std::string order;
    for (const auto& record : list)
        order += record.uniqueID;
    EXPECT_EQ(order, "bdca");  // equal starts: the later arrival first
    // Sorted once after the fill: many records take no time worth noting (a
    // sort by insertion would take minutes; the bound holds under a sanitizer
    // on a loaded machine).
    CFoundEventInfoList many;
    // 7919 shares no factor with 100000, so the starts come scattered and each value occurs
    // exactly twice. The largest product, 199999 * 7919 = 1583792081, still fits in 32 bits; a
    // larger count or factor could overflow.
    for (int32_t i = 0; i < 200000; ++i)
        many.push_back(CFoundEventInfo{"u", "t", CDateTime(int64_t{(i * 7919) % 100000}), 0});
    const auto before = std::chrono::steady_clock::now();
    SortFoundEvents(many);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
    // Compares starts only, so it accepts either order among equal ones; the four-record list
    // above is what checks ties.
    EXPECT_TRUE(std::is_sorted(many.begin(), many.end(), [](const CFoundEventInfo& a, const CFoundEventInfo& b) {
        return a.start.value < b.start.value;
    }));

    const QSize client(1200, 800);
    // Little text and one line fall below the least size, so the result is 400 by 150.
    EXPECT_EQ(FoundEventsViewSize(10, 16, 1, client, 4, 3, 17), QSize(400, 150));
    // The list between the two bands shows every line.
    EXPECT_EQ(FoundEventsViewSize(500, 16, 5, client, 4, 3, 17), QSize(500 + 2 * 68 + 20, 17 + 80 + 2 * 35 + 4));
    // Too much in both directions: the width stops at 1192, which is the client's 1200 less 2 * 4,
    // and the height at 400, although 1000 lines of 16 would need 16000.
    EXPECT_EQ(FoundEventsViewSize(2000, 16, 1000, client, 4, 3, 17), QSize(1192, 400));
    // A main window narrower than the least width keeps the least width.
    EXPECT_EQ(FoundEventsViewSize(10, 16, 1, QSize(300, 200), 4, 3, 17).width(), 400);
}

// The palette is as wide as its hint lines and its count beside the buttons
// need in the font it draws with, whatever the buttons' captions take.
TEST_F(FoundEventsTest, PaletteTextsFitBesideTheButtons)
{
    // A desktop's font is larger than the offscreen one.
    struct LargerFont {
        // Saved by the member initializer, before the constructor body changes the application's
        // font, and put back by the destructor so later tests measure with the usual one. A font
        // set in pixels reports a point size of -1, hence the two ways to scale it. The object
        // must exist before the palette is opened, or the palette would be laid out for the
        // smaller font.
        QFont saved = QApplication::font();
        LargerFont()
        {
            QFont larger = saved;
            if (saved.pointSizeF() > 0)
                larger.setPointSizeF(saved.pointSizeF() * 1.5);
            else
                larger.setPixelSize(saved.pixelSize() * 3 / 2);
            QApplication::setFont(larger);
        }
        ~LargerFont() { QApplication::setFont(saved); }
    } larger;
    TAutoPtr<CScheduleEvent> retro = Stored("Team retro", kFoundMonday9, kFoundMonday9 + 3600);
    CFoundEventsOwner owner;
    QWidget* window = editors->OpenFoundEvents(owner.GetSafeHwnd(), {Record(*retro, kFoundMonday9)}, "retro",
                                               CIDList{ann->GetID()}, CPrintSettings());
    ASSERT_NE(window, nullptr);
    auto& frame = dynamic_cast<CFoundEventListFrame&>(*window);
    frame.show();
    CFoundEventList& view = frame.GetList();
    SaveScreenshot(frame, "found-events-fit");

    // The hint wraps as it is drawn into no more than its two lines.
    const QFontMetrics plain(view.font());
    const QString hintText = QString::fromStdString(LoadStringResource(289));
    const int flags = Qt::AlignLeft | Qt::TextWordWrap;
    const QRect hint = plain.boundingRect(QRect(0, 0, view.width() - 6, 1000), flags, hintText);
    // The second rectangle is so wide that only the text's own line breaks count. Equal heights
    // therefore mean that the palette's width forces no further wrap.
    EXPECT_EQ(hint.height(), plain.boundingRect(QRect(0, 0, 100000, 1000), flags, hintText).height());
    QFont bold = view.font();
    bold.setBold(true);
    int countWidth = 0;
    // The count is drawn in bold and has two lines, so the wider of them decides how much room is
    // needed. One event of 3600 seconds is just what the palette was opened with.
    for (const QString& line : QString::fromStdString(FoundEventsTotalText(1, 3600)).split('\n'))
        countWidth = std::max(countWidth, QFontMetrics(bold).horizontalAdvance(line));
    // Starts at the view's right edge and ends as the left edge of the leftmost button, which is
    // where the room for the count stops.
    int buttonsLeft = view.width();
    for (int id : {IDC_FE_CLOSE, IDC_FE_EXPORT, IDC_FE_PRINT}) {
        const QWidget* button = view.GetControl(id);
        ASSERT_NE(button, nullptr);
        EXPECT_GE(button->x(), 0);
        EXPECT_GE(button->width(), button->sizeHint().width());
        buttonsLeft = std::min(buttonsLeft, button->x());
    }
    EXPECT_LE(3 + countWidth, buttonsLeft - 3);
    // Both bands hold two lines: the hint's above the list, the count's below.
    const QWidget& list = *view.GetList();
    EXPECT_GE(list.y(), 3 + hint.height());
    // QRect::bottom() is the last row inside the rectangle, so 1 more is taken off to get the rows
    // below the list. A list at y 20 with height 100 has bottom 119; in a view 160 high that
    // leaves 160 - 119 - 1 = 40.
    EXPECT_GE(view.height() - list.geometry().bottom() - 1, 2 + 2 * QFontMetrics(bold).lineSpacing());
    frame.close();
}

TEST_F(FoundEventsTest, PaletteListsByStartAndTellsTheFrameWhatWasClicked)
{
    TAutoPtr<CContact> contact;
    contact.Reset(new CContact());
    contact->FirstName = "Bo";
    contact->LastName = "Berg";
    contact->HomePh = "555-0101";
    contact->SetOwner(ann.get());
    contact->SetCreator(ann.get());
    contact->SetModifier(ann.get());
    ASSERT_TRUE(service->AddContact(*contact));
    // Of a title with several lines the list shows only the first, followed by the start and the
    // linked contact's name and phone number.
    TAutoPtr<CScheduleEvent> late = Stored("Review\r\nsecond line", kFoundMonday9 + 7200, kFoundMonday9 + 10800,
                                           [&](CScheduleEvent& e) { e.GetLinkedContacts().Add(contact->GetID()); });
    TAutoPtr<CScheduleEvent> early = Stored("Standup", kFoundMonday9, kFoundMonday9 + 900);
    // Not stored, yet the palette lists it from the record's own title and start, and its 900
    // seconds count in the total. Only acting on it shows that the event is gone.
    TAutoPtr<CScheduleEvent> gone = MakeEvent("Gone", kFoundMonday9 + 3600, kFoundMonday9 + 4500);

    CFoundEventsOwner owner;
    // The searching document's record, as a Daily grouped by groups.
    CPrintSettings documentRecord;
    // Both values differ from the defaults so that the checks below can tell what the palette's
    // copy keeps, the grouping, from what it clears, the saved names.
    documentRecord.GroupBy = 2;
    documentRecord.SavedNames.AddIfAbsent(ann->GetID());
    // The records are passed as 11:00, 09:00 and 10:00, so the rows come out right only if the
    // palette sorts them itself.
    QWidget* window = editors->OpenFoundEvents(owner.GetSafeHwnd(),
                                               {Record(*late, kFoundMonday9 + 7200), Record(*early, kFoundMonday9),
                                                Record(*gone, kFoundMonday9 + 3600)},
                                               "", CIDList{ann->GetID()}, documentRecord);
    ASSERT_NE(window, nullptr);
    auto& frame = dynamic_cast<CFoundEventListFrame&>(*window);
    EXPECT_EQ(editors->CountFoundEventPalettes(), 1);
    frame.show();
    CFoundEventList& view = frame.GetList();
    QListWidget& list = *view.GetList();
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.item(0)->text().toStdString(), "Standup 03/02/2026 09:00 AM");
    EXPECT_EQ(list.item(1)->text().toStdString(), "Gone 03/02/2026 10:00 AM");
    EXPECT_EQ(list.item(2)->text().toStdString(), "Review 03/02/2026 11:00 AM - Bo Berg 555-0101");
    EXPECT_EQ(view.GetTotalDuration(), 900 + 900 + 3600);
    EXPECT_EQ(frame.windowTitle().toStdString(), "Found events ");
    EXPECT_GE(view.width(), 400);
    SaveScreenshot(frame, "found-events");

    // Row 2 holds a stored event, so selecting it posts that event's id and start. For the missing
    // event no selection is posted; the double-click posts an edit message with id 0 and no start.
    // The user is told once for both actions together.
    list.setCurrentRow(2);
    list.setCurrentRow(1);  // its event is gone: the user is told, nothing posted
    emit list.itemDoubleClicked(list.item(1));
    // Posted messages reach the owner only while the event loop runs. If the wait runs out, the
    // comparison after it reports what did arrive.
    PumpUntil([&] { return owner.received.size() >= 2; });
    EXPECT_EQ(owner.received,
              (std::vector<CFoundEventsOwner::Received>{
                  {WM_QD_FOUND_EVENT_SELECTED, static_cast<WPARAM>(late->GetID()), kFoundMonday9 + 7200},
                  {WM_QD_FOUND_EVENT_EDIT, 0, -1}}));
    EXPECT_EQ(Questions(), std::vector<std::string>{LoadStringResource(33305)});

    // The list prints found events as a Detail List with its own copy of the
    // record: the document's stays as it was.
    EXPECT_EQ(view.GetPrintSettings().ReportKind, CPrintSettings::kDetailList);
    EXPECT_EQ(view.GetPrintSettings().GroupBy, 2);
    EXPECT_TRUE(view.GetPrintSettings().SavedNames.empty());
    EXPECT_EQ(documentRecord.ReportKind, 0);
    {
        // The block ends the recorder, and so restores the former printing service, before the
        // palette is closed.
        CFoundPrintRecorder printing;
        dynamic_cast<QPushButton*>(view.GetControl(IDC_FE_PRINT))->click();
        EXPECT_EQ(printing.foundCount, std::vector<size_t>{3});
        EXPECT_EQ(printing.printedNames, CIDList{ann->GetID()});
        // Compares addresses: the service must get the palette's own record and not a copy, so
        // what it changes there stays with the palette and doesn't reach the document's.
        EXPECT_EQ(printing.record, &view.GetPrintSettings());
        EXPECT_EQ(printing.sheetParent, &view);
    }

    // Close destroys the palette.
    dynamic_cast<QPushButton*>(view.GetControl(IDC_FE_CLOSE))->click();
    // Destruction is complete only once the loop has run. From here on frame, view and list refer
    // to destroyed objects and must not be used.
    PumpUntil([&] { return editors->CountFoundEventPalettes() == 0; });
    EXPECT_EQ(editors->CountFoundEventPalettes(), 0);
}

TEST_F(FoundEventsTest, AStartInTheRepeatedHourSaysWhichCopy)
{
    using namespace clock_shapes;
    for (const RepeatedHourRow& row : kRepeatedHourRows) {
        SCOPED_TRACE(row.Trace());
        // Covers the fixture's UTC for one row and gives it back at the end of the pass. It has to
        // come before the conversion to local seconds, which depends on the zone in force.
        const ScopedTimeZone pinned(row.zone);
        const CDateTime start(UtcToLocalSeconds(row.utc));
        // The id belongs to no stored event, so the text has to come from the record. In a
        // repeated hour the local start is the same for both copies; only the UTC time in the last
        // field tells which mark belongs to it.
        const CFoundEventInfo record{"none", "Shift", start, kShapeHour, row.utc};
        EXPECT_EQ(FoundEventEntryText(*service, record),
                  "Shift " + start.FormatShortDate() + " " + start.FormatTime() + row.mark);
    }
}

// Found in the two copies of a repeated hour, at the same clock time or the
// second copy's earlier: listed in the order they come, whichever arrived
// first.
TEST_F(FoundEventsTest, TheTwoCopiesOfARepeatedTimeListInTheOrderTheyCome)
{
    using namespace clock_shapes;
    const ScopedTimeZone newYork("America/New_York");
    // Sets both the local start and the UTC time, since the local one alone can mislead. 1:30 EDT
    // is 5:30 UTC and 1:00 EST is 6:00 UTC, so sorting by local time would put the second before
    // the first.
    const auto record = [](const char* id, int64_t utc) {
        return CFoundEventInfo{id, id, CDateTime(UtcToLocalSeconds(utc)), kShapeHour, utc};
    };
    const struct {
        int64_t first;
        int64_t second;
    } rows[] = {
        {kFirstHalfPastOne, kSecondHalfPastOne},  // 1:30 EDT, 1:30 EST
        {kFirstHalfPastOne, kSecondOne},          // 1:30 EDT, 1:00 EST
    };
    for (const auto& row : rows) {
        // Both arrival orders are needed. Records that tie are listed with the later arrival
        // first, so a sort that took the two 1:30 starts for equal would still pass when the
        // second copy arrives first.
        for (const bool firstArrivesFirst : {true, false}) {
            CFoundEventInfoList list{record("first", row.first), record("second", row.second)};
            if (!firstArrivesFirst)
                std::swap(list[0], list[1]);
            SortFoundEvents(list);
            EXPECT_EQ(list[0].uniqueID + list[1].uniqueID, "firstsecond") << row.second << " " << firstArrivesFirst;
        }
    }
}

TEST_F(FoundEventsTest, ExportAddsTxtAsksBeforeReplacingAndNeverLeavesAHalfFile)
{
    TAutoPtr<CScheduleEvent> event = Stored("Standup", kFoundMonday9, kFoundMonday9 + 900);
    CFoundEventListFrame frame(*service, "north", nullptr);
    frame.Open(kNoWindow, {Record(*event, kFoundMonday9)}, "Standup", CIDList{ann->GetID()}, CPrintSettings());
    CFoundEventList& view = frame.GetList();
    // Built with the same function the palette's records go through, so this test is about the
    // file and its handling; the wording of the export is checked against fixed text elsewhere.
    const std::string expected = BuildFoundEventsExport(*service, "north", view.GetRecords());
    // The answer has to be queued before the click, because the save dialog is asked for while
    // click() runs. An empty optional stands for a cancelled dialog.
    auto exportTo = [&](std::optional<std::string> path) {
        prompt->saveChoices.push_back(std::move(path));
        dynamic_cast<QPushButton*>(view.GetControl(IDC_FE_EXPORT))->click();
    };

    exportTo((folder / "list").string());
    ASSERT_EQ(prompt->saveRequests.size(), 1u);
    // The file dialog adds the extension itself, before it asks about a file
    // that exists.
    EXPECT_EQ(prompt->saveRequests[0].defaultExtension, "txt");
    EXPECT_TRUE(prompt->saveRequests[0].overwritePrompt);
    EXPECT_EQ(prompt->saveRequests[0].filter, "Text file (*.*)|*.txt||");
    EXPECT_EQ(ReadFile(folder / "list.txt"), expected);
    EXPECT_FALSE(std::filesystem::exists(folder / "list"));

    // An extension of any kind stays; an existing file is replaced whole.
    {
        // Far longer than the export, so a file that was overwritten but not cut short would still
        // end in x's. The temporary stream closes at the end of the statement, which puts the old
        // content on disk before the export starts.
        std::ofstream(folder / "old.csv") << std::string(10000, 'x');
    }
    exportTo((folder / "old.csv").string());
    EXPECT_EQ(ReadFile(folder / "old.csv"), expected);

    exportTo(std::nullopt);  // cancelled: nothing
    // Nothing has been asked or told up to here, so this covers the two successful exports as well
    // as the cancelled one.
    EXPECT_TRUE(Questions().empty());

    // A folder that does not exist: the failure is told and no file is left.
    exportTo((folder / "missing" / "list.txt").string());
    EXPECT_EQ(Questions(), std::vector<std::string>{"The export failed."});
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    // The two entries are list.txt and old.csv. A third would mean that some export left a
    // temporary or partial file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);
}

}  // namespace
