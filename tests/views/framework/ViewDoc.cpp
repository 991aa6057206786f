/*
 * Drives a view document and checks the hints it sends, the data it holds, what it asks of its
 * host and the files it writes. Recording views log the updates, a test host answers for servers
 * and dialogs, and a name book supplies the names. A test usually sets names, makes one call and
 * compares the logs. The host is installed through a global setter before the document is made,
 * and views are taken off a document before either is destroyed. The file tests add a folder of
 * their own and scripted answers to prompts.
 */
#include "views/framework/ViewDoc.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings/Settings.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/views/framework/support/NameBook.h"
#include "views/framework/ViewDocHost.h"

namespace {

// One update a view received: the hint, and what its object carried.
struct Update {
    // Compared as a plain number, so the expected values in the tests are the numeric hints
    // themselves.
    int64_t hint;
    std::vector<int32_t> ids;  // of a names list hint, or the one id of Hint_objID
    bool operator==(const Update&) const = default;
};

// Lets a failed comparison print updates readably: hint 2 with id 42 comes out as "2 { 42 }", a
// hint without ids as "35 { }".
std::ostream& operator<<(std::ostream& out, const Update& update)
{
    out << update.hint << " {";
    for (int32_t id : update.ids)
        out << " " << id;
    return out << " }";
}

// Logs what a document sends to its views. It is also an IShownEventsView, so a request for events
// lands here too and can be checked apart from the updates.
class CRecordingView : public CView, public IShownEventsView {
public:
    void OnUpdate(CView*, int64_t hint, CObject* object) override
    {
        // The ids stay empty when the object is null or of another type, as both casts then give
        // null.
        Update update{hint, {}};
        if (auto* list = dynamic_cast<CNamesList*>(object))
            update.ids.assign(list->begin(), list->end());
        else if (auto* id = dynamic_cast<CDBDoc::Hint_objID*>(object))
            update.ids.push_back(static_cast<int32_t>(id->objID));
        updates.push_back(update);
        // Kept only to compare identity. The object belongs to the sender and may be gone after
        // this call, so the pointer is not to be followed later; the ids above are copies for that
        // reason.
        objects.push_back(object);
    }
    // Copies the names into a list of its own, which stays valid after the source has changed.
    void RequestShownEvents(const INamesSource& names) override { requested.push_back(CNamesList(names)); }

    std::vector<Update> updates;
    std::vector<CObject*> objects;
    std::vector<CNamesList> requested;
};

// Answers the document's questions from the public fields below and logs its requests. The
// constructor installs it as the current host and the destructor puts the earlier one back, so
// hosts have to end in the reverse order of their making.
class CTestHost : public IViewDocHost {
public:
    CTestHost() : m_previous(SetViewDocHost(this)) {}
    ~CTestHost() override { SetViewDocHost(m_previous); }

    bool IsLoginComplete() override { return loginComplete; }
    bool AreAllServersLoggedIn() override { return allLoggedIn; }
    bool IsNewDocumentFlagSet() override { return newDocumentFlag; }
    bool IsContactedServer(const std::string& name) override { return contacted.count(name) != 0; }
    void Poll(const std::string& name, const PollRequest& request) override { polls.push_back({name, request}); }
    bool GetServerNameIDs(const std::string& name, CIDList& ids) override
    {
        // A server without an entry in fetched is one whose list has not come: the answer is false
        // and ids is left as it was. An entry with an empty list would be a different case, a
        // server with no names.
        const auto it = fetched.find(name);
        if (it == fetched.end())
            return false;
        ids = it->second;
        return true;
    }
    void WaitForServers(const std::set<std::string>& names, ServerWaitTexts texts,
                        const std::function<bool()>& gone) override
    {
        waits.push_back(names);
        waitTexts.push_back(texts);
        // Runs in the middle of the wait, where a test can destroy the document that is waiting.
        if (onWait)
            onWait();
        // Asked after onWait, so gone has to give an answer even when the document no longer
        // exists.
        goneAfterWait = gone();
    }
    void ShowMissingNames(const std::vector<std::string>& names) override
    {
        // The log is shared by the dialogs, the palette and the removal, so it shows their order;
        // the names themselves go into missing.
        log.push_back("missing");
        missing.push_back(names);
    }
    bool EditNames(CNamesContainer&) override
    {
        log.push_back("edit");
        // False plays the user cancelling the names dialog.
        return editAnswer;
    }
    void ShowNamesPalette() override { log.push_back("palette"); }
    void RemoveDocument(CViewDoc&) override { log.push_back("remove"); }
    void AddToRecentFiles(const std::string& path) override { recent.push_back(path); }

