/*
 * Shows a document's pages in a window of their own, as whole sheets or zoomed in on one, and
 * turns buttons and wheel into page turns, scrolling, zoom and printing. StartPrintPreview opens
 * the window; the Close and Print buttons and the window frame all lead to ClosePreview, which
 * does its work once. Page, zoom and two-page state live in the view, and the inner area reads
 * them whenever it places or paints sheets, so a change to them has to be followed by UpdateTools.
 * The wheel total and the active preview are statics shared by all previews.
 */
#include "printing/PreviewView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "platform/Prompt.h"
#include "printing/PrintShell.h"
#include "res/StringTable.h"

namespace {

constexpr int kPreviewMargin = 8;
constexpr int kWheelUnit = 120;

// UI thread only, like the previews.
int32_t& WheelTotal()
{
    static int32_t total = 0;
    return total;
}

// Returns a reference so that the constructor can fill the slot and ClosePreview or the destructor
// can empty it. It is null while no preview is open, even if a closed window still waits for
// deletion.
CQDPreviewView*& ActivePreview()
{
    static CQDPreviewView* active = nullptr;
    return active;
}

}  // namespace

// --- the wheel ------------------------------------------------------------------

int CPreviewWheel::Accumulate(int16_t delta)
{
    // Small turns add up across calls: three deltas of 50 return 0, 0 and then 1. Turns in
    // opposite directions cancel out.
    int32_t& total = WheelTotal();
    total += delta;
    if (std::abs(total) < kWheelUnit)
        return 0;
    // Wheel away from the user (positive) moves up.
    const int lines = total / kWheelUnit;
    // The rest is dropped, not carried over: a total of 150 gives one line and leaves 0, not 30.
    total = 0;
    return lines;
}

void CPreviewWheel::Reset()
{
    WheelTotal() = 0;
}

int32_t CPreviewWheel::Pending()
{
    return WheelTotal();
}

// --- the pages --------------------------------------------------------------------

