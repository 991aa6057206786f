// The view options sheet and its four pages, driven through their controls
// by id: what each page shows of its option record and writes back, the
// checks that keep the sheet open, and Apply, OK and Cancel.
#include "views/ViewOptions.h"

#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/SystemInfo.h"
#include "res/StringTable.h"
#include "settings/FontSettings.h"
#include "tests/support/FontDialogEffects.h"
#include "tests/support/QtApp.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/views/framework/support/NameBook.h"
#include "tests/views/support/DayFixture.h"
#include "views/DayView.h"
#include "views/framework/ColWidthDlg.h"
#include "views/DayOptionsPage.h"
#include "views/MonthOptionsPage.h"
#include "views/PlannerOptionsPage.h"
#include "views/WeekOptionsPage.h"
#include "views/framework/ViewDoc.h"
#include "views/framework/ViewOptionsSheet.h"

namespace {

// Stands in for a real view of the document, so a test can tell whether closing or applying the
// sheet told the views to refresh, and how often.
class CViewOptionsHintView : public CView {
public:
    // Hints pile up and are not cleared between runs of the sheet, so Count gives the total since
    // the fixture was built. A test that runs the sheet twice would see both runs added together.
    void OnUpdate(CView*, int64_t hint, CObject*) override { hints.push_back(hint); }
    int Count(int64_t hint) const { return static_cast<int>(std::count(hints.begin(), hints.end(), hint)); }
    std::vector<int64_t> hints;
};

// Every test gets its own document with one recording view attached, and drives the sheet through
// Run. The document's records are changed in place, so a reference taken before Run shows what the
// sheet wrote once Run returns.
class ViewOptionsTest : public ::testing::Test {
protected:
    ViewOptionsTest()
    {
        TestQtApp();
        doc.AddView(&view);
    }
    ~ViewOptionsTest() override
    {
        // The document holds a pointer to view, and view is destroyed before doc because it is
        // declared later. Detaching it here keeps the document from being left with a pointer to a
        // dead view.
        doc.RemoveView(&view);
        // Both hooks are set through free functions and outlive a single test. The font stub
        // captures a local of its test by reference, so it has to go before the next test runs;
        // the tests of the real font dialog also count on no stub being in place.
        SetContactDisplayEditor({});
        SetViewOptionsFontChooser({});
    }

    // Runs the sheet on page with script acting on it once it is open;
    // whatever the script leaves open is cancelled. True on OK.
    bool Run(int page, const std::function<void(CViewOptSheet&)>& script)
    {
        bool ok = false;
        // The script is queued before the sheet exists, because ShowViewOptions does not return
        // until the sheet is closed. A timer of zero fires once the sheet's own event loop is
        // running, so the script acts inside that call, while the locals it captured are still
        // alive.
        QTimer::singleShot(0, [&] {
            CViewOptSheet* sheet = nullptr;
            // The sheet is not handed out by ShowViewOptions, so it is looked up among the
            // top-level windows. The visibility test passes over a sheet that is closed but not
            // yet deleted.
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* open = dynamic_cast<CViewOptSheet*>(widget); open != nullptr && open->isVisible())
                    sheet = open;
            ASSERT_NE(sheet, nullptr);
            script(*sheet);
            // A script that clicked OK or Cancel has already closed the sheet, and nothing more is
            // done. One that only looked at a page, or whose OK was refused, leaves it open;
            // cancelling ends the modal loop, and Run then gives false.
            if (sheet->IsOpen() && sheet->isVisible())
                sheet->OnCancel();
        });
        ok = ShowViewOptions(doc, page, nullptr);
        return ok;
    }

    CNameBook book;
    CViewDoc doc;
    CViewOptionsHintView view;
    CScriptedPrompt prompt;
};

// Page has to be the class found at that index: 0 is the day page, 1 week, 2 month and 3 planner.
// The page is activated before it is returned because pages are created when first shown, and
// until then there are no controls to reach by id.
template <class Page>
Page& OptsShowPage(CViewOptSheet& sheet, int index)
{
    EXPECT_TRUE(sheet.SetActivePage(index));
    return *dynamic_cast<Page*>(sheet.GetPage(index));
}

// Goes through click(), so a check box toggles and its handlers run as for a user. Qt ignores
// click() on a disabled button, which matters where a test has just caused a box to be greyed.
void OptsClick(CDialog& dialog, int id)
{
    dialog.GetDlgItemAs<QAbstractButton>(id)->click();
}

bool OptsChecked(CDialog& dialog, int id)
{
    return dialog.GetDlgItemAs<QAbstractButton>(id)->isChecked();
}

bool OptsEnabled(CDialog& dialog, int id)
{
    return dialog.GetDlgItem(id)->isEnabled();
}

// Gives -1 when no entry is selected, which is how a page shows a stored value its list does not
// offer.
int OptsSelection(CDialog& dialog, int id)
{
    return dialog.GetDlgItemAs<QComboBox>(id)->currentIndex();
}

void OptsSelect(CDialog& dialog, int id, int index)
{
    dialog.GetDlgItemAs<QComboBox>(id)->setCurrentIndex(index);
}

// QLineEdit::setText emits textChanged but not textEdited. A handler that listens for typing needs
// that second signal sent by hand, as the column width test does.
void OptsSetText(CDialog& dialog, int id, const std::string& text)
{
    dialog.GetDlgItemAs<QLineEdit>(id)->setText(QString::fromStdString(text));
}

// The field list as "Label+" (checked) or "Label-" entries, top to bottom.
std::vector<std::string> OptsFields(CDialog& page)
{
    auto* list = page.GetDlgItemAs<QListWidget>(CViewOptionsPage::IDC_FIELD_LIST);
    std::vector<std::string> fields;
    for (int i = 0; i < list->count(); ++i)
        fields.push_back(list->item(i)->text().toStdString() +
                         (list->item(i)->checkState() == Qt::Checked ? "+" : "-"));
    return fields;
}

