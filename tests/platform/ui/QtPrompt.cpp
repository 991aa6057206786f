/*
 * Exercises the message boxes, file choosers, database choice, progress dialog and status texts
 * offered by CQtPrompt, with real Qt dialogs. Modal calls block, so a test queues a callback
 * beforehand that finds the active modal widget, inspects it and clicks or closes it; the answer
 * is checked after the call has returned. Closing all dialogs or shutting down must end such a
 * call too, with a cancelled or unanswered result. Two tests ask from a worker thread, where the
 * window thread must pump events before the worker's box can appear and must not join the worker
 * too early.
 */
#include "platform/ui/QtPrompt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <atomic>

#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "platform/ui/StatusBar.h"
#include "platform/ui/WinApp.h"
#include "res/StringTable.h"

#include "tests/support/QtApp.h"

namespace {

TEST(QtPromptTest, TheStyleChoosesButtonsIconAndDefault)
{
    TestQtApp();
    struct Case {
        uint32_t style;
        std::vector<int> answers;
        bool icon;
        int defaultAnswer;
        // 0 means that Escape does nothing, as in a box with Yes and No but no Cancel.
        int escapeAnswer;
    };
    // With MB_DEFBUTTON2 the second button, IDNO, is the default instead of IDYES; Escape gives
    // IDCANCEL where there is such a button, and IDOK in a box that has nothing else.
    const Case cases[] = {
        {MB_OK, {IDOK}, false, IDOK, IDOK},
        {MB_OKCANCEL | MB_ICONSTOP, {IDOK, IDCANCEL}, true, IDOK, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {IDYES, IDNO}, true, IDNO, 0},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION, {IDYES, IDNO, IDCANCEL}, true, IDYES, IDCANCEL},
        {MB_RETRYCANCEL | MB_ICONINFORMATION, {IDRETRY, IDCANCEL}, true, IDRETRY, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        std::unique_ptr<CPromptBox> box(CreateMessageBox("text", c.style));
        EXPECT_EQ(box->GetAnswers(), c.answers);
        auto* icon = box->GetDlgItemAs<QLabel>(IDC_PROMPT_ICON);
        ASSERT_NE(icon, nullptr);
        // The icon label is there in the styles without an icon too; only its picture is empty.
        EXPECT_EQ(!icon->pixmap().isNull(), c.icon);
        EXPECT_EQ(box->GetDlgItemText(IDC_PROMPT_TEXT), "text");
        EXPECT_EQ(box->windowTitle(), "Quendra");
        for (int answer : c.answers) {
            auto* button = box->GetDlgItemAs<QPushButton>(answer);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->property("answer").toInt(), answer);
            EXPECT_EQ(button->isDefault(), answer == c.defaultAnswer) << answer;
        }
        EXPECT_EQ(box->GetEscapeAnswer(), c.escapeAnswer);
    }
}

TEST(QtPromptTest, TheTextKeepsItsGivenLineBreaksAndWrapsOnlyOverlongLines)
{
    TestQtApp();
    const std::string given = "There are 20000 contacts to download from the server.\n"
                              "This process may take quite some time and will prevent\n"
                              "certain functions for scheduling, such as recieving event updates,\n"
                              "during the contact download.";
    // Two words of 400 letters leave the space between them as the one natural place to break.
    const std::string overlong(400, 'x');
    struct Case {
        std::string text;
        bool wraps;
    };
    for (const Case& c : {Case{given, false}, Case{overlong + " " + overlong, true}}) {
        std::unique_ptr<CPromptBox> box(CreateMessageBox(c.text, MB_YESNO | MB_ICONEXCLAMATION));
        box->show();
        box->adjustSize();
        auto* text = box->GetDlgItemAs<QLabel>(IDC_PROMPT_TEXT);
        ASSERT_NE(text, nullptr);
        const QFontMetrics metrics = text->fontMetrics();
        // Three line breaks make four lines for the given text; the overlong one has none and
        // counts as one.
        const auto lines = static_cast<int>(std::count(c.text.begin(), c.text.end(), '\n')) + 1;
        if (c.wraps) {
            // A wrapped label stays within 91 average character widths and grows taller than the
            // single line it was given.
            EXPECT_LE(text->width(), metrics.averageCharWidth() * 91);
            EXPECT_GT(text->height(), metrics.lineSpacing() * lines);
        } else {
            // Four given lines must stay below the height of five, so one extra break would fail.
            EXPECT_LT(text->height(), metrics.lineSpacing() * (lines + 1)) << "a given line was broken again";
        }
    }
}

