// The contacts page of the preferences: the fifth page, opened directly
// from the contacts window, storing only on OK and only when it was shown.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>

#include "app/Preferences.h"
#include "contacts/ContactsPrefsPage.h"
#include "settings/FontSettings.h"
#include "settings/Settings.h"
#include "tests/contacts/support/ContactsFixture.h"
#include "views/framework/ViewOptionsPage.h"

namespace {

// Drives the preference sheet through its own buttons and compares the global settings before and
// after it closes. The constructor gives the name settings and the title font known values and
// replaces the font dialog with a fixed answer, so a click on a font button needs no user. Each
// test then opens a sheet on a chosen page, clicks, and ends with OnOK or OnCancel. The starting
// values have to be written before the sheet opens, because the page shows them in its controls.
class ContactsPrefsPageTest : public ContactsTest {
protected:
    ContactsPrefsPageTest()
    {
        EXPECT_TRUE(StartOffline());
        OptionsDwordSettings.Write(idxContactShowName, 0);
        OptionsDwordSettings.Write(idxContactShowNameList, 0);
        LOGFONT title{};
        title.SetFaceName("Arial");
        // A negative height asks for a character height of 13 units rather than a cell height.
        title.lfHeight = -13;
        ContactTitleFont = title;
        // The font dialog picks a bold serif in green.
        SetViewOptionsFontChooser([](LOGFONT& font, COLORREF* color, QWidget*) {
            font.SetFaceName("Times New Roman");
            font.lfWeight = 700;
            // A caller that wants only a font may pass null for the colour.
            if (color != nullptr)
                *color = 0x008000;
            return true;
        });
    }
    // The chooser is installed outside the fixture and would outlast it, so an empty one is put
    // back.
    ~ContactsPrefsPageTest() override { SetViewOptionsFontChooser({}); }

    std::unique_ptr<CPrefSheet> Open(int page)
    {
        auto sheet = std::make_unique<CPrefSheet>(*app, nullptr, page);
        // Modeless, so control returns here and the test can click the controls itself.
        EXPECT_TRUE(sheet->CreateModeless());
        return sheet;
    }
};

TEST_F(ContactsPrefsPageTest, TheFifthPageStoresItsValuesOnOk)
{
    std::unique_ptr<CPrefSheet> sheet = Open(kContactsPrefsPageIndex);
    ASSERT_EQ(sheet->GetPageCount(), 5);
    EXPECT_EQ(sheet->GetActiveIndex(), kContactsPrefsPageIndex);
    auto* page = dynamic_cast<CContactQuendraPrefsPage*>(sheet->Contacts());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->IsInitialised());
    // The stored 0 written by the constructor selects this button.
    EXPECT_TRUE(page->GetDlgItemAs<QRadioButton>(IDC_CP_RECORD_LAST)->isChecked());
    EXPECT_EQ(page->GetDlgItemAs<QPushButton>(IDC_CP_TITLE_FONT)->text().toStdString(), "Arial");

    page->GetDlgItemAs<QRadioButton>(IDC_CP_RECORD_COMPANY)->click();
    page->GetDlgItemAs<QRadioButton>(IDC_CP_LIST_FIRST)->click();
    page->GetDlgItemAs<QPushButton>(IDC_CP_TITLE_FONT)->click();
    EXPECT_EQ(page->GetDlgItemAs<QPushButton>(IDC_CP_TITLE_FONT)->text().toStdString(), "Times New Roman");
    EXPECT_TRUE(page->IsModified());
    if (const char* folder = std::getenv("QUENDRA_TEST_PNG"))
        sheet->grab().save(QString::fromStdString(std::string(folder) + "/contacts-prefs.png"));
    // Nothing is stored before OK.
    EXPECT_EQ(OptionsDwordSettings[idxContactShowName], 0);
    // The button already reads Times New Roman, so the page holds the choice itself until OK.
    EXPECT_EQ(ContactTitleFont->FaceName(), "Arial");

    sheet->OnOK();
    // The company button is stored as 2, and the list's first-name button below as 1.
    EXPECT_EQ(OptionsDwordSettings[idxContactShowName], 2);
    EXPECT_EQ(OptionsDwordSettings[idxContactShowNameList], 1);
    EXPECT_EQ(ContactTitleFont->FaceName(), "Times New Roman");
    EXPECT_EQ(ColorsSettings[idxContactTitleFg], 0x008000);
    EXPECT_NE(FontsChanged, 0);
}

TEST_F(ContactsPrefsPageTest, APageNeverShownOrCancelledStoresNothing)
{
    {
        std::unique_ptr<CPrefSheet> sheet = Open(0);
        ASSERT_NE(sheet->Contacts(), nullptr);
        // Opened on page 0, the sheet has the contacts page as an object but has not built it, and
        // OnOK must cope with that.
        EXPECT_FALSE(sheet->Contacts()->IsBuilt());
        sheet->OnOK();
        EXPECT_EQ(ContactTitleFont->FaceName(), "Arial");
        EXPECT_EQ(OptionsDwordSettings[idxContactShowName], 0);
    }
    std::unique_ptr<CPrefSheet> sheet = Open(kContactsPrefsPageIndex);
    CPropertyPage* page = sheet->Contacts();
    page->GetDlgItemAs<QPushButton>(IDC_CP_NOTES_FONT)->click();
    page->GetDlgItemAs<QRadioButton>(IDC_CP_RECORD_FIRST)->click();
    sheet->OnCancel();
    EXPECT_EQ(ContactTitleFont->FaceName(), "Arial");
    // The fixture sets no notes font, so the setting may be empty and is tested before it is read.
    EXPECT_FALSE(ContactNotesFont && ContactNotesFont->FaceName() == "Times New Roman");
    EXPECT_EQ(OptionsDwordSettings[idxContactShowName], 0);
}

}  // namespace
