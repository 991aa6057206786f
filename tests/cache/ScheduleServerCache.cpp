// The object caches of the data service over a real cache store, and the
// service shared by two workers and the user-interface thread.
#include "cache/ScheduleServerCache.h"

#include "cache/OLEDBImpl.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "model/Category.h"
#include "model/Contact.h"
#include "model/PermissionSlip.h"
#include "settings/Settings.h"
#include "tests/cache/support/ServiceFixture.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/support/TimeUnits.h"

namespace {

class ObjectCacheTest : public ServiceTest {};

TEST_F(ObjectCacheTest, AGetHitHandsOutTheCachedInstanceWithoutReadingTheStore)
{
    const int32_t ann = AddName("ann");
    const int32_t id = AddEvent({ann}, kMonday, kHour);
    service.ClearEventCache();

    TAutoPtr<CScheduleEvent> first;
    first.Reset(service.GetEvent(id));
    ASSERT_NE(first, nullptr);
    // Behind the service's back: a second get that read the store would miss.
    db.Exec("DELETE FROM Attendees; DELETE FROM Events");
    TAutoPtr<CScheduleEvent> second;
    second.Reset(service.GetEvent(id));
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(first->GetRefCount(), 3) << "two callers and the cache";

    service.ClearEventCache();
    EXPECT_EQ(first->GetRefCount(), 2) << "a clear drops only the cache's reference";
    EXPECT_EQ(first->GetID(), id);
    second.Reset(service.GetEvent(id));
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(service.CachedEvents(), 0u) << "a miss caches nothing";
}

// More events than one read of the store takes, with a gone id among them.
TEST_F(ObjectCacheTest, EventsOfManyIdsAreTheCachedInstancesAndTheRestReadTogether)
{
    const int32_t ann = AddName("ann");
    const int32_t bob = AddName("bob");
    std::vector<int32_t> ids;
    for (int i = 0; i < 70; ++i)
        ids.push_back(AddEvent({ann, bob}, kMonday + i * kHour, kHour, "Review " + std::to_string(i)));
    service.ClearEventCache();
    TAutoPtr<CScheduleEvent> held;
    held.Reset(service.GetEvent(ids[65]));
    ASSERT_NE(held, nullptr);
    ids.insert(ids.begin() + 40, 9999);

    std::vector<TAutoPtr<CScheduleEvent>> events;
    service.GetEvents(ids, events);
    ASSERT_EQ(events.size(), ids.size());
    EXPECT_EQ(events[40], nullptr);
    EXPECT_EQ(events[66].get(), held.get()) << "the cached instance";
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == 9999)
            continue;
        ASSERT_NE(events[i], nullptr) << i;
        const int number = static_cast<int>(i < 40 ? i : i - 1);
        EXPECT_EQ(events[i]->GetID(), ids[i]);
        EXPECT_EQ(events[i]->GetInfo().GetTitle(), "Review " + std::to_string(number));
        EXPECT_EQ(events[i]->GetInfo().GetStart(), kMonday + number * kHour);
        EXPECT_EQ(events[i]->GetAttendees().size(), 2u);
        ASSERT_NE(events[i]->GetOwner(), nullptr);
        EXPECT_EQ(events[i]->GetOwner()->GetID(), ann);
    }
    EXPECT_EQ(service.CachedEvents(), 70u);
    // Kept: a get afterwards reads nothing.
    db.Exec("DELETE FROM Attendees; DELETE FROM Events");
    TAutoPtr<CScheduleEvent> again;
    again.Reset(service.GetEvent(ids[0]));
    EXPECT_EQ(again.get(), events[0].get());
}

