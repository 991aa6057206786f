// Link/Unlink Contacts, driven by control id: what moves, what the limits
// refuse, the category filter, the read-only mode and Add New.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "cache/ScheduleServer.h"
#include "comm/CommThread.h"
#include "contacts/LinkContactsDlg.h"
#include "contacts/QuickAddDlg.h"
#include "editing/EventEditors.h"
#include "model/Category.h"
#include "model/Contact.h"
#include "tests/contacts/support/ContactsFixture.h"
#include "tests/support/PasteLaw.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

// Runs the contact linking dialog without a server and checks it from the outside: button clicks
// and emitted widget signals go in, while list rows, message texts and the dialog's public fields
// come out. Each test stores contacts through the fixture, gives the dialog its id lists, limits
// and flags, and then creates it, because the state shown on opening is taken from those values.
// The dialog shares the fixture's service and contact cache, so what one dialog stores is still
// there for the next dialog in the same test. Where a modal window blocks the caller, the steps
// that drive it are queued on a timer first.
class LinkContactsDlgTest : public ContactsTest {
protected:
    // A constructor cannot use ASSERT, so a failed start is recorded here and the test body still
    // runs.
    LinkContactsDlgTest() { EXPECT_TRUE(StartOffline()); }

    // The company is derived from the last name, so "Bright" gives "Bright Ltd", which a test
    // expects in the second column. Every contact gets the same business phone, and category 0
    // stands for no category. The id is read after the insert.
    int32_t Store(const std::string& first, const std::string& last, int32_t category = 0)
    {
        TAutoPtr<CContact> contact = MakeContact(first);
        contact->LastName = last;
        contact->CompanyName = last + " Ltd";
        contact->CategoryID = category;
        contact->BusinessPh = "555-0100";
        contacts->InsertContact(*contact);
        return contact->GetID();
    }

    // EXPECT is used because the function returns a value, which ASSERT does not allow. The id is
    // read only after the service has taken the category.
    int32_t Category(const std::string& name)
    {
        TAutoPtr<CCategory> category;
        category.Reset(new CCategory());
        category->SetCategoryName(name);
        EXPECT_TRUE(service->AddCategory(*category));
        return category->GetID();
    }

    QTreeWidget* List(CLinkedContactsDlg& dialog, int id) { return dialog.GetDlgItemAs<QTreeWidget>(id); }

    // The rows' first column, top to bottom.
    std::vector<std::string> Rows(CLinkedContactsDlg& dialog, int id)
    {
        std::vector<std::string> rows;
        QTreeWidget* list = List(dialog, id);
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows.push_back(list->topLevelItem(i)->text(0).toStdString());
        return rows;
    }

    // Replaces the selection rather than adding to it. Row numbers refer to the order shown at
    // that moment, so they must be worked out again after each move. A row past the end gives a
    // null item and would crash.
    void Select(CLinkedContactsDlg& dialog, int id, std::initializer_list<int> rows)
    {
        QTreeWidget* list = List(dialog, id);
        list->clearSelection();
        for (int row : rows)
            list->topLevelItem(row)->setSelected(true);
    }

    // QAbstractButton covers both the push buttons and the limits check box. A click on a disabled
    // button does nothing.
    void Click(CLinkedContactsDlg& dialog, int id) { dialog.GetDlgItemAs<QAbstractButton>(id)->click(); }

    // The texts of the messages that pressing button id shows.
    std::vector<std::string> Press(CLinkedContactsDlg& dialog, int id)
    {
        // The prompt has to exist before the click, as it answers the messages the click raises.
        // It lasts for this one press, so messages from an earlier press are not counted again.
        CScriptedPrompt prompt;
        Click(dialog, id);
        std::vector<std::string> texts;
        for (const auto& question : prompt.Questions()) {
            EXPECT_TRUE(question.style & MB_ICONSTOP) << question.text;
            texts.push_back(question.text);
        }
        return texts;
    }

    // Ids are added in the order given, which lets a test write its expected result top to bottom.
    CIDList Ids(std::initializer_list<int32_t> ids)
    {
        CIDList list;
        for (int32_t id : ids)
            list.Add(id);
        return list;
    }
};

