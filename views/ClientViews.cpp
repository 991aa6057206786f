#include "views/ClientViews.h"

#include <filesystem>
#include <string>

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/MainFrame.h"
#include "app/Palettes.h"
#include "app/QuendraApp.h"
#include "views/ScheduleFrame.h"
#include "views/ScheduleView.h"

namespace {

// The sub-window of a frame: closing it asks the document first.
class CFrameSubWindow : public QMdiSubWindow {
public:
    CFrameSubWindow(CQuendraApp& app, CScheduleFrame& frame) : m_app(app), m_frame(&frame)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setWidget(&frame);
    }
    CScheduleFrame* GetFrame() const { return m_frame; }
    // The document manager destroys the frame: no question, no report.
    void Discard()
    {
        m_frame = nullptr;
        close();
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (m_frame != nullptr && !m_frame->GetDocument().SaveModified()) {
            event->ignore();
            return;
        }
        QMdiSubWindow::closeEvent(event);
        if (event->isAccepted() && m_frame != nullptr) {
            CScheduleFrame* frame = std::exchange(m_frame, nullptr);
            Forget(m_app, *frame);
            m_app.GetDocManager().OnFrameClosed(frame);
        }
    }

public:
    // The main frame lets go of the frame and of its document's palettes.
    static void Forget(CQuendraApp& app, CScheduleFrame& frame)
    {
        CMainFrame* main = app.GetMainFrame();
        if (main == nullptr)
            return;
        main->RemoveScheduleFrame(&frame);
        if (main->GetDateTarget() == &frame.GetDocument().GetViewDateDoc())
            main->AttachDateDocument(nullptr);
        // The document goes before the window does.
        frame.DetachDocument();
    }

private:
    CQuendraApp& m_app;
    CScheduleFrame* m_frame;
};

class CClientViews : public IScheduleFrameMaker, public IScheduleViewHost {
public:
    explicit CClientViews(CQuendraApp& app) : m_app(app) {}

    // ---- frames ----
    IScheduleFrame* CreateNewFrame(CScheduleDoc& document) override
    {
        auto* viewDocument = dynamic_cast<CViewDoc*>(&document);
        CMainFrame* main = m_app.GetMainFrame();
        if (viewDocument == nullptr || main == nullptr || main->GetMDIClient() == nullptr)
            return nullptr;
        auto* frame = new CScheduleFrame(*viewDocument);
        auto* window = new CFrameSubWindow(m_app, *frame);
        main->GetMDIClient()->addSubWindow(window);
        window->setWindowTitle(QString::fromStdString(Title(*viewDocument)));
        window->resize(FirstFrameSize(*main));
        main->AddScheduleFrame(frame);
        WatchActivation(*main);
        return frame;
    }
    void InitialUpdateFrame(IScheduleFrame& frame, CScheduleDoc&, bool makeVisible) override
    {
        auto& schedule = static_cast<CScheduleFrame&>(frame);
        schedule.CreateViewOfKind(makeVisible);
        if (makeVisible && schedule.GetFrameWindow() != nullptr)
            schedule.GetFrameWindow()->show();
        if (CMainFrame* main = m_app.GetMainFrame())
            main->ActivateScheduleFrame(&frame);
        Activated(schedule);
    }
    CCmdTarget* GetCommandTarget(IScheduleFrame& frame) override { return &static_cast<CScheduleFrame&>(frame); }
    void DestroyFrame(IScheduleFrame& frame) override
    {
        auto& schedule = static_cast<CScheduleFrame&>(frame);
        CFrameSubWindow::Forget(m_app, schedule);
        if (auto* window = dynamic_cast<CFrameSubWindow*>(schedule.GetFrameWindow()))
            window->Discard();
        else
            delete &schedule;
    }

    // ---- views ----
    void RequestEventSummaries(const INamesSource& names, const TimeRange& range) override
    {
        m_app.RequestEventSummaries(names, range);
    }
    void AttachPalettes(CViewDoc& document) override
    {
        CMainFrame* main = m_app.GetMainFrame();
        if (main == nullptr || main->IsPreviewMode())
            return;
        main->AttachNamesDocument(&document.GetViewNamesDoc());
        main->AttachDateDocument(&document.GetViewDateDoc());
    }
    void AttachReminders(CViewDoc&) override {}
    void RequestNewEvent(bool allNames) override
    {
        CMainFrame* main = m_app.GetMainFrame();
        auto* frame = main == nullptr ? nullptr : dynamic_cast<CScheduleFrame*>(main->GetActiveScheduleFrame());
        if (frame != nullptr)
            PostMessage(frame->GetSafeHwnd(), WM_QD_NEW_EVENT, allNames ? 1 : 0, 0);
    }

    // ---- frame messages ----
    void OnFindReply(WindowMessage&) override
    {
        // The results are shown by the find windows; until they come, the
        // reply only ends the search, so that the next Find is not refused.
        if (CMainFrame* main = m_app.GetMainFrame())
            main->SetFindRunning(false);
    }
    void OnNewEventRequest(bool) override {}
    QRect GetFrameArea() override
    {
        CMainFrame* main = m_app.GetMainFrame();
        if (main == nullptr || main->GetMDIClient() == nullptr)
            return QRect(0, 0, 1024, 768);
        return main->GetMDIClient()->viewport()->rect();
    }

private:
    // The file's name without its folder, else the template's "Untitled".
    std::string Title(CViewDoc& document) const
    {
        const std::string& path = document.GetPathName();
        if (path.empty())
            return m_app.GetDocManager().GetTemplate().GetDocString(1);
        return std::filesystem::path(path).filename().string();
    }
    // A first window: the main frame's client width less the date palette,
    // four fifths of its height.
    static QSize FirstFrameSize(CMainFrame& main)
    {
        const QRect area = main.GetMDIClient()->viewport()->rect();
        int width = area.width();
        if (QWidget* palette = main.GetDatePaletteFrame())
            width -= palette->frameGeometry().width() + 12;
        return QSize(std::max(CScheduleFrame::kMinWidth, width),
                     std::max(CScheduleFrame::kMinHeight, area.height() * 4 / 5));
    }
    void Activated(CScheduleFrame& frame)
    {
        m_app.GetDocManager().SetActiveDocument(&frame.GetDocument());
        if (CScheduleView* view = frame.GetActiveView())
            view->OnActivateView(true);
    }
    void WatchActivation(CMainFrame& main)
    {
        if (m_watching)
            return;
        m_watching = true;
        QObject::connect(main.GetMDIClient(), &QMdiArea::subWindowActivated, [this](QMdiSubWindow* window) {
            auto* sub = dynamic_cast<CFrameSubWindow*>(window);
            CMainFrame* main = m_app.GetMainFrame();
            if (sub == nullptr || sub->GetFrame() == nullptr || main == nullptr)
                return;
            main->SetActiveScheduleFrame(sub->GetFrame());
            Activated(*sub->GetFrame());
        });
    }

    CQuendraApp& m_app;
    bool m_watching = false;
};

}  // namespace

void InstallScheduleViews(CQuendraApp& app)
{
    auto views = std::make_shared<CClientViews>(app);
    app.GetDocManager().GetTemplate().SetFrameMaker(views);
    SetScheduleViewHost(views.get());
}