// A thread's loads reuse the rows of its last: a load of fewer events, or of
// others, holds nothing of the rows read before (titles, attendees).
TEST_F(ObjectCacheTest, EachLoadOfEventsHoldsOnlyItsOwnRows)
{
    const int32_t ann = AddName("ann");
    const int32_t bob = AddName("bob");
    std::vector<int32_t> ids;
    const auto title = [](size_t i) { return std::string(i % 2 ? 1 : 200, static_cast<char>('a' + i % 26)); };
    for (size_t i = 0; i < 90; ++i) {
        const int64_t start = kMonday + static_cast<int64_t>(i) * kHour;
        ids.push_back(i % 3 == 0 ? AddEvent({ann}, start, kHour, title(i)) : AddEvent({ann, bob}, start, kHour, title(i)));
    }
    const auto check = [&](const std::vector<size_t>& which) {
        service.ClearEventCache();
        std::vector<int32_t> wanted;
        for (size_t i : which)
            wanted.push_back(ids[i]);
        std::vector<TAutoPtr<CScheduleEvent>> events;
        service.GetEvents(wanted, events);
        ASSERT_EQ(events.size(), which.size());
        for (size_t k = 0; k < which.size(); ++k) {
            const size_t i = which[k];
            ASSERT_NE(events[k], nullptr) << i;
            EXPECT_EQ(events[k]->GetID(), ids[i]);
            EXPECT_EQ(events[k]->GetInfo().GetTitle(), title(i)) << i;
            EXPECT_EQ(events[k]->GetAttendees().size(), i % 3 == 0 ? 1u : 2u) << i;
        }
    };
    std::vector<size_t> all(ids.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    std::vector<size_t> backwards(all.rbegin(), all.rend());
    for (const std::vector<size_t>& which : {all, std::vector<size_t>{3, 0}, std::vector<size_t>{1, 6, 9, 2},
                                             backwards, std::vector<size_t>{}, std::vector<size_t>{89}, all}) {
        SCOPED_TRACE(which.size());
        check(which);
    }
    // One gone from the store since: nothing of it comes back from the row
    // the last load left.
    service.ClearEventCache();
    std::vector<TAutoPtr<CScheduleEvent>> events;
    service.GetEvents({ids[5], ids[7]}, events);
    db.Exec("DELETE FROM Attendees WHERE EventID = " + std::to_string(ids[7]) +
            "; DELETE FROM Events WHERE EventID = " + std::to_string(ids[7]));
    service.ClearEventCache();
    service.GetEvents({ids[5], ids[7]}, events);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[0], nullptr);
    EXPECT_EQ(events[1], nullptr);
}

// As for events: a loaded contact stays as it is (changes not stored
// included), the others are read together and kept, a gone id is empty and
// an id asked twice is one instance.
TEST_F(ObjectCacheTest, ContactsOfManyIdsAreTheCachedInstancesAndTheRestReadTogether)
{
    const int32_t ann = AddName("ann");
    const int32_t bob = AddName("bob");
    std::vector<int32_t> ids;
    for (int i = 0; i < 3; ++i) {
        TAutoPtr<CContact> contact;
        contact.Reset(testobjects::NewContact(service, i == 1 ? bob : ann));
        contact->LastName = "Stone " + std::to_string(i);
        ASSERT_TRUE(service.AddContact(*contact));
        contact->LinkedEventIDs = CIDList{40 + i, 30};  // stored by an update
        ASSERT_TRUE(service.UpdateContact(*contact));
        ids.push_back(contact->GetID());
    }
    service.ClearContactCache();
    TAutoPtr<CContact> held;
    held.Reset(service.GetContact(ids[2]));
    ASSERT_NE(held, nullptr);
    held->LastName = "not stored";

    std::vector<TAutoPtr<CContact>> contacts;
    service.GetContacts({ids[1], 9999, ids[2], ids[0], ids[1]}, contacts);
    ASSERT_EQ(contacts.size(), 5u);
    EXPECT_EQ(contacts[1], nullptr);
    EXPECT_EQ(contacts[2].get(), held.get()) << "the cached instance";
    EXPECT_EQ(contacts[2]->LastName, "not stored");
    EXPECT_EQ(contacts[4].get(), contacts[0].get());
    ASSERT_NE(contacts[0], nullptr);
    ASSERT_NE(contacts[3], nullptr);
    EXPECT_EQ(contacts[3]->GetID(), ids[0]);
    EXPECT_EQ(contacts[3]->LastName, "Stone 0");
    EXPECT_EQ(contacts[3]->LinkedEventIDs, (CIDList{30, 40}));
    EXPECT_EQ(contacts[0]->LastName, "Stone 1");
    ASSERT_NE(contacts[0]->GetOwner(), nullptr);
    EXPECT_EQ(contacts[0]->GetOwner()->GetID(), bob);
    EXPECT_EQ(contacts[0]->GetCreator(), contacts[0]->GetOwner());
    EXPECT_EQ(contacts[0]->GetModifier(), contacts[0]->GetOwner());
    EXPECT_EQ(service.CachedContacts(), 3u);
    // Kept: a get afterwards reads nothing.
    db.Exec("DELETE FROM LinkedEvents; DELETE FROM Contacts");
    TAutoPtr<CContact> again;
    again.Reset(service.GetContact(ids[0]));
    EXPECT_EQ(again.get(), contacts[3].get());
}

