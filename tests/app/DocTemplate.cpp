// The document template's windows: the frame maker that the schedule views
// install makes, updates and destroys the frame of each document, and
// start-up makes its first schedule window in the main frame's document area.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/DocManager.h"
#include "app/GridControl.h"
#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "app/ScheduleFrame.h"
#include "platform/ui/WindowClass.h"
#include "settings/Settings.h"
#include "settings/SettingsRegistry.h"
#include "tests/app/support/AppFixture.h"

namespace {

class MadeFrame : public IScheduleFrame, public CCmdTarget {
public:
    TimeRange GetRequestRange() const override { return {}; }
    CScheduleDoc* GetScheduleDoc() const override { return document; }
    QWidget* GetFrameWindow() const override { return window; }
    CScheduleDoc* document = nullptr;
    QMdiSubWindow* window = nullptr;
};

// Records what the template asks; frames live in the main frame's document
// area when a client runs.
class RecordingFrameMaker : public IScheduleFrameMaker {
public:
    IScheduleFrame* CreateNewFrame(CScheduleDoc& document) override
    {
        log.push_back("create");
        if (refuse)
            return nullptr;
        auto frame = std::make_unique<MadeFrame>();
        frame->document = &document;
        CQuendraApp* app = CQuendraApp::Get();
        if (QMdiArea* area = app != nullptr && app->GetMainFrame() ? app->GetMainFrame()->GetMDIClient() : nullptr)
            frame->window = area->addSubWindow(new QWidget);
        frames.push_back(std::move(frame));
        return frames.back().get();
    }
    void InitialUpdateFrame(IScheduleFrame& frame, CScheduleDoc& document, bool makeVisible) override
    {
        log.push_back(std::string("update ") + (makeVisible ? "visible" : "hidden"));
        EXPECT_EQ(frame.GetScheduleDoc(), &document);
        if (auto* made = static_cast<MadeFrame*>(&frame); made->window != nullptr && makeVisible)
            made->window->show();
    }
    void DestroyFrame(IScheduleFrame& frame) override
    {
        log.push_back("destroy");
        if (onDestroy)
            onDestroy(frame);
        std::erase_if(frames, [&frame](const auto& held) { return held.get() == &frame; });
    }
    CCmdTarget* GetCommandTarget(IScheduleFrame& frame) override { return static_cast<MadeFrame*>(&frame); }

    std::vector<std::string> log;
    std::vector<std::unique_ptr<MadeFrame>> frames;
    bool refuse = false;
    std::function<void(IScheduleFrame&)> onDestroy;
};

class RefusingDoc : public CScheduleDoc {
public:
    bool OnNewDocument() override { return false; }
};

}  // namespace

// Documents need the data service of a started client.
class DocTemplateFrames : public AppTest {
protected:
    DocTemplateFrames()
    {
        MakeApp();
        EXPECT_TRUE(app->InitInstance(""));
    }
};

TEST_F(DocTemplateFrames, EachDocumentGetsAFrameThatGoesWithIt)
{
    CDocManager documents;
    auto maker = std::make_shared<RecordingFrameMaker>();
    EXPECT_EQ(documents.GetTemplate().SetFrameMaker(maker), nullptr);

    CScheduleDoc* first = documents.NewDocument();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(maker->log, (std::vector<std::string>{"create", "update visible"}));
    ASSERT_EQ(maker->frames.size(), 1u);
    EXPECT_EQ(documents.GetFrame(first), maker->frames[0].get());

    // Closed by the manager: the frame is destroyed, then the document goes;
    // a frame that reports its own closing meanwhile changes nothing.
    maker->onDestroy = [&documents](IScheduleFrame& frame) { documents.OnFrameClosed(&frame); };
    documents.CloseDocument(first);
    EXPECT_EQ(maker->log.back(), "destroy");
    EXPECT_TRUE(documents.GetDocuments().empty());
    EXPECT_TRUE(maker->frames.empty());

    // Closed by its frame (the user closed the window): the document goes,
    // and the frame is not destroyed a second time.
    CScheduleDoc* second = documents.NewDocument();
    IScheduleFrame* frame = documents.GetFrame(second);
    maker->log.clear();
    documents.OnFrameClosed(frame);
    EXPECT_TRUE(documents.GetDocuments().empty());
    EXPECT_TRUE(maker->log.empty());
    documents.OnFrameClosed(frame);  // unknown by now: ignored

    // Close-all destroys every frame.
    documents.NewDocument();
    documents.NewDocument();
    maker->onDestroy = nullptr;
    maker->log.clear();
    documents.CloseAll();
    EXPECT_EQ(maker->log, (std::vector<std::string>{"destroy", "destroy"}));
    EXPECT_TRUE(documents.GetDocuments().empty());
}

TEST_F(DocTemplateFrames, TheWindowTitleFollowsTheDocumentsFileAtOnce)
{
    CDocManager documents;
    auto maker = std::make_shared<RecordingFrameMaker>();
    documents.GetTemplate().SetFrameMaker(maker);
    CScheduleDoc* document = documents.NewDocument();
    ASSERT_NE(document, nullptr);
    QWidget* window = documents.GetFrame(document)->GetFrameWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), "Untitled");
    // Saved under a name (Save As), then under another.
    const std::filesystem::path folder = root / "docs";
    for (const char* name : {"Plans.qds", "Rooms.qds"}) {
        ASSERT_TRUE(document->OnSaveDocument((folder / name).string()));
        EXPECT_EQ(window->windowTitle().toStdString(), name);
    }
}

