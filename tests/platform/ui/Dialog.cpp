/*
 * Runs small dialogs through a real Qt event loop and checks what they do with values, keys and
 * focus. A test sets the dialog's members, queues its user actions with WhenShown and enters
 * DoModal, whose loop runs them; those actions have to end the dialog, or DoModal would not
 * return. The outcome is then read from DoModal's result and from the members, which the data
 * exchange fills from the controls. Where a check may complain, a CScriptedPrompt created before
 * the dialog records the message. Tests that use CreateModeless drive the controls directly, with
 * no nested loop.
 */
#include "platform/ui/Dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/ui/DataExchange.h"
#include "platform/ui/WinApp.h"
#include "tests/support/QtApp.h"
#include "tests/support/StoredTextEdits.h"
#include "tests/support/TypeKeys.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

// The ids have to differ from each other and from IDOK and IDCANCEL, which share the dialog with
// them. The three radio ids are listed in the order of their group, and kLater also serves as a
// dialog result.
constexpr int kName = 1001;
constexpr int kCount = 1002;
constexpr int kRemember = 1003;
constexpr int kDaily = 1004;
constexpr int kWeekly = 1005;
constexpr int kMonthly = 1006;
constexpr int kLater = 1007;

// The defaults pass both checks, so pressing OK without touching anything ends the dialog, and a
// test only has to change the value it is about.
class SampleDialog : public CDialog {
public:
    explicit SampleDialog(QWidget* parent = nullptr) : CDialog(300, parent) {}

    void BuildControls() override
    {
        auto* layout = new QVBoxLayout(this);
        // Registering the control under its id is what lets Item and the data exchange find it;
        // the layout alone only places it. The dialog is the Qt parent and deletes the control.
        auto add = [&](int id, QWidget* control) {
            layout->addWidget(control);
            AddControl(id, control);
        };
        add(kName, new QLineEdit(this));
        add(kCount, new QLineEdit(this));
        add(kRemember, new QCheckBox(QStringLiteral("Remember"), this));
        add(kDaily, new QRadioButton(QStringLiteral("Daily"), this));
        add(kWeekly, new QRadioButton(QStringLiteral("Weekly"), this));
        add(kMonthly, new QRadioButton(QStringLiteral("Monthly"), this));
        add(kLater, new QPushButton(QStringLiteral("Later"), this));
        add(IDOK, new QPushButton(QStringLiteral("OK"), this));
        add(IDCANCEL, new QPushButton(QStringLiteral("Cancel"), this));
        // The group's value is the position of the checked button: period 1 checks Weekly at the
        // start, and choosing Monthly reads back as 2.
        AddRadioGroup({kDaily, kWeekly, kMonthly});
        // Ends the dialog with the button's own id, which DoModal then returns.
        SetCommandHandler(kLater, [this] { EndDialog(kLater); });
    }

    // One sequence serves both directions, members to controls at the start and controls to
    // members at OK. Each check follows the transfer of its value, so it judges what was just
    // read: with 100 in the box, count is already 100 when the range check refuses it.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, kName, name);
        DDV_MaxChars(pDX, name, 8);
        DDX_Text(pDX, kCount, count);
        DDV_MinMaxInt(pDX, count, 1, 99);
        DDX_Check(pDX, kRemember, remember);
        DDX_Radio(pDX, kDaily, period);
    }

    std::string name = "Ann";
    int32_t count = 5;
    int remember = 1;
    int period = 1;
};

class DialogTest : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is constructed, so this comes before
    // the test body.
    void SetUp() override { TestQtApp(); }

    // Runs action once the modal loop has started.
    static void WhenShown(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }

    // Callers use the result without a null check, so the id must have been registered with
    // AddControl for a control of type T.
    template <class T>
    static T* Item(const CDialog& dialog, int id)
    {
        return dialog.GetDlgItemAs<T>(id);
    }
};

