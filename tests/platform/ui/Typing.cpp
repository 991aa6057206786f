// Commands that run while the focus stays in a picker being typed in (a
// button's mnemonic, a window shortcut, a toolbar button, a property sheet's
// buttons) read what the picker shows, after its change signal.
#include "platform/ui/Typing.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "platform/ui/Commands.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/PropertySheet.h"
#include "tests/support/QtApp.h"
#include "tests/support/TypingEnds.h"

namespace {

constexpr int kTypingDate = 2001;
constexpr int kTypingTime = 2002;
constexpr int kTypingCount = 2003;
constexpr uint32_t kTypingSave = 2100;

// The value each command found, and what had been signalled by then.
struct TypingReads {
    std::vector<std::string> read;
    int changes = 0;
};

std::string PickerText(const CDateTimeCtrl& picker)
{
    SystemTime time;
    if (!picker.GetTime(time))
        return "refused";
    if (picker.GetKind() == CDateTimeCtrl::Kind::Date)
        return std::to_string(time.month) + "/" + std::to_string(time.day) + "/" + std::to_string(time.year);
    return std::to_string(time.hour) + ":" + std::to_string(time.minute);
}

// A dialog with a date, a time and a count, a "&OK" button, a Ctrl+S window
// shortcut and a toolbar button for the router's Save; each command records
// what it reads.
class TypingDialog : public CDialog {
public:
    TypingDialog()
    {
        router.SetRoute([this] { return std::vector<CCmdTarget*>{this}; });
        SetCommandHandler(kTypingSave, [this] { Read("save"); });
    }

    void BuildControls() override
    {
        auto* layout = new QVBoxLayout(this);
        auto* toolBar = new QToolBar(this);
        QAction* save = router.GetAction(kTypingSave, "Save");
        save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        save->setShortcutContext(Qt::WindowShortcut);
        save->setEnabled(true);
        addAction(save);
        toolBar->addAction(save);
        layout->addWidget(toolBar);
        auto* date = new CDateTimeCtrl(CDateTimeCtrl::Kind::Date, this);
        date->SetTime(SystemTime{2026, 12, 0, 14, 0, 0, 0, 0});
        auto* time = new CDateTimeCtrl(CDateTimeCtrl::Kind::Time, this);
        time->SetTime(SystemTime{2026, 12, 0, 14, 9, 0, 0, 0});
        auto* count = new QSpinBox(this);
        count->setKeyboardTracking(false);
        for (auto* picker : {date, time})
            QObject::connect(picker, &QDateTimeEdit::dateTimeChanged, this, [this] { ++reads.changes; });
        QObject::connect(count, &QSpinBox::valueChanged, this, [this] { ++reads.changes; });
        for (auto [id, control] : {std::pair<int, QWidget*>{kTypingDate, date}, {kTypingTime, time}, {kTypingCount, count}}) {
            layout->addWidget(control);
            AddControl(id, control);
        }
        auto* ok = new QPushButton(QStringLiteral("&OK"), this);
        layout->addWidget(ok);
        AddControl(IDOK, ok);
    }
    void OnOK() override { Read("ok"); }

    void Read(const std::string& command)
    {
        reads.read.push_back(command + " " + PickerText(*GetDlgItemAs<CDateTimeCtrl>(kTypingDate)) + " " +
                             PickerText(*GetDlgItemAs<CDateTimeCtrl>(kTypingTime)) + " " +
                             std::to_string(GetDlgItemAs<QSpinBox>(kTypingCount)->value()) +
                             (reads.changes > 0 ? " signalled" : " unsignalled"));
    }

    CCommandRouter router;
    TypingReads reads;
};

class TypingTest : public ::testing::Test {
protected:
    TypingTest() { dialog.CreateModeless(); }
    ~TypingTest() override { dialog.EndDialog(IDCANCEL); }

    CDateTimeCtrl& Picker(int id) { return *dialog.GetDlgItemAs<CDateTimeCtrl>(id); }