TEST_F(LinkContactsDlgTest, LinkAndUnlinkMoveRowsAndOkGivesTheLinkedIdsTopToBottom)
{
    const int32_t ann = Store("Ann", "Cole");
    const int32_t bob = Store("Bob", "Avery");
    // An empty first name makes the row read just "Bright", without a comma or a trailing blank.
    const int32_t cy = Store("", "Bright");
    // No contact is stored under this id, so it plays the part of a linked contact that has since
    // disappeared.
    const int32_t gone = 999999;
    CLinkedContactsDlg dialog(*service, contacts);
    // The id of cy goes into both lists on purpose, to show that being linked wins over being
    // available.
    dialog.SetAvailableContacts(Ids({ann, bob, cy}));
    dialog.SetLinkedContacts(Ids({cy, gone}));
    ASSERT_TRUE(dialog.CreateModeless());
    // A contact linked already is not offered; one gone from the cache is left out.
    EXPECT_EQ(Rows(dialog, IDC_LC_AVAILABLE), (std::vector<std::string>{"Avery, Bob ", "Cole, Ann "}));
    EXPECT_EQ(Rows(dialog, IDC_LC_LINKED), (std::vector<std::string>{"Bright"}));
    EXPECT_EQ(List(dialog, IDC_LC_LINKED)->topLevelItem(0)->text(1).toStdString(), "Bright Ltd");

    // Rows are sorted by last name, so row 1 is "Cole, Ann" although Ann was stored first.
    Select(dialog, IDC_LC_AVAILABLE, {1});
    Click(dialog, IDC_LC_LINK);
    EXPECT_TRUE(dialog.changed);
    EXPECT_EQ(Rows(dialog, IDC_LC_AVAILABLE), (std::vector<std::string>{"Avery, Bob "}));
    EXPECT_EQ(Rows(dialog, IDC_LC_LINKED), (std::vector<std::string>{"Bright", "Cole, Ann "}));
    // Row 0 of the linked list is "Bright", which was there from the start, so unlinking is tried
    // on a contact that this session did not link.
    Select(dialog, IDC_LC_LINKED, {0});
    Click(dialog, IDC_LC_UNLINK);
    EXPECT_EQ(Rows(dialog, IDC_LC_AVAILABLE), (std::vector<std::string>{"Avery, Bob ", "Bright"}));
    Select(dialog, IDC_LC_AVAILABLE, {0});
    // No mouse event is sent, so the signal is emitted by hand. The row is selected beforehand, as
    // it would be after a real double click.
    emit List(dialog, IDC_LC_AVAILABLE)->itemDoubleClicked(List(dialog, IDC_LC_AVAILABLE)->topLevelItem(0), 0);
    EXPECT_EQ(Rows(dialog, IDC_LC_LINKED), (std::vector<std::string>{"Avery, Bob ", "Cole, Ann "}));

    // Clicking a row shows its contact.
    List(dialog, IDC_LC_LINKED)->clearSelection();
    // The selection is empty at this point, so the details shown can only come from the clicked
    // row, "Cole, Ann".
    emit List(dialog, IDC_LC_LINKED)->itemClicked(List(dialog, IDC_LC_LINKED)->topLevelItem(1), 0);
    EXPECT_NE(dialog.GetDlgItemText(IDC_LC_ADDRESS).find("Ann"), std::string::npos);
    // Numbers that are not set keep their label with nothing after it.
    EXPECT_EQ(dialog.GetDlgItemText(IDC_LC_PHONES), "Work: 555-0100\r\nHome: \r\nMobile: \r\nEmail: ");

    Click(dialog, IDOK);
    EXPECT_FALSE(dialog.IsOpen());
    // Bob comes before Ann although Ann was linked first, because the result follows the sorted
    // rows. The missing id had no row and so is not handed back.
    EXPECT_EQ(dialog.linkedIDs, Ids({bob, ann}));
}