TEST_F(ObjectCacheTest, AddsEnterTheCacheAndRemovesLeaveIt)
{
    const int32_t ann = AddName("ann");
    EXPECT_EQ(service.CachedNames(), 1u);
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent({ann}, kMonday, kHour));
    service.AddEvent(*event);
    TAutoPtr<CScheduleEvent> got;
    got.Reset(service.GetEvent(event->GetID()));
    EXPECT_EQ(got.get(), event.get());

    EXPECT_TRUE(service.RemoveEvent(event->GetID()));
    EXPECT_EQ(service.CachedEvents(), 0u);
    got.Reset(service.GetEvent(event->GetID()));
    EXPECT_EQ(got, nullptr);
    EXPECT_FALSE(service.RemoveEvent(event->GetID()));
}

TEST_F(ObjectCacheTest, ANamesCacheHoldsAHundredAndHoldersOfAnEvictedNameKeepIt)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < 101; ++i)
        ids.push_back(AddName("user" + std::to_string(i)));
    service.ClearNameCache();
    TAutoPtr<CScheduleName> firstHeld;
    firstHeld.Reset(service.GetName(ids[0]));
    for (size_t i = 1; i < ids.size(); ++i) {
        TAutoPtr<CScheduleName> name;
        name.Reset(service.GetName(ids[i]));
    }
    EXPECT_EQ(service.CachedNames(), 100u);
    // All had one look-up: the first in id order went.
    EXPECT_EQ(firstHeld->GetRefCount(), 1);
    EXPECT_STREQ(firstHeld->GetUser().GetName(), "user0");
}

// Loading events reads their owners', editors' and attendees' names together
// and keeps them, as many as the names cache has room for: a full cache
// keeps the names it held.
TEST_F(ObjectCacheTest, EventsBringTheirNamesAlongAsFarAsTheNamesCacheHasRoom)
{
    const int32_t ann = AddName("ann");
    const int32_t bob = AddName("bob");
    const int32_t cy = AddName("cy");
    std::vector<int32_t> ids{AddEvent({ann, bob}, kMonday, kHour), AddEvent({cy}, kMonday + kHour, kHour)};
    service.ClearNameCache();
    service.ClearEventCache();
    std::vector<TAutoPtr<CScheduleEvent>> events;
    service.GetEvents(ids, events);
    EXPECT_EQ(service.CachedNames(), 3u);
    // Kept: the names read nothing more.
    db.Exec("DELETE FROM GroupMembers; DELETE FROM Resources");
    for (int32_t id : {ann, bob, cy}) {
        TAutoPtr<CScheduleName> name;
        name.Reset(service.GetName(id));
        EXPECT_NE(name, nullptr) << id;
    }
    EXPECT_EQ(events[0]->GetNamesText(), "ann, bob");

    // Asked for ahead by a view: an id the store lacks is left out.
    const int32_t dee = AddName("dee");
    service.ClearNameCache();
    service.PreloadNames({dee, 9999});
    EXPECT_EQ(service.CachedNames(), 1u);

    std::vector<int32_t> many;
    for (int i = 0; i < 105; ++i)
        many.push_back(AddName("user" + std::to_string(i)));
    service.ClearNameCache();
    for (size_t i = 0; i < 99; ++i) {
        TAutoPtr<CScheduleName> name;
        name.Reset(service.GetName(many[i]));
    }
    service.PreloadNames(many);
    EXPECT_EQ(service.CachedNames(), 100u);
    for (size_t i = 0; i < 100; ++i) {
        TAutoPtr<CScheduleName> name;
        name.Reset(service.GetName(many[i]));
    }
    EXPECT_EQ(service.CachedNames(), 100u);
    db.Exec("DELETE FROM Resources WHERE ResourceID = " + std::to_string(many[0]));
    TAutoPtr<CScheduleName> first;
    first.Reset(service.GetName(many[0]));
    EXPECT_NE(first, nullptr) << "still held: the preload made room by dropping none";
}

