/*
 * Lays out a row of text panes and keeps one label for each in step with it. m_panes and m_labels
 * run in parallel, the same index meaning the same pane, so they are rebuilt together. Changes of
 * pane width, style or bar size go through PlacePanes, which takes fresh rectangles from
 * LayoutStatusPanes and moves the labels. Text for pane 0 can also arrive by WM_SETTEXT or by a
 * status tip sent to the parent; both routes end in SetText.
 */
#include "platform/ui/StatusBar.h"

#include <QEvent>
#include <QLabel>
#include <QStatusTipEvent>

#include "res/StringTable.h"

// Each pane is its text width plus padding on both sides. The first one with SBPS_STRETCH takes
// the space left over: when the panes need 200 pixels in a bar of 300, it grows by 100. In a bar
// too narrow nothing shrinks, and the last panes run past the right edge.
std::vector<CRect> LayoutStatusPanes(const std::vector<StatusPaneInfo>& panes, int32_t barWidth, int32_t barHeight)
{
    std::vector<CRect> rects;
    if (panes.empty())
        return rects;
    // panes.size() means that no stretch pane was found; the second loop never reaches that index,
    // so it then widens nothing.
    size_t stretch = panes.size();
    int32_t fixed = 0;
    for (size_t i = 0; i < panes.size(); ++i) {
        if (stretch == panes.size() && (panes[i].style & SBPS_STRETCH))
            stretch = i;
        fixed += panes[i].width + 2 * kStatusPanePadding;
    }
    // One gap fewer than panes. The early return for an empty list keeps size() - 1 from wrapping.
    fixed += kStatusPaneGap * static_cast<int32_t>(panes.size() - 1);
    const int32_t extra = std::max(0, barWidth - fixed);
    int32_t x = 0;
    for (size_t i = 0; i < panes.size(); ++i) {
        int32_t width = panes[i].width + 2 * kStatusPanePadding;
        if (i == stretch)
            width += extra;
        rects.push_back(CRect(x, 0, x + width, barHeight));
        x += width + kStatusPaneGap;
    }
    return rects;
}

CStatusBar::CStatusBar(QWidget* parent) : QWidget(parent), CWnd(this)
{
    hide();
}

// Takes effect once; a second call returns false and changes nothing. The height is measured after
// setParent, since the font may be inherited from the new parent. The event filter is what brings
// the parent's status tips here.
bool CStatusBar::Create(QWidget* parent, uint32_t style, uint32_t id)
{
    if (m_created)
        return false;
    setParent(parent);
    setObjectName(QStringLiteral("status_bar_%1").arg(id));
    setFixedHeight(fontMetrics().height() + 2 * kStatusPanePadding + 2);
    if (parent != nullptr)
        parent->installEventFilter(this);
    CreateHandle("status bar");
    m_created = true;
    setVisible((style & WS_VISIBLE) != 0);
    return true;
}

// Replaces all panes and their labels. The first pane stretches from a nominal width of 1; the
// others are as wide as their own resource strings.
bool CStatusBar::SetIndicators(const std::vector<uint32_t>& ids)
{
    for (QLabel* label : m_labels)
        delete label;
    m_labels.clear();
    m_panes.clear();
    for (size_t i = 0; i < ids.size(); ++i) {
        auto* label = new QLabel(this);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setContentsMargins(kStatusPanePadding - 1, 0, kStatusPanePadding - 1, 0);
        const std::string text = LoadStringResource(ids[i]);
        label->setText(QString::fromStdString(text));
        StatusPaneInfo pane{ids[i], i == 0 ? SBPS_STRETCH | SBPS_NOBORDERS : SBPS_NORMAL,
                            i == 0 ? 1 : fontMetrics().horizontalAdvance(label->text())};
        m_panes.push_back(pane);
        m_labels.push_back(label);
    }
    PlacePanes();
    return true;
}