TEST(QtPromptTest, TheAnswerIsTheButtonClicked)
{
    TestQtApp();
    CQtPrompt prompt;
    QString title;
    // Fires inside the loop that MessageBox() runs, when the box is the active modal widget.
    QTimer::singleShot(0, [&title] {
        auto* box = dynamic_cast<CPromptBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        box->GetDlgItemAs<QPushButton>(IDNO)->click();
    });
    EXPECT_EQ(prompt.MessageBox("Save changes to the contact?", "Save Changes?", MB_YESNOCANCEL, 0), IDNO);
    EXPECT_EQ(title, "Save Changes?") << "the box's own caption";
}

TEST(QtPromptTest, EscapeEndsABoxOnlyWhereThereIsAnEscapeAnswer)
{
    TestQtApp();
    CQtPrompt prompt;
    QTimer::singleShot(0, [] {
        auto* box = dynamic_cast<CPromptBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->OnCancel();  // Escape: the user must choose Yes or No
        EXPECT_TRUE(box->IsOpen());
        box->GetDlgItemAs<QPushButton>(IDYES)->click();
    });
    EXPECT_EQ(prompt.MessageBox("Replace it?", "", MB_YESNO, 0), IDYES);
}

// Boxes are dialogs of the open-dialog list: close-all and shut-down reach
// them, and a question closed that way is unanswered.
TEST(QtPromptTest, ABoxIsAnOpenDialogThatClosingAllEndsUnanswered)
{
    TestQtApp();
    CQtPrompt prompt;
    bool listed = false;
    QTimer::singleShot(0, [&] {
        const std::vector<CDialog*> open = GetOpenDialogs();
        listed = open.size() == 1 && dynamic_cast<CPromptBox*>(open.front()) != nullptr;
        CloseOpenDialogs();
    });
    // Closing gives IDNO although MB_DEFBUTTON1 makes Yes the default and the box has no Cancel:
    // an unanswered question must not count as agreement.
    EXPECT_EQ(prompt.MessageBox("Keep your changes?", "", MB_YESNO | MB_DEFBUTTON1, 0), IDNO);
    EXPECT_TRUE(listed);
    EXPECT_TRUE(GetOpenDialogs().empty());
}

TEST(QtPromptTest, ShutDownClosesABoxHandedOverByAWorker)
{
    TestQtApp();
    CWinApp app;  // installs the window layer's queue and prompt
    std::atomic<int> answer{0};
    // AfxMessageBox() blocks the worker until the window thread has shown the box and it has
    // ended.
    std::thread worker([&] { answer = AfxMessageBox("Take the server's version?", MB_YESNOCANCEL); });
    // Shut down once the box shows, however long that takes.
    bool shown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!shown && !GetOpenDialogs().empty()) {
            shown = true;
            app.BeginShutdown();
        }
    });
    watch.start(1);
    // Pumping lets the box open on this thread; its modal loop then nests in this wait and keeps
    // the watch timer running.
    EXPECT_TRUE(WaitWithEvents([&] { return answer != 0; }, std::chrono::seconds(60)));
    watch.stop();
    worker.join();
    EXPECT_TRUE(shown);
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_TRUE(GetOpenDialogs().empty());
}

// A worker's box that reaches the window thread only after shut-down began
// (closing the boxes then open) does not open: its modal loop would never
// end. A question answers as a closed box does.
TEST(QtPromptTest, ABoxHandedOverAfterShutDownBeganNeverOpens)
{
    TestQtApp();
    for (const uint32_t style : {MB_YESNOCANCEL | MB_DEFBUTTON1, MB_OK}) {
        SCOPED_TRACE(style);
        // A new application object for each style, since the round ends with it shut down.
        CWinApp app;
        std::atomic<bool> handed{false};
        std::atomic<bool> release{false};
        std::atomic<int> answer{0};
        std::thread worker([&] {
            // Asked while the question waits, so after it was handed over;
            // the worker stays here until the window thread has had it.
            const CPromptGiveUpScope waiting([&] {
                // Tells the window thread that the question is queued, then holds the worker here
                // until that thread has processed its events.
                handed = true;
                while (!release)
                    std::this_thread::yield();
                return false;
            });
            answer = AfxMessageBox("Take the server's version?", style);
            handed = true;  // a notice is handed over without a wait
        });
        // Spins without pumping events, so the box handed over is still undelivered when shut-down
        // begins. Pumping here would open it too early.
        while (!handed)
            std::this_thread::yield();
        app.BeginShutdown();
        // Should the box open, it is closed again, so that the test ends.
        bool opened = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!GetOpenDialogs().empty()) {
                opened = true;
                CloseOpenDialogs();
            }
        });
        // With no delay the timer would fire inside the box's modal loop, had one opened, and so
        // let processEvents() return.
        watch.start(0);
        QCoreApplication::processEvents();
        watch.stop();
        // Must come before the join, because the worker may be spinning in its callback until this
        // is set.
        release = true;
        worker.join();
        EXPECT_FALSE(opened);
        // MB_TYPEMASK strips the default-button bits: the question answers IDCANCEL, not its
        // default Yes, while the plain notice answers IDOK.
        EXPECT_EQ(answer, (style & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL);
    }
}