TEST_F(ObjectCacheTest, ARefusedPermissionIsNotCached)
{
    AddName("ann");
    TAutoPtr<CPermissionSlip> slip;
    slip.Reset(new CPermissionSlip(CUser("ann", "north"), CUser("nobody", "north")));
    EXPECT_FALSE(service.AddPermission(*slip)) << "the grantee has no name in the cache";
    EXPECT_EQ(service.CachedPermissions(), 0u);
    EXPECT_EQ(slip->GetRefCount(), 1);
}

TEST_F(ObjectCacheTest, RemovingAServerEmptiesEveryCacheAndAnUnknownOneNone)
{
    const int32_t ann = AddName("ann");
    AddEvent({ann}, kMonday, kHour);
    TAutoPtr<CCategory> category;
    category.Reset(new CCategory());
    service.AddCategory(*category);
    ASSERT_GT(service.CachedNames() + service.CachedEvents() + service.CachedCategories(), 2u);
    const size_t names = service.CachedNames();

    EXPECT_FALSE(service.RemoveServer(9999));
    EXPECT_EQ(service.CachedNames(), names);

    const int32_t south = AddServer("south");
    EXPECT_TRUE(service.RemoveServer(south));
    EXPECT_EQ(service.CachedNames(), 0u);
    EXPECT_EQ(service.CachedEvents(), 0u);
    EXPECT_EQ(service.CachedPermissions(), 0u);
    EXPECT_EQ(service.CachedContacts(), 0u);
    EXPECT_EQ(service.CachedCategories(), 0u);
    EXPECT_EQ(category->GetRefCount(), 1);
}