    bool loginComplete = true;
    bool allLoggedIn = true;
    bool newDocumentFlag = false;
    bool editAnswer = true;
    std::set<std::string> contacted;
    std::map<std::string, CIDList> fetched;
    std::vector<std::pair<std::string, PollRequest>> polls;
    std::vector<std::set<std::string>> waits;
    std::vector<ServerWaitTexts> waitTexts;
    std::vector<std::vector<std::string>> missing;
    // Holds only the steps whose order matters to the tests; polls, waits and recent paths have
    // lists of their own.
    std::vector<std::string> log;
    std::vector<std::string> recent;  // every path given to the recently used files
    std::function<void()> onWait;
    bool goneAfterWait = false;

private:
    IViewDocHost* m_previous;
};

// Lays out the fields one after another as 32-bit numbers, lowest byte first, and leaves the rest
// zero. 810 is 0x32A and becomes 2A 03 00 00; -1 becomes four FF bytes. The fields have to fit
// into the array, as the index is not checked.
WindowPlacementBytes PlacementBytes(std::initializer_list<int32_t> fields)
{
    WindowPlacementBytes bytes{};
    size_t at = 0;
    for (int32_t field : fields)
        for (int i = 0; i < 4; ++i)
            bytes[at++] = static_cast<uint8_t>(static_cast<uint32_t>(field) >> (8 * i));
    return bytes;
}

// Gives each test a document with one recording view on the document itself and one on each of its
// names, date and alarms parts, so a test can tell which part announced something.
class ViewDocTest : public ::testing::Test {
protected:
    ViewDocTest()
    {
        // The user is ann on north. Of the four names only carl is on another server, south, which
        // the polling and waiting tests depend on.
        book.app.serverName = "north";
        book.app.userName = "ann";
        ann = book.Add("ann", "north");
        bob = book.Add("bob", "north");
        carl = book.Add("carl", "south");
        dora = book.Add("dora", "north");
        // Made in the body, after the names are in the book and the host member is installed.
        doc = std::make_unique<CViewDoc>();
        doc->AddView(&view);
        doc->GetViewNamesDoc().AddView(&namesView);
        doc->GetViewDateDoc().AddView(&dateView);
        doc->GetAlarmsDoc().AddView(&alarmsView);
    }
    // The views are declared after doc and so are destroyed before it. They have to come off
    // first, or the document would be left with pointers to views that are gone. Some tests
    // destroy the document themselves, hence the check.
    ~ViewDocTest() override
    {
        if (doc) {
            doc->RemoveView(&view);
            doc->GetViewNamesDoc().RemoveView(&namesView);
            doc->GetViewDateDoc().RemoveView(&dateView);
            doc->GetAlarmsDoc().RemoveView(&alarmsView);
        }
    }

    // Puts names straight into the view, with their shown flags.
    void SetNames(std::map<int32_t, uint8_t> names)
    {
        // Writes the map directly, so no view is told and no columns or rows are made; tests that
        // need those call AddNames.
        doc->Data().names = std::move(names);
        // Starts from unmodified, so a later IsModified speaks for the call under test alone.
        doc->SetModifiedFlag(false);
    }
    // Drops what the set-up steps logged, so the next comparison covers only the calls that
    // follow.
    void Forget()
    {
        view.updates.clear();
        view.objects.clear();
        view.requested.clear();
        namesView.updates.clear();
        dateView.updates.clear();
        alarmsView.updates.clear();
    }
    // Reads the names through the same enumeration that any taker of a names source would use.
    CNamesList Enumerated() const { return CNamesList(doc->GetViewNamesDoc()); }

