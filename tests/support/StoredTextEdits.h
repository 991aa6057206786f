// Stored texts of other clients in a multi-line box, each left alone or
// edited with real keys as a user edits it, and the text the box must give
// back: line breaks the user did not touch as they came (CR LF, a bare CR,
// LF), a typed one as CR LF, a no-break space still one. Window tests only.
#pragma once

#include <string>
#include <vector>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

#include "tests/support/TypeKeys.h"

enum class StoredTextEdit { Untouched, TypedAtEnd, TypedInMiddle, LineBreakTyped };

inline const std::vector<StoredTextEdit> kEveryStoredTextEdit = {
    StoredTextEdit::Untouched, StoredTextEdit::TypedAtEnd, StoredTextEdit::TypedInMiddle,
    StoredTextEdit::LineBreakTyped};

inline const char* StoredTextEditName(StoredTextEdit edit)
{
    switch (edit) {
    case StoredTextEdit::Untouched:
        return "untouched";
    case StoredTextEdit::TypedAtEnd:
        return "\" OK\" typed at the end";
    case StoredTextEdit::TypedInMiddle:
        return "\"X\" typed after the fourth character";
    case StoredTextEdit::LineBreakTyped:
        return "Enter and \"P.S.\" typed at the end";
    }
    return "";
}

// A stored text (UTF-8, as held in memory) and, written out by hand, what
// each edit of the table leaves.
struct StoredTextCase {
    const char* what;
    std::string stored;
    std::string atEnd;
    std::string inMiddle;
    std::string lineBreak;

    const std::string& After(StoredTextEdit edit) const
    {
        switch (edit) {
        case StoredTextEdit::TypedAtEnd:
            return atEnd;
        case StoredTextEdit::TypedInMiddle:
            return inMiddle;
        case StoredTextEdit::LineBreakTyped:
            return lineBreak;
        case StoredTextEdit::Untouched:
            break;
        }
        return stored;
    }
};

inline const std::vector<StoredTextCase>& StoredTextCases()
{
    static const std::vector<StoredTextCase> cases = {
        {"CR LF", "Call before noon.\r\nGate code 4711.", "Call before noon.\r\nGate code 4711. OK",
         "CallX before noon.\r\nGate code 4711.", "Call before noon.\r\nGate code 4711.\r\nP.S."},
        {"bare CR", "Call before noon.\rGate code 4711.", "Call before noon.\rGate code 4711. OK",
         "CallX before noon.\rGate code 4711.", "Call before noon.\rGate code 4711.\r\nP.S."},
        {"LF", "Call before noon.\nGate code 4711.", "Call before noon.\nGate code 4711. OK",
         "CallX before noon.\nGate code 4711.", "Call before noon.\nGate code 4711.\r\nP.S."},
        {"mixed, with an empty line", "A\r\rB\n\r\nC", "A\r\rB\n\r\nC OK", "A\r\rBX\n\r\nC",
         "A\r\rB\n\r\nC\r\nP.S."},
        {"no-break space", "Room\xC2\xA0" "4\r\nGate\xC2\xA0" "B", "Room\xC2\xA0" "4\r\nGate\xC2\xA0" "B OK",
         "RoomX\xC2\xA0" "4\r\nGate\xC2\xA0" "B", "Room\xC2\xA0" "4\r\nGate\xC2\xA0" "B\r\nP.S."},
        {"upper-case accent then \xE2\x80\x99", "JOS\xC3\x89\xE2\x80\x99S\r\nCAF\xC3\x89\xE2\x80\x93" "BAR",
         "JOS\xC3\x89\xE2\x80\x99S\r\nCAF\xC3\x89\xE2\x80\x93" "BAR OK",
         "JOS\xC3\x89X\xE2\x80\x99S\r\nCAF\xC3\x89\xE2\x80\x93" "BAR",
         "JOS\xC3\x89\xE2\x80\x99S\r\nCAF\xC3\x89\xE2\x80\x93" "BAR\r\nP.S."},
    };
    return cases;
}

// Edits the box with key presses; nothing for Untouched.
inline void EditStoredText(QPlainTextEdit* box, StoredTextEdit edit)
{
    if (edit == StoredTextEdit::Untouched)
        return;
    box->setFocus(Qt::OtherFocusReason);
    switch (edit) {
    case StoredTextEdit::TypedAtEnd:
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        TypeKeys(box, QStringLiteral(" OK"));
        break;
    case StoredTextEdit::TypedInMiddle:
        QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(box, Qt::Key_Right);
        TypeKeys(box, QStringLiteral("X"));
        break;
    case StoredTextEdit::LineBreakTyped:
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Return);
        TypeKeys(box, QStringLiteral("P.S."));
        break;
    case StoredTextEdit::Untouched:
        break;
    }
    QApplication::processEvents();
}
