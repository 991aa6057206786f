// The print preview: our own page view over a laid-out job. It draws only
// the pages it shows, when it shows them (the job behind IPreviewDocument
// records each page once and keeps it), pages with the mouse wheel, zooms,
// and has the standard preview tools: Print, Next Page, Prev Page, One/Two
// Page, Zoom In, Zoom Out and Close.
//
// What it asks of the main frame goes through IPrintShell.
//
// Closing: the previewed view hears OnEndPrintPreview with the print flag,
// the main frame leaves preview mode, and a pending print view is cleared.
// Print sets the flag, closes, makes the previewed view the main frame's
// pending print view and sends it ID_FILE_PRINT, which prints the same
// laid-out job through the system print dialog.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include <QAbstractScrollArea>
#include <QSizeF>
#include <QWidget>

#include "platform/ui/Dialog.h"
#include "platform/ui/Wnd.h"

class IPrintView;
class QLabel;
class QPainter;
class QPushButton;

// The preview toolbar's commands.
constexpr int ID_PREVIEW_CLOSE = 58112;
constexpr int ID_PREVIEW_NUMPAGE = 58113;
constexpr int ID_PREVIEW_NEXT = 58114;
constexpr int ID_PREVIEW_PREV = 58115;
constexpr int ID_PREVIEW_PRINT = 58116;
constexpr int ID_PREVIEW_ZOOMIN = 58117;
constexpr int ID_PREVIEW_ZOOMOUT = 58118;

// The laid-out job a preview shows.
class IPreviewDocument {
public:
    virtual ~IPreviewDocument() = default;
    virtual int GetPageCount() const = 0;
    // The sheet in inches (its aspect is what the preview keeps).
    virtual QSizeF GetPageSizeInches() const = 0;
    // Draws page (1-based) scaled into target, the whole sheet.
    virtual void DrawPage(int page, QPainter& painter, const QRectF& target) = 0;
};

// The view being previewed.
class IPreviewClient {
public:
    virtual ~IPreviewClient() = default;
    // The preview closes; printRequested when its Print button closed it.
    virtual void OnEndPrintPreview(bool printRequested) = 0;
    // What the main frame prints again after the preview's Print.
    virtual IPrintView* GetPrintView() = 0;
};

// The mouse wheel of every preview: deltas add up across messages and
// previews; each whole 120 is one line (negative: down or right), and a
// used total starts again from 0, the remainder dropped.
class CPreviewWheel {
public:
    // The lines to move for one wheel message; 0 when it is not handled.
    static int Accumulate(int16_t delta);
    static void Reset();
    static int32_t Pending();
};

class CQDPreviewView : public QWidget, public CWnd {
public:
    // Shown over the shell's main window; client may be nullptr.
    CQDPreviewView(std::unique_ptr<IPreviewDocument> document, IPreviewClient* client);
    ~CQDPreviewView() override;

    // Page shown first (1-based) and how many (1 or 2).
    int GetCurrentPage() const { return m_page; }
    int GetPagesShown() const { return m_twoPages ? 2 : 1; }
    int GetZoom() const { return m_zoom; }
    bool IsPrintRequested() const { return m_printRequested; }
    QPushButton* GetButton(int id) const;

    // WM_MOUSEWHEEL; true when handled.
    bool OnMouseWheel(uint32_t keyFlags, int16_t delta);
    bool OnCommand(uint32_t id, uint32_t code) override;
    void OnSysClose() override;

    void OnPreviewPrint();
    // Restored, raised and activated: a print command met an open preview.
    void BringForward();
    // The preview's end: the view told, the shell back to normal, the
    // window deleted later.
    void ClosePreview();

    // The preview open now, if any (one at a time).
    static CQDPreviewView* GetActive();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class CPagesArea;
    friend class CPagesArea;

    void GoToPage(int page);
    void ScrollLines(int lines, bool across);
    void UpdateTools();

    std::unique_ptr<IPreviewDocument> m_document;
    IPreviewClient* m_client;
    CPagesArea* m_area = nullptr;
    QLabel* m_pageText = nullptr;
    std::map<int, QPushButton*> m_buttons;
    int m_page = 1;
    bool m_twoPages = false;
    int m_zoom = 0;  // 0 whole pages, 1 page width, 2 twice that
    bool m_printRequested = false;
    bool m_closed = false;
};

// Opens a preview of document for client; false, after message 61705, when
// the document has no page to show.
CQDPreviewView* StartPrintPreview(std::unique_ptr<IPreviewDocument> document, IPreviewClient* client);
