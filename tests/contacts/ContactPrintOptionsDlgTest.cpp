// Print Options: which controls each layout enables, the date range's
// whole days, the Found tab's wording, and what keeps the dialog open.
#include "contacts/ContactPrintOptionsDlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "platform/SystemInfo.h"
#include "platform/ui/DateTimeCtrl.h"
#include "tests/printing/support/PrintRecording.h"
#include "tests/support/FontDialogEffects.h"
#include "tests/support/QtApp.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TypingEnds.h"
#include "views/framework/ViewOptionsPage.h"

namespace {

namespace pod = printoptsdlg;

// Base day for the dates in these tests. Adding 86399 gives 23:59:59 of the same day, the last
// second a whole-day range covers.
constexpr int64_t kOptionsDay = 1767571200;  // 5 January 2026, 00:00

class ContactPrintOptionsDlgTest : public ::testing::Test {
protected:
    void SetUp() override { TestQtApp(); }

    // Gives both ends of the range the same day and creates the dialog without a modal loop, so a
    // test can go on driving it. It overwrites the two dates, so a test that needs others sets
    // them itself and calls CreateModeless directly. Other options, such as format, are set before
    // this call. A failed ASSERT here leaves only this helper, not the calling test.
    void Open(CContactPrintOptionsDlg& dialog)
    {
        dialog.startDate = CDateTime(kOptionsDay);
        dialog.endDate = CDateTime(kOptionsDay + 86399);
        ASSERT_TRUE(dialog.CreateModeless());
    }
    bool Enabled(CContactPrintOptionsDlg& dialog, int id) { return dialog.GetDlgItem(id)->isEnabled(); }
};

TEST_F(ContactPrintOptionsDlgTest, EachLayoutEnablesItsControls)
{
    CContactPrintOptionsDlg dialog(nullptr, false);
    Open(dialog);
    // Controls expected to be enabled for format 3 and disabled for 0, 1 and 2.
    const int detailed[] = {pod::kAgenda,  pod::kNames,       pod::kContacts,  pod::kDuration, pod::kEndTime,     pod::kInfo,    pod::kLabel,
                            pod::kKeyword, pod::kNotes,       pod::kNumber,    pod::kScheduledBy, pod::kStartTime, pod::kStartDate, pod::kEndDate,
                            pod::kCustomFields};
    const int always[] = {pod::kCurrentRecord, pod::kAllRecords, pod::kPrivate, pod::kMainAddress, pod::kAltAddress, pod::kSalutation, pod::kCountry,
                          pod::kSelectFont, pod::kEditHeaders, pod::kPrintSetup, pod::kPreview};
    // The expected groups are headers for 0, starting row and column for 1, and the detailed
    // controls for 3. Format 2 enables none of these, only the controls in the second list.
    for (int format = 0; format < 4; ++format) {
        // No UpdateData call follows, so choosing an entry must by itself both store the format
        // and update the enabled states.
        dialog.GetDlgItemAs<QComboBox>(pod::kFormat)->setCurrentIndex(format);
        EXPECT_EQ(dialog.format, format);
        EXPECT_EQ(Enabled(dialog, pod::kStartRow), format == 1) << format;
        EXPECT_EQ(Enabled(dialog, pod::kStartColumn), format == 1) << format;
        EXPECT_EQ(Enabled(dialog, pod::kHeaders), format == 0) << format;
        for (int id : detailed)
            EXPECT_EQ(Enabled(dialog, id), format == 3) << format << " control " << id;
        for (int id : always)
            EXPECT_TRUE(Enabled(dialog, id)) << format << " control " << id;
        if (format == 3)
            SavePagePng(dialog.grab().toImage(), "contacts-print-options");
    }
}

TEST_F(ContactPrintOptionsDlgTest, DatesAreWholeDaysAndTheEndFollowsTheStart)
{
    CContactPrintOptionsDlg dialog(nullptr, false);
    dialog.format = 3;
    // 14:30 on 5 January; reading the dialog back must drop the time and give 00:00.
    dialog.startDate = CDateTime(kOptionsDay + 14 * 3600 + 30 * 60);
    // 01:00 on 8 January; reading back must extend it to 23:59:59 of that day.
    dialog.endDate = CDateTime(kOptionsDay + 3 * 86400 + 3600);
    ASSERT_TRUE(dialog.CreateModeless());
    ASSERT_TRUE(dialog.UpdateData(true));
    EXPECT_EQ(dialog.startDate.value, kOptionsDay);
    EXPECT_EQ(dialog.endDate.value, kOptionsDay + 3 * 86400 + 86399);
    // A "to" date before the "from" date moves to it.
    auto* to = dialog.GetDlgItemAs<CDateTimeCtrl>(pod::kEndDate);
    // Ten days before 8 January is 29 December 2025, earlier than the 5 January start. The end is
    // then expected to hold the start's own value, midnight without the 86399 seconds, and both
    // date fields must show the same day.
    to->setDate(to->date().addDays(-10));
    EXPECT_EQ(dialog.endDate.value, kOptionsDay);
    EXPECT_EQ(dialog.GetDlgItemAs<CDateTimeCtrl>(pod::kStartDate)->date(), to->date());
}

TEST_F(ContactPrintOptionsDlgTest, FoundTabRecordsButtonStillStoresAllRecords)
{
    // The second constructor argument selects the wording: true gives the Found text, false the
    // plain one. The stored choice is 2 under the Found wording as well.
    CContactPrintOptionsDlg found(nullptr, true);
    Open(found);
    EXPECT_EQ(found.GetDlgItemText(pod::kAllRecords), "&All Found Records");
    dynamic_cast<QAbstractButton*>(found.GetDlgItem(pod::kAllRecords))->setChecked(true);
    found.GetDlgItemAs<QPushButton>(IDOK)->click();
    EXPECT_FALSE(found.IsOpen());
    EXPECT_EQ(found.records, 2);

    CContactPrintOptionsDlg shown(nullptr, false);
    Open(shown);
    EXPECT_EQ(shown.GetDlgItemText(pod::kAllRecords), "&All Records");
}

TEST_F(ContactPrintOptionsDlgTest, WhatKeepsTheDialogOpen)
{
    {
        // The detailed report without start and end times: Preview refused.
        CContactPrintOptionsDlg dialog(nullptr, false);
        dialog.format = 3;
        // Both flags are cleared before Open, so the dialog starts without either time; format 3
        // is the layout in which those controls are enabled.
        dialog.showStartTime = 0;
        dialog.showEndTime = 0;
        Open(dialog);
        // Must exist before the click, because the question is asked while the click is being
        // handled.
        CScriptedPrompt prompt;
        dialog.GetDlgItemAs<QPushButton>(pod::kPreview)->click();
        ASSERT_EQ(prompt.Questions().size(), 1u);
        EXPECT_NE(prompt.Questions()[0].text.find("either the Start Date or End Date"), std::string::npos);
        EXPECT_EQ(prompt.Questions()[0].caption, "Contact Print Options Error");
        EXPECT_TRUE(dialog.IsOpen());
    }
    // A starting row or column out of range, whatever the layout.
    for (const auto& [id, text] : {std::pair{pod::kStartRow, "11"}, std::pair{pod::kStartRow, "0"}, std::pair{pod::kStartColumn, "4"}}) {
        // A new dialog for each value, so one bad entry cannot affect the next. 11 and 0 lie just
        // outside rows 1 to 10, and 4 just above column 3.
        CContactPrintOptionsDlg dialog(nullptr, false);
        Open(dialog);
        dialog.GetDlgItemAs<QLineEdit>(id)->setText(QString::fromUtf8(text));
        CScriptedPrompt prompt;
        dialog.GetDlgItemAs<QPushButton>(IDOK)->click();
        EXPECT_EQ(prompt.Questions().size(), 1u) << text;
        EXPECT_TRUE(dialog.IsOpen()) << text;
    }
    {
        CContactPrintOptionsDlg dialog(nullptr, false);
        Open(dialog);
        // Row 10 and column 3 are the highest accepted values, so Preview closes the dialog and
        // both numbers are stored.
        dialog.GetDlgItemAs<QLineEdit>(pod::kStartRow)->setText(QStringLiteral("10"));
        dialog.GetDlgItemAs<QLineEdit>(pod::kStartColumn)->setText(QStringLiteral("3"));
        dialog.GetDlgItemAs<QPushButton>(pod::kPreview)->click();
        EXPECT_FALSE(dialog.IsOpen());
        EXPECT_EQ(dialog.startRow, 10);
        EXPECT_EQ(dialog.startColumn, 3);
    }
}

TEST_F(ContactPrintOptionsDlgTest, AStoredPointSizeIsBoundedBeforeItSizesTheFont)
{
    const struct {
        int32_t stored;
        // Sizes from 1 to 16380 are kept. Anything outside becomes 100 instead of the nearest
        // bound: 16381 gives 100, not 16380.
        int32_t kept;
    } cases[] = {{0, 100}, {-5, 100}, {1, 1}, {16380, 16380}, {16381, 100}, {30000000, 100}};
    for (const auto& c : cases) {
        ContactPrintOptions options;
        options.pointSize = c.stored;
        options.Sanitize();
        EXPECT_EQ(options.pointSize, c.kept) << c.stored;
    }

    // A size not yet held to its bounds proposes the largest font.
    LOGFONT proposed;
    // Stands in for the font dialog and copies the font it is offered. It holds a reference to a
    // local variable, so it has to be removed before this test ends; the next test also needs the
    // real dialog.
    SetViewOptionsFontChooser([&](LOGFONT& font, COLORREF*, QWidget*) {
        proposed = font;
        return false;
    });
    CContactPrintOptionsDlg dialog(nullptr, false);
    Open(dialog);
    // Set directly on the open dialog with no Sanitize call, so the button's handler has to apply
    // the limit itself.
    dialog.pointSize = 30000000;
    dialog.ContactPrintOptions::font.lfHeight = 0;
    dialog.GetDlgItemAs<QPushButton>(pod::kSelectFont)->click();
    SetViewOptionsFontChooser({});
    // Sizes are in tenths of a point, 720 to the inch. At 96 pixels per inch, 16380 * 96 / 720 =
    // 2184, so the height is -2184; a negative lfHeight means character height.
    EXPECT_EQ(proposed.lfHeight, -static_cast<int32_t>(int64_t{16380} * ScreenLogPixelsY() / 720));
}

// The real font dialog offers Underline and Strike-out (the printout has no
// colour to go with them); OK keeps the one ticked in the font.
TEST_F(ContactPrintOptionsDlgTest, TheFontDialogOffersEffectsAndKeepsThem)
{
    CContactPrintOptionsDlg dialog(nullptr, false);
    Open(dialog);
    dialog.ContactPrintOptions::font.SetFaceName("Arial");
    dialog.ContactPrintOptions::font.lfHeight = -13;
    std::vector<std::string> offered;
    // Queued before the click because the click does not return while the font dialog is open. The
    // timer fires inside that dialog's event loop, ticks the effect and accepts.
    QTimer::singleShot(0, [&] { offered = TickEffectAndAccept("Underline"); });
    dialog.GetDlgItemAs<QPushButton>(pod::kSelectFont)->click();
    EXPECT_EQ(offered, (std::vector<std::string>{"Strikeout", "Underline"}));
    EXPECT_NE(dialog.ContactPrintOptions::font.lfUnderline, 0);
    EXPECT_EQ(dialog.ContactPrintOptions::font.lfStrikeOut, 0);
    EXPECT_EQ(std::string(dialog.ContactPrintOptions::font.FaceName()), "Arial");
    // Face and height must come back as they went in, so only the underline has changed.
    EXPECT_EQ(dialog.ContactPrintOptions::font.lfHeight, -13);
}

}  // namespace

