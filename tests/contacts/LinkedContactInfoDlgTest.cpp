// Linked Contact Information, driven by control id, and its place behind
// the view options' "Display Order..." button.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "cache/ScheduleServer.h"
#include "contacts/LinkedContactInfoDlg.h"
#include "model/CustomField.h"
#include "tests/contacts/support/ContactsFixture.h"
#include "views/ViewOptions.h"
#include "views/framework/ViewDoc.h"
#include "views/framework/ViewOptionsPage.h"
#include "views/framework/ViewOptionsSheet.h"

namespace {

// Checks how a text of one-character codes and a matching text of flags become an ordered check
// list, and how OK writes the list back into both. The shared helpers read the rows and press
// buttons, while two derived fixtures choose the setting: most tests run offline, and the custom
// field names need a server. The last test follows the same two texts through the view options
// sheet, where a reordered list reaches the document only once the sheet itself is confirmed.
class LinkedContactInfoDlgTest : public ContactsTest {
protected:
    // Row texts with a '+' for a checked row.
    static std::vector<std::string> LinkedRows(const CDialog& dialog)
    {
        const auto* list = dialog.GetDlgItemAs<QListWidget>(IDC_LCI_FIELDS);
        std::vector<std::string> rows;
        // Joining the check mark to the text lets one comparison cover names, order and check
        // states.
        for (int row = 0; row < list->count(); ++row)
            rows.push_back(list->item(row)->text().toStdString() +
                           (list->item(row)->checkState() == Qt::Checked ? "+" : ""));
        return rows;
    }

    // Static, so that a lambda without captures can call it.
    static void ClickLinked(CDialog& dialog, int id) { dialog.GetDlgItemAs<QPushButton>(id)->click(); }
};

class LinkedContactInfoOfflineTest : public LinkedContactInfoDlgTest {
protected:
    LinkedContactInfoOfflineTest() { EXPECT_TRUE(StartOffline()); }
};

// Custom field names are stored per server: the client runs on one.
class LinkedContactInfoOnServerTest : public LinkedContactInfoDlgTest {
protected:
    LinkedContactInfoOnServerTest() { EXPECT_TRUE(StartOnServer()); }
};

TEST_F(LinkedContactInfoOfflineTest, RowsFollowTheCodesAndFlags)
{
    // Code and flag pair up by position, and only '1' checks a row; an 'x' leaves it unchecked.
    // Digits stand for custom fields, with '0' meaning the tenth. An unknown code such as '?'
    // still gets a row, with an empty text, so with its flag set it reads "+".
    const struct {
        std::string codes, flags;
        std::vector<std::string> rows;
    } cases[] = {
        {"NPHMA", "11000", {"Name+", "Business Phone+", "Home Phone", "Mobile Phone", "Address"}},
        // A flags text shorter than the codes leaves the rest unchecked.
        {"NPHMA", "1", {"Name+", "Business Phone", "Home Phone", "Mobile Phone", "Address"}},
        {"FEOTSCDWIU", "1x1x1x1x1x", {"Fax+", "E-mail", "Company+", "Title", "Status+", "Category", "Date+", "Web",
                                       "Information+", "Number"}},
        {"10?", "111", {"Custom Field 1+", "Custom Field 10+", "+"}},
    };
    for (const auto& c : cases) {
        CLinkedContactDisplayDlg dialog;
        dialog.codes = c.codes;
        dialog.flags = c.flags;
        ASSERT_TRUE(dialog.CreateModeless());
        EXPECT_EQ(LinkedRows(dialog), c.rows) << c.codes;
    }
}

TEST_F(LinkedContactInfoOnServerTest, ACustomFieldShowsItsDefinedName)
{
    // The field's number is also its code, so this one is shown for '3'.
    CCustomField field(3, CCustomField::contactField, app->GetServerName());
    field.SetFieldName("Shoe Size");
    ASSERT_TRUE(service->AddCustomField(field));
    // Field 4 is stored without a name and field 5 is not stored at all. Both fall back to the
    // numbered text.
    CCustomField unnamed(4, CCustomField::contactField, app->GetServerName());
    ASSERT_TRUE(service->AddCustomField(unnamed));
    CLinkedContactDisplayDlg dialog;
    dialog.codes = "345";
    dialog.flags = "000";
    ASSERT_TRUE(dialog.CreateModeless());
    EXPECT_EQ(LinkedRows(dialog), (std::vector<std::string>{"Shoe Size", "Custom Field 4", "Custom Field 5"}));
}

TEST_F(LinkedContactInfoOfflineTest, ArrowsMoveTheSelectedRowAndOKWritesTheOrder)
{
    CLinkedContactDisplayDlg dialog;
    dialog.codes = "NPA";
    dialog.flags = "110";
    ASSERT_TRUE(dialog.CreateModeless());
    auto* list = dialog.GetDlgItemAs<QListWidget>(IDC_LCI_FIELDS);
    // Nothing selected, the first row up, the last row down: no change.
    ClickLinked(dialog, IDC_LCI_UP);
    ClickLinked(dialog, IDC_LCI_DOWN);
    // Making a row current also selects it, which is what the arrow buttons act on.
    list->setCurrentRow(0);
    ClickLinked(dialog, IDC_LCI_UP);
    list->setCurrentRow(2);
    ClickLinked(dialog, IDC_LCI_DOWN);
    EXPECT_EQ(LinkedRows(dialog), (std::vector<std::string>{"Name+", "Business Phone+", "Address"}));
    // A checked row moves down, stays checked and selected.
    list->setCurrentRow(0);
    ClickLinked(dialog, IDC_LCI_DOWN);
    // The row is not selected again between the two clicks, so the second works only because the
    // selection moved along with the row.
    ClickLinked(dialog, IDC_LCI_DOWN);
    EXPECT_EQ(LinkedRows(dialog), (std::vector<std::string>{"Business Phone+", "Address", "Name+"}));
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->row(list->selectedItems().front()), 2);
    ClickLinked(dialog, IDC_LCI_UP);
    EXPECT_EQ(LinkedRows(dialog), (std::vector<std::string>{"Business Phone+", "Name+", "Address"}));
    // Checks "Address", which started unchecked, so that OK has a changed flag to write as well as
    // a new order.
    list->item(2)->setCheckState(Qt::Checked);
    ClickLinked(dialog, IDOK);
    EXPECT_FALSE(dialog.IsOpen());
    // Both texts are rebuilt from the rows: the order gives "PNA", and three checked rows give
    // "111".
    EXPECT_EQ(dialog.codes, "PNA");
    EXPECT_EQ(dialog.flags, "111");
    // Takes a picture only when the variable names a folder. The result of saving is not looked
    // at, so a failed save does not fail the test.
    if (const char* dir = std::getenv("QUENDRA_SHOTS")) {
        CLinkedContactDisplayDlg shot;
        shot.codes = "NPAHMFEOTSCDWIU1234567890";
        shot.flags = "1101";
        ASSERT_TRUE(shot.CreateModeless());
        shot.GetDlgItemAs<QListWidget>(IDC_LCI_FIELDS)->setCurrentRow(1);
        shot.grab().save(QString::fromUtf8(dir) + "/linkedcontactinfo.png");
    }
}