    CNameBook book;
    CTestHost host;
    int32_t ann = 0, bob = 0, carl = 0, dora = 0;
    std::unique_ptr<CViewDoc> doc;
    CRecordingView view;
    CRecordingView namesView;
    CRecordingView dateView;
    CRecordingView alarmsView;
};

// --- object notices to hints ------------------------------------------------------

struct NoticeCase {
    const char* name;
    // 1 stands for added, 2 for changed and 3 for deleted.
    int32_t kind;
    DBObjectType type;
    std::vector<Update> viewUpdates;
    std::vector<Update> alarmsUpdates;
};

// Makes the test framework print the case by its name instead of its raw bytes.
void PrintTo(const NoticeCase& c, std::ostream* out)
{
    *out << c.name;
}

class ViewDocNotices : public ViewDocTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(ViewDocNotices, BecomeHints)
{
    // All cases use the id 77; only the kind and the type of the object decide the hint.
    const NoticeCase& c = GetParam();
    CDBDoc::ObjectHint hint({c.type, 77});
    doc->OnDBNotify(c.kind, &hint);
    EXPECT_EQ(view.updates, c.viewUpdates);
    EXPECT_EQ(alarmsView.updates, c.alarmsUpdates);
}

// Hints come in threes by type, and the kind picks one of the three: names start after 3, so a
// deleted name is 3 + 3 = 6; keywords start after 21, so a deleted one is 24; reminders start
// after 24, so a changed one is 26. The alarms view gets the bare kind instead, here 2. Servers,
// unknown types and kind 0 lead to no update.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ViewDocNotices,
    ::testing::Values(NoticeCase{"EventAdded", 1, DBOT_Event, {{1, {77}}}, {}},
                      NoticeCase{"EventChanged", 2, DBOT_Event, {{2, {77}}}, {}},
                      NoticeCase{"NameDeleted", 3, DBOT_Name, {{6, {77}}}, {}},
                      NoticeCase{"SlipChanged", 2, DBOT_PermissionSlip, {{8, {77}}}, {}},
                      NoticeCase{"ContactAdded", 1, DBOT_Contact, {{10, {77}}}, {}},
                      NoticeCase{"CategoryDeleted", 3, DBOT_Category, {{15, {77}}}, {}},
                      NoticeCase{"CustomFieldChanged", 2, DBOT_CustomField, {{17, {77}}}, {}},
                      NoticeCase{"LabelAdded", 1, DBOT_Label, {{19, {77}}}, {}},
                      NoticeCase{"KeywordDeleted", 3, DBOT_Keyword, {{24, {77}}}, {}},
                      NoticeCase{"ReminderChanged", 2, DBOT_Alarm, {{26, {77}}}, {{2, {77}}}},
                      NoticeCase{"ServerChanged", 2, DBOT_Server, {}, {}},
                      NoticeCase{"UnknownType", 1, static_cast<DBObjectType>(10), {}, {}},
                      NoticeCase{"KindZero", 0, DBOT_Event, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewDocTest, UpdatesOfTheServiceReloadEverythingWithTheirObject)
{
    CDBDoc::Hint_objID object(5);
    doc->OnDBNotify(5, &object);
    ASSERT_EQ(view.updates, (std::vector<Update>{{0, {5}}}));
    // The very object that was passed in arrives, not a copy.
    EXPECT_EQ(view.objects[0], &object);
}

TEST_F(ViewDocTest, NoticesOfTheDataServiceReachTheViews)
{
    book.serviceDocument.OnObjectChanged(DBOT_Event, 42);
    book.serviceDocument.OnObjectDeleted(DBOT_Alarm, 3);
    // The service puts its notices into a queue; nothing reaches a view before the queue is
    // pumped.
    EXPECT_TRUE(view.updates.empty());
    book.queue.Pump();
    // A changed event is hint 2 and a deleted reminder 24 + 3 = 27, in the order they were
    // reported.
    EXPECT_EQ(view.updates, (std::vector<Update>{{2, {42}}, {27, {3}}}));
    EXPECT_EQ(alarmsView.updates, (std::vector<Update>{{3, {3}}}));
}

// --- names ------------------------------------------------------------------------

TEST_F(ViewDocTest, AddingNamesAnnouncesAllOfThemOnceOneIsNew)
{
    SetNames({{ann, 1}, {bob, 0}});
    // Both names are already there, so nothing is announced, and bob stays hidden although he was
    // added again.
    doc->GetViewNamesDoc().Add(CIDListAsNamesSource(CIDList{ann, bob}));
    EXPECT_TRUE(view.updates.empty());
    EXPECT_FALSE(doc->IsModified());

    // One new name, carl, is enough for the whole list to be announced, in the order given and not
    // in id order.
    doc->GetViewNamesDoc().Add(CIDListAsNamesSource(CIDList{bob, carl, ann}));
    EXPECT_EQ(view.updates, (std::vector<Update>{{28, {bob, carl, ann}}}));
    EXPECT_EQ(namesView.updates, (std::vector<Update>{{0, {}}}));
    ASSERT_EQ(view.requested.size(), 1u);
    // The request for events covers the full list too, names already present included.
    EXPECT_EQ(view.requested[0], (CIDList{bob, carl, ann}));
    // Only carl is added as shown; bob keeps his 0.
    EXPECT_EQ(doc->Data().names, (std::map<int32_t, uint8_t>{{ann, 1}, {bob, 0}, {carl, 1}}));

    // While the identity logs in the views are not asked for events.
    host.loginComplete = false;
    Forget();
    doc->GetViewNamesDoc().Add(CIDListAsNamesSource(CIDList{dora}));
    EXPECT_EQ(view.updates.size(), 1u);
    EXPECT_TRUE(view.requested.empty());
}

TEST_F(ViewDocTest, RemovingTheOnlyShownNameShowsTheLowestThatRemains)
{
    SetNames({{ann, 1}, {bob, 0}, {dora, 0}});
    doc->GetViewNamesDoc().Delete(CIDListAsNamesSource(CIDList{ann}));
    // Hint 31 for bob comes before hint 29 for ann: a remaining name is shown first, then the
    // removal is announced.
    EXPECT_EQ(view.updates, (std::vector<Update>{{31, {bob}}, {29, {ann}}}));
    EXPECT_EQ(namesView.updates, (std::vector<Update>{{0, {}}}));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->Data().names, (std::map<int32_t, uint8_t>{{bob, 1}, {dora, 0}}));

    Forget();
    // carl is not in the document, yet he is in the announced list, since the other two are
    // removed. No name is left that could be shown, so there is no hint 31 this time.
    doc->GetViewNamesDoc().Delete(CIDListAsNamesSource(CIDList{bob, dora, carl}));
    EXPECT_EQ(view.updates, (std::vector<Update>{{29, {bob, dora, carl}}}));
    EXPECT_TRUE(doc->Data().names.empty());

    Forget();
    // ann went in the first step, so this removes nothing and is not announced.
    doc->GetViewNamesDoc().Delete(CIDListAsNamesSource(CIDList{ann}));
    EXPECT_TRUE(view.updates.empty());
}

TEST_F(ViewDocTest, HidingAndShowingAnnounceOnlyWhatChanged)
{
    SetNames({{ann, 1}, {bob, 0}});
    // bob is hidden already and carl is not in the document, so neither changes anything.
    doc->GetViewNamesDoc().SetShown(CIDListAsNamesSource(CIDList{bob, carl}), false);
    EXPECT_TRUE(view.updates.empty());
    EXPECT_FALSE(doc->IsModified());

    doc->GetViewNamesDoc().SetNamesShown(CIDList{ann, bob}, false);
    // Unlike adding and removing, this hint leaves out the names that did not change: bob was
    // hidden before.
    EXPECT_EQ(view.updates, (std::vector<Update>{{30, {ann}}}));
    EXPECT_TRUE(doc->IsModified());
    doc->GetViewNamesDoc().SetNamesShown(CIDList{ann, bob}, true);
    EXPECT_EQ(view.updates.back(), (Update{31, {ann, bob}}));
    EXPECT_TRUE(doc->GetViewNamesDoc().IsShown(bob));
    // A name that is not in the document counts as not shown.
    EXPECT_FALSE(doc->GetViewNamesDoc().IsShown(carl));
}

TEST_F(ViewDocTest, NamesAreEnumeratedInTheOrderTheActiveViewShowsThem)
{
    SetNames({{ann, 1}, {bob, 0}, {carl, 1}});
    // Without a layout of its own the day view gives the order of the map, by id, hidden names
    // included.
    EXPECT_EQ(Enumerated(), (CIDList{ann, bob, carl}));

    // The day view with its own layout: its columns, even none.
    doc->Data().dayData.layout = true;
    // SetNames filled only the map, so there are no columns yet and the list is empty.
    EXPECT_EQ(Enumerated(), CIDList{});
    // Makes columns and planner rows in the order given; the map stays as it is.
    doc->AddNames(CIDList{carl, ann});
    EXPECT_EQ(Enumerated(), (CIDList{carl, ann}));

    // The planner: its rows once it has set them up, else the map.
    doc->SetViewKind(ViewDocData::kindPlanner);
    EXPECT_EQ(Enumerated(), (CIDList{ann, bob, carl}));
    doc->Data().plannerData.initialised = true;
    // The rows were carl, ann; swapping them shows that the row order counts. bob has no row and
    // is therefore not listed.
    std::swap(doc->Data().plannerData.nameRows[0], doc->Data().plannerData.nameRows[1]);
    EXPECT_EQ(Enumerated(), (CIDList{ann, carl}));
}

TEST_F(ViewDocTest, ColumnsAndRowsFollowTheNamesOfTheViews)
{
    doc->AddNames(CIDList{ann, bob});
    // bob comes a second time but gets no second column, so there are three and carl is the last.
    doc->AddNames(CIDList{bob, carl});
    ASSERT_EQ(doc->Data().dayData.nameColumns.size(), 3u);
    EXPECT_EQ(doc->Data().dayData.nameColumns[2].name, "carl");
    EXPECT_EQ(doc->Data().dayData.nameColumns[2].width, 0);
    EXPECT_EQ(doc->Data().plannerData.nameRows.size(), 3u);
    EXPECT_TRUE(doc->IsModified());

    // Hiding keeps the column and the row and takes them only out of the counts, so showing bob
    // again restores three.
    doc->HideNames(CIDList{bob});
    EXPECT_EQ(doc->Data().dayData.CountShownColumns(), 2);
    EXPECT_EQ(doc->Data().plannerData.CountShownNames(), 2);
    doc->ShowNames(CIDList{bob});
    EXPECT_EQ(doc->Data().dayData.CountShownColumns(), 3);
    // dora has no column or row and is passed over; only ann goes.
    doc->RemoveNames(CIDList{ann, dora});
    EXPECT_EQ(doc->Data().dayData.FindName(ann), -1);
    EXPECT_EQ(doc->Data().plannerData.FindName(ann), -1);
    EXPECT_EQ(doc->Data().plannerData.nameRows.size(), 2u);
}

// --- date, placement, options --------------------------------------------------------

TEST_F(ViewDocTest, TheDateIsAlwaysAMidnight)
{
    const int64_t day = int64_t{86400} * 20500;
    // 45000 seconds are half past twelve, cut off to the midnight before.
    doc->GetViewDateDoc().SetDate(CDateTime(day + 45000));
    EXPECT_EQ(doc->GetViewDateDoc().GetDate().value, day);
    // The date views get a plain hint 0, the views of the document itself hint 35.
    EXPECT_EQ(dateView.updates, (std::vector<Update>{{0, {}}}));
    EXPECT_EQ(view.updates, (std::vector<Update>{{35, {}}}));
    // One second before zero belongs to the day before, so the result is -86400; a division that
    // cuts towards zero would give 0.
    doc->GetViewDateDoc().SetDate(CDateTime(int64_t{-1}));
    EXPECT_EQ(doc->GetViewDateDoc().GetDate().value, -86400);
    // GetDateDoc leads to the same date: a day after -86400 is 0.
    doc->GetDateDoc()->NextDay();
    EXPECT_EQ(doc->GetViewDateDoc().GetDate().value, 0);
}

TEST_F(ViewDocTest, APlacementChangesTheDocumentOnlyWhenItDiffers)
{
    // A placement of zeros apart from the leading 44 equals what a new document has, so it is no
    // change.
    doc->SetWindowPlacement(PlacementBytes({44}));
    EXPECT_FALSE(doc->IsModified());
    // Eleven fields of four bytes make the 44 given as the first value. The checks pick the third,
    // the fourth and the last field, so a shift in the byte layout would show.
    doc->SetWindowPlacement(PlacementBytes({44, 0, 3, -1, -1, -8, -8, 10, 20, 810, 620}));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->Data().windowPlacement[ViewPlacement::showCmd], 3);
    EXPECT_EQ(doc->Data().windowPlacement[ViewPlacement::minX], -1);
    EXPECT_EQ(doc->Data().windowPlacement[ViewPlacement::bottom], 620);
}

