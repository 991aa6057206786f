// The Find command's contact search in a started client: the names that
// created and last changed a contact narrow what it finds, and an empty
// result offers a new Find.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

#include "cache/ScheduleServer.h"
#include "contacts/ContactQuendraListCtrl.h"
#include "contacts/ContactQuendraView.h"
#include "contacts/ContactsDoc.h"
#include "contacts/ContactsFrame.h"
#include "editing/FindEventsDlg.h"
#include "tests/contacts/support/ContactsFixture.h"

namespace {

// Runs the contact search in a client started offline and compares the ids left in the window's
// list with those expected. Stored sets who created and last changed a contact, and Found reads
// the result back through the frame, its view and the list pane. When nothing matches,
// FindContacts waits in a results dialog, so a timer that presses a button has to be queued before
// the call.
class ContactFindTest : public ContactsTest {
protected:
    ContactFindTest() { EXPECT_TRUE(StartOffline()); }

    int32_t Stored(const std::string& first, CScheduleName* creator, CScheduleName* modifier)
    {
        TAutoPtr<CContact> contact = MakeContact(first);
        contact->SetCreator(creator);
        contact->SetModifier(modifier);
        EXPECT_TRUE(service->AddContact(*contact));
        return contact->GetID();
    }
    // The found set the window shows, in id order.
    CIDList Found()
    {
        CIDList ids;
        if (contacts->GetFrame() != nullptr)
            contacts->GetFrame()->GetView()->ListPane().CollectFoundContactIDs(ids);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

TEST_F(ContactFindTest, CreatorsAndModifiersNarrowTheFoundContacts)
{
    TAutoPtr<CScheduleName> bob = Person("bob", "south");
    const int32_t own = Stored("Own", ann.get(), ann.get());
    const int32_t madeByBob = Stored("Made", bob.get(), ann.get());
    const int32_t changedByBob = Stored("Changed", ann.get(), bob.get());
    // An empty list sets no limit; it does not mean that nobody matches.
    const CIDList anyone;
    const CIDList justAnn{ann->GetID()};
    const CIDList justBob{bob->GetID()};
    // The two filters are held by reference, so the lists above must outlive the table. In the
    // last case both filters apply at once: "Made" was changed by ann but created by bob, so only
    // "Own" remains.
    const struct {
        const CIDList& creators;
        const CIDList& modifiers;
        CIDList found;
    } cases[] = {
        {anyone, anyone, {own, madeByBob, changedByBob}},
        {justBob, anyone, {madeByBob}},
        {anyone, justBob, {changedByBob}},
        {justAnn, justAnn, {own}},
    };
    for (const auto& c : cases) {
        // False means that no new Find was asked for, which is what a search with results returns.
        EXPECT_FALSE(contacts->FindContacts(ContactFindCriteria(), justAnn, c.creators, c.modifiers));
        EXPECT_EQ(Found(), c.found) << c.creators.size() << " " << c.modifiers.size();
    }
}

TEST_F(ContactFindTest, NothingFoundSaysSoAndOffersANewFind)
{
    Stored("Ada", ann.get(), ann.get());
    ContactFindCriteria criteria;
    criteria.fieldCode = 2;    // First Name
    criteria.compareCode = 1;  // is
    criteria.text = "Nobody";
    // Both ways out of the dialog are tried, since only the New Find button may make FindContacts
    // return true.
    for (const int button : {IDOK, IDC_FR_NEW_FIND}) {
        std::string shown;
        // Capturing shown by reference works because FindContacts does not return until the dialog
        // closes. The message is read before the click, while the dialog is still up.
        QTimer::singleShot(0, [&shown, button] {
            auto* results = dynamic_cast<CFindEventsResultsDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(results, nullptr);
            shown = results->GetDlgItemText(IDC_FR_MESSAGE);
            results->GetDlgItemAs<QPushButton>(button)->click();
        });
        EXPECT_EQ(contacts->FindContacts(criteria, CIDList{ann->GetID()}, {}, {}), button == IDC_FR_NEW_FIND);
        EXPECT_EQ(shown, "No contacts match the given search criteria.");
        EXPECT_TRUE(Found().empty());
    }
}

}  // namespace