// Runs act on the modal dialog that the prompt opens, once it shows.
template <class Dialog>
void OnModal(std::function<void(Dialog&)> act)
{
    // The function is captured by value since the parameter is gone when the timer fires. What it
    // refers to itself must last until the modal call returns, which holds for locals of the
    // calling test.
    QTimer::singleShot(0, [act] {
        auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

TEST(QtPromptTest, ClosingAllEndsAnOpenFileChooserCancelled)
{
    TestQtApp();
    CQtPrompt prompt;
    for (const bool save : {false, true}) {
        bool closed = false;
        OnModal<QFileDialog>([&](QFileDialog& dialog) {
            CloseOpenDialogs();
            closed = dialog.isHidden();
            // Rejecting by hand keeps a chooser that was not closed from blocking the test for
            // good.
            if (!closed)
                dialog.reject();
        });
        std::string path = "unchanged";
        FileSaveRequest request;
        EXPECT_FALSE(save ? prompt.ChooseFileToSave(request, path) : prompt.ChooseFileToOpen(request, path)) << save;
        EXPECT_TRUE(closed);
        EXPECT_EQ(path, "unchanged");
    }
}

TEST(QtPromptTest, TheDatabaseChoiceAnswersTheButtonClicked)
{
    TestQtApp();
    CQtPrompt prompt;
    // Pairs the id of the clicked button with the answer expected; IDCANCEL is both, on the button
    // labelled Exit.
    const std::pair<int, int> cases[] = {
        {IDC_SELECT_EXISTING, IDSELECTEXISTING}, {IDC_SELECT_EMPTY, IDSELECTEMPTY}, {IDCANCEL, IDCANCEL}};
    for (const auto& [button, answer] : cases) {
        SCOPED_TRACE(button);
        // A structured binding cannot be captured by name in C++17, hence the copy with an
        // initialiser.
        OnModal<CSelectDBType>([button = button](CSelectDBType& dialog) {
            EXPECT_EQ(dialog.GetTemplateId(), 279u);
            EXPECT_EQ(dialog.windowTitle(), "Database Open Failed");
            auto* defaultButton = dialog.GetDlgItemAs<QPushButton>(IDC_SELECT_EXISTING);
            ASSERT_NE(defaultButton, nullptr);
            EXPECT_TRUE(defaultButton->isDefault());
            EXPECT_EQ(dialog.GetDlgItemText(IDC_SELECT_EMPTY), "Select &empty");
            EXPECT_EQ(dialog.GetDlgItemText(IDCANCEL), "E&xit");
            auto* clicked = dialog.GetDlgItemAs<QPushButton>(button);
            ASSERT_NE(clicked, nullptr);
            clicked->click();
        });
        EXPECT_EQ(prompt.ChooseDatabase(false), answer);
        EXPECT_TRUE(GetOpenDialogs().empty());
    }
}

TEST(QtPromptTest, ClosingTheDatabaseChoiceOrEscapeIsExit)
{
    TestQtApp();
    CQtPrompt prompt;
    OnModal<CSelectDBType>([](CSelectDBType& dialog) { dialog.close(); });
    EXPECT_EQ(prompt.ChooseDatabase(false), IDCANCEL);
    // Escape ends in reject(), which is public and virtual in QDialog; the cast gives access while
    // the dialog's own override, if any, still runs.
    OnModal<CSelectDBType>([](CSelectDBType& dialog) { static_cast<QDialog&>(dialog).reject(); });
    EXPECT_EQ(prompt.ChooseDatabase(false), IDCANCEL);
}

TEST(QtPromptTest, EmbeddedModeUsesTheHostWording)
{
    TestQtApp();
    CQtPrompt prompt;
    for (const bool embedded : {false, true}) {
        SCOPED_TRACE(embedded);
        std::string shown;
        std::string hint;
        OnModal<CSelectDBType>([&](CSelectDBType& dialog) {
            shown = dialog.GetDlgItemText(IDC_OPEN_FAILED_TEXT);
            hint = dialog.GetDlgItemText(IDC_OPEN_FAILED_HINT);
            dialog.GetDlgItemAs<QPushButton>(IDCANCEL)->click();
        });
        EXPECT_EQ(prompt.ChooseDatabase(embedded), IDCANCEL);
        // Embedded mode swaps the failure text for string 268; the hint begins the same in both
        // modes.
        if (embedded) {
            EXPECT_EQ(shown, LoadStringResource(268));
        } else {
            EXPECT_EQ(shown.rfind("Quendra was unable to open the database.", 0), 0u) << shown;
        }
        EXPECT_EQ(hint.rfind("Otherwise, click \"Select existing\"", 0), 0u) << hint;
    }
}

TEST(QtPromptTest, FileFiltersBecomeQtNameFilters)
{
    // A filter is a run of description|patterns pairs. Semicolons between patterns become spaces,
    // as in (*.txt *.log); patterns already named in the description are not added twice; an empty
    // description is replaced by its patterns.
    const std::pair<std::string, QStringList> cases[] = {
        {"Database files (*.mdb)|*.mdb||", {"Database files (*.mdb)"}},
        {"", {}},
        {"||", {}},
        {"Logs|*.txt;*.log|All files (*.*)|*.*||", {"Logs (*.txt *.log)", "All files (*.*)"}},
        {"|*.db", {"*.db (*.db)"}},
        // A description without its patterns pair is dropped.
        {"Database files (*.mdb)", {}},
    };
    for (const auto& [filter, expected] : cases) {
        SCOPED_TRACE(filter);
        EXPECT_EQ(FileFilterToNameFilters(filter), expected);
    }
}

TEST(QtPromptTest, TheFileChooserStartsFromTheRequestAndAnswersTheChosenPath)
{
    TestQtApp();
    // The process id keeps runs that overlap from sharing, and removing, each other's directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quendra-prompt-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "qdclient.mdb";
    // The file must exist, because the chooser is expected in ExistingFile mode and accepts no
    // other.
    std::FILE* made = std::fopen(file.c_str(), "wb");
    ASSERT_NE(made, nullptr);
    std::fclose(made);

    FileOpenRequest request;
    request.fileName = "qdclient.mdb";
    request.defaultExtension = "mdb";
    request.filter = "Database files (*.mdb)|*.mdb||";
    request.initialDir = dir.string();
    request.title = "Pick a database";
    CQtPrompt prompt;

    std::string path = "unchanged";
    OnModal<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Pick a database");
        EXPECT_EQ(dialog.nameFilters(), QStringList{"Database files (*.mdb)"});
        EXPECT_EQ(dialog.defaultSuffix(), "mdb");
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(std::filesystem::path(dialog.directory().absolutePath().toStdString()),
                  std::filesystem::canonical(dir));
        dialog.reject();
    });
    EXPECT_FALSE(prompt.ChooseFileToOpen(request, path));
    EXPECT_EQ(path, "unchanged");

    OnModal<QFileDialog>([&](QFileDialog& dialog) {
        dialog.selectFile(QString::fromStdString(file.string()));
        // accept() is protected in QFileDialog but public in QDialog; the virtual call still
        // reaches the file dialog's version, which checks the selection.
        static_cast<QDialog&>(dialog).accept();
    });
    ASSERT_TRUE(prompt.ChooseFileToOpen(request, path));
    // canonical() resolves links, so a temporary directory reached through one still compares
    // equal.
    EXPECT_EQ(std::filesystem::canonical(path), std::filesystem::canonical(file));
    std::filesystem::remove_all(dir);
}

TEST(QtPromptTest, TheSaveChooserAsksBeforeReplacingAndAddsTheExtension)
{
    TestQtApp();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quendra-save-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);

    FileSaveRequest request;
    request.fileName = "Untitled";
    request.defaultExtension = "qds";
    request.filter = "Schedules (*.qds)|*.qds||";
    request.initialDir = dir.string();
    CQtPrompt prompt;

    std::string path = "unchanged";
    OnModal<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        // The option has a negative name: false means that Qt asks before an existing file is
        // replaced.
        EXPECT_FALSE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dialog.nameFilters(), QStringList{"Schedules (*.qds)"});
        EXPECT_EQ(dialog.defaultSuffix(), "qds");
        dialog.reject();
    });
    EXPECT_FALSE(prompt.ChooseFileToSave(request, path));
    EXPECT_EQ(path, "unchanged");

    OnModal<QFileDialog>([&](QFileDialog& dialog) {
        dialog.selectFile(QString::fromStdString((dir / "team").string()));
        static_cast<QDialog&>(dialog).accept();
    });
    ASSERT_TRUE(prompt.ChooseFileToSave(request, path));
    // The name was given without an extension, so the default suffix turns team into team.qds.
    EXPECT_EQ(std::filesystem::path(path).filename(), "team.qds");
    std::filesystem::remove_all(dir);
}

