#include "tests/editing/support/EditingFixture.h"

#include <cstdlib>

#include <QAbstractButton>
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
    CDlgEvent::SetOpenHook({});
}

void EditingTest::OnEventDialog(std::function<void(CEventDlgWnd&)> script)
{
    CDlgEvent::SetOpenHook([script](CEventDlgWnd& window) {
        script(window);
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

void TypeText(CDialog& dialog, int id, const std::string& text)
{
    QWidget* control = dialog.GetDlgItem(id);
    if (auto* plain = dynamic_cast<QPlainTextEdit*>(control)) {
        plain->setPlainText(QString::fromStdString(text));
    } else if (auto* edit = dynamic_cast<QLineEdit*>(control)) {
        edit->setText(QString::fromStdString(text));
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