TEST_F(LinkContactsDlgTest, EveryBoxTakesAnyPaste)
{
    CLinkedContactsDlg dialog(*service, contacts);
    dialog.SetAvailableContacts(Ids({Store("Ann", "Cole")}));
    ASSERT_TRUE(dialog.CreateModeless());
    CScriptedPrompt answers;  // a refusal's message is answered
    // Comparing the returned count as well makes the test fail when the number of boxes the helper
    // reports changes, not only when a paste goes wrong.
    EXPECT_EQ(pastelaw::CheckEveryBoxTakesAnyPaste(dialog, "linked contacts"), 2u);
}

TEST_F(LinkContactsDlgTest, ReadOnlyMovesNothingAndOkGivesTheIdsUnchanged)
{
    const int32_t ann = Store("Ann", "Cole");
    const int32_t bob = Store("Bob", "Avery");
    CLinkedContactsDlg dialog(*service, contacts);
    dialog.SetAvailableContacts(Ids({ann, bob}));
    dialog.SetLinkedContacts(Ids({ann}));
    // Set before the dialog is created, because the enabled states are checked straight after
    // creation.
    dialog.readOnly = true;
    ASSERT_TRUE(dialog.CreateModeless());
    for (int id : {IDC_LC_LINK, IDC_LC_UNLINK, IDC_LC_CATEGORY, IDC_LC_ADDNEW, IDC_LC_LIMITS, IDC_LC_MIN, IDC_LC_MAX})
        EXPECT_FALSE(dialog.GetDlgItem(id)->isEnabled()) << id;
    EXPECT_EQ(dialog.GetDlgItemText(IDC_LC_PROMPT), "Contacts linked to this event.");
    // Signals emitted by hand reach the dialog even though the buttons are disabled, so this tries
    // the way around them. Ann is linked already, which leaves Bob as row 0 of the available list.
    for (int id : {IDC_LC_AVAILABLE, IDC_LC_LINKED}) {
        QTreeWidget* list = List(dialog, id);
        list->topLevelItem(0)->setSelected(true);
        emit list->itemDoubleClicked(list->topLevelItem(0), 0);
    }
    // If both double clicks worked, Bob would move over and then back, and the count would still
    // be 1. The changed flag, checked after OK, rules that out.
    EXPECT_EQ(Rows(dialog, IDC_LC_LINKED).size(), 1u);
    Click(dialog, IDOK);
    EXPECT_FALSE(dialog.changed);
    EXPECT_EQ(dialog.linkedIDs, Ids({ann}));
}

