// The print preview over a counting page source: which pages it draws and
// when, the wheel and the tools that turn pages and zoom, and what its
// Close and Print tell the previewed view and the main frame.
#include "printing/PreviewView.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "app/PrintService.h"
#include "res/StringTable.h"
#include "tests/printing/RecordingPrintShell.h"
#include "tests/support/QtApp.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

// Pages of a letter sheet, each drawn with its number; counts every draw.
class CCountingPages : public IPreviewDocument {
public:
    // The counts go into the caller's map through a reference, so a test can still read them after
    // the preview has taken ownership of this document. The map has to outlive the document for
    // that reason.
    CCountingPages(int count, std::map<int, int>& draws) : m_count(count), m_draws(draws) {}
    int GetPageCount() const override { return m_count; }
    QSizeF GetPageSizeInches() const override { return {8.5, 11}; }
    void DrawPage(int page, QPainter& painter, const QRectF& target) override
    {
        // A page not yet in the map starts at zero, so its first draw leaves 1. The size of the
        // map is therefore the number of different pages drawn, however often each was repainted.
        ++m_draws[page];
        painter.drawText(target, Qt::AlignCenter, QString::number(page));
    }

private:
    int m_count;
    std::map<int, int>& m_draws;
};

// One object is both the client told about the end of the preview and the view it hands out for
// printing. A print that comes back through the main frame is thus counted on the same object that
// was previewed.
class CRecordingPreviewClient : public IPreviewClient, public IPrintView {
public:
    void OnEndPrintPreview(bool printRequested) override { ends.push_back(printRequested); }
    IPrintView* GetPrintView() override { return this; }
    void OnFilePrint() override { ++prints; }

    // One entry for each end of a preview, true when it ended by Print. The size shows whether the
    // end was reported twice.
    std::vector<bool> ends;
    int prints = 0;
};