TEST_F(DocTemplateFrames, CommandsReachTheActiveFrameBeforeTheMainFrameAndTheApplication)
{
    auto maker = std::make_shared<RecordingFrameMaker>();
    app->GetDocManager().GetTemplate().SetFrameMaker(maker);
    CScheduleDoc* document = app->GetDocManager().NewDocument();
    ASSERT_NE(document, nullptr);
    MadeFrame& frame = *maker->frames.back();
    CMainFrame* main = app->GetMainFrame();
    main->AddScheduleFrame(&frame);
    main->SetActiveScheduleFrame(&frame);
    const size_t documents = app->GetDocManager().GetDocuments().size();

    // The frame's own handler shadows the application's File New.
    int handled = 0;
    frame.SetCommandHandler(ID_FILE_NEW, [&handled] { ++handled; });
    CCommandRouter& router = app->GetCommandRouter();
    EXPECT_TRUE(router.Execute(ID_FILE_NEW));
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(app->GetDocManager().GetDocuments().size(), documents);
    // What the frame doesn't handle goes on to the main frame.
    EXPECT_TRUE(router.Execute(ID_VIEW_STATUS_BAR));
    EXPECT_FALSE(main->statusBar()->isVisible());

    // No active frame: the application's own File New runs.
    main->RemoveScheduleFrame(&frame);
    EXPECT_TRUE(router.Execute(ID_FILE_NEW));
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(app->GetDocManager().GetDocuments().size(), documents + 1);
}

TEST_F(DocTemplateFrames, ADocumentWithoutAFrameIsDroppedAndARefusedOneGetsNone)
{
    CDocManager documents;
    auto maker = std::make_shared<RecordingFrameMaker>();
    documents.GetTemplate().SetFrameMaker(maker);
    maker->refuse = true;
    EXPECT_EQ(documents.NewDocument(), nullptr);
    EXPECT_TRUE(documents.GetDocuments().empty());
    EXPECT_EQ(documents.GetActiveDocument(), nullptr);

    maker->refuse = false;
    maker->log.clear();
    documents.GetTemplate().SetFactory([] { return std::make_unique<RefusingDoc>(); });
    EXPECT_EQ(documents.NewDocument(), nullptr);
    EXPECT_TRUE(maker->log.empty());
}

TEST_F(AppTest, StartUpRegistersTheGridClassAndOpensItsViewInTheDocumentArea)
{
    // A class left from an earlier client of this process must not stop it.
    UnregisterWindowClass(kGridControlClass);
    auto maker = std::make_shared<RecordingFrameMaker>();
    MakeApp();
    app->GetDocManager().GetTemplate().SetFrameMaker(maker);
    ASSERT_TRUE(app->InitInstance(""));
    EXPECT_NE(FindWindowClass(kGridControlClass), nullptr);
    QWidget* grid = CreateWindowOfClass(kGridControlClass, nullptr);
    EXPECT_NE(dynamic_cast<CGridControl*>(grid), nullptr);
    delete grid;
    // Offline first start: one new view, made with its frame.
    ASSERT_EQ(maker->frames.size(), 1u);
    EXPECT_EQ(maker->log, (std::vector<std::string>{"create", "update visible"}));
    QMdiArea* area = app->GetMainFrame()->GetMDIClient();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->subWindowList().size(), 1);
    // Shut-down closes the document with its frame.
    EXPECT_EQ(Finish(), 0);
    EXPECT_TRUE(maker->frames.empty());
}

TEST_F(AppTest, ReopenedDocumentsActivateTheRememberedOnesFrame)
{
    std::filesystem::create_directories(root);
    const std::filesystem::path one = root / "one.qds", two = root / "two.qds";
    for (const auto& path : {one, two})
        std::ofstream(path) << "schedule";
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    Finish();
    LastOpenDocsDwordSettings.Write(idxLastOpenDocsNumber, 2);
    LastOpenDocsStringSettings.AddWithDefault(one.string(), "Doc1");
    LastOpenDocsStringSettings.AddWithDefault(two.string(), "Doc2");
    LastOpenDocsDwordSettings.Write(idxLastOpenDocsActiveDoc, 2);
    OptionsBoolSettings.Write(idxRememberOpen, 1);
    SaveAllSettings();

    auto maker = std::make_shared<RecordingFrameMaker>();
    MakeApp();
    app->GetDocManager().GetTemplate().SetFrameMaker(maker);
    ASSERT_TRUE(app->InitInstance(""));
    QMdiArea* area = app->GetMainFrame()->GetMDIClient();
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(maker->frames.size(), 2u);
    CScheduleDoc* remembered = app->GetDocManager().GetDocuments().at(0);
    EXPECT_EQ(remembered->GetPathName(), two.string());
    EXPECT_EQ(app->GetActiveDocument(), remembered);
    IScheduleFrame* frame = app->GetDocManager().GetFrame(remembered);
    EXPECT_EQ(app->GetMainFrame()->GetActiveScheduleFrame(), frame);
    EXPECT_EQ(area->activeSubWindow(), frame->GetFrameWindow());
}