TEST_F(LinkContactsDlgTest, TheLimitsRefuseWhatTheyDoNotAllow)
{
    std::vector<int32_t> ids;
    // Seven contacts cover the largest cases: five linked still leave two available, and one
    // linked leaves six to select three from.
    for (const char* name : {"A", "B", "C", "D", "E", "F", "G"})
        ids.push_back(Store(name, "Test"));
    const std::string contacts3 = "The maximum number of contacts for this event is 3.";
    // The numbers in the messages are differences. With a maximum of 3 and 1 linked there is room
    // for 3 - 1 = 2, with 2 linked the text turns singular, and with 3 linked it suggests no
    // number. On OK, 5 linked are 5 - 3 = 2 too many. With a minimum of 3, 1 linked lacks 2, while
    // 1 linked plus 1 just moved lacks 1. Editable limits add the advice to adjust them.
    const struct {
        int linked;   // linked at the start
        int selected; // available rows selected, then Link
        int minimum, maximum;
        bool editable;
        std::string onLink;  // the message of Link, empty when it moved them
        std::string onOK;    // the message of OK, empty when it closed
    } cases[] = {
        {1, 1, 0, 3, false, "", ""},
        {1, 3, 0, 3, false, contacts3 + "  Please select no more than 2 contacts.", ""},
        {2, 2, 0, 3, false, contacts3 + "  Please select no more than 1 contact.", ""},
        {3, 1, 0, 3, false, contacts3, ""},
        {2, 2, 0, 3, true,
         contacts3 + "  Please select no more than 1 contact or adjust the maximum number of contacts for this event.",
         ""},
        {3, 1, 0, 3, true,
         contacts3 + "  If you want to add more contacts, please adjust the maximum number of contacts for this event.",
         ""},
        {5, 0, 0, 3, false, "", contacts3 + "  Please use the exclude button to remove 2 contacts."},
        {4, 0, 0, 3, false, "", contacts3 + "  Please use the exclude button to remove 1 contact."},
        {4, 0, 0, 3, true, "",
         contacts3 + "  Please use the exclude button to remove 1 contact or adjust the maximum number of contacts "
                     "for this event."},
        {1, 0, 3, 5, false, "",
         "The minimum number of contacts for this event is 3.  Please use the include button to add 2 contacts."},
        {1, 1, 3, 5, true, "",
         "The minimum number of contacts for this event is 3.  Please use the include button to add 1 contact or "
         "adjust the minimum number of contacts for this event."},
        {0, 0, 6, 5, false, "",
         "The minimum number of contacts is greater than the maximum number of contacts required for this event."},
    };
    for (const auto& c : cases) {
        // The cases have no names, so a failure is identified by the messages the case expects.
        SCOPED_TRACE(c.onLink + " / " + c.onOK);
        CLinkedContactsDlg dialog(*service, this->contacts);
        CIDList all, linked;
        for (size_t i = 0; i < ids.size(); ++i) {
            // All seven ids are offered, including the linked ones. The dialog leaves those out
            // itself, so 7 minus the linked count remain as available rows.
            all.Add(ids[i]);
            if (static_cast<int>(i) < c.linked)
                linked.Add(ids[i]);
        }
        dialog.SetAvailableContacts(all);
        dialog.SetLinkedContacts(linked);
        // The limits only count while this is on. Like the fields set after it, it has to be in
        // place before the dialog is created.
        dialog.limitsOn = 1;
        dialog.minimum = c.minimum;
        dialog.maximum = c.maximum;
        dialog.limitsEditableRequest = c.editable;
        ASSERT_TRUE(dialog.CreateModeless());
        if (c.selected > 0) {
            QTreeWidget* available = List(dialog, IDC_LC_AVAILABLE);
            available->clearSelection();
            for (int i = 0; i < c.selected; ++i)
                available->topLevelItem(i)->setSelected(true);
            const std::vector<std::string> shown = Press(dialog, IDC_LC_LINK);
            EXPECT_EQ(shown.empty() ? std::string() : shown[0], c.onLink);
            // A refused Link moves nothing at all, not even as many as would fit. With 1 linked, 3
            // selected and a maximum of 3, the list stays at 1 rather than filling up to 3.
            const size_t expected = c.onLink.empty() ? static_cast<size_t>(c.linked + c.selected) : c.linked;
            EXPECT_EQ(Rows(dialog, IDC_LC_LINKED).size(), expected);
        }
        // OK is not pressed after a refused Link, so the empty onOK in those cases is not compared
        // with anything.
        if (!c.onLink.empty())
            continue;
        // OK judges the list as it stands after Link. When the minimum is above the maximum, as
        // with 6 and 5, that message comes instead of a request to add contacts, although none are
        // linked.
        const std::vector<std::string> shown = Press(dialog, IDOK);
        EXPECT_EQ(shown.empty() ? std::string() : shown[0], c.onOK);
        EXPECT_EQ(dialog.IsOpen(), !c.onOK.empty());
    }
}

