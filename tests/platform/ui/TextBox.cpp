// The program's multi-line box against a clipboard that offers nothing: Qt's
// own paste code reads the first offered format without looking whether there
// is one, which ends the program.
#include "platform/ui/TextBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "tests/support/PasteLaw.h"
#include "tests/support/QtApp.h"

namespace {

class TextBoxTest : public ::testing::Test {
protected:
    TextBoxTest() { TestQtApp(); }
    ~TextBoxTest() override { QApplication::clipboard()->clear(); }
};

TEST_F(TextBoxTest, APasteOfNothingLeavesTheBoxAsItWas)
{
    CTextBox box(QStringLiteral("Budget review"));
    box.moveCursor(QTextCursor::End);
    QApplication::clipboard()->setMimeData(new QMimeData);
    ASSERT_TRUE(QApplication::clipboard()->mimeData()->formats().isEmpty());

    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    box.paste();
    EXPECT_EQ(box.toPlainText(), QStringLiteral("Budget review"));
    EXPECT_FALSE(box.canPaste());
}

TEST_F(TextBoxTest, TextOnTheClipboardIsPastedWhole)
{
    CTextBox box(QStringLiteral("Budget"));
    box.moveCursor(QTextCursor::End);
    auto* data = new QMimeData;
    data->setText(QStringLiteral(" review, Caf\u00E9\nsecond line"));
    QApplication::clipboard()->setMimeData(data);

    EXPECT_TRUE(box.canPaste());
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box.toPlainText(), QStringLiteral("Budget review, Caf\u00E9\nsecond line"));
}

// The walk the windows' tests use, on a window of one box of each kind.
TEST_F(TextBoxTest, TheLawHoldsForEachKindOfBox)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* line = new QLineEdit(QStringLiteral("one line"), &window);
    auto* limited = new QLineEdit(QStringLiteral("limit"), &window);
    limited->setMaxLength(40);
    auto* box = new CTextBox(QStringLiteral("first\nsecond"), &window);
    for (QWidget* widget : {static_cast<QWidget*>(line), static_cast<QWidget*>(limited), static_cast<QWidget*>(box)})
        layout->addWidget(widget);
    EXPECT_EQ(pastelaw::CheckEveryBoxTakesAnyPaste(window, "a window of each kind"), 3u);
}

}  // namespace