// The sheets in view, drawn on demand, over gray; scroll bars while zoomed.
class CQDPreviewView::CPagesArea : public QAbstractScrollArea {
public:
    explicit CPagesArea(CQDPreviewView& owner) : QAbstractScrollArea(&owner), m_owner(owner)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }

    // The sheet rectangles of the pages shown, in viewport pixels.
    std::vector<std::pair<int, QRectF>> Sheets() const
    {
        std::vector<std::pair<int, QRectF>> sheets;
        if (!m_owner.m_document)
            return sheets;
        const int count = m_owner.m_document->GetPageCount();
        const QSizeF inches = m_owner.m_document->GetPageSizeInches();
        // An empty page size would make the aspect below divide by zero.
        if (count <= 0 || inches.isEmpty())
            return sheets;
        const double aspect = inches.height() / inches.width();
        const QSize area = viewport()->size();
        if (m_owner.m_zoom == 0) {
            // At the end fewer sheets may remain than places: page 5 of 5 leaves one. The sizes
            // below still count every place, so that sheet keeps its usual size and position.
            const int shown = std::min(m_owner.GetPagesShown(), count - m_owner.m_page + 1);
            const double slotWidth = (area.width() - kPreviewMargin * (m_owner.GetPagesShown() + 1)) /
                                     static_cast<double>(m_owner.GetPagesShown());
            // The tighter of viewport height and slot width decides. For two pages in 1000 by 700
            // with aspect 1.25, a slot is (1000 - 24) / 2 = 488 wide, which allows a height of
            // 610, below the 684 available; the sheets become 488 by 610.
            const double height = std::max(1.0, std::min(area.height() - 2.0 * kPreviewMargin, slotWidth * aspect));
            const double width = height / aspect;
            const double total = width * m_owner.GetPagesShown() + kPreviewMargin * (m_owner.GetPagesShown() - 1);
            double left = (area.width() - total) / 2;
            for (int i = 0; i < shown; ++i) {
                sheets.emplace_back(m_owner.m_page + i,
                                    QRectF(left, (area.height() - height) / 2, width, height));
                left += width + kPreviewMargin;
            }
            return sheets;
        }
        const QSizeF size = ZoomedSize();
        // Centers a narrow sheet but stops at the margin. A wide sheet centered without this limit
        // would begin left of the viewport, where no scroll value could bring it into view.
        const double left = std::max<double>(kPreviewMargin, (area.width() - size.width()) / 2);
        sheets.emplace_back(m_owner.m_page, QRectF(left - horizontalScrollBar()->value(),
                                                   kPreviewMargin - verticalScrollBar()->value(), size.width(),
                                                   size.height()));
        return sheets;
    }

    // Zoom multiplies the width that fits the viewport, not the paper's real size: 1000 pixels at
    // zoom 2 give (1000 - 16) * 2 = 1968. The height follows the page's proportions. Without a
    // document, as after ClosePreview, the result is a square.
    QSizeF ZoomedSize() const
    {
        const QSizeF inches = m_owner.m_document ? m_owner.m_document->GetPageSizeInches() : QSizeF();
        const double width = std::max(1.0, (viewport()->width() - 2.0 * kPreviewMargin) * m_owner.m_zoom);
        return {width, inches.isEmpty() ? width : width * inches.height() / inches.width()};
    }

    // The range is the sheet plus both margins less the viewport: 1968 + 16 - 1000 = 984. Whole
    // sheets at zoom 0 already fit, so both ranges are 0.
    void UpdateScrollBars()
    {
        if (m_owner.m_zoom == 0) {
            horizontalScrollBar()->setRange(0, 0);
            verticalScrollBar()->setRange(0, 0);
            return;
        }
        const QSizeF size = ZoomedSize();
        const QSize area = viewport()->size();
        horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(size.width()) + 2 * kPreviewMargin - area.width()));
        verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(size.height()) + 2 * kPreviewMargin - area.height()));
        horizontalScrollBar()->setPageStep(area.width());
        verticalScrollBar()->setPageStep(area.height());
        // This step, a tenth of the viewport, is what ScrollLines moves for each wheel line.
        horizontalScrollBar()->setSingleStep(std::max(1, area.width() / 10));
        verticalScrollBar()->setSingleStep(std::max(1, area.height() / 10));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(viewport());
        // Printer hairlines are a fraction of a screen pixel here: blended,
        // not dropped.
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        painter.fillRect(viewport()->rect(), QColor(128, 128, 128));
        for (const auto& [page, sheet] : Sheets()) {
            painter.fillRect(sheet.translated(3, 3), QColor(64, 64, 64));
            painter.fillRect(sheet, Qt::white);
            painter.save();
            // Keeps a page's drawing off the gray and the neighboring sheet; the restore lifts the
            // clip before the frame is drawn.
            painter.setClipRect(sheet);
            m_owner.m_document->DrawPage(page, painter, sheet);
            painter.restore();
            painter.setPen(Qt::black);
            painter.drawRect(sheet);
        }
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        UpdateScrollBars();
    }
    // Sheets reads the scroll bar values at each paint, so a repaint is all that scrolling takes.
    void scrollContentsBy(int, int) override { viewport()->update(); }
    void wheelEvent(QWheelEvent* event) override
    {
        const uint32_t keys = (event->modifiers() & Qt::ControlModifier) ? MK_CONTROL : 0;
        // A wheel that tilts sideways reports across; the wheel's turn is
        // what the preview counts.
        const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
        // The clamp keeps the cast from wrapping: 40000 would turn into -25536 and reverse the
        // direction. A turn too small for a whole line is ignored, which lets Qt offer the event
        // to the parent.
        if (m_owner.OnMouseWheel(keys, static_cast<int16_t>(std::clamp(delta, -32768, 32767))))
            event->accept();
        else
            event->ignore();
    }

private:
    CQDPreviewView& m_owner;
};

// --- the preview --------------------------------------------------------------------

