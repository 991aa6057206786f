// Transfer Contacts: its batches, its names and what the server receives.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "cache/ScheduleServer.h"
#include "contacts/TransferDlg.h"
#include "settings/Settings.h"
#include "tests/contacts/support/ContactsFixture.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

// The ids count up from 1, so an id shows its place in the list: the second batch of 500 begins
// with 501. A count of 0 gives an empty list.
CIDList TransferRange(int32_t count)
{
    CIDList ids;
    for (int32_t i = 1; i <= count; ++i)
        ids.Add(i);
    return ids;
}

TEST(TransferBatchesTest, BatchesOf500AndTheLastEvenWhenEmpty)
{
    // A full batch is always followed by another, so 1,000 ids give 500, 500 and 0, while 499 fit
    // in one batch. An empty list still gives one empty batch. Scope 0 leaves the list aside and
    // sends only the current contact, here 77.
    const struct {
        int32_t count;
        int scope;
        std::vector<size_t> sizes;
    } cases[] = {
        {1000, 1, {500, 500, 0}}, {501, 1, {500, 1}}, {499, 1, {499}}, {0, 1, {0}}, {1000, 0, {1}},
    };
    for (const auto& c : cases) {
        const std::vector<CIDList> batches = TransferBatches(TransferRange(c.count), 77, c.scope);
        std::vector<size_t> sizes;
        for (const CIDList& batch : batches)
            sizes.push_back(batch.size());
        EXPECT_EQ(sizes, c.sizes) << c.count << " " << c.scope;
        if (c.scope == 0) {
            EXPECT_EQ(batches[0], (CIDList{77}));
        } else if (c.count == 501) {
            EXPECT_EQ(batches[1], (CIDList{501}));
        }
    }
}

class TransferDlgTest : public ContactsTest {
protected:
    // The server's names reply lists ann and bob; ann's own slip grants
    // every right, bob has given none.
    TransferDlgTest()
    {
        // The persons must be on the server before the client starts, as its names reply is part
        // of what the start brings in.
        ServerPersons({"ann", "bob"});
        // EXPECT and not ASSERT, which cannot be used in a constructor. After a failed start the
        // test body still runs.
        EXPECT_TRUE(StartOnServer());
    }

    std::vector<std::string> Names(CTransferContactsDlg& dialog)
    {
        std::vector<std::string> names;
        auto* list = dialog.GetDlgItemAs<QListWidget>(IDC_TC_NAMES);
        for (int row = 0; row < list->count(); ++row)
            names.push_back(list->item(row)->text().toStdString());
        return names;
    }
};

// Only names the user may transfer to are offered; without a current
// contact only the whole list can go.
TEST_F(TransferDlgTest, OffersNamesWithTheTransferRightAndDisablesCurrentWithoutOne)
{
    // The kept name is only the beginning of "ann", yet ann is expected to be the current row.
    SetPrevTransferNameSetting("an");
    CTransferContactsDlg dialog;
    ASSERT_TRUE(dialog.CreateModeless());
    EXPECT_EQ(Names(dialog), (std::vector<std::string>{"ann"}));
    auto* list = dialog.GetDlgItemAs<QListWidget>(IDC_TC_NAMES);
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(list->currentItem()->text(), "ann");
    EXPECT_FALSE(dialog.GetDlgItem(IDC_TC_CURRENT)->isEnabled());
    EXPECT_TRUE(dialog.GetDlgItemAs<QRadioButton>(IDC_TC_ALL)->isChecked());
    EXPECT_TRUE(dialog.GetDlgItem(IDC_TC_STATUS)->isHidden());
    // Pictures are taken only when the variable names a folder. The status line is shown for the
    // picture alone, after the check that it starts hidden.
    if (const char* dir = std::getenv("QUENDRA_SHOTS")) {
        dialog.GetDlgItem(IDC_TC_STATUS)->show();
        dialog.grab().save(QString::fromUtf8(dir) + "/transfer.png");
    }
}