TEST_F(ViewDocTest, ChangedOptionsReachTheViewsThenTheNamesViews)
{
    doc->OnViewOptionsChanged();
    // The document's own views get hint 37 and the names views a plain 0; UpdateNamesViews below
    // reaches the names views alone.
    EXPECT_EQ(view.updates, (std::vector<Update>{{37, {}}}));
    EXPECT_EQ(namesView.updates, (std::vector<Update>{{0, {}}}));
    doc->UpdateNamesViews();
    EXPECT_EQ(namesView.updates.size(), 2u);
}

// --- servers ----------------------------------------------------------------------------

TEST_F(ViewDocTest, PollingAsksEachContactedServerOfTheShownNames)
{
    // carl is hidden, yet his server south is polled as well: the servers of all names in the
    // document count, not only of those shown.
    SetNames({{bob, 1}, {carl, 0}});
    host.contacted = {"north", "south"};
    const TimeRange range(CDateTime(int64_t{1000}), CDateTime(int64_t{2000}));
    const CNamesList names(CIDListAsNamesSource(CIDList{bob}));
    doc->PollShownServers(range, names, true, false);
    ASSERT_EQ(host.polls.size(), 2u);
    const auto& [north, own] = host.polls[0];
    EXPECT_EQ(north, "north");
    EXPECT_EQ(own.identity, "ann");  // the user's own server
    EXPECT_EQ(own.range, range);
    // The names passed in go to each server unchanged, also to south, where bob is not.
    EXPECT_EQ(own.names, names);
    EXPECT_TRUE(own.force && own.eventsOnly && !own.contactsOnly && !own.namesOnly);
    EXPECT_EQ(host.polls[1].first, "south");
    // Only the user's own server gets an identity.
    EXPECT_EQ(host.polls[1].second.identity, "");

    // Only contacted servers, and only once everything has logged in.
    host.polls.clear();
    host.contacted = {"south"};
    // With the last argument true the request is for names only; with false, as above, it was for
    // events only.
    doc->PollShownServers(TimeRange(), CNamesList(), false, true);
    ASSERT_EQ(host.polls.size(), 1u);
    EXPECT_TRUE(host.polls[0].second.namesOnly && !host.polls[0].second.eventsOnly);
    host.polls.clear();
    // Each of the two login answers alone is enough to stop the polling, so they are switched off
    // in turn.
    host.allLoggedIn = false;
    doc->PollShownServers(TimeRange(), CNamesList(), false, true);
    host.allLoggedIn = true;
    host.loginComplete = false;
    doc->PollShownServers(TimeRange(), CNamesList(), false, true);
    EXPECT_TRUE(host.polls.empty());
}