CQDPreviewView::CQDPreviewView(std::unique_ptr<IPreviewDocument> document, IPreviewClient* client)
    : QWidget(GetPrintShell().GetMainWindow(), Qt::Window), CWnd(this), m_document(std::move(document)),
      m_client(client)
{
    // ClosePreview schedules the deletion itself, so Qt must not also delete the window on close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Print Preview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(4, 4, 4, 4);
    const struct {
        int id;
        const char* text;
    } buttons[] = {{ID_PREVIEW_PRINT, "&Print..."},   {ID_PREVIEW_NEXT, "&Next Page"},
                   {ID_PREVIEW_PREV, "Pre&v Page"},   {ID_PREVIEW_NUMPAGE, "&Two Page"},
                   {ID_PREVIEW_ZOOMIN, "Zoom &In"},   {ID_PREVIEW_ZOOMOUT, "Zoom &Out"},
                   {ID_PREVIEW_CLOSE, "&Close"}};
    for (const auto& entry : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(entry.text), this);
        button->setAutoDefault(false);
        SetDlgCtrlID(button, entry.id);
        const int id = entry.id;
        // Clicks go through OnCommand, so a button and a command with the same id act alike.
        QObject::connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(static_cast<uint32_t>(id), 0); });
        m_buttons[entry.id] = button;
        tools->addWidget(button);
    }
    m_pageText = new QLabel(this);
    tools->addSpacing(12);
    tools->addWidget(m_pageText);
    tools->addStretch(1);
    layout->addLayout(tools);
    m_area = new CPagesArea(*this);
    layout->addWidget(m_area, 1);
    CreateHandle("Print Preview");
    ActivePreview() = this;
    // Comes last because it uses the buttons, the label and the pages area made above.
    UpdateTools();
}

CQDPreviewView::~CQDPreviewView()
{
    // A closed preview is deleted later, when a newer one may already hold the slot; that one must
    // stay registered.
    if (ActivePreview() == this)
        ActivePreview() = nullptr;
}

void CQDPreviewView::BringForward()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

CQDPreviewView* CQDPreviewView::GetActive()
{
    return ActivePreview();
}

