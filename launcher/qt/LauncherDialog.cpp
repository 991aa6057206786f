/*
 * Builds a dialog from its template with nested Qt layouts and lets m_proc decide when it ends.
 * Clicks and reject meet in Command, which passes the id on; an answer with a value is stored in
 * m_result and closes the dialog, an empty one leaves it open. Run returns m_result once exec is
 * over. The layouts hand the widgets to the dialog, so m_controls only points at them.
 */
#include "launcher/qt/LauncherDialog.h"

#include "launcher/qt/LauncherIcons.h"

#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

CLauncherDialog::CLauncherDialog(const DialogTemplate& dialog, DialogProc proc, QWidget* parent)
    : QDialog(parent), m_proc(std::move(proc))
{
    setWindowTitle(QString::fromStdString(dialog.caption));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFont(QFont("MS Sans Serif", 8));

    auto* layout = new QVBoxLayout(this);
    auto* icons = new QHBoxLayout;
    for (int iconId : dialog.icons) {
        auto* picture = new QLabel;
        picture->setPixmap(LauncherIcon(iconId).pixmap(32, 32));
        icons->addWidget(picture);
    }
    icons->addStretch();
    // Two or more icons go above the text; one icon, or none, takes the side-by-side layout.
    const bool iconsOnTop = dialog.icons.size() > 1;
    auto* text = new QVBoxLayout;
    for (const auto& line : dialog.texts) {
        auto* label = new QLabel(QString::fromStdString(line.text));
        label->setWordWrap(true);
        text->addWidget(label);
        // IDC_STATIC may be shared by several texts, so it cannot serve as a key.
        if (line.id != IDC_STATIC) m_controls[line.id] = label;
    }
    if (iconsOnTop) {
        layout->addLayout(icons);
        layout->addLayout(text);
    } else {
        // Icons beside the text: made only here, where the dialog's layout takes it.
        auto* top = new QHBoxLayout;
        top->addLayout(icons);
        top->addLayout(text, 1);
        layout->addLayout(top);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (const auto& button : dialog.buttons) {
        auto* push = new QPushButton(QString::fromStdString(button.text));
        push->setDefault(button.isDefault);
        // Qt makes buttons in a dialog auto-default, so a focused one would take over Enter; this
        // keeps it to the template's default.
        push->setAutoDefault(button.isDefault);
        connect(push, &QPushButton::clicked, this, [this, id = button.id] { Command(id); });
        buttons->addWidget(push);
        m_controls[button.id] = push;
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    // A dialog unit is a quarter of the font's average character width across
    // and an eighth of its height down; the layout may still ask for more.
    const QFontMetrics metrics(font());
    // Multiplying first keeps the fraction: 150 units at an average width of 5 give 750 / 4 = 187
    // pixels, not 150.
    resize(dialog.width * metrics.averageCharWidth() / 4, dialog.height * metrics.height() / 8);
}

void CLauncherDialog::Command(int id)
{
    // Tests whether there is a result, not its value, so 0 ends the dialog too.
    if (auto result = m_proc(id)) {
        m_result = *result;
        done(m_result);
    }
}

QWidget* CLauncherDialog::Control(int id) const
{
    auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

void CLauncherDialog::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window, and must not move the dialog again.
    QDialog::showEvent(event);
    // Centred on the screen at the size it is shown with.
    if (!event->spontaneous()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen()->geometry().center());
        move(frame.topLeft());
    }
}

void CLauncherDialog::reject()
{
    // QDialog::reject is not called, as it would close the dialog without asking m_proc.
    Command(IDCANCEL);
}

int CLauncherDialog::Run()
{
    exec();
    return m_result;
}