TEST_F(ViewDocTest, WaitingTellsWhetherTheDocumentOutlivedTheWait)
{
    SetNames({{carl, 1}});
    EXPECT_TRUE(doc->WaitForShownServers(ServerWaitTexts::print));
    // The only name is on south, but north is waited for too, as the user's own server.
    EXPECT_EQ(host.waits, (std::vector<std::set<std::string>>{{"north", "south"}}));
    EXPECT_FALSE(host.goneAfterWait);

    // The window closes meanwhile and takes the document along.
    host.onWait = [this] {
        // The same steps as in the fixture's destructor, which later finds doc empty and skips
        // them.
        doc->RemoveView(&view);
        doc->GetViewNamesDoc().RemoveView(&namesView);
        doc->GetViewDateDoc().RemoveView(&dateView);
        doc->GetAlarmsDoc().RemoveView(&alarmsView);
        doc.reset();
    };
    // A plain pointer is used for the call because doc is emptied during it. Afterwards the
    // pointer is dead, and only the returned value may be used.
    CViewDoc* waiting = doc.get();
    EXPECT_FALSE(waiting->WaitForShownServers(ServerWaitTexts::names));
    EXPECT_TRUE(host.goneAfterWait);
}

TEST_F(ViewDocTest, MissingNamesAreReportedOnlyAfterTheServersListCame)
{
    SetNames({{ann, 1}, {bob, 1}, {carl, 1}, {dora, 0}});
    // No server has delivered a list yet, so a name cannot be told from one not loaded, and
    // nothing is reported.
    doc->CheckMissingNames();
    EXPECT_TRUE(host.log.empty());

    // bob and dora are gone from north; carl lives on another server.
    host.fetched["north"] = CIDList{ann};
    doc->CheckMissingNames();
    // dora is reported although she is hidden. carl is left out because no list came from south.
    EXPECT_EQ(host.missing, (std::vector<std::vector<std::string>>{{"bob", "dora"}}));
    // The names dialog follows the message.
    EXPECT_EQ(host.log, (std::vector<std::string>{"missing", "edit"}));

    host.log.clear();
    // The unknown id 99 on the server is no reason for a message; only names the document has and
    // the server lacks count.
    host.fetched["north"] = CIDList{ann, bob, dora, 99};
    doc->CheckMissingNames();
    EXPECT_TRUE(host.log.empty());
}

// --- new ----------------------------------------------------------------------------------

TEST_F(ViewDocTest, ANewDocumentShowsTheUserAndToday)
{
    // Differs from userName, which is ann, so the check below shows that the identity decides
    // whose name a new document gets.
    book.app.identityName = "dora";
    ASSERT_TRUE(doc->OnNewDocument());
    EXPECT_EQ(doc->Data().names, (std::map<int32_t, uint8_t>{{dora, 1}}));
    const int64_t now = CDateTime().value;
    // Takes the time of day off now. Adding 86400 before the second remainder keeps it from being
    // negative for times before zero; for 100000 it is 13600, which leaves 86400.
    EXPECT_EQ(doc->GetViewDateDoc().GetDate().value, now - ((now % 86400) + 86400) % 86400);
    // The new document flag is off, so no server is asked and no dialog appears.
    EXPECT_TRUE(host.polls.empty());
    EXPECT_TRUE(host.waits.empty());
    EXPECT_TRUE(host.log.empty());
}