TEST_F(LinkContactsDlgTest, TypingAMaximumBelowTheMinimumWarnsAtOnceAndAnEmptyBoxOnlyOnOk)
{
    CLinkedContactsDlg dialog(*service, contacts);
    dialog.limitsOn = 1;
    dialog.minimum = 2;
    dialog.maximum = 9;
    ASSERT_TRUE(dialog.CreateModeless());
    auto* maxEdit = dialog.GetDlgItemAs<QLineEdit>(IDC_LC_MAX);
    const std::string below =
        "The minimum number of contacts is greater than the maximum number of contacts required for this event.";
    // The minimum is 2, so only "1" falls below it. "12" goes in as one insertion and is never
    // seen as a lone "1". An empty box gives no message, whether it comes first or follows a valid
    // number.
    const struct {
        const char* typed;
        std::vector<std::string> shown;
    } steps[] = {{"", {}}, {"1", {below}}, {"12", {}}, {"", {}}};
    for (const auto& step : steps) {
        // A fresh prompt for each step keeps the messages of one step out of the next.
        CScriptedPrompt prompt;
        maxEdit->clear();
        maxEdit->insert(QString::fromUtf8(step.typed));
        // Inserting an empty text changes nothing and so sends no signal. It is emitted by hand to
        // stand for a user who has emptied the box.
        if (*step.typed == '\0')
            emit maxEdit->textEdited(QString());
        std::vector<std::string> shown;
        for (const auto& question : prompt.Questions())
            shown.push_back(question.text);
        EXPECT_EQ(shown, step.shown) << step.typed;
    }
    // No contact was moved, so typing in a limit box is enough to mark the dialog as changed.
    EXPECT_TRUE(dialog.changed);
    // OK range-checks the boxes: the empty maximum keeps the dialog open.
    EXPECT_EQ(Press(dialog, IDOK).size(), 1u);
    EXPECT_TRUE(dialog.IsOpen());
    // Unlike typing, setText sends no textEdited, so nothing warns at this point and the new value
    // is first judged by OK.
    maxEdit->setText("0");
    EXPECT_EQ(Press(dialog, IDOK).size(), 1u);
    EXPECT_TRUE(dialog.IsOpen());
    maxEdit->setText("1");
    EXPECT_EQ(Press(dialog, IDOK), std::vector<std::string>{below});
    // A maximum of 2 equals the minimum, which is allowed. OK then gets as far as counting
    // contacts, and with none linked it asks for 2.
    maxEdit->setText("2");
    EXPECT_EQ(Press(dialog, IDOK), std::vector<std::string>{
        "The minimum number of contacts for this event is 2.  Please use the include button to add 2 contacts."});
    // Turning the limits off lets it close; the limits come back as set.
    Click(dialog, IDC_LC_LIMITS);
    // The disabled box keeps its "2", which OK still stores in maximum while limitsOn becomes 0.
    EXPECT_FALSE(dialog.GetDlgItem(IDC_LC_MAX)->isEnabled());
    EXPECT_TRUE(Press(dialog, IDOK).empty());
    EXPECT_FALSE(dialog.IsOpen());
    EXPECT_EQ(dialog.limitsOn, 0);
    EXPECT_EQ(dialog.maximum, 2);
}

// Link and Add New count with the limits as typed, not as the dialog opened.
TEST_F(LinkContactsDlgTest, LinkChecksTheMaximumAsTyped)
{
    CIDList all, linked;
    for (const char* name : {"A", "B", "C", "D", "E", "F"}) {
        all.Add(Store(name, "Test"));
        // Only the first two of the six are linked, which leaves four available rows.
        if (linked.size() < 2)
            linked.Add(all.back());
    }
    CLinkedContactsDlg dialog(*service, contacts);
    dialog.SetAvailableContacts(all);
    dialog.SetLinkedContacts(linked);
    dialog.limitsOn = 1;
    dialog.maximum = 2;
    ASSERT_TRUE(dialog.CreateModeless());
    auto* maxEdit = dialog.GetDlgItemAs<QLineEdit>(IDC_LC_MAX);
    // setText alone does not send textEdited, the signal that stands for typing, so each change is
    // followed by it.
    auto type = [&](const char* text) {
        maxEdit->setText(text);
        emit maxEdit->textEdited(text);
    };
    type("5");
    type("");  // an empty box while typing keeps what was typed before
    // The dialog opened full, with 2 linked and a maximum of 2. With 5 typed, 2 + 2 = 4 fits and
    // both rows move.
    Select(dialog, IDC_LC_AVAILABLE, {0, 1});
    EXPECT_TRUE(Press(dialog, IDC_LC_LINK).empty());
    EXPECT_EQ(Rows(dialog, IDC_LC_LINKED).size(), 4u);
    // The earlier two rows have moved away, so these are the last two. 4 + 2 = 6 is over 5, and
    // the message offers the one place left.
    Select(dialog, IDC_LC_AVAILABLE, {0, 1});
    EXPECT_EQ(Press(dialog, IDC_LC_LINK),
              std::vector<std::string>{
                  "The maximum number of contacts for this event is 5.  Please select no more than 1 contact."});
    type("4");
    // With the maximum lowered to the 4 already linked there is no room, so even one row is
    // refused and no number is suggested.
    Select(dialog, IDC_LC_AVAILABLE, {0});
    EXPECT_EQ(Press(dialog, IDC_LC_LINK),
              std::vector<std::string>{"The maximum number of contacts for this event is 4."});
    EXPECT_EQ(Rows(dialog, IDC_LC_LINKED).size(), 4u);
}

