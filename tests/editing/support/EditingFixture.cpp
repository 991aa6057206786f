/*
 * Drives modal dialogs from tests, whose own thread is blocked while a dialog runs. Event dialogs
 * are reached through the one open hook of CDlgEvent, other windows by a timer that polls the
 * visible top-level widgets. Either way the script runs inside the dialog's event loop, so it must
 * be registered before the dialog opens. The remaining helpers act on controls by id from within
 * such scripts.
 */
#include "tests/editing/support/EditingFixture.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPixmap>
#include <QTimer>

#include "model/PermissionSlip.h"

EditingTest::EditingTest()
{
    frame = app->GetMainFrame();
    editors = std::make_shared<CEventEditorWindows>(*app);
    frame->SetEventEditors(editors);
}

EditingTest::~EditingTest()
{
    // The hook is static and would outlive the fixture, along with the references its script
    // holds.
    CDlgEvent::SetOpenHook({});
}

void EditingTest::OnEventDialog(std::function<void(CEventDlgWnd&)> script)
{
    CDlgEvent::SetOpenHook([script](CEventDlgWnd& window) {
        script(window);
        // The cancel is queued rather than called here, so the hook returns first. With the window
        // as context, Qt drops the call if the window is destroyed earlier.
        if (window.IsOpen() && window.isVisible())
            QTimer::singleShot(0, &window, [&window] { window.OnCancel(); });
    });
}

std::vector<std::string> EditingTest::Questions() const
{
    std::vector<std::string> texts;
    for (const auto& question : prompt->Questions())
        texts.push_back(question.text);
    return texts;
}

namespace {

// The watchers of OnNextDialog whose dialog has not shown. Their scripts
// hold the test's locals and fixture, so none outlives its test: one left
// would run on the next test's dialog with what is gone.
class CDialogWatchers : public ::testing::EmptyTestEventListener {
public:
    static QObject& Owner()
    {
        // Made on first use, so the listener is added just once; googletest then owns it.
        static QObject* const owner = [] {
            auto* made = new QObject;
            ::testing::UnitTest::GetInstance()->listeners().Append(new CDialogWatchers(made));
            return made;
        }();
        return *owner;
    }

private:
    explicit CDialogWatchers(QObject* owner) : m_owner(owner) {}
    void OnTestEnd(const ::testing::TestInfo&) override { qDeleteAll(m_owner->children()); }

    QObject* m_owner;
};

}  // namespace

void OnNextDialog(const std::function<bool(QWidget&)>& isIt, const std::function<void(QWidget&)>& script)
{
    auto* timer = new QTimer(&CDialogWatchers::Owner());
    timer->setInterval(10);
    // Shared, so the count lasts between ticks: 500 ticks of 10 ms give the five seconds.
    auto left = std::make_shared<int>(500);
    QObject::connect(timer, &QTimer::timeout, [timer, left, isIt, script] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && isIt(*widget)) {
                // Stopped before the script, which may run an event loop of its own in which
                // another tick would start it again.
                timer->stop();
                timer->deleteLater();
                script(*widget);
                return;
            }
        }
        if (--*left <= 0) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

void TypeText(CDialog& dialog, int id, const std::string& text)
{
    QWidget* control = dialog.GetDlgItem(id);
    if (auto* plain = dynamic_cast<QPlainTextEdit*>(control)) {
        plain->setPlainText(QString::fromStdString(text));
    } else if (auto* edit = dynamic_cast<QLineEdit*>(control)) {
        edit->setText(QString::fromStdString(text));
        // setText sends neither signal, so both are sent by hand for handlers waiting on user
        // input.
        emit edit->textEdited(edit->text());
        emit edit->editingFinished();
    }
}

void Click(CDialog& dialog, int id)
{
    if (auto* button = dynamic_cast<QAbstractButton*>(dialog.GetDlgItem(id)))
        button->click();
}

void SaveScreenshot(QWidget& widget, const std::string& name)
{
    const char* folder = std::getenv("QUENDRA_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0')
        return;
    widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}