TEST_F(DialogTest, DataGoesToTheControlsAtStartAndBackOnOK)
{
    SampleDialog dialog;
    // The lambda is only queued here and runs inside DoModal below, so the locals it captures by
    // reference are still alive.
    WhenShown([&] {
        EXPECT_EQ(Item<QLineEdit>(dialog, kName)->text(), "Ann");
        EXPECT_EQ(Item<QLineEdit>(dialog, kCount)->text(), "5");
        EXPECT_TRUE(Item<QCheckBox>(dialog, kRemember)->isChecked());
        EXPECT_TRUE(Item<QRadioButton>(dialog, kWeekly)->isChecked());
        Item<QLineEdit>(dialog, kName)->setText("Bob");
        // Blanks around the number are accepted: this reads back as 42.
        Item<QLineEdit>(dialog, kCount)->setText(" 42 ");
        Item<QCheckBox>(dialog, kRemember)->setChecked(false);
        Item<QRadioButton>(dialog, kMonthly)->setChecked(true);
        Item<QPushButton>(dialog, IDOK)->click();
    });

    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.name, "Bob");
    EXPECT_EQ(dialog.count, 42);
    EXPECT_EQ(dialog.remember, 0);
    EXPECT_EQ(dialog.period, 2);
}

TEST_F(DialogTest, AFailedCheckShowsItsMessageFocusesTheControlAndKeepsTheDialogOpen)
{
    struct Case {
        const char* count;
        const char* message;
        int32_t countAfter;  // a value out of range has been taken over already
    };
    // The first two rows fail while the text is converted, so count keeps its default 5; "4x"
    // shows that a leading digit is not enough. The last two lie just outside either end of the
    // range.
    const Case cases[] = {
        {"abc", "Please enter an integer.", 5},
        {"4x", "Please enter an integer.", 5},
        {"100", "Please enter an integer between 1 and 99.", 100},
        {"0", "Please enter an integer between 1 and 99.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        CScriptedPrompt prompt;
        SampleDialog dialog;
        bool stayedOpen = false;
        QWidget* focused = nullptr;
        WhenShown([&] {
            Item<QLineEdit>(dialog, kName)->setText("Bob");
            Item<QLineEdit>(dialog, kCount)->setText(c.count);
            Item<QPushButton>(dialog, IDOK)->click();
            // click() runs its handlers before it returns, so the effect of OK can be seen here.
            // It has to be recorded before Cancel, since the dialog is closed by the time DoModal
            // returns.
            stayedOpen = dialog.isVisible() && dialog.IsOpen();
            // Asked of the dialog rather than the application, so the answer does not depend on
            // the window being active.
            focused = dialog.focusWidget();
            Item<QPushButton>(dialog, IDCANCEL)->click();
        });

        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(focused, dialog.GetDlgItem(kCount));
        // An assertion that stops the test, because the next line indexes the first question.
        ASSERT_EQ(prompt.Questions().size(), 1u);
        EXPECT_EQ(prompt.Questions()[0].text, c.message);
        // Cancel does not roll the member back: after "100" was refused, count is still 100.
        EXPECT_EQ(dialog.count, c.countAfter);
    }
}

TEST_F(DialogTest, ALengthLimitLimitsTheEditBox)
{
    SampleDialog dialog;
    WhenShown([&] {
        Item<QLineEdit>(dialog, kName)->setText("Bartholomew");
        Item<QPushButton>(dialog, IDOK)->click();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Of the 11 letters set, the box keeps the first 8, so the length check at OK has nothing to
    // refuse.
    EXPECT_EQ(dialog.name, "Barthol" "o");
}

// Typed or pasted text goes to the server and the cache in Windows-1252: a
// character the code page lacks is refused at OK, naming it, with the typing
// kept in the box and the character selected; the code page's own characters
// pass.
TEST_F(DialogTest, TypedTextWithACharacterTheCodePageLacksIsRefusedNamingIt)
{
    // Only the first unsupported character is reported: "Łódź" names Ł although ź is missing from
    // the code page too. The emoji takes two UTF-16 units in a QString, so naming and selecting it
    // must cover both. The accepted rows use characters outside ASCII that Windows-1252 does have.
    const struct {
        QString typed;
        bool pasted;
        QString refused;   // empty: accepted
        const char* code;
    } cases[] = {
        {QStringLiteral("Łódź"), false, QStringLiteral("Ł"), "U+0141"},
        {QStringLiteral("a → b"), false, QStringLiteral("→"), "U+2192"},
        {QStringLiteral("会议"), true, QStringLiteral("会"), "U+4F1A"},
        {QStringLiteral("Hi 😀"), true, QStringLiteral("😀"), "U+1F600"},
        {QStringLiteral("é€“”‘’"), false, {}, ""},
        {QStringLiteral("Señor…"), true, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        CScriptedPrompt prompt;
        SampleDialog dialog;
        bool stayedOpen = false;
        QWidget* focused = nullptr;
        QString kept, selected;
        WhenShown([&] {
            auto* name = Item<QLineEdit>(dialog, kName);
            name->clear();
            name->setFocus();
            if (c.pasted) {
                // The text takes the route of a real paste through the clipboard instead of being
                // set by the program.
                QApplication::clipboard()->setText(c.typed);
                name->paste();
            } else {
                TypeKeys(name, c.typed);
            }
            Item<QPushButton>(dialog, IDOK)->click();
            stayedOpen = dialog.IsOpen();
            focused = dialog.focusWidget();
            kept = name->text();
            selected = name->selectedText();
            // An accepted text has already ended the dialog at OK; a refused one needs Cancel, or
            // DoModal would keep waiting.
            if (!c.refused.isEmpty())
                Item<QPushButton>(dialog, IDCANCEL)->click();
        });

        const int result = dialog.DoModal();
        if (c.refused.isEmpty()) {
            EXPECT_EQ(result, IDOK);
            EXPECT_TRUE(prompt.Questions().empty());
            EXPECT_EQ(dialog.name, c.typed.toStdString());
            continue;
        }
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(focused, dialog.GetDlgItem(kName));
        EXPECT_EQ(kept, c.typed);
        EXPECT_EQ(selected, c.refused) << "the refused character is selected, to be typed over";
        // Unlike a number out of range, a refused text never reaches the member, which keeps its
        // default.
        EXPECT_EQ(dialog.name, "Ann");
        ASSERT_EQ(prompt.Questions().size(), 1u);
        EXPECT_EQ(prompt.Questions()[0].text, "The character \"" + c.refused.toStdString() + "\" (" + c.code +
                                                  ") cannot be stored: other clients of the server could not read it.");
    }
}

// Only what the user can type into is checked: a locked box shows what it was
// given and OK still ends the dialog.
TEST_F(DialogTest, ALockedBoxIsNotCheckedForTheCodePage)
{
    CScriptedPrompt prompt;
    SampleDialog dialog;
    // Ł and ź are not in Windows-1252, so this text would be refused if the box were checked.
    dialog.name = "Łódź";
    WhenShown([&] {
        Item<QLineEdit>(dialog, kName)->setReadOnly(true);
        Item<QPushButton>(dialog, IDOK)->click();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(prompt.Questions().empty());
    EXPECT_EQ(dialog.name, "Łódź");
}

// A stored text the user leaves as it was is not checked and comes back byte
// for byte, even one the box cannot show exactly (a byte that is not UTF-8);
// once the user changes the box, its whole text is checked again.
TEST_F(DialogTest, AnUntouchedTextIsKeptAsLoadedAndAChangedOneIsChecked)
{
    // The first text is "Łódź" in UTF-8. Its literal is split before the d because d is a hex
    // digit and would otherwise become part of the preceding escape. In "Caf\xE9" the last byte
    // stands alone, which is not valid UTF-8, so only an untouched box can give it back.
    // "Annabelle" has 9 letters, already over the limit, so the typed "!" does not get in and the
    // text counts as unchanged.
    const struct {
        std::string stored;
        QString typed;     // empty: the box is left alone
        std::string after; // the member after OK; empty: refused
    } cases[] = {
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA", {}, "\xC5\x81\xC3\xB3" "d\xC5\xBA"},
        {"Caf\xE9", {}, "Caf\xE9"},
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA", QStringLiteral("!"), ""},
        {"Ann", QStringLiteral("Ł"), ""},
        {"Caf\xE9", QStringLiteral("!"), ""},
        {"Ann", QStringLiteral("é"), "Anné"},
        // Over the box's limit of 8: shown whole and kept; the box takes
        // no more.
        {"Annabelle <Lee>", {}, "Annabelle <Lee>"},
        {"Annabelle", QStringLiteral("!"), "Annabelle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored + " + " + c.typed.toStdString());
        CScriptedPrompt prompt;
        SampleDialog dialog;
        dialog.name = c.stored;
        WhenShown([&] {
            auto* name = Item<QLineEdit>(dialog, kName);
            name->setFocus();
            // Moves the cursor to the end without selecting, so that typing adds to the stored
            // text instead of replacing it.
            name->end(false);
            TypeKeys(name, c.typed);
            // A refused OK leaves the dialog open: Cancel ends it then.
            QPointer<QPushButton> cancel = Item<QPushButton>(dialog, IDCANCEL);
            Item<QPushButton>(dialog, IDOK)->click();
            // This runs in a later turn of the event loop, when an accepted OK may already have
            // closed or even destroyed the dialog. The pointer is therefore captured by value, and
            // the QPointer turns null if the button is gone; the visibility test keeps Cancel away
            // from a dialog that has ended.
            QTimer::singleShot(0, [cancel] {
                if (cancel && cancel->isVisible())
                    cancel->click();
            });
        });
        const int result = dialog.DoModal();
        EXPECT_EQ(result, c.after.empty() ? IDCANCEL : IDOK);
        EXPECT_EQ(prompt.Questions().size(), c.after.empty() ? 1u : 0u);
        // A refusal leaves the stored bytes in the member exactly as they were.
        EXPECT_EQ(dialog.name, c.after.empty() ? c.stored : c.after);
    }
}

// A dialog with one multi-line box.
class NotesDialog : public CDialog {
public:
    void BuildControls() override
    {
        auto* layout = new QVBoxLayout(this);
        auto* box = new QPlainTextEdit(this);
        layout->addWidget(box);
        AddControl(kName, box);
    }
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, kName, notes); }
    std::string notes;
};

TEST_F(DialogTest, AMultiLineBoxKeepsTheLineBreaksAndNoBreakSpacesTheUserLeftAlone)
{
    // Each stored text is paired with each kind of edit, using a new dialog every time so that no
    // edit carries over.
    for (const StoredTextCase& c : StoredTextCases()) {
        for (StoredTextEdit edit : kEveryStoredTextEdit) {
            SCOPED_TRACE(std::string(c.what) + ", " + StoredTextEditName(edit));
            NotesDialog dialog;
            dialog.notes = c.stored;
            // Modeless, so the keys can be sent from here without queuing them for a modal loop.
            ASSERT_TRUE(dialog.CreateModeless());
            EditStoredText(Item<QPlainTextEdit>(dialog, kName), edit);
            EXPECT_EQ(dialog.GetDlgItemText(kName), c.After(edit));
            // Copies the controls into the members without ending the dialog, so the box's text
            // and the member can be compared with the same expectation.
            ASSERT_TRUE(dialog.UpdateData(true));
            EXPECT_EQ(dialog.notes, c.After(edit));
        }
    }
    // Breaks between two edits, Shift+Enter, and a break removed and typed again.
    NotesDialog dialog;
    // Three different line breaks in one text. The edits at both ends must not make them uniform.
    dialog.notes = "one\rtwo\nthree\r\nfour";
    ASSERT_TRUE(dialog.CreateModeless());
    auto* box = Item<QPlainTextEdit>(dialog, kName);
    QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
    TypeKeys(box, QStringLiteral("1 "));
    QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    TypeKeys(box, QStringLiteral("5"));
    // The old breaks keep their own form, while the one typed with Shift+Enter comes back as \r\n.
    EXPECT_EQ(dialog.GetDlgItemText(kName), "1 one\rtwo\nthree\r\nfour\r\n5");
    // Goes to the end of the first line, deletes the \r break after it and types a new one. The
    // new break comes back as \r\n although it stands where the \r was; the others stay as loaded.
    QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(dialog.GetDlgItemText(kName), "1 one\r\ntwo\nthree\r\nfour\r\n5");
}

// Labels as the dialogs build them: a '&' in a label's text is a mnemonic
// that moves the focus to the next control that takes it, and the label
// shows the letter underlined, not the ampersand.
class LabelsDialog : public CDialog {
public:
    // Controls are created in the order in which a label looks for its target. Apart from the last
    // label, none is given a buddy here, so those the test finds were assigned by the dialog.
    void BuildControls() override
    {
        auto* layout = new QVBoxLayout(this);
        auto label = [&](const char* text) {
            labels.push_back(new QLabel(QString::fromUtf8(text), this));
            layout->addWidget(labels.back());
        };
        auto control = [&](QWidget* widget) {
            controls.push_back(widget);
            layout->addWidget(widget);
        };
        label("&Group:");
        control(new QComboBox(this));
        label("Plain text");
        control(new QLineEdit(this));
        // A doubled ampersand is a literal one and gives no mnemonic. The label still needs a
        // buddy, because QLabel shows ampersands as written when it has none.
        label("Fish && Chips");
        control(new QLineEdit(this));
        // The next control that can take the focus is the Go button: the label after this one and
        // the hidden edit box are both passed over.
        label("S&kip to:");
        label("A note");
        auto* hidden = new QLineEdit(this);
        hidden->hide();
        control(new QPushButton(QStringLiteral("Go"), this));
        label("&Own:");
        control(new QLineEdit(this));
        // A buddy set by hand must survive: this label keeps controls[1] although another edit box
        // follows it directly.
        labels.back()->setBuddy(controls[1]);
        AddControl(IDOK, new QPushButton(QStringLiteral("OK"), this));
    }
    // The test addresses both lists by position, so adding a label or control in the middle shifts
    // its expected pairs. The dialog owns the widgets; these are plain pointers.
    std::vector<QLabel*> labels;
    std::vector<QWidget*> controls;
};

TEST_F(DialogTest, ALabelsMnemonicReachesTheNextControlThatTakesTheFocus)
{
    LabelsDialog dialog;
    WhenShown([&] {
        // Labels 1 and 4 have no ampersand and so get no buddy.
        const struct {
            size_t label;
            QWidget* buddy;
        } cases[] = {
            {0, dialog.controls[0]}, {1, nullptr}, {2, dialog.controls[2]},
            {3, dialog.controls[3]}, {4, nullptr}, {5, dialog.controls[1]},
        };
        for (const auto& c : cases)
            EXPECT_EQ(dialog.labels[c.label]->buddy(), c.buddy) << dialog.labels[c.label]->text().toStdString();
        dialog.activateWindow();
        // Shortcuts are delivered only to the active window, so the key presses make sense only
        // once activation has succeeded.
        if (QTest::qWaitForWindowActive(&dialog)) {
            // Starts the focus elsewhere, so that Alt+G has to move it to the combo box for the
            // check to pass.
            dialog.controls[1]->setFocus();
            QTest::keyClick(&dialog, Qt::Key_G, Qt::AltModifier);
            EXPECT_EQ(QApplication::focusWidget(), dialog.controls[0]);
            QTest::keyClick(&dialog, Qt::Key_K, Qt::AltModifier);
            EXPECT_EQ(QApplication::focusWidget(), dialog.controls[3]);
        } else {
            ADD_FAILURE() << "the dialog never became active";
        }
        // Stands after both branches, so the modal loop ends even when activation failed.
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

TEST_F(DialogTest, EscapeCancelsAndOtherButtonsEndWithTheirOwnResult)
{
    SampleDialog escaped;
    WhenShown([&] {
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&escaped, &key);
    });
    EXPECT_EQ(escaped.DoModal(), IDCANCEL);
    EXPECT_EQ(escaped.name, "Ann");

    SampleDialog later;
    WhenShown([&] { Item<QPushButton>(later, kLater)->click(); });
    EXPECT_EQ(later.DoModal(), kLater);
}

TEST_F(DialogTest, OpenDialogsAreListedInOrderAndACloseCommandClosesEachOfThem)
{
    CWinApp app;
    SampleDialog outer;
    SampleDialog inner(&outer);
    std::vector<CDialog*> whileBothOpen;
    WhenShown([&] {
        // Two levels of queuing: the outer dialog's loop runs the first lambda, which queues this
        // one and then blocks in inner.DoModal, whose own loop runs it. Both dialogs are open at
        // that moment.
        WhenShown([&] {
            whileBothOpen = GetOpenDialogs();
            // What the main frame does to close every dialog: walk the list
            // and send each a close command.
            for (CDialog* dialog : GetOpenDialogs())
                SendMessage(dialog->GetSafeHwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
        });
        EXPECT_EQ(inner.DoModal(), IDCANCEL);
    });

    // The outer dialog is sent its close command first, but its DoModal can return only after the
    // inner one has, since the inner call runs inside its loop. A close command counts as Cancel
    // for both.
    EXPECT_EQ(outer.DoModal(), IDCANCEL);
    EXPECT_EQ(whileBothOpen, (std::vector<CDialog*>{&outer, &inner}));
    EXPECT_TRUE(GetOpenDialogs().empty());
    // Once ended, a dialog no longer has a window handle.
    EXPECT_EQ(outer.GetSafeHwnd(), kNoWindow);
}

TEST_F(DialogTest, AModelessDialogIsListedUntilItEnds)
{
    SampleDialog dialog;
    EXPECT_TRUE(dialog.CreateModeless());
    // A second call while the dialog is open is refused and does not list it twice.
    EXPECT_FALSE(dialog.CreateModeless());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(GetOpenDialogs(), std::vector<CDialog*>{&dialog});
    EXPECT_TRUE(IsWindow(dialog.GetSafeHwnd()));

    // No loop is running here, so hiding the dialog and taking it off the list must happen within
    // this call.
    dialog.EndDialog(IDOK);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(GetOpenDialogs().empty());
}

}  // namespace