TEST_F(LinkContactsDlgTest, ACategoryShowsItsContactsButNeverTheLinkedOnes)
{
    const int32_t friends = Category("Friends");
    const int32_t clients = Category("Clients");
    const int32_t ann = Store("Ann", "Cole", friends);
    const int32_t bob = Store("Bob", "Avery", friends);
    const int32_t cy = Store("Cy", "Bright", clients);
    const int32_t dee = Store("Dee", "Dunn");
    CLinkedContactsDlg dialog(*service, contacts);
    dialog.SetAvailableContacts(Ids({ann, bob, cy, dee}));
    dialog.SetLinkedContacts(Ids({ann}));
    ASSERT_TRUE(dialog.CreateModeless());
    auto* category = dialog.GetDlgItemAs<QComboBox>(IDC_LC_CATEGORY);
    // One entry for all contacts and one for each category, sorted by name: Clients takes index 1
    // although Friends was stored first.
    ASSERT_EQ(category->count(), 3);
    EXPECT_EQ(category->itemText(0).toStdString(), " All");
    EXPECT_EQ(category->itemText(1).toStdString(), "Clients");
    // setCurrentIndex does not send activated, which Qt keeps for a user's choice, so it is
    // emitted by hand. The rows are returned as they are after filtering.
    auto choose = [&](int index) {
        category->setCurrentIndex(index);
        emit category->activated(index);
        return Rows(dialog, IDC_LC_AVAILABLE);
    };
    // Ann is in Friends too, but she is linked and therefore stays hidden.
    EXPECT_EQ(choose(2), (std::vector<std::string>{"Avery, Bob "}));
    EXPECT_EQ(choose(1), (std::vector<std::string>{"Bright, Cy "}));
    // Unlinked under another category: it shows once its category does.
    Select(dialog, IDC_LC_LINKED, {0});
    Click(dialog, IDC_LC_UNLINK);
    EXPECT_EQ(choose(1), (std::vector<std::string>{"Bright, Cy "}));
    EXPECT_EQ(choose(2), (std::vector<std::string>{"Avery, Bob ", "Cole, Ann "}));
    Select(dialog, IDC_LC_AVAILABLE, {0});
    Click(dialog, IDC_LC_LINK);
    // With the filter back on all, Bob is missing because he was just linked, and Dee, who has no
    // category, shows for the first time.
    EXPECT_EQ(choose(0), (std::vector<std::string>{"Bright, Cy ", "Cole, Ann ", "Dunn, Dee "}));
}

TEST_F(LinkContactsDlgTest, AvailableContactsAreReadInBatchesAndTheNoteShowsWhileTheDownloadRuns)
{
    CLinkedContactsDlg dialog(*service, contacts);
    CIDList many;
    // None of these ids is stored. Only the number of queries matters here, not what they find.
    for (int32_t id = 1; id <= 12000; ++id)
        many.Add(id);
    dialog.SetAvailableContacts(many);
    // The count is already there before the dialog is created, so handing over the ids does the
    // reading. Equal batches of 4000 up to 5999 would all give three queries for 12000 ids.
    EXPECT_EQ(dialog.listQueries, 3);
    for (bool complete : {false, true}) {
        // Set before the dialog is created, as the note is read right after opening. A new dialog
        // is made for each state.
        SetContactDownloadComplete(complete);
        CLinkedContactsDlg shown(*service, contacts);
        ASSERT_TRUE(shown.CreateModeless());
        EXPECT_EQ(shown.GetDlgItemText(IDC_LC_WARNING),
                  complete ? "" : "Note: Contact information may not be current.\nOpen the Contacts window for an update.");
    }
}