namespace {

// The "to" date typed as users type it and the typing ended as users end it
// (Tab and a click on Preview, Enter for Print, Preview's mnemonic): the
// dialog prints to the typed date.
TEST_F(ContactPrintOptionsDlgTest, ATypedEndDateIsTakenHoweverTheTypingEnds)
{
    const int64_t typedDay = LocalMidnight(2026, 2, 10);
    // Three ways to finish typing, each tried with every way of typing the date.
    const TypingEnd ends[] = {TabThenClick(pod::kPreview), EnterThen(),
                              KeysInField("the Preview mnemonic", Qt::Key_V, Qt::AltModifier)};
    for (TypedAs how : kEveryTyping) {
        for (const TypingEnd& end : ends) {
            SCOPED_TRACE("\"2/10/2026\" typed " + TypedAsName(how) + ", ended by " + end.name);
            CContactPrintOptionsDlg dialog(nullptr, false);
            dialog.format = 3;
            // Open sets the end to 5 January, so 10 February in endDate can only come from the
            // typed text.
            Open(dialog);
            auto* to = dialog.GetDlgItemAs<CDateTimeCtrl>(pod::kEndDate);
            if (TypeOpen(*to, how, QStringLiteral("2/10/2026")))
                end.run(*to);
            EXPECT_FALSE(dialog.IsOpen()) << "the dialog ended";
            // The typed day is also stored as its last second, 23:59:59.
            EXPECT_EQ(dialog.endDate.value, typedDay + 86399);
        }
    }
}

}  // namespace
