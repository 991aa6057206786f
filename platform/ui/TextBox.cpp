/*
 * A plain-text editor that turns away pastes with null data or no formats: both overrides ask
 * OffersAnything first and pass to QPlainTextEdit only what offers at least one format.
 */
#include "platform/ui/TextBox.h"

#include <QMimeData>

CTextBox::CTextBox(QWidget* parent) : QPlainTextEdit(parent) {}

CTextBox::CTextBox(const QString& text, QWidget* parent) : QPlainTextEdit(text, parent) {}

bool CTextBox::OffersAnything(const QMimeData* source)
{
    return source != nullptr && !source->formats().isEmpty();
}

bool CTextBox::canInsertFromMimeData(const QMimeData* source) const
{
    return OffersAnything(source) && QPlainTextEdit::canInsertFromMimeData(source);
}

void CTextBox::insertFromMimeData(const QMimeData* source)
{
    if (OffersAnything(source))
        QPlainTextEdit::insertFromMimeData(source);
}