TEST_F(LinkContactsDlgTest, AddNewStoresTheContactAndLinksItOnlyWithinTheMaximum)
{
    // This local hides the fixture's user of the same name, which is why the user is reached
    // through this-> further down.
    const int32_t ann = Store("Ann", "Cole");
    for (bool full : {false, true}) {
        CLinkedContactsDlg dialog(*service, contacts);
        dialog.SetAvailableContacts(Ids({ann}));
        dialog.SetLinkedContacts(Ids({ann}));
        dialog.limitsOn = 1;
        // Ann already takes one place, so a maximum of 2 leaves room for the new contact and a
        // maximum of 1 leaves none.
        dialog.maximum = full ? 1 : 2;
        ASSERT_TRUE(dialog.CreateModeless());
        // Offline the user's slip lacks the right to create contacts.
        EXPECT_FALSE(dialog.GetDlgItem(IDC_LC_ADDNEW)->isEnabled());
        // A disabled button ignores clicks, so it is enabled by hand to reach what lies behind it.
        dialog.GetDlgItem(IDC_LC_ADDNEW)->setEnabled(true);
        const std::string name = full ? "Zed" : "Yan";  // a last name alone has no trailing blank
        // The press below does not return until the modal Quick Add window closes. These steps are
        // therefore queued first and run inside that window's event loop.
        QTimer::singleShot(0, [&] {
            auto* quickAdd = dynamic_cast<CQuickAddContactDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(quickAdd, nullptr);
            quickAdd->GetDlgItemAs<QLineEdit>(IDC_QA_LAST)->setText(QString::fromStdString(name));
            quickAdd->GetDlgItemAs<QPushButton>(IDOK)->click();
        });
        const std::vector<std::string> shown = Press(dialog, IDC_LC_ADDNEW);
        // When the event is full, the new contact is expected among the available rows, otherwise
        // among the linked ones.
        const std::vector<std::string> rows = Rows(dialog, full ? IDC_LC_AVAILABLE : IDC_LC_LINKED);
        EXPECT_NE(std::find(rows.begin(), rows.end(), name), rows.end());
        EXPECT_EQ(dialog.changed, !full);
        if (full)
            EXPECT_EQ(shown, std::vector<std::string>{"There is a maximum of 1 contacts for this event.  This contact was "
                                                      "added to your contact list, but not to this event."});
        else
            EXPECT_TRUE(shown.empty());
        CIDList stored;
        service->GetPublicContactIDs(Ids({this->ann->GetID()}), stored);
        // The contact is stored in both rounds. The service outlives the dialogs, so the first
        // round ends with Ann and Yan, and the second adds Zed to make three.
        EXPECT_EQ(stored.size(), full ? 3u : 2u);
    }
}

TEST_F(LinkContactsDlgTest, TheEventEditorsRunItWithTheEventsLimits)
{
    const int32_t ann = Store("Ann", "Cole");
    CEventEditorWindows editors(*app);
    CIDList linked = Ids({ann});
    ContactLimits limits{true, 1, 4, false, 0};
    // Shows that the queued steps found the dialog. Without it, the test could pass with none of
    // the checks inside them having run.
    bool seen = false;
    // EditLinkedContacts blocks while its dialog is open, so the steps must be queued before the
    // call.
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<CLinkedContactsDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_TRUE(dialog->GetDlgItemAs<QCheckBox>(IDC_LC_LIMITS)->isChecked());
        EXPECT_EQ(dialog->GetDlgItemText(IDC_LC_MIN), "1");
        EXPECT_EQ(dialog->GetDlgItemText(IDC_LC_MAX), "4");
        EXPECT_EQ(Rows(*dialog, IDC_LC_LINKED), (std::vector<std::string>{"Cole, Ann "}));
        auto* maxEdit = dialog->GetDlgItemAs<QLineEdit>(IDC_LC_MAX);
        maxEdit->setText("3");
        emit maxEdit->textEdited("3");
        dialog->GetDlgItemAs<QPushButton>(IDOK)->click();
    });
    const PartEdit edit = editors.EditLinkedContacts(linked, &limits, false);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(edit.ok);
    // The linked contacts stay the same, so the lowered maximum alone counts as a change. The new
    // 3 comes back through the limits pointer.
    EXPECT_TRUE(edit.changed);
    EXPECT_EQ(limits.max, 3);
    EXPECT_EQ(linked, Ids({ann}));
}

}  // namespace