// The installed module answers the week options' "Display Order..."
// button; the page keeps the new order until the sheet's OK.
TEST_F(LinkedContactInfoOfflineTest, TheViewOptionsButtonRunsTheDialog)
{
    CViewDoc doc;
    doc.Data().weekData.contactFieldCodes = "NP";
    doc.Data().weekData.contactFieldFlags = "10";
    // ShowViewOptions does not return while the sheet is open, so the steps that drive it are
    // queued beforehand.
    QTimer::singleShot(0, [&] {
        CViewOptSheet* sheet = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* open = dynamic_cast<CViewOptSheet*>(widget); open != nullptr && open->isVisible())
                sheet = open;
        ASSERT_NE(sheet, nullptr);
        // The command below opens a second modal dialog, which again needs its steps queued first.
        // They swap the two rows and confirm.
        QTimer::singleShot(0, [] {
            for (CDialog* open : GetOpenDialogs())
                if (auto* dialog = dynamic_cast<CLinkedContactDisplayDlg*>(open)) {
                    dialog->GetDlgItemAs<QListWidget>(IDC_LCI_FIELDS)->setCurrentRow(0);
                    ClickLinked(*dialog, IDC_LCI_DOWN);
                    ClickLinked(*dialog, IDOK);
                }
        });
        sheet->GetPage(1)->OnCommand(CViewOptionsPage::IDC_DISPLAY_ORDER, BN_CLICKED);
        // Read after the inner dialog was confirmed but while the sheet is still open, so the
        // document must still hold the old order.
        EXPECT_EQ(doc.Data().weekData.contactFieldCodes, "NP");
        sheet->GetDlgItemAs<QPushButton>(IDOK)->click();
    });
    EXPECT_TRUE(ShowViewOptions(doc, kWeekOptionsPage, nullptr));
    EXPECT_EQ(doc.Data().weekData.contactFieldCodes, "PN");
    // The flag travels with its row: N was checked and is now second, so "10" becomes "01".
    EXPECT_EQ(doc.Data().weekData.contactFieldFlags, "01");
}

}  // namespace