TEST_F(ViewDocTest, TheNewCommandsAskTheServersAndTheUserForNames)
{
    host.newDocumentFlag = true;
    host.contacted = {"north"};
    ASSERT_TRUE(doc->OnNewDocument());
    ASSERT_EQ(host.polls.size(), 1u);
    const IViewDocHost::PollRequest& poll = host.polls[0].second;
    // An empty range and no names, as only the list of names is wanted from the server.
    EXPECT_EQ(poll.range, TimeRange());
    EXPECT_TRUE(poll.names.empty());
    EXPECT_TRUE(poll.force && !poll.eventsOnly && !poll.contactsOnly && poll.namesOnly);
    EXPECT_EQ(host.waits.size(), 1u);
    EXPECT_EQ(host.waitTexts, std::vector<ServerWaitTexts>{ServerWaitTexts::names});
    EXPECT_EQ(host.log, (std::vector<std::string>{"edit"}));

    // Cancelled names: the document does not stay.
    auto second = std::make_unique<CViewDoc>();
    host.log.clear();
    host.editAnswer = false;
    EXPECT_FALSE(second->OnNewDocument());
    // The host only logs the removal, so the document is still owned by second and is destroyed at
    // the end of the test.
    EXPECT_EQ(host.log, (std::vector<std::string>{"edit", "remove", "palette"}));
}

TEST_F(ViewDocTest, ADocumentClosedWhileItsServersAreAwaitedIsNotMade)
{
    host.newDocumentFlag = true;
    auto made = std::make_unique<CViewDoc>();
    // Taken by reference, so the document is destroyed inside its own OnNewDocument, which may not
    // touch its members after the wait.
    host.onWait = [&made] { made.reset(); };
    // The call needs a pointer of its own, as made is empty by the time it returns.
    CViewDoc* raw = made.get();
    EXPECT_FALSE(raw->OnNewDocument());
    EXPECT_EQ(made, nullptr);
    EXPECT_TRUE(host.log.empty());  // no names dialog for a document gone
}

// --- files -----------------------------------------------------------------------------------