class PreviewTest : public ::testing::Test {
protected:
    // The wheel's remainder is static, shared by all previews. Left over from another test, a
    // pending -80 would make the next -40 turn a page.
    PreviewTest()
    {
        TestQtApp();
        CPreviewWheel::Reset();
    }
    // This body runs before the members are destroyed, so a preview that a test left open is
    // closed while client, shell and prompt can still take its calls.
    ~PreviewTest() override
    {
        if (CQDPreviewView* open = CQDPreviewView::GetActive())
            open->ClosePreview();
        // Deferred deletes wait for an event loop that these tests don't run. Sending them here
        // removes such widgets while draws and client still exist.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Returns null when the preview refuses to start. Otherwise the window gets a fixed size and
    // is painted once, so draws already holds the first page when the test continues.
    CQDPreviewView* Open(int pages)
    {
        CQDPreviewView* preview = StartPrintPreview(std::make_unique<CCountingPages>(pages, draws), &client);
        if (preview != nullptr) {
            preview->resize(600, 700);
            Paint(*preview);
        }
        return preview;
    }
    // Paints the preview as the screen would; what it draws lands in draws.
    static QImage Paint(CQDPreviewView& preview)
    {
        // Pending layout and resize events are handled before the grab, so that the picture and
        // the scroll bar ranges belong to the current state. The grab paints at once and doesn't
        // depend on the screen.
        QApplication::processEvents();
        return preview.grab().toImage();
    }
    // Sends one wheel message to the scroll area's viewport, where a real one would land. With
    // several scroll areas the last one found would be used. The assertion for a missing viewport
    // leaves this helper, not the test that called it.
    static void Wheel(CQDPreviewView& preview, int delta, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QWidget* viewport = nullptr;
        for (auto* area : preview.findChildren<QAbstractScrollArea*>())
            viewport = area->viewport();
        ASSERT_NE(viewport, nullptr);
        const QPointF at(50, 50);
        // The turn is given as a vertical angle even with Ctrl held, so scrolling across is the
        // preview's own choice. One notch is 120; the empty pixel delta leaves the angle as the
        // sole measure.
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, keys,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    }

    std::map<int, int> draws;
    CRecordingPreviewClient client;
    CRecordingPrintShell shell;
    CScriptedPrompt prompt;
};

TEST(PreviewWheel, WholeTurnsOfTheWheelCountAndTheRestIsDropped)
{
    struct Case {
        const char* name;
        std::vector<int16_t> deltas;
        std::vector<int> lines;  // per message
        // What is pending after the last message. In "remainder dropped", -200 gives one line and
        // its other -80 is thrown away, so the -40 that follows leaves -40 pending. Had the -80
        // been kept, the two would have made -120 and a second line.
        int32_t pending;
    } cases[] = {
        {"three small turns", {-40, -40, -40}, {0, 0, -1}, 0},
        {"one big turn", {-360}, {-3}, 0},
        {"remainder dropped", {-200, -40}, {-1, 0}, -40},
        {"upwards", {120, 240}, {1, 2}, 0},
        {"back and forth", {100, -100, 30}, {0, 0, 0}, 30},
    };
    for (const Case& c : cases) {
        // Accumulate carries small turns over from call to call, so each row has to start from
        // nothing.
        CPreviewWheel::Reset();
        std::vector<int> lines;
        for (int16_t delta : c.deltas)
            lines.push_back(CPreviewWheel::Accumulate(delta));
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(CPreviewWheel::Pending(), c.pending) << c.name;
    }
    CPreviewWheel::Reset();
}

// Draws are compared by page and not by count, since one showing may repaint a page more than
// once.
TEST_F(PreviewTest, DrawsOnlyThePagesInView)
{
    CQDPreviewView* preview = Open(200);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(draws.size(), 1u);
    EXPECT_GE(draws[1], 1);
    EXPECT_EQ(shell.log, (std::vector<std::string>{"preview on"}));

    draws.clear();
    preview->GetButton(ID_PREVIEW_NUMPAGE)->click();
    Paint(*preview);
    EXPECT_EQ(preview->GetPagesShown(), 2);
    EXPECT_EQ(draws.size(), 2u);
    EXPECT_TRUE(draws.count(1) == 1 && draws.count(2) == 1);

    draws.clear();
    // Back to one page, then 149 clicks lead from page 1 to page 150. No events are processed
    // between the clicks, so the pages passed on the way get no chance to paint unless a click
    // paints by itself.
    preview->GetButton(ID_PREVIEW_NUMPAGE)->click();
    for (int i = 1; i < 150; ++i)
        preview->GetButton(ID_PREVIEW_NEXT)->click();
    Paint(*preview);
    EXPECT_EQ(preview->GetCurrentPage(), 150);
    // Turning the pages drew only the page landed on.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws.begin()->first, 150);
}

// Three turns of -40 add up to one notch and page 2, -360 is three notches to page 5, and -200 is
// one notch to page 6 with its remaining -80 dropped. Then 240 goes back two, to page 4.
TEST_F(PreviewTest, TheWheelTurnsPagesWithoutZoomAndScrollsWithIt)
{
    CQDPreviewView* preview = Open(10);
    ASSERT_NE(preview, nullptr);
    Wheel(*preview, -40);
    Wheel(*preview, -40);
    EXPECT_EQ(preview->GetCurrentPage(), 1);
    Wheel(*preview, -40);
    EXPECT_EQ(preview->GetCurrentPage(), 2);
    Wheel(*preview, -360);
    EXPECT_EQ(preview->GetCurrentPage(), 5);
    Wheel(*preview, -200);
    EXPECT_EQ(preview->GetCurrentPage(), 6);
    EXPECT_EQ(CPreviewWheel::Pending(), 0);
    Wheel(*preview, 240);
    EXPECT_EQ(preview->GetCurrentPage(), 4);
    // Ctrl scrolls across: whole pages in view do not turn.
    Wheel(*preview, -120, Qt::ControlModifier);
    EXPECT_EQ(preview->GetCurrentPage(), 4);

    // Zoomed in, the wheel scrolls the page down instead of turning it.
    preview->GetButton(ID_PREVIEW_ZOOMIN)->click();
    // The zoomed page has to be laid out before the wheel turns, or the scroll bars would still
    // have the range of the whole page in view.
    Paint(*preview);
    QAbstractScrollArea* area = preview->findChild<QAbstractScrollArea*>();
    ASSERT_NE(area, nullptr);
    Wheel(*preview, -120);
    EXPECT_EQ(preview->GetCurrentPage(), 4);
    EXPECT_GT(area->verticalScrollBar()->value(), 0);
    Wheel(*preview, -120, Qt::ControlModifier);
    // The Ctrl turn at the first zoom step has no expectation of its own. The sideways scroll is
    // checked after the second step, where the page is larger.
    preview->GetButton(ID_PREVIEW_ZOOMIN)->click();
    Paint(*preview);
    Wheel(*preview, -120, Qt::ControlModifier);
    EXPECT_GT(area->horizontalScrollBar()->value(), 0);
}

// At the last page a full notch of the wheel leaves the page at 2, just as the disabled Next
// button does. Zoom starts at its lowest step and two clicks reach step 2, the highest.
TEST_F(PreviewTest, TheToolsStopAtTheEnds)
{
    CQDPreviewView* preview = Open(2);
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(preview->GetButton(ID_PREVIEW_PREV)->isEnabled());
    EXPECT_TRUE(preview->GetButton(ID_PREVIEW_NEXT)->isEnabled());
    preview->GetButton(ID_PREVIEW_NEXT)->click();
    EXPECT_EQ(preview->GetCurrentPage(), 2);
    EXPECT_FALSE(preview->GetButton(ID_PREVIEW_NEXT)->isEnabled());
    Wheel(*preview, -120);
    EXPECT_EQ(preview->GetCurrentPage(), 2);
    EXPECT_FALSE(preview->GetButton(ID_PREVIEW_ZOOMOUT)->isEnabled());
    preview->GetButton(ID_PREVIEW_ZOOMIN)->click();
    preview->GetButton(ID_PREVIEW_ZOOMIN)->click();
    EXPECT_EQ(preview->GetZoom(), 2);
    EXPECT_FALSE(preview->GetButton(ID_PREVIEW_ZOOMIN)->isEnabled());
}

TEST_F(PreviewTest, CloseTellsTheViewAndLeavesPreviewMode)
{
    CQDPreviewView* preview = Open(3);
    ASSERT_NE(preview, nullptr);
    preview->GetButton(ID_PREVIEW_CLOSE)->click();
    EXPECT_EQ(client.ends, (std::vector<bool>{false}));
    EXPECT_EQ(client.prints, 0);
    EXPECT_EQ(shell.log, (std::vector<std::string>{"preview on", "no pending", "preview off"}));
    EXPECT_EQ(CQDPreviewView::GetActive(), nullptr);
}

// The first three log entries are those of a plain Close, so the preview has been left completely
// before the view is set as pending and the print starts. The pending view is null again
// afterwards, so a later print can't pick it up.
TEST_F(PreviewTest, PrintClosesThenPrintsTheSameViewThroughTheMainFrame)
{
    CQDPreviewView* preview = Open(3);
    ASSERT_NE(preview, nullptr);
    preview->GetButton(ID_PREVIEW_PRINT)->click();
    EXPECT_EQ(client.ends, (std::vector<bool>{true}));
    EXPECT_EQ(client.prints, 1);
    EXPECT_EQ(shell.log,
              (std::vector<std::string>{"preview on", "no pending", "preview off", "pending", "print"}));
    EXPECT_EQ(shell.pending, nullptr);
}

// The view is used again after close(), so it has to survive that call. The click on Close then
// finds the preview already ended, and the client hears of one end, not two.
TEST_F(PreviewTest, ClosingTheWindowEndsThePreviewOnce)
{
    CQDPreviewView* preview = Open(3);
    ASSERT_NE(preview, nullptr);
    preview->close();
    preview->GetButton(ID_PREVIEW_CLOSE)->click();
    EXPECT_EQ(client.ends.size(), 1u);
}

// The refusal comes before any change of mode: one message, a null result, and neither the main
// frame nor the client is told of anything.
TEST_F(PreviewTest, APreviewWithoutPagesCannotStart)
{
    EXPECT_EQ(Open(0), nullptr);
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_EQ(prompt.Questions()[0].text, LoadStringResource(61705));
    EXPECT_TRUE(shell.log.empty());
    EXPECT_TRUE(client.ends.empty());
}

TEST_F(PreviewTest, RendersItsPagesAndTools)
{
    CQDPreviewView* preview = Open(4);
    ASSERT_NE(preview, nullptr);
    preview->GetButton(ID_PREVIEW_NUMPAGE)->click();
    const QImage image = Paint(*preview);
    ASSERT_FALSE(image.isNull());
    if (const char* folder = std::getenv("QUENDRA_SCREENSHOTS"))
        image.save(QString::fromUtf8(folder) + QStringLiteral("/preview-two-pages.png"));
}

}  // namespace