TEST(QtPromptTest, TheProgressDialogShowsUpdatesAndGoes)
{
    TestQtApp();
    CQtPrompt prompt;
    std::unique_ptr<IProgressPrompt> progress = prompt.CreateProgress("Upgrading Database");
    // A second view of the object owned by progress, valid until the reset at the end.
    auto* dialog = dynamic_cast<CUpgradeDBDlg*>(progress.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible());

    progress->Show();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Upgrading Database");
    EXPECT_EQ(dialog->GetTemplateId(), 375u);
    // Application-modal blocks input to the other windows, although Show() returns at once rather
    // than running a loop.
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    auto* bar = dialog->GetDlgItemAs<QProgressBar>(IDC_UPGRADE_PROGRESS);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(dialog->GetDlgItemText(IDC_UPGRADE_PERCENT), "");
    EXPECT_EQ(dialog->GetDlgItemText(IDC_UPGRADE_TABLE), "");

    struct Step {
        int percent;
        int shown;
    };
    // The bar clamps to 0..100, so 130 shows as 100 and -5 as 0, while the text appears as passed
    // in, even when it says 130.
    for (const Step step : {Step{0, 0}, Step{42, 42}, Step{100, 100}, Step{130, 100}, Step{-5, 0}}) {
        SCOPED_TRACE(step.percent);
        progress->Update(step.percent, "Percent complete: " + std::to_string(step.percent), "Upgrading table: Servers");
        EXPECT_EQ(bar->value(), step.shown);
        EXPECT_EQ(dialog->GetDlgItemText(IDC_UPGRADE_PERCENT), "Percent complete: " + std::to_string(step.percent));
        EXPECT_EQ(dialog->GetDlgItemText(IDC_UPGRADE_TABLE), "Upgrading table: Servers");
    }

    progress->Hide();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(GetOpenDialogs().empty());
    progress->Hide();  // twice is harmless
    progress.reset();
}