// Two workers and the user-interface thread read every event and name through
// the caches while each changes its own event, stores reconcile states and
// clears the caches now and then. Nothing may deadlock, every change notice
// arrives, and the last change of each event is what the cache holds.
TEST_F(ObjectCacheTest, WorkersAndTheInterfaceThreadShareTheCaches)
{
    constexpr int kThreads = 3;
    const int32_t ann = AddName("ann");
    const int32_t bob = AddName("bob");
    std::vector<int32_t> events;
    for (int i = 0; i < kThreads; ++i)
        events.push_back(AddEvent({ann, bob}, kMonday + i * kHour, kHour, "start"));
    ForgetMessages();

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    int updates[kThreads] = {};
    auto readAll = [&] {
        for (int32_t id : events) {
            TAutoPtr<CScheduleEvent> event;
            event.Reset(service.GetEvent(id));
            if (event == nullptr || event->GetID() != id || event->GetOwner() == nullptr)
                ++failures;
        }
        for (int32_t id : {ann, bob}) {
            TAutoPtr<CScheduleName> name;
            name.Reset(service.GetName(id));
            if (name == nullptr)
                ++failures;
        }
    };
    auto work = [&](int self) {
        for (int round = 0; !stop.load(); ++round) {
            try {
                readAll();
                // Only this thread changes its own event: the objects
                // themselves are not guarded, the caches and store are.
                TAutoPtr<CScheduleEvent> mine;
                mine.Reset(service.GetEvent(events[self]));
                mine->GetInfo().SetTitle("round " + std::to_string(round));
                service.UpdateEvent(*mine);
                ++updates[self];
                service.SetEventReconciled(*mine, RS_Changed);
                if (round % 7 == self)
                    service.ClearEventCache();
                if (round % 11 == self)
                    service.ClearNameCache();
            } catch (const std::exception&) {
                ++failures;
            }
        }
    };

    std::thread first(work, 1);
    std::thread second(work, 2);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
        readAll();
        TAutoPtr<CScheduleEvent> mine;
        mine.Reset(service.GetEvent(events[0]));
        mine->GetInfo().SetTitle("round " + std::to_string(round));
        service.UpdateEvent(*mine);
        ++updates[0];
        queue.Pump();  // the views take their notices while the workers go on
    }
    stop = true;
    first.join();
    second.join();
    Pump();

    EXPECT_EQ(failures.load(), 0);
    for (int i = 0; i < kThreads; ++i)
        EXPECT_GT(updates[i], 0) << "thread " << i << " never got through";
    int changed[kThreads] = {};
    for (const PostedMessage& notice : firstView.Received()) {
        ASSERT_EQ(notice.name, "QD_ObjectChanged");
        ASSERT_EQ(notice.wParam, static_cast<WPARAM>(DBOT_Event));
        for (int i = 0; i < kThreads; ++i)
            changed[i] += notice.lParam == events[i] ? 1 : 0;
    }
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(changed[i], updates[i]) << "one notice per change of event " << i;
        service.ClearEventCache();
        TAutoPtr<CScheduleEvent> stored;
        stored.Reset(service.GetEvent(events[i]));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->GetInfo().GetTitle(), "round " + std::to_string(updates[i] - 1)) << "event " << i;
    }
}

