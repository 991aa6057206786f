#include "platform/ui/QtPrompt.h"

#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "tests/support/QtApp.h"

namespace {

std::vector<int> Answers(QMessageBox& box)
{
    std::vector<int> answers;
    for (QAbstractButton* button : box.buttons())
        answers.push_back(button->property("answer").toInt());
    std::sort(answers.begin(), answers.end());
    return answers;
}

TEST(QtPromptTest, TheStyleChoosesButtonsIconAndDefault)
{
    TestQtApp();
    struct Case {
        uint32_t style;
        std::vector<int> answers;
        QMessageBox::Icon icon;
        int defaultAnswer;
        int escapeAnswer;
    };
    const Case cases[] = {
        {MB_OK, {IDOK}, QMessageBox::NoIcon, IDOK, IDOK},
        {MB_OKCANCEL | MB_ICONSTOP, {IDOK, IDCANCEL}, QMessageBox::Critical, IDOK, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {IDYES, IDNO}, QMessageBox::Question, IDNO, 0},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION, {IDCANCEL, IDYES, IDNO}, QMessageBox::Warning, IDYES, IDCANCEL},
        {MB_RETRYCANCEL | MB_ICONINFORMATION, {IDCANCEL, IDRETRY}, QMessageBox::Information, IDRETRY, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        std::unique_ptr<QMessageBox> box(CreateMessageBox("text", c.style));
        std::vector<int> expected = c.answers;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Answers(*box), expected);
        EXPECT_EQ(box->icon(), c.icon);
        EXPECT_EQ(box->text(), "text");
        EXPECT_EQ(box->windowTitle(), "Quendra");
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->defaultButton()->property("answer").toInt(), c.defaultAnswer);
        const int escape = box->escapeButton() != nullptr ? box->escapeButton()->property("answer").toInt() : 0;
        EXPECT_EQ(escape, c.escapeAnswer);
    }
}

TEST(QtPromptTest, TheAnswerIsTheButtonClicked)
{
    TestQtApp();
    CQtPrompt prompt;
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* button : box->buttons()) {
            if (button->property("answer").toInt() == IDNO)
                button->click();
        }
    });
    EXPECT_EQ(prompt.MessageBox("Save changes?", MB_YESNOCANCEL, 0), IDNO);
}

}  // namespace
