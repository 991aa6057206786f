/*
 * Asks which occurrences of a recurring event an action applies to. BuildControls makes one button
 * per answer, with the scope value as its control id, and OnCommand ends the dialog with that same
 * value, so the caller reads the chosen scope from the dialog's result.
 */
#include "editing/RecurChoiceDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/EventEditors.h"

CRecurChoiceDlg::CRecurChoiceDlg(uint32_t templateId, const std::string& caption, const std::string& verb,
                                 QWidget* parent)
    : CDialog(templateId, parent), m_caption(caption), m_verb(verb)
{
}

void CRecurChoiceDlg::BuildControls()
{
    setWindowTitle(QString::fromStdString(m_caption));
    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    top->addWidget(icon, 0, Qt::AlignTop);
    // m_verb is put into the middle of the sentence, so it has to be a bare verb: "delete" gives
    // "do you want to delete:".
    const std::string text = "This event is a recurring event - do you want to " + m_verb +
                             ":\n  - All occurrences\n  - Just this occurrence\n  - This and all future occurences\n"
                             "  - Nothing (Cancel)?";
    top->addWidget(new QLabel(QString::fromStdString(text), this), 1);
    column->addLayout(top);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (const auto& [id, label] : {std::pair<int, const char*>{kScopeThis, "&One"},
                                    {kScopeAll, "&All"},
                                    {kScopeFuture, "&Future"},
                                    {IDCANCEL, "&Cancel"}}) {
        auto* button = new QPushButton(QString::fromUtf8(label), this);
        // Qt makes buttons in a dialog auto-default, which would let Enter pick a scope unasked.
        button->setAutoDefault(false);
        AddControl(id, button);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
}

bool CRecurChoiceDlg::OnCommand(uint32_t id, uint32_t code)
{
    if (id == kScopeThis || id == kScopeAll || id == kScopeFuture) {
        EndDialog(static_cast<int>(id));
        return true;
    }
    // Cancel isn't a scope, so the base class handles it.
    return CDialog::OnCommand(id, code);
}