// No event or contact instance is shared between threads: another thread
// gets instances of its own, and a store on either side drops the id from
// the other's cache. What a worker stores on its own (state, revision)
// reaches an instance the service's thread still holds.
TEST_F(ObjectCacheTest, AnotherThreadGetsInstancesOfItsOwnAndStoresDropTheOthersCopies)
{
    const int32_t ann = AddName("ann");
    const int32_t id = AddEvent({ann}, kMonday, kHour, "start");
    TAutoPtr<CContact> contact;
    contact.Reset(testobjects::NewContact(service, ann));
    service.AddContact(*contact);
    TAutoPtr<CScheduleEvent> held;
    held.Reset(service.GetEvent(id));
    ASSERT_NE(held, nullptr);

    // Runs body on a thread of its own and waits for it.
    auto onWorker = [](auto body) { std::thread(body).join(); };
    TAutoPtr<CScheduleEvent> workers;
    TAutoPtr<CContact> workersContact;
    bool takenOver = false;
    onWorker([&] {
        workers.Reset(service.GetEvent(id));
        TAutoPtr<CScheduleEvent> again;
        again.Reset(service.GetEvent(id));
        EXPECT_EQ(again.get(), workers.get()) << "a thread keeps its own instances";
        workersContact.Reset(service.GetContact(contact->GetID()));
    });
    ASSERT_NE(workers, nullptr);
    EXPECT_NE(workers.get(), held.get());
    EXPECT_EQ(workers->GetInfo().GetTitle(), "start");
    ASSERT_NE(workersContact, nullptr);
    EXPECT_NE(workersContact.get(), contact.get());

    onWorker([&] {
        service.SetEventReconciled(*workers, RS_Changed);
        TAutoPtr<CScheduleEvent> revisionOnly;
        revisionOnly.Reset(new CScheduleEvent());
        revisionOnly->SetID(id);
        revisionOnly->GetInfo().SetRevision(7);
        revisionOnly->SetStoreMode(CScheduleEvent::SM_Revision);
        service.UpdateEvent(*revisionOnly);
        workersContact->Revision = 9;
        workersContact->UpdateMode = CContact::UM_Revision;
        service.UpdateContact(*workersContact);
        service.SetContactReconciled(*workersContact, RS_InStep);
        takenOver = contact->Revision == 9 && contact->Reconciled == RS_InStep;
        workersContact->FirstName = "Stored elsewhere";
        workersContact->UpdateMode = CContact::UM_Full;
        service.UpdateContact(*workersContact);
    });
    // State and revision were set on this thread's instances, which stay
    // (until the full store of the contact).
    EXPECT_TRUE(takenOver);
    EXPECT_EQ(held->GetReconcileState(), RS_Changed);
    EXPECT_EQ(held->GetInfo().GetRevision(), 7);
    TAutoPtr<CScheduleEvent> fresh;
    fresh.Reset(service.GetEvent(id));
    EXPECT_EQ(fresh.get(), held.get());
    // A full store of the worker's instance drops it.
    onWorker([&] {
        workers->GetInfo().SetTitle("stored elsewhere");
        workers->SetStoreMode(CScheduleEvent::SM_FullSilent);
        service.UpdateEvent(*workers);
    });
    fresh.Reset(service.GetEvent(id));
    EXPECT_NE(fresh.get(), held.get());
    EXPECT_EQ(fresh->GetInfo().GetTitle(), "stored elsewhere");
    TAutoPtr<CContact> freshContact;
    freshContact.Reset(service.GetContact(contact->GetID()));
    EXPECT_NE(freshContact.get(), contact.get());
    EXPECT_EQ(freshContact->FirstName, "Stored elsewhere");

    // The other way round: the worker reads what this thread stored.
    fresh->GetInfo().SetTitle("edited");
    fresh->SetStoreMode(CScheduleEvent::SM_Full);
    service.UpdateEvent(*fresh);
    onWorker([&] {
        TAutoPtr<CScheduleEvent> now;
        now.Reset(service.GetEvent(id));
        EXPECT_NE(now.get(), workers.get());
        EXPECT_EQ(now->GetInfo().GetTitle(), "edited");
    });
}

// A thread that stores through another instance of an event (a worker's
// copy): its own cached instance takes over a state or revision stored on
// its own, and a full store drops it, on the interface thread as on a worker.
TEST_F(ObjectCacheTest, AThreadsOwnInstanceFollowsWhatItStoresThroughAnother)
{
    const int32_t ann = AddName("ann");
    const int32_t id = AddEvent({ann}, kMonday, kHour, "start");
    auto check = [&](const std::string& title) {
        TAutoPtr<CScheduleEvent> mine;
        mine.Reset(service.GetEvent(id));
        ASSERT_NE(mine, nullptr);
        const int32_t revision = mine->GetInfo().GetRevision();
        TAutoPtr<CScheduleEvent> other;
        other.Reset(new CScheduleEvent());
        other->CopyFrom(*mine);
        other->SetID(id);
        service.SetEventReconciled(*other, RS_Changed);
        other->GetInfo().SetRevision(revision + 5);
        other->SetStoreMode(CScheduleEvent::SM_Revision);
        service.UpdateEvent(*other);
        TAutoPtr<CScheduleEvent> again;
        again.Reset(service.GetEvent(id));
        EXPECT_EQ(again.get(), mine.get());
        EXPECT_EQ(mine->GetReconcileState(), RS_Changed);
        EXPECT_EQ(mine->GetInfo().GetRevision(), revision + 5);

        other->GetInfo().SetTitle(title);
        other->SetStoreMode(CScheduleEvent::SM_Full);
        service.UpdateEvent(*other);
        again.Reset(service.GetEvent(id));
        EXPECT_EQ(again->GetInfo().GetTitle(), title);
    };
    check("from the interface thread");
    std::thread(check, "from a worker").join();
}

