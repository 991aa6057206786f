// CStatusBar: a bar of text panes identified by string ids. Where each pane
// goes is decided by LayoutStatusPanes, without a widget; the bar places one
// label per pane at those rectangles.
//
// The framework's texts for the first pane (menu prompts, the idle text)
// arrive through SetText (WM_SETTEXT in the original), also when a status tip
// reaches the bar's window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "platform/ui/Geometry.h"
#include "platform/ui/Wnd.h"

class QLabel;

constexpr uint32_t SBPS_NORMAL = 0x0000;
constexpr uint32_t SBPS_NOBORDERS = 0x0100;
constexpr uint32_t SBPS_POPOUT = 0x0200;
constexpr uint32_t SBPS_DISABLED = 0x04000000;
constexpr uint32_t SBPS_STRETCH = 0x08000000;

struct StatusPaneInfo {
    uint32_t id = 0;
    uint32_t style = SBPS_NORMAL;
    int32_t width = 0;  // of the text area
};

// Space around each pane's text and between panes, in pixels.
constexpr int32_t kStatusPanePadding = 2;
constexpr int32_t kStatusPaneGap = 2;

// One rectangle per pane, left to right across a bar of that size: each
// pane's text width plus padding on both sides, a gap between panes; the
// stretched pane (the first one with SBPS_STRETCH) takes what the others
// leave, never less than its own width.
std::vector<CRect> LayoutStatusPanes(const std::vector<StatusPaneInfo>& panes, int32_t barWidth, int32_t barHeight);

// WM_SETTEXT payload: the text, or none.
struct StatusTextPayload : MessagePayload {
    std::optional<std::string> text;
};

class CStatusBar : public QWidget, public CWnd {
public:
    explicit CStatusBar(QWidget* parent = nullptr);

    // Makes the bar's window under parent; the bar shows when style has
    // WS_VISIBLE. False when it exists already.
    bool Create(QWidget* parent, uint32_t style, uint32_t id);
    bool IsCreated() const { return m_created; }
    // One pane per id, texts from the string table; the first one stretches.
    bool SetIndicators(const std::vector<uint32_t>& ids);
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    // -1 when no pane has that id.
    int CommandToIndex(uint32_t id) const;
    StatusPaneInfo GetPaneInfo(int index) const;
    void SetPaneInfo(int index, uint32_t id, uint32_t style, int32_t width);
    // Sets a pane's text; the same text again touches nothing.
    bool SetPaneText(int index, const std::string& text);
    // Sets a pane's text and makes the pane as wide as the text in the
    // pane's font plus extra pixels. A text the pane shows already is not
    // measured again and moves and repaints nothing; a new text of the same
    // width repaints its own pane only.
    bool SetPaneTextFitted(int index, const std::string& text, int32_t extra = 0);
    std::string GetPaneText(int index) const;
    QLabel* GetPaneLabel(int index) const;
    std::vector<CRect> GetPaneRects() const;

    // The framework's text for the first pane; none clears it. Returns
    // nonzero on success.
    virtual LRESULT SetText(const std::string* text);
    LRESULT WindowProc(WindowMessage& message) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlacePanes();

    std::vector<StatusPaneInfo> m_panes;
    std::vector<QLabel*> m_labels;
    bool m_created = false;
};

constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t CBRS_BOTTOM = 0x8000;