// The arrow buttons move the current row, so a test selects a row here before it clicks Move Up or
// Move Down.
void OptsSelectField(CDialog& page, int row)
{
    page.GetDlgItemAs<QListWidget>(CViewOptionsPage::IDC_FIELD_LIST)->setCurrentRow(row);
}

void OptsCheckField(CDialog& page, int row, bool checked)
{
    page.GetDlgItemAs<QListWidget>(CViewOptionsPage::IDC_FIELD_LIST)
        ->item(row)
        ->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Hours are seconds since midnight, so 9:00 AM is 32400 and 86400 is the midnight that ends the
// day. The order is not checked here; the page does that when the sheet is applied or closed with
// OK.
void OptsSetHours(DayViewData& day, int32_t start, int32_t end)
{
    day.dayStart = start;
    day.dayEnd = end;
}

// --- loading and saving the records --------------------------------------------

TEST_F(ViewOptionsTest, DayPageShowsAndWritesItsRecord)
{
    DayViewData& day = doc.Data().dayData;
    OptsSetHours(day, 9 * 3600, 86400);
    day.timeIncrement = 30 * 60;
    // Each code letter is one field, and the flag at the same position says whether it is shown.
    // "SEDU" with "1101" therefore lists Start Time, End Time and Custom checked, and Description
    // unchecked.
    day.eventFieldCodes = "SEDU";
    day.eventFieldFlags = "1101";
    day.smallIcons = true;
    day.totalNames = true;
    day.personOnly = false;
    day.totalContacts = false;
    day.headerIcons = true;
    const bool ok = Run(kDayOptionsPage, [&](CViewOptSheet& sheet) {
        EXPECT_EQ(sheet.windowTitle().toStdString(), "View Options");
        ASSERT_EQ(sheet.GetActiveIndex(), 0);
        auto& page = OptsShowPage<CDayOpts>(sheet, 0);
        // The increment list is matched by value, not by position: 30 minutes is its entry 4, and
        // entry 7, picked below, is written back as 7200 seconds.
        EXPECT_EQ(OptsSelection(page, CDayOpts::IDC_INCREMENT), 4);
        EXPECT_TRUE(OptsChecked(page, CDayOpts::IDC_HEADER_ICONS));
        EXPECT_TRUE(OptsChecked(page, CDayOpts::IDC_SMALL_ICONS));
        EXPECT_FALSE(OptsChecked(page, CDayOpts::IDC_TOTAL_CONTACTS));
        EXPECT_TRUE(OptsChecked(page, CDayOpts::IDC_TOTAL_NAMES));
        EXPECT_FALSE(OptsChecked(page, CDayOpts::IDC_PERSON_ONLY));
        EXPECT_EQ(OptsFields(page), (std::vector<std::string>{"Start Time+", "End Time+", "Description-", "Custom+"}));
        OptsSelect(page, CDayOpts::IDC_INCREMENT, 7);  // 2 hours
        OptsClick(page, CDayOpts::IDC_PERSON_ONLY);
        OptsClick(page, CDayOpts::IDC_HEADER_ICONS);
        // Row 2 is Description, the one field that was off, so the flags become "1111". Custom
        // then moves up from row 3 past it, which turns the codes from "SEDU" into "SEUD".
        OptsCheckField(page, 2, true);
        OptsSelectField(page, 3);
        OptsClick(page, CViewOptionsPage::IDC_MOVE_UP);
        OptsClick(sheet, IDOK);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(day.dayStart, 9 * 3600);
    EXPECT_EQ(day.dayEnd, 86400) << "midnight as the end is the end of the day";
    EXPECT_EQ(day.timeIncrement, 7200);
    EXPECT_TRUE(day.personOnly);
    EXPECT_FALSE(day.headerIcons);
    // This box was not touched, so it must come back as it was loaded. It guards against a page
    // that writes its controls without having filled them first.
    EXPECT_TRUE(day.smallIcons);
    EXPECT_EQ(day.eventFieldCodes, "SEUD");
    EXPECT_EQ(day.eventFieldFlags, "1111");
    EXPECT_TRUE(doc.IsModified());
    // OK sends the hint once for the whole sheet, however many controls were changed.
    EXPECT_EQ(view.Count(CViewDoc::hintViewOptionsChanged), 1);
}

TEST_F(ViewOptionsTest, WeekMonthAndPlannerPagesWriteTheirOwnValues)
{
    doc.Data().weekData.showWeekends = true;
    doc.Data().monthData.amPm = true;
    doc.Data().monthData.bulletInLabelColor = false;
    doc.Data().plannerData.rangeCode = 16;
    // A copy, not a reference: the checks at the end compare the live day record with it.
    const DayViewData dayBefore = doc.Data().dayData;
    Run(kWeekOptionsPage, [&](CViewOptSheet& sheet) {
        // All pages are visited in one run, so a single OK has to write three records, each from
        // its own page.
        auto& week = OptsShowPage<CWeekOpts>(sheet, 1);
        EXPECT_TRUE(OptsChecked(week, CWeekOpts::IDC_WEEKENDS));
        OptsClick(week, CWeekOpts::IDC_WEEKENDS);
        auto& month = OptsShowPage<CMonthOpts>(sheet, 2);
        EXPECT_TRUE(OptsChecked(month, CMonthOpts::IDC_AM_PM));
        OptsClick(month, CMonthOpts::IDC_AM_PM);
        OptsClick(month, CMonthOpts::IDC_BULLET);
        auto& planner = OptsShowPage<CPlannerOpts>(sheet, 3);
        // The list starts at range code 1, so the entry is the code less one: code 16 selects
        // entry 15, and picking entry 20 stores 21.
        EXPECT_EQ(OptsSelection(planner, CPlannerOpts::IDC_DAYS), 15);
        EXPECT_EQ(planner.GetDlgItemAs<QComboBox>(CPlannerOpts::IDC_DAYS)->itemText(15).toStdString(),
                  "Full Week Su-Sa");
        OptsSelect(planner, CPlannerOpts::IDC_DAYS, 20);
        OptsClick(sheet, IDOK);
    });
    EXPECT_FALSE(doc.Data().weekData.showWeekends);
    EXPECT_FALSE(doc.Data().monthData.amPm);
    EXPECT_TRUE(doc.Data().monthData.bulletInLabelColor);
    EXPECT_EQ(doc.Data().plannerData.rangeCode, 21);
    // The day page was never shown: its record is untouched.
    EXPECT_EQ(doc.Data().dayData.dayStart, dayBefore.dayStart);
    EXPECT_EQ(doc.Data().dayData.eventFieldFlags, dayBefore.eventFieldFlags);
}

TEST_F(ViewOptionsTest, ValuesTheListsLackAreKept)
{
    PlannerViewData& planner = doc.Data().plannerData;
    planner.timeIncrement = 90 * 60;  // a usable increment the list does not offer
    // Past the codes the list offers, so the page has nothing to select for it.
    planner.rangeCode = 40;
    Run(kPlannerOptionsPage, [&](CViewOptSheet& sheet) {
        ASSERT_EQ(sheet.GetActiveIndex(), 3);
        // The sheet creates just the page it opens on. The others must not exist yet, since a page
        // that was never shown has no control values worth writing back.
        for (int other : {0, 1, 2})
            EXPECT_FALSE(dynamic_cast<CViewOptionsPage*>(sheet.GetPage(other))->IsCreated()) << other;
        auto& page = OptsShowPage<CPlannerOpts>(sheet, 3);
        // With no entry selected there is no value to read back. Saving has to leave the stored
        // one alone in that case, or 5400 seconds would be lost as soon as anything else on the
        // page changed.
        EXPECT_EQ(OptsSelection(page, CPlannerOpts::IDC_INCREMENT), -1);
        EXPECT_EQ(OptsSelection(page, CPlannerOpts::IDC_DAYS), -1);
        // Toggles something unrelated, so that OK really has a change to write and the two kept
        // values are tested in a genuine save.
        OptsClick(page, CPlannerOpts::IDC_HEADER_ICONS);
        OptsClick(sheet, IDOK);
    });
    EXPECT_EQ(planner.timeIncrement, 5400);
    EXPECT_EQ(planner.rangeCode, 40);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(ViewOptionsTest, OkWithoutAChangeLeavesTheDocumentUnmodified)
{
    const bool ok = Run(kMonthOptionsPage, [&](CViewOptSheet& sheet) { OptsClick(sheet, IDOK); });
    EXPECT_TRUE(ok);
    EXPECT_FALSE(doc.IsModified());
    // The views are told even when nothing changed. Whether the document counts as modified is
    // decided separately, by comparing what was written.
    EXPECT_EQ(view.Count(CViewDoc::hintViewOptionsChanged), 1);
}

// --- Apply and Cancel ----------------------------------------------------------

TEST_F(ViewOptionsTest, ApplyThenCancelKeepsWhatWasApplied)
{
    MonthViewData& month = doc.Data().monthData;
    month.amPm = true;
    month.textInLabelColor = true;
    const bool ok = Run(kMonthOptionsPage, [&](CViewOptSheet& sheet) {
        auto& page = OptsShowPage<CMonthOpts>(sheet, 2);
        QWidget* apply = sheet.GetDlgItem(ID_APPLY_NOW);
        // Apply is greyed until a control changes, and again once the changes are written. The two
        // checks below follow it through that cycle.
        EXPECT_FALSE(apply->isEnabled());
        OptsClick(page, CMonthOpts::IDC_AM_PM);
        EXPECT_TRUE(apply->isEnabled());
        OptsClick(sheet, ID_APPLY_NOW);
        EXPECT_FALSE(apply->isEnabled());
        EXPECT_FALSE(month.amPm);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(view.Count(CViewDoc::hintViewOptionsChanged), 1);
        // A second change made after Apply. Cancel has to drop this one and keep the AM/PM change
        // that was already written.
        OptsClick(page, CMonthOpts::IDC_TEXT_IN_LABEL_COLOR);
        OptsClick(sheet, IDCANCEL);
    });
    // Run reports how the sheet was closed, not whether anything was written, so this is false
    // although Apply changed the document.
    EXPECT_FALSE(ok);
    EXPECT_FALSE(month.amPm);
    EXPECT_TRUE(month.textInLabelColor) << "changed after Apply, then cancelled";
    EXPECT_EQ(view.Count(CViewDoc::hintViewOptionsChanged), 1);
}

TEST_F(ViewOptionsTest, ContactDisplayOrderWaitsForOk)
{
    // Replaces the display order dialog with one that answers at once; returning true means the
    // user accepted the new order.
    SetContactDisplayEditor([](std::string& codes, std::string& flags, QWidget*) {
        codes = "PN";
        flags = "10";
        return true;
    });
    const std::string codes = doc.Data().weekData.contactFieldCodes;
    Run(kWeekOptionsPage, [&](CViewOptSheet& sheet) {
        OptsClick(*sheet.GetPage(1), CViewOptionsPage::IDC_DISPLAY_ORDER);
        // The accepted order is held by the page for now. The document still has the old codes,
        // although Apply is already enabled by the pending change.
        EXPECT_EQ(doc.Data().weekData.contactFieldCodes, codes);
        EXPECT_TRUE(sheet.GetDlgItem(ID_APPLY_NOW)->isEnabled());
        OptsClick(sheet, IDCANCEL);
    });
    EXPECT_EQ(doc.Data().weekData.contactFieldCodes, codes);
    EXPECT_FALSE(doc.IsModified());
    // The same edit once more, this time closed with OK. The first run has to have left no trace
    // for this one to be the sole cause of the change.
    Run(kWeekOptionsPage, [&](CViewOptSheet& sheet) {
        OptsClick(*sheet.GetPage(1), CViewOptionsPage::IDC_DISPLAY_ORDER);
        OptsClick(sheet, IDOK);
    });
    EXPECT_EQ(doc.Data().weekData.contactFieldCodes, "PN");
    EXPECT_EQ(doc.Data().weekData.contactFieldFlags, "10");
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(ViewOptionsTest, FontsAndColoursComeFromTheFontDialog)
{
    // Notes for each call whether the page passed a place for a colour. The event font is asked
    // for first and has none, the date font second and has one, hence {false, true} at the end.
    std::vector<bool> withColour;
    SetViewOptionsFontChooser([&](LOGFONT& font, COLORREF* color, QWidget*) {
        withColour.push_back(color != nullptr);
        font.SetFaceName("Liberation Serif");
        font.lfWeight = 700;
        // A negative LOGFONT height is the character height in pixels, so this is the same size as
        // the 24 pixel font the button is measured against below.
        font.lfHeight = -24;
        if (color != nullptr)
            *color = 0x00102030;
        return true;
    });
    Run(kPlannerOptionsPage, [&](CViewOptSheet& sheet) {
        CDialog& page = *sheet.GetPage(3);
        OptsClick(page, CViewOptionsPage::IDC_EVENT_FONT);
        OptsClick(page, CViewOptionsPage::IDC_DATE_FONT);
        auto* dateFont = page.GetDlgItemAs<QPushButton>(CViewOptionsPage::IDC_DATE_FONT);
        EXPECT_EQ(dateFont->text().toStdString(), "Liberation Serif");
        // The face name is drawn in its own large bold font: the button
        // asks the layout for room for all of it.
        QFont drawn("Liberation Serif");
        drawn.setPixelSize(24);
        drawn.setBold(true);
        EXPECT_GE(dateFont->minimumSizeHint().width(), QFontMetrics(drawn).horizontalAdvance("Liberation Serif"));
        // The button already shows the new face while the document keeps the old one: font choices
        // wait for OK like the other controls.
        EXPECT_NE(doc.Data().plannerData.dateHeaderFontDesc.FaceName(), "Liberation Serif");
        OptsClick(sheet, IDOK);
    });
    EXPECT_EQ(withColour, (std::vector<bool>{false, true}));
    const PlannerViewData& planner = doc.Data().plannerData;
    // Both halves are checked: the description, which is what gets stored, and the font object
    // built from it. Updating just the description would leave the views drawing in the old font.
    EXPECT_EQ(planner.eventFontDesc.FaceName(), "Liberation Serif");
    EXPECT_EQ(planner.eventFont.GetLogFont().lfWeight, 700) << "the fonts are made again";
    EXPECT_EQ(planner.dateHeaderFontDesc.FaceName(), "Liberation Serif");
    EXPECT_EQ(planner.dateHeaderColor, 0x00102030u);
    // This font's button was not pressed, so the face chosen for the other two must not spread to
    // it.
    EXPECT_NE(planner.columnHeaderFontDesc.FaceName(), "Liberation Serif");
}

// The real font dialog: Underline and Strike-out are offered only for the
// header fonts, which carry them with their colour; the event font keeps
// none, so its dialog shows no box that would come to nothing.
TEST_F(ViewOptionsTest, TheFontDialogOffersEffectsOnlyForTheHeaderFonts)
{
    struct Case {
        int button;
        bool effects;
    };
    for (const Case& c : {Case{CViewOptionsPage::IDC_EVENT_FONT, false}, Case{CViewOptionsPage::IDC_HEADER_FONT, true},
                          Case{CViewOptionsPage::IDC_DATE_FONT, true}}) {
        std::vector<std::string> offered;
        Run(kPlannerOptionsPage, [&](CViewOptSheet& sheet) {
            CDialog& page = *sheet.GetPage(3);
            // The font dialog runs its own modal loop inside the click on the next line, so the
            // answer has to be queued first. By the time the click returns, the dialog is closed
            // and offered is filled in.
            QTimer::singleShot(0, [&] { offered = TickEffectAndAccept("Underline"); });
            OptsClick(page, c.button);
            OptsClick(sheet, IDOK);
        });
        const PlannerViewData& planner = doc.Data().plannerData;
        const LOGFONT& chosen = c.button == CViewOptionsPage::IDC_EVENT_FONT    ? planner.eventFontDesc
                                : c.button == CViewOptionsPage::IDC_HEADER_FONT ? planner.columnHeaderFontDesc
                                                                                : planner.dateHeaderFontDesc;
        // The helper ticks Underline but returns the names of all the effect boxes it found, so
        // both are expected for a header font and an empty list for the event font.
        const std::vector<std::string> effects = {"Strikeout", "Underline"};
        EXPECT_EQ(offered, c.effects ? effects : std::vector<std::string>{}) << c.button;
        EXPECT_EQ(chosen.lfUnderline != 0, c.effects) << c.button;
        // Checked in each of the three rounds, so a header font's underline cannot end up in the
        // event font unnoticed.
        EXPECT_EQ(planner.eventFontDesc.lfUnderline, 0) << c.button;
    }
    EXPECT_NE(doc.Data().plannerData.columnHeaderFont.GetLogFont().lfUnderline, 0) << "the fonts are made again";
}

// The real font dialog opens on the font as stored: OK with nothing changed
// keeps it, though the face is one the system only substitutes (Arial, Times
// New Roman) and the header fonts are bold.
TEST_F(ViewOptionsTest, TheFontDialogClosedUnchangedKeepsEachFont)
{
    // The program's own defaults: Arial, Arial bold, Times New Roman bold italic.
    doc.Data().dayData.eventFontDesc = *FontFromText(DefaultFontText(8, DefaultFontFace::Arial));
    doc.Data().dayData.columnHeaderFontDesc = *FontFromText(DefaultFontText(10, DefaultFontFace::ArialBold));
    doc.Data().dayData.dateHeaderFontDesc = *FontFromText(DefaultFontText(18, DefaultFontFace::TimesBoldItalic));
    for (int button : {CViewOptionsPage::IDC_EVENT_FONT, CViewOptionsPage::IDC_HEADER_FONT,
                       CViewOptionsPage::IDC_DATE_FONT}) {
        // A full copy taken for each button. The reference below points into this copy, so it
        // keeps the old values while the sheet writes to the live record.
        const ViewDocData before = doc.Data();
        const LOGFONT& stored = button == CViewOptionsPage::IDC_EVENT_FONT    ? before.dayData.eventFontDesc
                                : button == CViewOptionsPage::IDC_HEADER_FONT ? before.dayData.columnHeaderFontDesc
                                                                              : before.dayData.dateHeaderFontDesc;
        Run(kDayOptionsPage, [&](CViewOptSheet& sheet) {
            QTimer::singleShot(0, [&] {
                // The active modal window is the innermost one: the font dialog, not the options
                // sheet below it.
                QWidget* dialog = QApplication::activeModalWidget();
                ASSERT_NE(dialog, nullptr);
                // It shows the family the face is drawn in, with its style.
                const QFont opened = dialog->findChild<QFontDialog*>()->currentFont();
                // QFontInfo gives the family Qt really draws with. For a face such as Arial that
                // may be a substitute, so comparing with the stored name itself would fail
                // although the dialog opened correctly.
                EXPECT_EQ(opened.family(), QFontInfo(QFont(QString::fromStdString(std::string(stored.FaceName())))).family())
                    << button;
                EXPECT_EQ(opened.bold(), stored.lfWeight >= 700) << button;
                EXPECT_EQ(opened.italic(), stored.lfItalic != 0) << button;
                // Button texts can hold a "&" that marks the shortcut key; it is removed so that
                // "&OK" and "OK" both match.
                for (QPushButton* ok : dialog->findChildren<QPushButton*>())
                    if (ok->text().remove('&') == "OK")
                        ok->click();
            });
            OptsClick(*sheet.GetPage(0), button);
            OptsClick(sheet, IDOK);
        });
        const auto& day = doc.Data().dayData;
        // All three fonts are compared after each button, since opening one font must leave the
        // other two alone as well.
        EXPECT_EQ(day.eventFontDesc, before.dayData.eventFontDesc) << button << ": " << day.eventFontDesc.FaceName();
        EXPECT_EQ(day.columnHeaderFontDesc, before.dayData.columnHeaderFontDesc)
            << button << ": " << day.columnHeaderFontDesc.FaceName() << " " << day.columnHeaderFontDesc.lfWeight;
        EXPECT_EQ(day.dateHeaderFontDesc, before.dayData.dateHeaderFontDesc)
            << button << ": " << day.dateHeaderFontDesc.FaceName() << " " << day.dateHeaderFontDesc.lfWeight;
    }
}

// The real font dialog used as users use it: a pick in one of its lists, or
// a size typed, changes that in the font and nothing else; a face the system
// lacks stays when only the size changes; Cancel keeps everything; the header
// font's effects survive OK and come back when the dialog opens again.
TEST_F(ViewOptionsTest, TheFontDialogChangesOnlyWhatWasPicked)
{
    // The dialog's lists and edits come in the order family, style, size.
    const auto pick = [](int list, const QString& text) {
        // The returned action runs long after pick has returned, so it holds its own copies of the
        // list number and the text.
        return [list, text](QFontDialog& chooser) {
            QListView* view = chooser.findChildren<QListView*>().at(list);
            // Looks for one whole-text match, ignoring case, starting at the first row. If the
            // family or style is not installed, the assertion below fails instead of leaving the
            // selection as it was.
            const QModelIndexList found = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, text, 1,
                                                               Qt::MatchFixedString);
            ASSERT_FALSE(found.isEmpty()) << text.toStdString();
            view->setCurrentIndex(found.first());
        };
    };
    const auto typeSize = [](const QString& size) {
        return [size](QFontDialog& chooser) { chooser.findChildren<QLineEdit*>().at(2)->setText(size); };
    };
    // Converts points to a stored height: points times dots per inch over 72, rounded to nearest
    // by adding 36, and negative because it is a character height. At 96 dots per inch, 14 points
    // give (1344 + 36) / 72 = 19, so -19, and 20 points give -27. The starting height of -13 is 10
    // points there.
    const auto pixelsOf = [](int points) { return -((points * ScreenLogPixelsY() + 36) / 72); };
    // The first fields are the font as stored, act is what the user does in the dialog, and ok
    // says which button closes it. The fields ending in 2 are what the record must hold
    // afterwards.
    struct Case {
        const char* name;
        const char* face;
        int32_t height;
        int32_t weight;
        bool effects;  // stored underlined and struck out
        std::function<void(QFontDialog&)> act;
        bool ok;
        std::string face2;
        int32_t height2, weight2, italic2;
    };
    // Each row changes one property and expects the others back exactly. Weight 400 is regular and
    // 700 bold, so "Bold Italic" turns 400 and 0 into 700 and 1.
    const Case cases[] = {
        {"only the size", "Arial", -13, 400, false, typeSize("14"), true, "Arial", pixelsOf(14), 400, 0},
        {"only the style", "Arial", -13, 400, false, pick(1, "Bold Italic"), true, "Arial", -13, 700, 1},
        {"back to regular", "Arial", -13, 700, false, pick(1, "Regular"), true, "Arial", -13, 400, 0},
        {"only the family", "Arial", -13, 400, false, pick(0, "DejaVu Serif"), true, "DejaVu Serif", -13, 400, 0},
        {"a face the system lacks", "Quux Sans", -13, 400, false, typeSize("20"), true, "Quux Sans", pixelsOf(20),
         400, 0},
        // Drawn in a family whose upright style is not called "Regular".
        {"its slant picked", "Tahoma", -13, 400, false, pick(1, "Oblique"), true, "Tahoma", -13, 400, 1},
        {"its weight picked", "Tahoma", -13, 400, false, pick(1, "Bold"), true, "Tahoma", -13, 700, 0},
        {"cancel", "Arial", -13, 400, false, typeSize("20"), false, "Arial", -13, 400, 0},
        {"effects kept", "Arial", -16, 700, true, [](QFontDialog&) {}, true, "Arial", -16, 700, 0},
    };
    for (const Case& c : cases) {
        for (int button : {CViewOptionsPage::IDC_EVENT_FONT, CViewOptionsPage::IDC_HEADER_FONT}) {
            // The event font keeps no underline or strike-out, so there is nothing to carry over
            // for it.
            if (c.effects && button == CViewOptionsPage::IDC_EVENT_FONT)
                continue;
            LOGFONT& stored = button == CViewOptionsPage::IDC_EVENT_FONT ? doc.Data().dayData.eventFontDesc
                                                                         : doc.Data().dayData.columnHeaderFontDesc;
            // Starts from an empty record, so that a weight, slant or effect left by the previous
            // case cannot make this one pass or fail.
            stored = LOGFONT();
            stored.SetFaceName(c.face);
            stored.lfHeight = c.height;
            stored.lfWeight = c.weight;
            stored.lfUnderline = stored.lfStrikeOut = c.effects ? 1 : 0;
            // Must be a copy, because stored refers to the live record that OK is about to
            // overwrite.
            const LOGFONT before = stored;
            bool reopenedWithEffects = false;
            // A font with effects goes through the dialog twice. The first round shows that OK
            // keeps them, and the second looks at the reopened dialog to see that it starts with
            // both switched on.
            for (int round = 0; round < (c.effects ? 2 : 1); ++round) {
                Run(kDayOptionsPage, [&](CViewOptSheet& sheet) {
                    QTimer::singleShot(0, [&] {
                        QWidget* dialog = QApplication::activeModalWidget();
                        ASSERT_NE(dialog, nullptr);
                        auto* chooser = dialog->findChild<QFontDialog*>();
                        if (round == 1)
                            reopenedWithEffects =
                                chooser->currentFont().underline() && chooser->currentFont().strikeOut();
                        c.act(*chooser);
                        for (QPushButton* b : dialog->findChildren<QPushButton*>())
                            if (b->text().remove('&') == (c.ok ? "OK" : "Cancel"))
                                b->click();
                    });
                    OptsClick(*sheet.GetPage(0), button);
                    // The sheet is closed with OK even where the font dialog was cancelled. That
                    // way an unchanged record proves the dialog's Cancel, not the sheet's.
                    OptsClick(sheet, IDOK);
                });
            }
            const LOGFONT& after = button == CViewOptionsPage::IDC_EVENT_FONT ? doc.Data().dayData.eventFontDesc
                                                                              : doc.Data().dayData.columnHeaderFontDesc;
            const std::string where = std::string(c.name) + " button " + std::to_string(button);
            EXPECT_EQ(std::string(after.FaceName()), c.face2) << where;
            EXPECT_EQ(after.lfHeight, c.height2) << where;
            EXPECT_EQ(after.lfWeight, c.weight2) << where;
            EXPECT_EQ(after.lfItalic, c.italic2) << where;
            EXPECT_EQ(after.lfUnderline, before.lfUnderline) << where;
            EXPECT_EQ(after.lfStrikeOut, before.lfStrikeOut) << where;
            if (c.effects)
                EXPECT_TRUE(reopenedWithEffects) << where;
        }
    }
}

// --- checks that keep the sheet open --------------------------------------------

struct OptsHoursCase {
    const char* name;
    // Index of the page in the sheet. The month page, 2, does not appear in the cases because it
    // has no hours to check.
    int page;
    int32_t start, end;
};

TEST_F(ViewOptionsTest, HoursMustRunForwardOnEveryTimedPage)
{
    // Equal hours count as wrong just like reversed ones: a day from 9:00 to 9:00 would have no
    // length.
    for (const OptsHoursCase& c : {OptsHoursCase{"day, equal", 0, 9 * 3600, 9 * 3600},
                               OptsHoursCase{"week, reversed", 1, 18 * 3600, 8 * 3600},
                               OptsHoursCase{"planner, reversed", 3, 18 * 3600, 8 * 3600}}) {
        // A fresh prompt for each case, so the count of questions below starts at zero.
        CScriptedPrompt answers;
        // The month page's box is clicked in each case, so it starts from a known value for the
        // check that nothing was copied.
        doc.Data().monthData.amPm = true;
        // The three pages have their own ids for the start and end boxes; this picks the one that
        // belongs to the page under test.
        auto onPage = [&c](int32_t day, int32_t week, int32_t planner) {
            return c.page == 0 ? day : c.page == 1 ? week : planner;
        };
        const int32_t startId = onPage(CDayOpts::IDC_START, CWeekOpts::IDC_START, CPlannerOpts::IDC_START);
        const int32_t endId = onPage(CDayOpts::IDC_END, CWeekOpts::IDC_END, CPlannerOpts::IDC_END);
        // The texts of the wanted hours, as the page shows them.
        OptsSetHours(doc.Data().dayData, c.start, c.start + 60);
        std::string startText;
        // Opens the sheet just to read how the page words this hour, then lets Run cancel it. The
        // wanted hour is paired with one a minute later so the record is valid while it is shown.
        Run(kDayOptionsPage, [&](CViewOptSheet& sheet) { startText = sheet.GetPage(0)->GetDlgItemText(CDayOpts::IDC_START); });
        // The end hour is also loaded as a start and read from the start box, so both texts come
        // out in the same format.
        OptsSetHours(doc.Data().dayData, c.end, c.end + 60);
        std::string endText;
        Run(kDayOptionsPage, [&](CViewOptSheet& sheet) { endText = sheet.GetPage(0)->GetDlgItemText(CDayOpts::IDC_START); });
        const ViewDocData before = doc.Data();

        const bool ok = Run(2, [&](CViewOptSheet& sheet) {
            // A valid change on another page. If the sheet copied pages one by one before checking
            // them all, this would reach the document although the hours are refused.
            OptsClick(*sheet.GetPage(2), CMonthOpts::IDC_AM_PM);
            CDialog& page = *sheet.GetPage(c.page);
            // Has to come before the texts are set, since the page's boxes exist only once it has
            // been shown.
            sheet.SetActivePage(c.page);
            OptsSetText(page, startId, startText);
            OptsSetText(page, endId, endText);
            // Goes back to the month page, so that the check itself has to bring the page with the
            // wrong hours to the front.
            sheet.SetActivePage(2);
            OptsClick(sheet, ID_APPLY_NOW);
            EXPECT_EQ(sheet.GetActiveIndex(), c.page) << c.name;
            OptsClick(sheet, IDOK);
            EXPECT_TRUE(sheet.isVisible()) << c.name;
        });
        EXPECT_FALSE(ok) << c.name;
        // One message for Apply and one for OK; cancelling the sheet afterwards asks nothing.
        ASSERT_EQ(answers.Questions().size(), 2u) << c.name;
        EXPECT_EQ(answers.Questions()[0].text, LoadStringResource(33344)) << c.name;
        EXPECT_EQ(answers.Questions()[0].style & MB_ICONMASK, MB_ICONEXCLAMATION) << c.name;
        EXPECT_TRUE(doc.Data().monthData.amPm) << c.name << ": no page copies anything";
        EXPECT_EQ(doc.Data().plannerData.dayStart, before.plannerData.dayStart) << c.name;
        EXPECT_EQ(doc.Data().weekData.dayEnd, before.weekData.dayEnd) << c.name;
    }
}

TEST_F(ViewOptionsTest, EndTimeBeforeStartTimeIsAskedAbout)
{
    // Both shown: asked; Cancel keeps the sheet, OK keeps the order.
    for (int answer : {IDCANCEL, IDOK}) {
        CScriptedPrompt answers({answer});
        // Set again for each answer, because the run answered with OK leaves the order changed.
        doc.Data().dayData.eventFieldCodes = "SECDLNKU";
        doc.Data().dayData.eventFieldFlags = "11111111";
        bool stayedOpen = false;
        Run(kDayOptionsPage, [&](CViewOptSheet& sheet) {
            CDialog& page = *sheet.GetPage(0);
            // Row 1 is End Time. Moving it up puts it before Start Time, so "SE..." becomes
            // "ES...", the order that is asked about.
            OptsSelectField(page, 1);
            OptsClick(page, CViewOptionsPage::IDC_MOVE_UP);
            OptsClick(sheet, IDOK);
            // Read inside the script, because Run cancels a sheet that is still open as soon as
            // the script returns.
            stayedOpen = sheet.isVisible();
        });
        ASSERT_EQ(answers.Questions().size(), 1u);
        EXPECT_EQ(answers.Questions()[0].text, LoadStringResource(366));
        EXPECT_EQ(answers.Questions()[0].style, MB_OKCANCEL | MB_ICONQUESTION);
        EXPECT_EQ(stayedOpen, answer == IDCANCEL);
        EXPECT_EQ(doc.Data().dayData.eventFieldCodes, answer == IDOK ? "ESCDLNKU" : "SECDLNKU");
    }
    // One of them hidden: nothing asked.
    CScriptedPrompt answers;
    doc.Data().monthData.eventFieldCodes = "SECDLNKU";
    // The second flag is 0, so End Time is hidden. With one time showing, the order of the two
    // cannot confuse anyone and the move is accepted without a question.
    doc.Data().monthData.eventFieldFlags = "10111111";
    Run(kMonthOptionsPage, [&](CViewOptSheet& sheet) {
        CDialog& page = *sheet.GetPage(2);
        OptsSelectField(page, 1);
        OptsClick(page, CViewOptionsPage::IDC_MOVE_UP);
        OptsClick(sheet, IDOK);
    });
    EXPECT_TRUE(answers.Questions().empty());
    EXPECT_EQ(doc.Data().monthData.eventFieldCodes, "ESCDLNKU");
}

TEST_F(ViewOptionsTest, ArrowsStopAtTheEndsOfTheList)
{
    // "X" is no known field. It appears with an empty label, so its entry is just "-", and it has
    // to be kept in its place among the codes.
    doc.Data().dayData.eventFieldCodes = "SEX";
    doc.Data().dayData.eventFieldFlags = "100";
    Run(kDayOptionsPage, [&](CViewOptSheet& sheet) {
        CDialog& page = *sheet.GetPage(0);
        const std::vector<std::string> before = OptsFields(page);
        EXPECT_EQ(before, (std::vector<std::string>{"Start Time+", "End Time-", "-"})) << "unknown codes stay, unlabelled";
        OptsClick(page, CViewOptionsPage::IDC_MOVE_UP);  // nothing selected
        OptsSelectField(page, 0);
        OptsClick(page, CViewOptionsPage::IDC_MOVE_UP);
        OptsSelectField(page, 2);
        OptsClick(page, CViewOptionsPage::IDC_MOVE_DOWN);
        EXPECT_EQ(OptsFields(page), before);
        // Row 2 is still selected after the refused move down, so this moves the unlabelled field
        // above End Time and "SEX" becomes "SXE". The refused clicks before it changed nothing.
        OptsClick(page, CViewOptionsPage::IDC_MOVE_UP);
        EXPECT_EQ(OptsFields(page), (std::vector<std::string>{"Start Time+", "-", "End Time-"}));
        OptsClick(sheet, IDOK);
    });
    EXPECT_EQ(doc.Data().dayData.eventFieldCodes, "SXE");
    EXPECT_EQ(doc.Data().dayData.eventFieldFlags, "100");
}

TEST_F(ViewOptionsTest, TotalsNeedSmallIconsAndPersonOnlyNeedsTotalNames)
{
    doc.Data().plannerData.smallIcons = false;
    doc.Data().plannerData.totalNames = false;
    Run(kPlannerOptionsPage, [&](CViewOptSheet& sheet) {
        CDialog& page = *sheet.GetPage(3);
        // OptsEnabled on opening whatever the flags.
        for (int id : {CPlannerOpts::IDC_TOTAL_NAMES, CPlannerOpts::IDC_TOTAL_CONTACTS, CPlannerOpts::IDC_PERSON_ONLY})
            EXPECT_TRUE(OptsEnabled(page, id)) << id;
        // Clicks Small Icons on and off again. The boxes open enabled and are greyed by a click,
        // so it takes this round trip to reach the state with icons off.
        OptsClick(page, CPlannerOpts::IDC_SMALL_ICONS);
        OptsClick(page, CPlannerOpts::IDC_SMALL_ICONS);
        EXPECT_FALSE(OptsEnabled(page, CPlannerOpts::IDC_TOTAL_NAMES));
        EXPECT_FALSE(OptsEnabled(page, CPlannerOpts::IDC_TOTAL_CONTACTS));
        // Person Only depends on Total Names, not on the icons, so it stays enabled here.
        EXPECT_TRUE(OptsEnabled(page, CPlannerOpts::IDC_PERSON_ONLY));
        // Switches the icons back on first: Total Names is greyed until then, and clicks on a
        // greyed box would do nothing.
        OptsClick(page, CPlannerOpts::IDC_SMALL_ICONS);
        // On and off again, which ends with Total Names unchecked and so greys Person Only.
        OptsClick(page, CPlannerOpts::IDC_TOTAL_NAMES);
        OptsClick(page, CPlannerOpts::IDC_TOTAL_NAMES);
        EXPECT_FALSE(OptsEnabled(page, CPlannerOpts::IDC_PERSON_ONLY));
    });
}

}  // namespace

// --- the day view's commands -------------------------------------------------------

namespace {

// Runs script on the first visible top-level dialog of type Dialog once the
// command's modal loop is up.
template <class Dialog>
void OnDialogOfDayView(const std::function<void(Dialog&)>& script)
{
    // The script is copied into the timer, because this helper returns before the command opens
    // its dialog and the caller's temporary is gone by then.
    QTimer::singleShot(0, [script] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<Dialog*>(widget); dialog != nullptr && dialog->isVisible()) {
                script(*dialog);
                // Closes whatever the script left open; otherwise the modal loop would go on and
                // the command would not return to the test.
                if (dialog->isVisible())
                    dialog->OnCancel();
                return;
            }
        // Reached when the loop ran without finding a visible dialog of this type, for instance
        // when the command opened a different one.
        ADD_FAILURE() << "no dialog";
    });
}

TEST(ViewOptionsDayViewTest, ColumnWidthsAndOptionsOpenFromTheDayView)
{
    TestQtApp();
    CScriptedPrompt prompt;
    CDayFixture fx;
    // A second name, so the width check below covers more than one column.
    const int32_t bob = fx.AddName("bob");
    fx.MakeDocument({fx.ann, bob});
    fx.OpenFrame(900, 400);
    CDayView& view = fx.View();
    // Refers to the view's own data, so it shows the new widths after each command without being
    // fetched again.
    const DayViewData& data = *view.GetDayData();

    OnDialogOfDayView<CColWidthDlg>([](CColWidthDlg& dialog) {
        EXPECT_TRUE(dialog.GetDlgItemAs<QCheckBox>(CColWidthDlg::IDC_AUTO_SIZE)->isChecked());
        auto* edit = dialog.GetDlgItemAs<QLineEdit>(CColWidthDlg::IDC_WIDTH);
        edit->setText(QStringLiteral("240"));
        // setText alone does not count as typing in Qt. Sending textEdited by hand makes the
        // dialog react as it would to a user entering 240.
        emit edit->textEdited(edit->text());
        OptsClick(dialog, IDOK);
    });
    view.OnCmdMsg(ID_COLUMN_WIDTHS, nullptr);
    EXPECT_EQ(data.columnWidth, 240);
    // The width has to reach each name's own entry too, not just the shared value.
    for (const ViewNameColumn& entry : data.nameColumns)
        EXPECT_EQ(entry.width, 240);

    OnDialogOfDayView<CColWidthDlg>([](CColWidthDlg& dialog) {
        // The dialog opens with the width set by the first command, which shows that it reads the
        // view's data again.
        EXPECT_EQ(dialog.GetDlgItemText(CColWidthDlg::IDC_WIDTH), "240");
        // Ticking Auto Size gives up the fixed width, and a stored width of 0 is what stands for
        // fitted columns.
        OptsClick(dialog, CColWidthDlg::IDC_AUTO_SIZE);
        OptsClick(dialog, IDOK);
    });
    view.OnCmdMsg(ID_COLUMN_WIDTHS, nullptr);
    EXPECT_EQ(data.columnWidth, 0) << "fitted again";

    int shownPage = -1;
    // The script just notes the page and leaves the sheet open; the helper then cancels it, so
    // nothing is written.
    OnDialogOfDayView<CViewOptSheet>([&](CViewOptSheet& sheet) { shownPage = sheet.GetActiveIndex(); });
    view.OnCmdMsg(ID_VIEW_OPTIONS, nullptr);
    EXPECT_EQ(shownPage, kDayOptionsPage);
    EXPECT_TRUE(prompt.Questions().empty());
}

}  // namespace
