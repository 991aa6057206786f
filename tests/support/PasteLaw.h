// What every editable text box of a window must survive: a paste, by the keys,
// by its context menu and by an Edit > Paste command, from a clipboard that
// offers nothing, from one that offers only a format no box takes, and from a
// very long text. The walk finds the boxes itself, so a box added to a window
// is held to it without a word here.
//
// After an empty or non-text paste the box holds exactly what it held; after
// the long text it holds what it held followed by a start of the pasted text
// (a box with a length limit takes as much as it may, one that validates what
// it shows may take nothing); a spin box or picker (their own edits) is given
// the pastes of nothing only. Nothing may crash.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TextBox.h"
#include "tests/support/Sanitized.h"

namespace pastelaw {

// A text longer than any field's limit (32,767 characters at the most), in
// characters the code page has.
inline QString LongText()
{
    QString text;
    const QString word = QStringLiteral("Caf\u00E9 \u20AC5 ");
    while (text.size() < 33000)
        text += word;
    return text;
}

struct Offer {
    const char* what;
    std::function<QMimeData*()> make;
    bool text;
};

inline std::vector<Offer> Offers()
{
    return {
        {"nothing", [] { return new QMimeData; }, false},
        {"an image only",
         [] {
             auto* data = new QMimeData;
             data->setData(QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n", 8));
             return data;
         },
         false},
        {"a very long text",
         [] {
             auto* data = new QMimeData;
             data->setText(LongText());
             return data;
         },
         true},
    };
}

// The boxes of a window that take typing now: line edits (a spin box's own
// edit stands for the spin box), multi-line boxes and rich boxes.
inline std::vector<QWidget*> EditableBoxes(QWidget& root)
{
    std::vector<QWidget*> boxes;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            if (!line->isReadOnly())
                boxes.push_back(widget);
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
            if (!plain->isReadOnly())
                boxes.push_back(widget);
        } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
            if (!rich->isReadOnly())
                boxes.push_back(widget);
        }
    }
    return boxes;
}

inline QString BoxText(QWidget* box)
{
    if (auto* line = qobject_cast<QLineEdit*>(box))
        return line->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(box))
        return plain->toPlainText();
    if (auto* rich = qobject_cast<QTextEdit*>(box))
        return rich->toPlainText();
    return QString();
}

inline void SetBoxText(QWidget* box, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        line->setText(text);
        line->end(false);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) {
        plain->setPlainText(text);
        plain->moveCursor(QTextCursor::End);
    } else if (auto* rich = qobject_cast<QTextEdit*>(box)) {
        rich->setPlainText(text);
        rich->moveCursor(QTextCursor::End);
    }
}

inline std::unique_ptr<QMenu> ContextMenu(QWidget* box)
{
    if (auto* line = qobject_cast<QLineEdit*>(box))
        return std::unique_ptr<QMenu>(line->createStandardContextMenu());
    if (auto* plain = qobject_cast<QPlainTextEdit*>(box))
        return std::unique_ptr<QMenu>(plain->createStandardContextMenu());
    if (auto* rich = qobject_cast<QTextEdit*>(box))
        return std::unique_ptr<QMenu>(rich->createStandardContextMenu());
    return nullptr;
}

inline void EditPaste(QWidget* box)
{
    if (auto* line = qobject_cast<QLineEdit*>(box))
        line->paste();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(box))
        plain->paste();
    else if (auto* rich = qobject_cast<QTextEdit*>(box))
        rich->paste();
}

inline std::string Describe(QWidget* box)
{
    return std::string(box->metaObject()->className()) + " '" + box->objectName().toStdString() + "' under " +
           (box->parentWidget() != nullptr ? box->parentWidget()->metaObject()->className() : "nothing");
}

// Holds every editable box under root to the law; where names the window in
// a failure. Gives the number of boxes walked.
inline size_t CheckEveryBoxTakesAnyPaste(QWidget& root, const std::string& where)
{
    SCOPED_TRACE(where);
    const std::vector<QWidget*> boxes = EditableBoxes(root);
    QClipboard* clipboard = QApplication::clipboard();
    const QString longText = LongText();

    using Paste = std::pair<const char*, std::function<void(QWidget*)>>;
    const std::vector<Paste> pastes = {
        {"Ctrl+V",
         [](QWidget* box) {
             QWidget* target = box;
             if (box->parentWidget() != nullptr && qobject_cast<QAbstractSpinBox*>(box->parentWidget()) != nullptr)
                 target = box->parentWidget();
             QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
             // The click's last event, the Ctrl key's release, still carries
             // Ctrl, and the application keeps it as held: a later test of
             // this process that reads the keyboard state (a click in the
             // names palette) would meet a Ctrl-click. A bare release lets go.
             QTest::keyRelease(target, Qt::Key_Control);
         }},
        {"context menu",
         [](QWidget* box) {
             const std::unique_ptr<QMenu> menu = ContextMenu(box);
             EXPECT_TRUE(menu);
             if (menu == nullptr)
                 return;
             for (QAction* action : menu->actions())
                 if (action->objectName() == QStringLiteral("edit-paste"))
                     action->trigger();
         }},
        {"Edit > Paste", [](QWidget* box) { EditPaste(box); }},
    };

    for (size_t boxIndex = 0; boxIndex < boxes.size(); ++boxIndex) {
        QWidget* box = boxes[boxIndex];
        SCOPED_TRACE(Describe(box));
        if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) {
            EXPECT_NE(dynamic_cast<CTextBox*>(plain), nullptr) << "a multi-line box that is not the program's box";
        }
        const bool inSpinBox =
            box->parentWidget() != nullptr && qobject_cast<QAbstractSpinBox*>(box->parentWidget()) != nullptr;
        const QString held = BoxText(box);
        for (const Offer& offer : Offers()) {
            // A picker types a pasted text in character by character: a very
            // long one takes it many seconds (left as it is), so it gets the
            // pastes of nothing.
            if (offer.text && inSpinBox)
                continue;
            for (size_t pasteIndex = 0; pasteIndex < pastes.size(); ++pasteIndex) {
                const Paste& paste = pastes[pasteIndex];
                // Under a sanitizer laying out the long text is the cost:
                // each box takes it by one way, the ways taken in turn, while
                // the offers of no text still go every way.
                if (testenv::kSanitized && offer.text && pasteIndex != boxIndex % pastes.size())
                    continue;
                SCOPED_TRACE(std::string(paste.first) + " of " + offer.what);
                if (!inSpinBox)
                    SetBoxText(box, held);
                const QString before = BoxText(box);
                clipboard->setMimeData(offer.make());
                paste.second(box);
                const QString after = BoxText(box);
                if (!offer.text) {
                    EXPECT_EQ(after.toStdString(), before.toStdString());
                } else if (!inSpinBox) {
                    EXPECT_TRUE(after.startsWith(before)) << "lost what it held";
                    EXPECT_TRUE(after.startsWith(before) && longText.startsWith(after.mid(before.size())))
                        << "took something other than a start of the pasted text";
                }
            }
        }
        if (!inSpinBox)
            SetBoxText(box, held);
    }
    clipboard->clear();
    return boxes.size();
}

}  // namespace pastelaw