TEST_F(TransferDlgTest, NoSelectedNameOrNoAnswerStaysInTheDialog)
{
    CTransferContactsDlg dialog;
    // No contact with this id is made: the id alone is enough to enable the choice.
    dialog.currentContactID = 5;
    ASSERT_TRUE(dialog.CreateModeless());
    EXPECT_TRUE(dialog.GetDlgItem(IDC_TC_CURRENT)->isEnabled());
    dialog.GetDlgItemAs<QListWidget>(IDC_TC_NAMES)->clearSelection();
    {
        // The block ends this prompt before the next one is made, so that each holds only its own
        // questions.
        CScriptedPrompt prompt;
        dialog.GetDlgItemAs<QPushButton>(IDOK)->click();
        ASSERT_EQ(prompt.Questions().size(), 1u);
        EXPECT_EQ(prompt.Questions()[0].text, "You must select at least one name.");
    }
    dialog.GetDlgItemAs<QListWidget>(IDC_TC_NAMES)->setCurrentRow(0);
    CScriptedPrompt prompt({IDNO});
    dialog.GetDlgItemAs<QPushButton>(IDOK)->click();
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_EQ(prompt.Questions()[0].text, "Are you sure you want to transfer this contact?");
    EXPECT_TRUE(dialog.IsOpen());
    // 45 is the command under which the test server records transfer requests; after a No there
    // must be none.
    EXPECT_TRUE(server.RequestsFor(45).empty());
}

// 1,000 contacts go in three requests (the last empty); a failed batch is
// reported once, after the last.
TEST_F(TransferDlgTest, SendsEveryBatchAndReportsAFailureOnce)
{
    // The test server answers a transfer with this value: with 0 the failure message is expected,
    // with 1 it is not.
    for (uint8_t result : {uint8_t{1}, uint8_t{0}}) {
        // Both rounds use the same server, so without this the second would count 6 requests
        // instead of 3.
        server.ClearRequests();
        server.SetTransferResult(result);
        CTransferContactsDlg dialog;
        dialog.contactIDs = TransferRange(1000);
        ASSERT_TRUE(dialog.CreateModeless());
        dialog.GetDlgItemAs<QListWidget>(IDC_TC_NAMES)->setCurrentRow(0);
        CScriptedPrompt prompt({IDYES});
        dialog.GetDlgItemAs<QPushButton>(IDOK)->click();
        // The dialog closes after a failed batch too; the failure shows only in the extra message.
        EXPECT_FALSE(dialog.IsOpen());
        EXPECT_EQ(server.RequestsFor(45).size(), 3u);
        ASSERT_EQ(prompt.Questions().size(), result == 0 ? 2u : 1u);
        EXPECT_EQ(prompt.Questions()[0].text, "Are you sure you want to transfer all the contacts in the active list?");
        if (result == 0) {
            EXPECT_EQ(prompt.Questions()[1].text,
                      "Some contacts did not transfer successfully.\nPlease check the Server Administrator log for details.");
        }
        EXPECT_FALSE(dialog.GetDlgItem(IDC_TC_STATUS)->isHidden());
    }
}

TEST_F(TransferDlgTest, TheServerGivesTheContactToTheTarget)
{
    TAutoPtr<CContact> contact = MakeContact("Moved");
    contacts->AddContact("south", *contact);
    const std::string id = contact->UniqueID;
    // The contact reaches the server in the background. A transfer sent sooner could name a
    // contact the server does not have yet.
    ASSERT_TRUE(PumpUntil([&] { return server.GetContact(id).has_value(); }));
    CTransferContactsDlg dialog;
    dialog.currentContactID = contact->GetID();
    ASSERT_TRUE(dialog.CreateModeless());
    dialog.GetDlgItemAs<QListWidget>(IDC_TC_NAMES)->setCurrentRow(0);
    CScriptedPrompt prompt({IDYES});
    dialog.GetDlgItemAs<QPushButton>(IDOK)->click();
    EXPECT_EQ(dialog.targetName, "ann");
    // A single contact goes as one request, with no empty one after it as a full batch of the list
    // would have.
    EXPECT_EQ(server.RequestsFor(45).size(), 1u);
    EXPECT_EQ(server.GetContact(id)->owner, "ann");
}