TEST(QtPromptTest, StatusTextsStackByKeyOnTheRegisteredBar)
{
    TestQtApp();
    CQtPrompt prompt;
    // Texts are passed by pointer: a string sets the text for its key, a null pointer removes that
    // key.
    const std::string upgrading = "Upgrading database...";
    const std::string loading = "Loading";
    // Without a bar the texts are kept for when one comes.
    prompt.SetStatusText(1, &upgrading);

    auto bar = std::make_unique<CStatusBar>();
    bar->SetIndicators({115, 2});
    prompt.SetStatusBar(bar.get());
    EXPECT_EQ(bar->GetPaneText(0), upgrading);

    prompt.SetStatusText(2, &loading);
    EXPECT_EQ(bar->GetPaneText(0), loading);
    // The older key's text comes back as the newer one goes.
    prompt.SetStatusText(2, nullptr);
    EXPECT_EQ(bar->GetPaneText(0), upgrading);
    // Removing a key that is not shown leaves the newest one.
    prompt.SetStatusText(2, &loading);
    // Key 1 goes while key 2 is shown, so the pane keeps Loading; removing key 2 then leaves
    // nothing to fall back on.
    prompt.SetStatusText(1, nullptr);
    EXPECT_EQ(bar->GetPaneText(0), loading);
    prompt.SetStatusText(2, nullptr);
    EXPECT_EQ(bar->GetPaneText(0), "");

    // A bar that goes away is forgotten.
    bar.reset();
    // The bar was destroyed without being unregistered, so these calls must not reach it; the test
    // passes by getting through them.
    prompt.SetStatusText(3, &loading);
    prompt.SetStatusText(3, nullptr);
}

}  // namespace
