// Cancel on the question about a contact changed both here and on the
// server: the contact stays as it is on both sides (the local version kept
// unreconciled, state 6), nothing is sent or asked again while the program
// runs (no retry), no lock is left, and the next start asks again; its
// answer then settles the contact. The wait until the next start is the
// client's own rule for a question the user skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "comm/CommThread.h"
#include "comm/ReconcileStates.h"
#include "comm/SentChanges.h"
#include "comm/Wire.h"
#include "model/Contact.h"
#include "tests/comm/support/WorkerFixture.h"

namespace {

class CancelledQuestionTest : public WorkerTest {
protected:
    TAutoPtr<CContact> CachedContact(const std::string& id)
    {
        service.ClearContactCache();
        TAutoPtr<CContact> contact;
        contact.Reset(service.GetContactByUniqueID(id));
        return contact;
    }

    // A start's connect with the contacts window open: what is pending goes,
    // then the contacts summary.
    void Connect()
    {
        ASSERT_TRUE(ConnectAndOpen());
        service.SendUnreconciledContacts();
        ASSERT_TRUE(WaitIdle());
        remote->GetContactSummary(CIDList{ann}, window.GetSafeHwnd());
        ASSERT_TRUE(WaitIdle());
    }

    static size_t Questions(const CScriptedPrompt& prompt)
    {
        return static_cast<size_t>(std::count_if(prompt.Questions().begin(), prompt.Questions().end(),
                                                 [](const auto& q) { return (q.style & MB_TYPEMASK) == MB_YESNOCANCEL; }));
    }

    int32_t ann = AddName("ann");
};

TEST_F(CancelledQuestionTest, ACancelledContactQuestionWaitsForTheNextStart)
{
    SetContactsWindowOpen(true);
    TAutoPtr<CContact> contact;
    contact.Reset(AddContact(ann));
    contact->FirstName = "Ada";
    contact->UpdateMode = CContact::UM_Full;
    service.UpdateContact(*contact);
    server.PutContact(*contact);
    const std::string id = contact->UniqueID;

    // Changed here offline, and by another user on the server.
    contact->FirstName = "Mine";
    contact->UpdateMode = CContact::UM_Full;
    service.UpdateContact(*contact);
    service.SetContactReconciled(*contact, RS_Changed);
    ASSERT_TRUE(server.ChangeContact(id, [](CContact& theirs) { theirs.FirstName = "Theirs"; }));
    const auto serverName = [&] {
        const auto stored = server.GetContact(id);
        std::string bytes = stored ? std::string(stored->bytes.begin(), stored->bytes.end()) : std::string();
        return bytes.find("Theirs") != std::string::npos ? "Theirs"
               : bytes.find("Mine") != std::string::npos ? "Mine"
                                                          : "?";
    };

    {
        CScriptedPrompt answering({IDCANCEL, IDCANCEL, IDCANCEL});
        Connect();
        ASSERT_EQ(Questions(answering), 1u);
        EXPECT_NE(answering.Questions()[0].text.find("Mine"), std::string::npos) << answering.Questions()[0].text;
        // As it was on both sides, kept unreconciled here.
        EXPECT_EQ(serverName(), std::string("Theirs"));
        TAutoPtr<CContact> here = CachedContact(id);
        ASSERT_TRUE(here);
        EXPECT_EQ(here->FirstName, "Mine");
        EXPECT_EQ(here->Reconciled, kStateKeptLocal);
        EXPECT_FALSE(server.GetLock(id)) << "a lock left";

        // Not retried while the program runs: more summaries and sends of
        // what is pending ask nothing and send nothing.
        const size_t updates = server.RequestsFor(wire::kUpdateContact.number).size();
        for (int round = 0; round < 3; ++round) {
            remote->GetContactSummary(CIDList{ann}, window.GetSafeHwnd());
            ASSERT_TRUE(WaitIdle());
        }
        EXPECT_EQ(Questions(answering), 1u);
        EXPECT_EQ(server.RequestsFor(wire::kUpdateContact.number).size(), updates);
        EXPECT_EQ(serverName(), std::string("Theirs"));
        EXPECT_FALSE(server.GetLock(id)) << "a lock left";
    }

    // The next start asks again; No sends the local version.
    remote->Disconnect();
    service.ClearContactCache();
    CScriptedPrompt answering({IDNO, IDNO, IDNO});
    Connect();
    EXPECT_EQ(Questions(answering), 1u);
    EXPECT_EQ(serverName(), std::string("Mine"));
    TAutoPtr<CContact> here = CachedContact(id);
    ASSERT_TRUE(here);
    EXPECT_EQ(here->FirstName, "Mine");
    EXPECT_EQ(here->Reconciled, RS_InStep);
    EXPECT_EQ(here->Revision, server.GetContact(id)->revision);
    EXPECT_FALSE(server.GetLock(id)) << "a lock left";
    EXPECT_FALSE(service.HasChangesSent(worker::kSentContact, id)) << "a send still on record";
}

}  // namespace