    QApplication& qt = TestQtApp();
    TypingDialog dialog;
};

// Each command, with the focus still in the field: the typed value, its
// change signal before the read.
TEST_F(TypingTest, ACommandReadsWhatTheFocusedFieldShows)
{
    const TypingEnd endings[] = {
        KeysInField("the OK mnemonic", Qt::Key_O, Qt::AltModifier),
        KeysInField("the window shortcut", Qt::Key_S, Qt::ControlModifier),
        {"the toolbar button",
         [this](CDateTimeCtrl&) {
             auto* toolBar = dialog.findChild<QToolBar*>();
             QWidget* button = toolBar->widgetForAction(dialog.router.GetAction(kTypingSave));
             ASSERT_NE(button, nullptr);
             QTest::mouseClick(button, Qt::LeftButton);
             QApplication::processEvents();
         }},
    };
    struct Case {
        int id;
        TypedAs how;
        QString keys;
        std::string read;  // by OK or Save: date, time, count, a change signalled
    };
    const Case cases[] = {
        {kTypingDate, TypedAs::FieldByField, "1/5/2027", "1/5/2027 9:0 0 signalled"},
        {kTypingDate, TypedAs::FieldByField, "12/28/2026", "12/28/2026 9:0 0 signalled"},
        {kTypingTime, TypedAs::CtrlA, "3:45 PM", "12/14/2026 15:45 0 signalled"},
        {kTypingTime, TypedAs::HomeShiftEnd, "7:05am", "12/14/2026 7:5 0 signalled"},
    };
    for (const TypingEnd& end : endings) {
        for (const Case& c : cases) {
            SCOPED_TRACE(end.name + ", " + c.keys.toStdString());
            Picker(kTypingDate).SetTime(SystemTime{2026, 12, 0, 14, 0, 0, 0, 0});
            Picker(kTypingTime).SetTime(SystemTime{2026, 12, 0, 14, 9, 0, 0, 0});
            dialog.reads = {};
            ASSERT_TRUE(TypeOpen(Picker(c.id), c.how, c.keys));
            end.run(Picker(c.id));
            EXPECT_TRUE(Picker(c.id).hasFocus()) << "the command leaves the focus in the field";
            const std::string command = end.name == "the OK mnemonic" ? "ok " : "save ";
            EXPECT_EQ(dialog.reads.read, std::vector<std::string>{command + c.read});
        }
    }
}

// A spin box is read as it shows; a time the picker refuses stays in view,
// is read as refused, and keeps the value it had.
TEST_F(TypingTest, TheFocusedSpinBoxIsReadAndARefusedTimeStaysInView)
{
    auto* count = dialog.GetDlgItemAs<QSpinBox>(kTypingCount);
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    count->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(count, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(count, "42");
    PressKeys(Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(dialog.reads.read, std::vector<std::string>{"ok 12/14/2026 9:0 42 signalled"});

    dialog.reads = {};
    ASSERT_TRUE(TypeOpen(Picker(kTypingTime), TypedAs::CtrlA, "25:00"));
    PressKeys(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(dialog.reads.read, std::vector<std::string>{"save 12/14/2026 refused 42 unsignalled"});
    EXPECT_EQ(Picker(kTypingTime).findChild<QLineEdit*>()->text(), "25:00");
    EXPECT_EQ(Picker(kTypingTime).time(), QTime(9, 0));
}

// A page's picker with the focus: a button the sheet adds beside OK,
// pressed by its mnemonic, finds the typed date, and the page's change
// signal has marked it modified.
class TypingPage : public CPropertyPage {
public:
    TypingPage() : CPropertyPage(0, "Page") {}
    void BuildControls() override
    {
        auto* layout = new QVBoxLayout(this);
        auto* date = new CDateTimeCtrl(CDateTimeCtrl::Kind::Date, this);
        date->SetTime(SystemTime{2026, 12, 0, 14, 0, 0, 0, 0});
        layout->addWidget(date);
        AddControl(kTypingDate, date);
        QObject::connect(date, &QDateTimeEdit::dateChanged, this, [this] { SetModified(); });
    }
    bool OnApply() override
    {
        applied.push_back(PickerText(*GetDlgItemAs<CDateTimeCtrl>(kTypingDate)) + (IsModified() ? " modified" : ""));
        return true;
    }
    std::vector<std::string> applied;
};

class TypingSheet : public CPropertySheet {
public:
    TypingSheet() : CPropertySheet("Sheet") { SetCommandHandler(kTypingSave, [this] { ApplyPages(); }); }
    void BuildControls() override
    {
        CPropertySheet::BuildControls();
        auto* preview = new QPushButton(QStringLiteral("Pre&view"), this);
        AddControl(static_cast<int>(kTypingSave), preview);
        GetButtonRow()->insertWidget(0, preview);
    }
};

TEST(TypingSheetTest, ASheetButtonByItsMnemonicFindsThePagesTypedDate)
{
    TestQtApp();
    TypingPage page;
    TypingSheet sheet;
    sheet.AddPage(&page);
    sheet.CreateModeless();
    ASSERT_TRUE(TypeOpen(*page.GetDlgItemAs<CDateTimeCtrl>(kTypingDate), TypedAs::FieldByField, "3/1/2027"));
    PressKeys(Qt::Key_V, Qt::AltModifier);
    EXPECT_EQ(page.applied, std::vector<std::string>{"3/1/2027 modified"});
    sheet.EndDialog(IDCANCEL);
}

}  // namespace