class ViewDocFileTest : public ViewDocTest {
protected:
    ViewDocFileTest()
    {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        folder = std::filesystem::temp_directory_path() /
                 ("viewdoc-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was broken off may have left a folder of the same name.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        savedDocDir = PathsSettings[idxDocDir];
        // A successful save writes the file's folder into this setting. A value no test saves to
        // makes that visible, and also shows which folder the save dialog starts in.
        PathsSettings.Write(idxDocDir, "/somewhere/else");
        CViewDoc::SetLegacyMetrics(LegacyScreenMetrics{});
    }
    ~ViewDocFileTest() override
    {
        PathsSettings.Write(idxDocDir, savedDocDir);
        std::filesystem::remove_all(folder);
    }
    std::string Path(const std::string& name) const { return (folder / name).string(); }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted for comparison.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Read as binary so that two files can be compared byte by byte. A file that cannot be opened
    // gives an empty string.
    static std::string Contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void WriteText(const std::string& path, const std::string& text)
    {
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete when the function returns.
        std::ofstream(path, std::ios::binary) << text;
    }

    std::filesystem::path folder;
    std::string savedDocDir;
    CScriptedPrompt prompt;
};

TEST_F(ViewDocFileTest, AFileWrittenAndOpenedAgainHoldsTheSameView)
{
    SetNames({{ann, 1}, {bob, 0}, {carl, 1}});
    // The order carl, ann, bob differs from the id order of the map, so the checks after opening
    // show that column and row order is stored apart from the names.
    doc->AddNames(CIDList{carl, ann, bob});
    doc->HideNames(CIDList{bob});
    doc->Data().dayData.layout = true;
    doc->Data().dayData.timeIncrement = 1800;
    doc->Data().plannerData.rangeCode = 16;
    doc->Data().weekData.showWeekends = false;
    doc->Data().monthData.cellWidth = 123.5;
    doc->Data().printSettings.Headers.MainHeader = "Team";
    doc->SetViewKind(ViewDocData::kindWeek);
    doc->SetWindowPlacement(PlacementBytes({44, 0, 1, 0, 0, 0, 0, 5, 6, 700, 500}));
    // A day far in the past, so that it cannot be mistaken for today when the file is opened.
    doc->GetViewDateDoc().SetDate(CDateTime(int64_t{86400} * 12000));
    const std::string path = Path("team.qds");
    ASSERT_TRUE(doc->DoSave(path));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_EQ(PathsSettings[idxDocDir], folder.string());
    // A path was given, so no save dialog is needed.
    EXPECT_TRUE(prompt.saveRequests.empty());

    CViewDoc opened;
    opened.OnOpenDocument(path);
    EXPECT_EQ(opened.GetPathName(), path);
    EXPECT_FALSE(opened.IsModified());
    EXPECT_EQ(opened.Data().names, doc->Data().names);
    ASSERT_EQ(opened.Data().dayData.nameColumns.size(), 3u);
    EXPECT_EQ(opened.Data().dayData.nameColumns[0].nameID, carl);
    EXPECT_EQ(opened.Data().dayData.nameColumns[2].shown, 0);
    EXPECT_EQ(opened.Data().plannerData.nameRows[1].nameID, ann);
    EXPECT_EQ(opened.Data().dayData.timeIncrement, 1800);
    EXPECT_EQ(opened.Data().plannerData.rangeCode, 16);
    EXPECT_FALSE(opened.Data().weekData.showWeekends);
    EXPECT_DOUBLE_EQ(opened.Data().monthData.cellWidth, 123.5);
    EXPECT_EQ(opened.Data().printSettings.Headers.MainHeader, "Team");
    EXPECT_EQ(opened.GetViewKind(), ViewDocData::kindWeek);
    EXPECT_EQ(opened.Data().windowPlacement, doc->Data().windowPlacement);
    // The date is not in the file: an opened view shows today.
    const int64_t now = CDateTime().value;
    EXPECT_EQ(opened.GetViewDateDoc().GetDate().value, now - ((now % 86400) + 86400) % 86400);
    // Saving again gives the same bytes.
    ASSERT_TRUE(opened.DoSave(Path("again.qds")));
    // Equal bytes mean that nothing was lost or altered in reading, and that the file holds
    // nothing of its own path or the time of saving.
    EXPECT_EQ(Contents(Path("again.qds")), Contents(path));
}

TEST_F(ViewDocFileTest, SaveOfAnUntitledDocumentAsksForThePath)
{
    doc->SetModifiedFlag();
    // An empty choice plays the user cancelling the save dialog.
    prompt.saveChoices.push_back(std::nullopt);
    doc->OnFileSave();
    ASSERT_EQ(prompt.saveRequests.size(), 1u);
    const FileSaveRequest& request = prompt.saveRequests[0];
    EXPECT_EQ(request.fileName, "Untitled");
    EXPECT_EQ(request.defaultExtension, "qds");
    EXPECT_EQ(request.filter, "Schedules (*.qds)|*.qds||");
    EXPECT_EQ(request.initialDir, "/somewhere/else");
    EXPECT_TRUE(request.overwritePrompt && request.hideReadOnly && request.pathMustExist);
    // Cancelled: nothing said, nothing written, still modified.
    EXPECT_TRUE(prompt.Questions().empty());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(Files().empty());

    prompt.saveChoices.push_back(Path("chosen.qds"));
    doc->OnFileSaveAs();
    EXPECT_EQ(doc->GetPathName(), Path("chosen.qds"));
    EXPECT_EQ(Files(), (std::vector<std::string>{"chosen.qds"}));
    EXPECT_EQ(PathsSettings[idxDocDir], folder.string());
    // The cancelled attempt left no entry; a path is added only once the file is written.
    EXPECT_EQ(host.recent, (std::vector<std::string>{Path("chosen.qds")}));
    // Save As of a document with a path starts from that path.
    prompt.saveChoices.push_back(std::nullopt);
    doc->OnFileSaveAs();
    EXPECT_EQ(prompt.saveRequests.back().fileName, Path("chosen.qds"));
}

TEST_F(ViewDocFileTest, AFailedSaveSaysSoAndLeavesTheOldFileAsItWas)
{
    // The path is a folder with a file in it: the rename over it fails.
    const std::string path = Path("busy.qds");
    std::filesystem::create_directory(path);
    WriteText(path + "/inside", "kept");
    doc->SetModifiedFlag();
    prompt.saveChoices.push_back(path);
    doc->OnFileSaveAs();
    // Two messages: the first about the document as such, the second about the schedule, each with
    // its own icon.
    ASSERT_EQ(prompt.Questions().size(), 2u);
    EXPECT_EQ(prompt.Questions()[0].text, "Failed to save document.");
    // The mask leaves only the icon bits, so the buttons do not matter here.
    EXPECT_EQ(prompt.Questions()[0].style & MB_ICONMASK, MB_ICONEXCLAMATION);
    EXPECT_EQ(prompt.Questions()[1].text, "Unable to save schedule.");
    EXPECT_EQ(prompt.Questions()[1].style & MB_ICONMASK, MB_ICONSTOP);
    EXPECT_EQ(Contents(path + "/inside"), "kept");
    EXPECT_EQ(Files(), (std::vector<std::string>{"busy.qds"}));  // no temporary file left
    // A failed save leaves the document as it was: still modified, still without a path, and not
    // among the recent files.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), "");
    EXPECT_TRUE(host.recent.empty());
}

TEST_F(ViewDocFileTest, SavingOverAFileKeepsItsMode)
{
    const std::string path = Path("shared.qds");
    WriteText(path, "old");
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(doc->DoSave(path));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits. A save renames a new file over the old one, so the mode
    // has to be carried over to it.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_NE(Contents(path), "old");
    EXPECT_EQ(Files(), (std::vector<std::string>{"shared.qds"}));
}

TEST_F(ViewDocFileTest, ClosingAModifiedDocument)
{
    struct Case {
        const char* name;
        bool autoSave;
        bool hasPath;
        std::vector<int> answers;
        // True lets the close go on, with or without a save; false stops it.
        bool expected;
        size_t questions;
        bool saved;
    };
    const Case cases[] = {
        {"AutoSaveWithAPathSavesSilently", true, true, {}, true, 0, true},
        {"AutoSaveUntitledStillAsks", true, false, {IDNO}, true, 1, false},
        {"NoAutoSaveAsksYes", false, true, {IDYES}, true, 1, true},
        {"NoAutoSaveAsksNo", false, true, {IDNO}, true, 1, false},
        {"Cancel", false, true, {IDCANCEL}, false, 1, false},
        // Yes on an untitled document, then the path dialog cancelled: the
        // close stops.
        {"UntitledYesThenNoPath", false, false, {IDYES}, false, 1, false},
    };
    const int32_t savedAutoSave = OptionsBoolSettings[idxAutoSave];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptionsBoolSettings.Write(idxAutoSave, c.autoSave ? 1 : 0);
        // A prompt of its own for each case, so the number of questions starts at zero.
        CScriptedPrompt answers(c.answers);
        CViewDoc closing;
        // Named after the case, so the file cannot exist yet and finding it later means that the
        // close saved it.
        const std::string path = Path(std::string(c.name) + ".qds");
        if (c.hasPath)
            closing.SetPathName(path);
        closing.SetModifiedFlag();
        EXPECT_EQ(closing.SaveModified(), c.expected);
        ASSERT_EQ(answers.Questions().size(), c.questions);
        if (c.questions > 0) {
            // The question shows the file name without its folder, or "Untitled" when there is no
            // path.
            EXPECT_EQ(answers.Questions()[0].text,
                      "Save changes to " + (c.hasPath ? std::string(c.name) + ".qds" : std::string("Untitled")) + "?");
        }
        EXPECT_EQ(std::filesystem::exists(path), c.saved);
    }
    OptionsBoolSettings.Write(idxAutoSave, savedAutoSave);
}

