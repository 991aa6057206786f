// The laid-out job a preview shows: the view begins once on a recording
// that measures like the printer (its page size, orientation and
// resolution, never the screen's), and each page is printed into a page
// recording of its own the first time the preview shows it, then kept and
// played again.
#pragma once

#include <map>
#include <memory>

#include "printing/PreviewView.h"

class CPrintableView;
class CPrintJob;
class CRecordedPage;
class QPrinter;

class CJobPreviewDocument : public IPreviewDocument {
public:
    // printer: the page layout the job is laid out for (not printed on).
    CJobPreviewDocument(CPrintableView& view, std::unique_ptr<QPrinter> printer);
    ~CJobPreviewDocument() override;

    // The view's preparation (no dialog) and its layout; false when the
    // job cannot begin.
    bool Begin();

    int GetPageCount() const override;
    QSizeF GetPageSizeInches() const override;
    void DrawPage(int page, QPainter& painter, const QRectF& target) override;

    // How many pages have been recorded so far.
    int RecordedPages() const { return static_cast<int>(m_pages.size()); }

private:
    CRecordedPage* Record(int page);

    CPrintableView& m_view;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<CRecordedPage> m_layout;
    std::unique_ptr<CPrintJob> m_job;
    std::map<int, std::unique_ptr<CRecordedPage>> m_pages;
    int m_first = 1;
    int m_count = 0;
};

// The application's printer as the next job starts from it (the printer and
// orientation chosen last), for laying out a preview.
std::unique_ptr<QPrinter> MakePreviewPrinter();