// The first match wins. The -1 for an unknown id can be passed on, as the methods taking an index
// reject it.
int CStatusBar::CommandToIndex(uint32_t id) const
{
    for (size_t i = 0; i < m_panes.size(); ++i) {
        if (m_panes[i].id == id)
            return static_cast<int>(i);
    }
    return -1;
}

StatusPaneInfo CStatusBar::GetPaneInfo(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[index] : StatusPaneInfo{};
}

// width leaves out the padding, which the layout adds. A changed stretch flag shows through the
// new layout, the disabled flag through the label.
void CStatusBar::SetPaneInfo(int index, uint32_t id, uint32_t style, int32_t width)
{
    if (index < 0 || index >= GetCount())
        return;
    m_panes[index] = StatusPaneInfo{id, style, width};
    m_labels[index]->setEnabled(!(style & SBPS_DISABLED));
    PlacePanes();
}

bool CStatusBar::SetPaneText(int index, const std::string& text)
{
    if (index < 0 || index >= GetCount())
        return false;
    const QString shown = QString::fromStdString(text);
    if (m_labels[index]->text() != shown)
        m_labels[index]->setText(shown);
    return true;
}

// Sets the text and fits the pane to it: a text measuring 40 with extra 6 gives a width of 46. The
// panes are placed again just when that differs from the stored width, and text already shown
// returns before any measuring.
bool CStatusBar::SetPaneTextFitted(int index, const std::string& text, int32_t extra)
{
    if (index < 0 || index >= GetCount())
        return false;
    QLabel* label = m_labels[index];
    const QString shown = QString::fromStdString(text);
    if (label->text() == shown)
        return true;
    const int32_t width = label->fontMetrics().horizontalAdvance(shown) + extra;
    if (m_panes[index].width != width) {
        m_panes[index].width = width;
        PlacePanes();
    }
    label->setText(shown);
    return true;
}

std::string CStatusBar::GetPaneText(int index) const
{
    if (index < 0 || index >= GetCount())
        return {};
    return m_labels[index]->text().toStdString();
}

QLabel* CStatusBar::GetPaneLabel(int index) const
{
    return index >= 0 && index < GetCount() ? m_labels[index] : nullptr;
}

std::vector<CRect> CStatusBar::GetPaneRects() const
{
    return LayoutStatusPanes(m_panes, width(), height());
}

// A null text empties pane 0. The result is 0 when the bar has no panes.
LRESULT CStatusBar::SetText(const std::string* text)
{
    return SetPaneText(0, text != nullptr ? *text : std::string()) ? 1 : 0;
}

LRESULT CStatusBar::WindowProc(WindowMessage& message)
{
    if (message.message == WM_SETTEXT) {
        // A missing payload, or one of another type, casts to null and so clears the text.
        const auto* payload = dynamic_cast<const StatusTextPayload*>(message.payload.get());
        const std::string* text = payload != nullptr && payload->text ? &*payload->text : nullptr;
        return SetText(text);
    }
    return CWnd::WindowProc(message);
}

void CStatusBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlacePanes();
}

bool CStatusBar::eventFilter(QObject* watched, QEvent* event)
{
    // Status tips sent to the parent are taken over here, and returning true stops them from going
    // further. An empty tip, as Qt sends when the pointer leaves an item, clears pane 0.
    if (event->type() == QEvent::StatusTip && watched == parent()) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        if (tip.isEmpty()) {
            SetText(nullptr);
        } else {
            const std::string text = tip.toStdString();
            SetText(&text);
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CStatusBar::PlacePanes()
{
    const std::vector<CRect> rects = GetPaneRects();
    // A fixed size: the bar places its panes itself, and a pane whose text
    // changes then asks the bar for no layout pass (one per change would
    // queue behind every event already posted).
    for (size_t i = 0; i < rects.size() && i < m_labels.size(); ++i) {
        m_labels[i]->setFixedSize(rects[i].Width(), rects[i].Height());
        m_labels[i]->move(rects[i].left, rects[i].top);
    }
}