TEST_F(ViewDocFileTest, AFileThatCannotBeReadOpensNothing)
{
    struct Case {
        const char* name;
        // Built with an explicit length where there are zero bytes, as a plain literal would end
        // at the first of them. The truncated case has seven bytes, one fewer than the case after
        // it.
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"Truncated", std::string("DVDQ\x04\x00\x00", 7), "Unexpected file format."},
        {"UnknownVersion", std::string("DVDQ\x09\x00\x00\x00", 8), "Unexpected file format."},
        {"LegacyVersion11", std::string("\x0B\x00", 2) + std::string(40, '\0'), "Unexpected file format."},
        {"Empty", "", "Unexpected file format."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedPrompt answers;
        const std::string path = Path(std::string(c.name) + ".qds");
        WriteText(path, c.bytes);
        CViewDoc opened;
        // The message comes first and the exception after it, so the caller need not report the
        // failure again.
        EXPECT_THROW(opened.OnOpenDocument(path), CDocumentNotOpened);
        ASSERT_EQ(answers.Questions().size(), 1u);
        EXPECT_EQ(answers.Questions()[0].text, c.message);
        EXPECT_EQ(answers.Questions()[0].style & MB_ICONMASK, MB_ICONEXCLAMATION);
        // The path is not taken over from a file that failed.
        EXPECT_EQ(opened.GetPathName(), "");
    }
    CScriptedPrompt answers;
    CViewDoc opened;
    // A file that is not there gets another message than one with unexpected contents.
    EXPECT_THROW(opened.OnOpenDocument(Path("absent.qds")), CDocumentNotOpened);
    ASSERT_EQ(answers.Questions().size(), 1u);
    EXPECT_EQ(answers.Questions()[0].text, "Failed to open document.");
    EXPECT_TRUE(host.recent.empty());
}

TEST_F(ViewDocFileTest, OpeningChecksForMissingNames)
{
    SetNames({{bob, 1}});
    ASSERT_TRUE(doc->DoSave(Path("one.qds")));
    // Set only after the save; from here on bob is missing from north's list.
    host.fetched["north"] = CIDList{ann};
    CViewDoc opened;
    opened.OnOpenDocument(Path("one.qds"));
    EXPECT_EQ(host.missing, (std::vector<std::vector<std::string>>{{"bob"}}));
    EXPECT_EQ(host.recent, (std::vector<std::string>{Path("one.qds"), Path("one.qds")}));  // saved, then opened
}

// --- the document template ------------------------------------------------------------------

TEST_F(ViewDocFileTest, TheTemplateMakesViewDocumentsForNewAndOpen)
{
    CDocManager documents;
    // The template makes its documents through this function, both for new and for opened ones.
    documents.GetTemplate().SetFactory([] { return std::make_unique<CViewDoc>(); });
    CScheduleDoc* made = documents.NewDocument();
    ASSERT_NE(dynamic_cast<CViewDoc*>(made), nullptr);
    EXPECT_EQ(dynamic_cast<CViewDoc*>(made)->Data().names.size(), 1u);  // the user's own name

    // A refused new document leaves nothing behind.
    host.newDocumentFlag = true;
    host.editAnswer = false;
    // The cancelled names dialog makes OnNewDocument return false. The first document stays in the
    // list and stays active.
    EXPECT_EQ(documents.NewDocument(), nullptr);
    EXPECT_EQ(documents.GetDocuments().size(), 1u);
    EXPECT_EQ(documents.GetActiveDocument(), made);

    // A file that fails is skipped after its message; the next one opens.
    WriteText(Path("bad.qds"), "DVDQ");
    // The fixture's document is used only to write a valid file; it is not one of those counted in
    // documents.
    ASSERT_TRUE(doc->DoSave(Path("good.qds")));
    EXPECT_EQ(documents.OpenDocumentFile(Path("bad.qds")), nullptr);
    CScheduleDoc* good = documents.OpenDocumentFile(Path("good.qds"));
    ASSERT_NE(dynamic_cast<CViewDoc*>(good), nullptr);
    EXPECT_EQ(documents.GetDocuments().size(), 2u);
    // The one message belongs to bad.qds; neither the refused new document nor good.qds caused
    // another.
    EXPECT_EQ(prompt.Questions().size(), 1u);
}

}  // namespace
