// The program's multi-line text box. Every editable multi-line box is one, so
// that a paste from the keys, the context menu or an Edit > Paste command
// takes the same road: a clipboard that offers no formats at all (nothing
// copied yet since the session began, or the copying program has quit) is
// refused instead of reaching Qt's own paste code, which reads the first of
// the offered formats without asking whether there is one.
#pragma once

#include <QPlainTextEdit>

class QMimeData;

class CTextBox : public QPlainTextEdit {
public:
    explicit CTextBox(QWidget* parent = nullptr);
    CTextBox(const QString& text, QWidget* parent = nullptr);

    // Whether the data offers anything to paste: at least one format.
    static bool OffersAnything(const QMimeData* source);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};