QPushButton* CQDPreviewView::GetButton(int id) const
{
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

void CQDPreviewView::UpdateTools()
{
    const int count = m_document->GetPageCount();
    // Tests the last page in view, not the first: pages 4 and 5 of 5 give 4 + 2 - 1 = 5, so Next
    // is disabled.
    GetButton(ID_PREVIEW_NEXT)->setEnabled(m_page + GetPagesShown() - 1 < count);
    GetButton(ID_PREVIEW_PREV)->setEnabled(m_page > 1);
    GetButton(ID_PREVIEW_NUMPAGE)->setText(m_twoPages ? QStringLiteral("&One Page") : QStringLiteral("&Two Page"));
    GetButton(ID_PREVIEW_NUMPAGE)->setEnabled(m_zoom == 0 && count > 1);
    GetButton(ID_PREVIEW_ZOOMIN)->setEnabled(m_zoom < 2);
    GetButton(ID_PREVIEW_ZOOMOUT)->setEnabled(m_zoom > 0);
    const int last = std::min(count, m_page + GetPagesShown() - 1);
    m_pageText->setText(last > m_page ? QStringLiteral("Pages %1-%2").arg(m_page).arg(last)
                                      : QStringLiteral("Page %1").arg(m_page));
    m_area->UpdateScrollBars();
    m_area->viewport()->update();
}

void CQDPreviewView::GoToPage(int page)
{
    const int count = m_document->GetPageCount();
    // With two pages side by side the last start is one earlier, so 5 pages stop at 4. The outer
    // max keeps a single-page document at 1.
    const int last = std::max(1, m_zoom == 0 && m_twoPages ? count - 1 : count);
    page = std::clamp(page, 1, last);
    // Returns without UpdateTools, so callers that also change zoom or layout must call it
    // themselves.
    if (page == m_page)
        return;
    m_page = page;
    m_area->verticalScrollBar()->setValue(0);
    UpdateTools();
}

void CQDPreviewView::ScrollLines(int lines, bool across)
{
    // Lines count up (or left) when positive.
    if (m_zoom == 0) {
        // Whole pages in view: down turns to the next page, across nothing.
        if (!across)
            GoToPage(m_page - lines);
        return;
    }
    QScrollBar* bar = across ? m_area->horizontalScrollBar() : m_area->verticalScrollBar();
    // Scroll values grow downward and to the right, hence the minus; the bar itself keeps the
    // value within its range.
    bar->setValue(bar->value() - lines * bar->singleStep());
}

bool CQDPreviewView::OnMouseWheel(uint32_t keyFlags, int16_t delta)
{
    const int lines = CPreviewWheel::Accumulate(delta);
    if (lines == 0)
        return false;
    ScrollLines(lines, (keyFlags & MK_CONTROL) != 0);
    return true;
}

bool CQDPreviewView::OnCommand(uint32_t id, uint32_t code)
{
    switch (id) {
    case ID_PREVIEW_PRINT:
        OnPreviewPrint();
        return true;
    case ID_PREVIEW_NEXT:
        GoToPage(m_page + 1);
        return true;
    case ID_PREVIEW_PREV:
        GoToPage(m_page - 1);
        return true;
    case ID_PREVIEW_NUMPAGE:
        m_twoPages = !m_twoPages;
        // Applies the new limit to the current page: switching to two pages on page 5 of 5 moves
        // to 4. If the page stays, GoToPage returns early, hence the separate UpdateTools.
        GoToPage(m_page);
        UpdateTools();
        return true;
    case ID_PREVIEW_ZOOMIN:
    case ID_PREVIEW_ZOOMOUT:
        m_zoom = std::clamp(m_zoom + (id == ID_PREVIEW_ZOOMIN ? 1 : -1), 0, 2);
        // The old offsets belong to another sheet size, so each zoom step starts again at the top
        // left.
        m_area->horizontalScrollBar()->setValue(0);
        m_area->verticalScrollBar()->setValue(0);
        UpdateTools();
        return true;
    case ID_PREVIEW_CLOSE:
        ClosePreview();
        return true;
    default:
        return CWnd::OnCommand(id, code);
    }
}

void CQDPreviewView::OnPreviewPrint()
{
    // Set before closing, because ClosePreview passes it on to the client.
    m_printRequested = true;
    IPrintView* view = m_client != nullptr ? m_client->GetPrintView() : nullptr;
    ClosePreview();
    if (view == nullptr)
        return;
    IPrintShell& shell = GetPrintShell();
    // Has to follow ClosePreview, which clears the pending view; set earlier, it would be lost
    // before the print command is sent.
    shell.SetPendingPrintView(view);
    shell.SendFilePrint();
}

void CQDPreviewView::ClosePreview()
{
    // Closing can come back here, for instance through closeEvent, and the client must be told
    // only once.
    if (m_closed)
        return;
    m_closed = true;
    IPrintShell& shell = GetPrintShell();
    // A view that set itself pending before its preview is not printed by
    // a later Print command unless this preview's Print asked for it.
    shell.SetPendingPrintView(nullptr);
    if (m_client != nullptr)
        m_client->OnEndPrintPreview(m_printRequested);
    shell.SetPreviewMode(false);
    if (ActivePreview() == this)
        ActivePreview() = nullptr;
    hide();
    // The job ends now, while its view surely lives; the window goes later.
    m_document.reset();
    DestroyWindow();
    // Deferred because the call may come from this window's own button click or close event, which
    // is still running.
    deleteLater();
}

void CQDPreviewView::OnSysClose()
{
    ClosePreview();
}

void CQDPreviewView::closeEvent(QCloseEvent* event)
{
    ClosePreview();
    event->accept();
}

// Takes over the document and returns a window that deletes itself after closing, so the caller
// must not delete it. With nothing to show it reports that, returns null and leaves an open
// preview alone.
CQDPreviewView* StartPrintPreview(std::unique_ptr<IPreviewDocument> document, IPreviewClient* client)
{
    if (document == nullptr || document->GetPageCount() <= 0) {
        AfxMessageBox(LoadStringResource(61705));
        return nullptr;
    }
    // One preview at a time: another still open ends first.
    if (CQDPreviewView* open = CQDPreviewView::GetActive())
        open->ClosePreview();
    IPrintShell& shell = GetPrintShell();
    auto* preview = new CQDPreviewView(std::move(document), client);
    // Must follow the closing of the earlier preview, whose ClosePreview turns the mode off.
    shell.SetPreviewMode(true);
    if (QWidget* main = shell.GetMainWindow())
        preview->setGeometry(main->geometry());
    else
        preview->resize(900, 700);
    preview->show();
    return preview;
}