// The servers still to be told about an event's change are one list for
// every thread's instance, which a load does not make again: each thread
// takes its server off, and of threads doing so at once exactly one finds
// none left.
TEST_F(ObjectCacheTest, EveryThreadsInstanceSharesOneListOfServersToSend)
{
    const std::vector<std::string> servers = {"north", "south", "east", "west"};
    TAutoPtr<CScheduleEvent> held;
    held.Reset(NewEvent({AddName("ann", "north"), AddName("bob", "south"), AddName("cy", "east"),
                         AddName("di", "west")},
                        kMonday, kHour));
    service.AddEvent(*held);
    const int32_t id = held->GetID();

    held->CollectServerNames();
    std::thread([&] {
        TAutoPtr<CScheduleEvent> own;
        own.Reset(service.GetEvent(id));
        EXPECT_NE(own.get(), held.get());
        EXPECT_EQ(own->GetServersToSend(), servers);
        EXPECT_FALSE(own->RemoveServerName("north"));
    }).join();
    service.ClearEventCache();
    TAutoPtr<CScheduleEvent> reloaded;
    reloaded.Reset(service.GetEvent(id));
    EXPECT_EQ(reloaded->GetServersToSend(), (std::vector<std::string>{"south", "east", "west"}));

    for (int round = 0; round < 50; ++round) {
        reloaded->CollectServerNames();
        std::atomic<int> ready{0};
        std::atomic<int> lastOnes{0};
        std::vector<std::thread> workers;
        for (const std::string& server : servers)
            workers.emplace_back([&, server] {
                TAutoPtr<CScheduleEvent> own;
                own.Reset(service.GetEvent(id));
                ++ready;
                while (ready.load() < static_cast<int>(servers.size()))
                    std::this_thread::yield();
                if (own->RemoveServerName(server))
                    ++lastOnes;
            });
        for (std::thread& worker : workers)
            worker.join();
        ASSERT_EQ(lastOnes.load(), 1) << "round " << round;
        EXPECT_TRUE(reloaded->GetServersToSend().empty());
    }
}

// The instances a thread got leave with it: the next thread to make a cache
// of its own drops those of threads that ended (whose id it may have taken).
TEST_F(ObjectCacheTest, TheInstancesOfAnEndedThreadAreReleased)
{
    const int32_t id = AddEvent({AddName("ann")}, kMonday, kHour);
    TAutoPtr<CScheduleEvent> kept;
    std::thread([&] { kept.Reset(service.GetEvent(id)); }).join();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetRefCount(), 2);  // and its thread's cache
    std::thread([&] {
        TAutoPtr<CScheduleEvent> own;
        own.Reset(service.GetEvent(id));
        EXPECT_NE(own.get(), kept.get());
    }).join();
    EXPECT_EQ(kept->GetRefCount(), 1);
}