// The view says "no current contact" with -1: the dialog offers the whole
// list only and sends it.
TEST_F(TransferDlgTest, WithoutACurrentContactTheWholeListGoes)
{
    for (const int32_t none : {0, -1}) {
        server.ClearRequests();
        CScriptedPrompt prompt({IDYES});
        // Starts as true so that the test also fails if the timer never finds the dialog.
        bool currentEnabled = true;
        // The run below blocks in the dialog's own event loop, so the click has to be queued
        // beforehand. The timer fires inside that loop and looks the dialog up among the open
        // ones.
        QTimer::singleShot(0, [&currentEnabled] {
            for (CDialog* open : GetOpenDialogs())
                if (auto* dialog = dynamic_cast<CTransferContactsDlg*>(open)) {
                    currentEnabled = dialog->GetDlgItem(IDC_TC_CURRENT)->isEnabled();
                    dialog->GetDlgItemAs<QListWidget>(IDC_TC_NAMES)->setCurrentRow(0);
                    dialog->GetDlgItemAs<QPushButton>(IDOK)->click();
                }
        });
        EXPECT_TRUE(RunTransferContacts(nullptr, TransferRange(3), none));
        EXPECT_FALSE(currentEnabled) << none;
        ASSERT_EQ(prompt.Questions().size(), 1u);
        EXPECT_EQ(prompt.Questions()[0].text, "Are you sure you want to transfer all the contacts in the active list?");
        // Three ids are fewer than 500, so the first batch is also the last.
        EXPECT_EQ(server.RequestsFor(45).size(), 1u);
    }
}

// Run from the list pane: the chosen name is kept for the next transfer.
TEST_F(TransferDlgTest, ARunKeepsTheChosenNameOnOKOnly)
{
    // A name the server does not list, so that a value left alone can be told from one that was
    // written.
    SetPrevTransferNameSetting("zed");
    // Cancel goes first: once OK has stored "ann", a Cancel that wrongly stored it too would not
    // show.
    for (const int button : {IDCANCEL, IDOK}) {
        CScriptedPrompt prompt({IDYES});
        QTimer::singleShot(0, [button] {
            for (CDialog* open : GetOpenDialogs())
                if (auto* dialog = dynamic_cast<CTransferContactsDlg*>(open)) {
                    // A row is chosen in both rounds, so Cancel also has a name it must not keep.
                    dialog->GetDlgItemAs<QListWidget>(IDC_TC_NAMES)->setCurrentRow(0);
                    dialog->GetDlgItemAs<QPushButton>(button)->click();
                }
        });
        // With no ids and no current contact, OK still counts as a run: the empty list makes one
        // empty batch.
        EXPECT_EQ(RunTransferContacts(nullptr, {}, 0), button == IDOK);
        EXPECT_EQ(GetPrevTransferNameSetting(), button == IDOK ? "ann" : "zed");
    }
}

}  // namespace

namespace {

class TransferDlgOfflineTest : public ContactsTest {
protected:
    TransferDlgOfflineTest() { EXPECT_TRUE(StartOffline()); }
};

// Without a server nothing is sent: the user is told and the dialog ends
// with Cancel.
TEST_F(TransferDlgOfflineTest, NoServerConnectedEndsTheDialog)
{
    CTransferContactsDlg dialog;
    dialog.currentContactID = 5;
    CScriptedPrompt prompt({IDYES});
    // Fires once DoModal is running its loop. The test adds the row itself, with a name id as its
    // data, so that OK gets past the check for a selected name and reaches the one for a server.
    QTimer::singleShot(0, [&] {
        auto* list = dialog.GetDlgItemAs<QListWidget>(IDC_TC_NAMES);
        auto* item = new QListWidgetItem("ann");
        item->setData(Qt::UserRole, ann ? ann->GetID() : 1);
        list->addItem(item);
        list->setCurrentItem(item);
        dialog.GetDlgItemAs<QPushButton>(IDOK)->click();
    });
    // The result is Cancel although OK was clicked and the question was answered with Yes, so a
    // caller does not take the transfer as done.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(prompt.Questions().size(), 2u);
    EXPECT_EQ(prompt.Questions()[0].text, "Are you sure you want to transfer this contact?");
    EXPECT_EQ(prompt.Questions()[1].text, "No server connected, unable to transfer.");
}

}  // namespace
