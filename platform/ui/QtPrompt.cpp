#include "platform/ui/QtPrompt.h"

#include <utility>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "res/StringTable.h"

namespace {

std::vector<std::pair<int, QMessageBox::StandardButton>> ButtonsOf(uint32_t style)
{
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{IDOK, QMessageBox::Ok}, {IDCANCEL, QMessageBox::Cancel}};
    case MB_ABORTRETRYIGNORE:
        return {{IDABORT, QMessageBox::Abort}, {IDRETRY, QMessageBox::Retry}, {IDIGNORE, QMessageBox::Ignore}};
    case MB_YESNOCANCEL:
        return {{IDYES, QMessageBox::Yes}, {IDNO, QMessageBox::No}, {IDCANCEL, QMessageBox::Cancel}};
    case MB_YESNO:
        return {{IDYES, QMessageBox::Yes}, {IDNO, QMessageBox::No}};
    case MB_RETRYCANCEL:
        return {{IDRETRY, QMessageBox::Retry}, {IDCANCEL, QMessageBox::Cancel}};
    default:
        return {{IDOK, QMessageBox::Ok}};
    }
}

QMessageBox::Icon IconOf(uint32_t style)
{
    switch (style & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

}  // namespace

QMessageBox* CreateMessageBox(const std::string& text, uint32_t style)
{
    auto* box = new QMessageBox(QApplication::activeWindow());
    box->setWindowTitle(QString::fromStdString(LoadStringResource(2)));
    box->setText(QString::fromStdString(text));
    box->setIcon(IconOf(style));
    const auto buttons = ButtonsOf(style);
    const int wanted = DefaultPromptAnswer(style);
    for (const auto& [answer, kind] : buttons) {
        QPushButton* button = box->addButton(kind);
        button->setProperty("answer", answer);
        if (answer == wanted)
            box->setDefaultButton(button);
    }
    // Escape answers Cancel where there is one, else the only button.
    for (const auto& [answer, kind] : buttons) {
        if (answer == IDCANCEL || buttons.size() == 1)
            box->setEscapeButton(box->button(kind));
    }
    return box;
}

int CQtPrompt::MessageBox(const std::string& text, uint32_t style, uint32_t)
{
    QPointer<QMessageBox> box = CreateMessageBox(text, style);
    box->exec();
    if (box.isNull())
        return IDCANCEL;
    int answer = IDCANCEL;
    if (QAbstractButton* clicked = box->clickedButton())
        answer = clicked->property("answer").toInt();
    else if (QAbstractButton* escape = box->escapeButton())
        answer = escape->property("answer").toInt();
    delete box;
    return answer;
}