// A batch of stores is one transaction: its notices wait for the COMMIT, and
// when that fails nothing of the batch stays, in the store or the caches.
TEST_F(ObjectCacheTest, ABatchPostsItsNoticesOnlyOnceItIsKept)
{
    const int32_t ann = AddName("ann");
    const int32_t kept = AddEvent({ann}, kMonday, kHour, "Planning");
    ForgetMessages();
    int32_t first = 0;
    int32_t second = 0;
    {
        const auto batch = service.BeginStoreBatch(DBOT_Event);
        first = AddEvent({ann}, kMonday + kHour, kHour);
        second = AddEvent({ann}, kMonday + 2 * kHour, kHour);
        Pump();
        EXPECT_TRUE(Notices().empty());
        batch->Commit();
    }
    Pump();
    EXPECT_EQ(Notices(), (std::vector<PostedMessage>{{"QD_ObjectAdded", DBOT_Event, first},
                                                     {"QD_ObjectAdded", DBOT_Event, second}}));

    // Not kept: an add and an update go, then a store fails or the COMMIT.
    db.Exec("CREATE TRIGGER refuse BEFORE INSERT ON Events WHEN NEW.EventName = 'refused' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    for (const bool storeFails : {true, false}) {
        SCOPED_TRACE(storeFails ? "a store fails" : "the COMMIT fails");
        ForgetMessages();
        const size_t cached = service.CachedEvents();
        int32_t added = 0;
        {
            const auto batch = service.BeginStoreBatch(DBOT_Event);
            added = AddEvent({ann}, kMonday + 3 * kHour, kHour);
            TAutoPtr<CScheduleEvent> changed;
            changed.Reset(service.GetEvent(kept));
            changed->GetInfo().SetTitle("Changed");
            service.UpdateEvent(*changed);
            if (storeFails)
                EXPECT_THROW(AddEvent({ann}, kMonday + 4 * kHour, kHour, "refused"), std::runtime_error);
            else
                dynamic_cast<COLEDBImpl&>(service.GetStore()).GetDataSource().InjectCommitFailure();
            EXPECT_THROW(batch->Commit(), std::runtime_error);
        }
        Pump();
        EXPECT_TRUE(Notices().empty());
        EXPECT_EQ(service.CachedEvents(), cached - 1) << "the added event and the changed one left the cache";
        TAutoPtr<CScheduleEvent> gone;
        gone.Reset(service.GetEvent(added));
        EXPECT_EQ(gone, nullptr);
        TAutoPtr<CScheduleEvent> reloaded;
        reloaded.Reset(service.GetEvent(kept));
        ASSERT_NE(reloaded, nullptr);
        EXPECT_EQ(reloaded->GetInfo().GetTitle(), "Planning") << "the changed copy left the cache";
        EXPECT_EQ(db.Int("SELECT COUNT(*) FROM Events"), 3);
    }
}

// Workers store batches of events and of contacts while the interface thread
// reads events, names and contacts through the caches: the batches take the
// kind's lock, the names lock and the store's in the written order, so
// nothing deadlocks and every batch is kept.
TEST_F(ObjectCacheTest, BatchesBesideReadersKeepTheLockOrder)
{
    constexpr int kRounds = 20;
    const int32_t ann = AddName("ann");
    const int32_t shared = AddEvent({ann}, kMonday, kHour);
    TAutoPtr<CContact> contact;
    contact.Reset(AddContact(ann));
    const int32_t contactID = contact->GetID();
    std::atomic<int> failures{0};
    std::atomic<int> running{2};
    std::thread events([&] {
        for (int round = 0; round < kRounds; ++round) {
            try {
                CFetchedDataScope fetched;
                const auto batch = service.BeginStoreBatch(DBOT_Event);
                for (int i = 0; i < 5; ++i) {
                    TAutoPtr<CScheduleEvent> event;
                    event.Reset(NewEvent({ann}, kMonday + (round * 5 + i + 1) * kHour, kHour));
                    event->SetStoreMode(CScheduleEvent::SM_FullSilent);
                    service.AddEvent(*event);
                }
                TAutoPtr<CScheduleEvent> event;
                event.Reset(service.GetEvent(shared));
                batch->Commit();
            } catch (const std::exception&) {
                ++failures;
            }
        }
        --running;
    });
    std::thread contacts([&] {
        for (int round = 0; round < kRounds; ++round) {
            try {
                CFetchedDataScope fetched;
                const auto batch = service.BeginStoreBatch(DBOT_Contact);
                TAutoPtr<CContact> got;
                got.Reset(service.GetContact(contactID));
                service.UpdateContact(*got);
                batch->Commit();
            } catch (const std::exception&) {
                ++failures;
            }
        }
        --running;
    });
    while (running.load() > 0) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service.GetEvent(shared));
        TAutoPtr<CScheduleName> name;
        name.Reset(service.FindOrCreateName("ann", "north", CScheduleName::kKindPerson, false, false));
        TAutoPtr<CContact> got;
        got.Reset(service.GetContact(contactID));
        if (event == nullptr || name == nullptr || got == nullptr)
            ++failures;
        queue.Pump();
    }
    events.join();
    contacts.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM Events"), 1 + 5 * kRounds);
}

}  // namespace
