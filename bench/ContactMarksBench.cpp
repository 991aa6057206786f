// The contacts window's Mark All and Unmark All in a started client, offline
// and offscreen, with the list following the store's notices, against the
// raw side: a SQL read of the same rows, then an update of their Marked
// column in one transaction (both ways). On 5,000 and on 500 listed
// contacts. Then the export of 5,000 found contacts (Main page data) as a
// user meets it, the Find that makes the found set (loading each contact)
// and the export together, and the export of the same contacts with none of
// them loaded, each against the raw SQL read of the same rows joined into
// the same lines; all write the text to a file. Wall time, min / median of
// five runs. Goals (of the medians): the marks within 10x of the raw side,
// their 5,000 : 500 ratio at most 12, each export within 4x. A missed goal
// fails the program.
//
// The client starts through the contacts tests' fixture, so the program is a
// GoogleTest one: each size is a test, and main prints the figures after.
#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "cache/ScheduleServer.h"
#include "contacts/ContactExport.h"
#include "contacts/ContactQuendraListCtrl.h"
#include "contacts/ContactSearch.h"
#include "contacts/ContactsDoc.h"
#include "contacts/ContactsFrame.h"
#include "contacts/ContactQuendraView.h"
#include "model/DateTime.h"
#include "model/ScheduleEvent.h"
#include "platform/AtomicFile.h"
#include "platform/db/DataSource.h"
#include "res/StringTable.h"
#include "settings/Settings.h"
#include "tests/contacts/support/ContactsFixture.h"

namespace {

constexpr int kLarge = 5'000;
constexpr int kSmall = 500;
constexpr int kRuns = 5;

struct MarkFigures {
    Timing marks;
    Timing raw;
};
MarkFigures g_large;
MarkFigures g_small;
Timing g_export;
Timing g_coldExport;
Timing g_rawExport;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

sqlite3_stmt* Prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
        std::abort();
    }
    return statement;
}

void Exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
}

// The raw side of one Mark All or Unmark All: every column of the owner's
// contacts read, then their Marked column set in one transaction.
void RawMarks(sqlite3* db, int32_t ownerID, bool marked)
{
    std::vector<int32_t> ids;
    sqlite3_stmt* read = Prepare(db, "SELECT * FROM Contacts WHERE OwnerID = ?");
    sqlite3_bind_int(read, 1, ownerID);
    size_t bytes = 0;
    while (sqlite3_step(read) == SQLITE_ROW) {
        ids.push_back(sqlite3_column_int(read, 0));
        for (int column = 1; column < sqlite3_column_count(read); ++column)
            if (sqlite3_column_text(read, column) != nullptr)
                bytes += static_cast<size_t>(sqlite3_column_bytes(read, column));
    }
    sqlite3_finalize(read);
    if (bytes == 0)
        std::abort();
    Exec(db, "BEGIN");
    sqlite3_stmt* update = Prepare(db, "UPDATE Contacts SET Marked = ? WHERE ContactID = ?");
    for (const int32_t id : ids) {
        sqlite3_bind_int(update, 1, marked ? 1 : 0);
        sqlite3_bind_int(update, 2, id);
        Step(update);
        sqlite3_reset(update);
    }
    sqlite3_finalize(update);
    Exec(db, "COMMIT");
}

// The raw side of the export: the Main page columns of the owner's contacts
// in contact id order, joined into the export's lines, then written.
void RawExport(sqlite3* db, int32_t ownerID, const std::filesystem::path& file)
{
    sqlite3_stmt* read =
        Prepare(db,
                "SELECT Salutation, FirstName, MiddleInitial, LastName, Title, CompanyName, Address1, Address2, City, "
                "State, Country, Zipcode, Private, BusinessPh, HomePh, Fax, MobilePh, Email, Status, CategoryID, "
                "ContactDate, Notes FROM Contacts WHERE OwnerID = ? ORDER BY ContactID");
    sqlite3_bind_int(read, 1, ownerID);
    const std::string none = LoadStringResource(kNoneItemText);
    std::string text = LoadStringResource(33503) + "\r\n";
    const auto column = [read](int index) {
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(read, index));
        return value != nullptr ? std::string(value) : std::string();
    };
    const auto joined = [&column](int first, int last) {
        std::string out;
        for (int index = first; index <= last; ++index) {
            std::string part = column(index);
            if (part.empty())
                continue;
            if (!out.empty())
                out += ' ';
            out += part;
        }
        return out;
    };
    while (sqlite3_step(read) == SQLITE_ROW) {
        std::string line;
        const auto plain = [&line](const std::string& value) {
            line += PlainExportField(value);
            line += '\t';
        };
        plain(joined(0, 3));
        plain(column(4));
        plain(column(5));
        plain(joined(6, 7));
        for (int index = 8; index <= 11; ++index)
            plain(column(index));
        plain(sqlite3_column_int(read, 12) != 0 ? "Yes" : "No");
        for (int index = 13; index <= 18; ++index)
            plain(column(index));
        plain(none);  // every bench contact is without a category
        const auto date = static_cast<int64_t>(sqlite3_column_double(read, 20));
        plain(date != 0 ? CDateTime(UtcToLocalSeconds(date)).FormatLongDate() : std::string());  // 0: no date
        line += QuoteExportField(column(21));
        line += "\r\n";
        text += line;
    }
    sqlite3_finalize(read);
    if (!WriteFileAtomically(file, text))
        std::abort();
}

// A client started offline as ann, with count contacts of hers stored and
// the contacts window open on them.
class ContactMarksBench : public ContactsTest {
protected:
    ContactMarksBench() { EXPECT_TRUE(StartOffline()); }
    ~ContactMarksBench() override
    {
        if (contacts != nullptr && contacts->GetFrame() != nullptr)
            contacts->GetFrame()->close();
        Pump();
        std::filesystem::remove(ContactsStatePath());
    }

    void StoreContacts(int count)
    {
        std::unique_ptr<CStoreBatch> batch = service->BeginStoreBatch(DBOT_Contact);
        for (int i = 0; i < count; ++i) {
            TAutoPtr<CContact> contact = MakeContact("");
            FillBenchContact(*contact, i, count);
            contact->Address1 = std::to_string(i) + " Main Street";
            contact->BusinessPh = "555-01" + std::to_string(10 + i % 90);
            if (i % 7 == 0)
                contact->Notes = "Met at the fair,\r\n\"follow up\" in spring";
            ASSERT_TRUE(service->AddContact(*contact));
        }
        batch->Commit();
        Pump();
    }

    CContactQuendraFrame* OpenWindow(int count)
    {
        contacts->OpenContactsWindow(true);
        Pump();
        CContactQuendraFrame* frame = contacts->GetFrame();
        if (frame == nullptr)
            return nullptr;
        CContactQuendraListCtrl& list = frame->GetView()->ListPane();
        return PumpUntil([&] { return list.GetRowCount() == count; }) ? frame : nullptr;
    }

    size_t MarkedCount()
    {
        CIDList names{ann->GetID()}, ids;
        service->GetMarkedPublicContactIDs(names, ids);
        return ids.size();
    }

    // Mark All then Unmark All through the router, with every notice the
    // store posts delivered before the clock stops.
    double MarkAndUnmark(CCommandRouter& router, size_t count)
    {
        const auto started = std::chrono::steady_clock::now();
        router.Execute(contactcmd::kMarkAll);
        Pump();
        const size_t marked = MarkedCount();
        router.Execute(contactcmd::kUnmarkAll);
        Pump();
        const double seconds = Seconds(started);
        EXPECT_EQ(marked, count);
        EXPECT_EQ(MarkedCount(), 0u);
        return seconds;
    }

    template <typename Body>
    Timing MedianRawSeconds(const Body& body)
    {
        CDataSource ds;
        if (FAILED(ds.Open(OLEDBStringSettings[idxOLEDBDBPath], OLEDBStringSettings[idxOLEDBDBKey])))
            std::abort();
        std::vector<double> runs;
        for (int run = 0; run < kRuns; ++run) {
            const auto started = std::chrono::steady_clock::now();
            body(ds.Handle());
            runs.push_back(Seconds(started));
        }
        return SecondsOf(runs);
    }

    MarkFigures MeasureMarks(int count)
    {
        StoreContacts(count);
        CContactQuendraFrame* frame = OpenWindow(count);
        if (frame == nullptr) {
            ADD_FAILURE() << "the list did not show the contacts";
            return {};
        }
        MarkFigures figures;
        std::vector<double> runs;
        for (int run = 0; run < kRuns; ++run)
            runs.push_back(MarkAndUnmark(frame->GetRouter(), static_cast<size_t>(count)));
        figures.marks = SecondsOf(runs);
        const int32_t owner = ann->GetID();
        figures.raw = MedianRawSeconds([owner](sqlite3* db) {
            RawMarks(db, owner, true);
            RawMarks(db, owner, false);
        });
        return figures;
    }
};

// Runs first: what starts once per process (fonts, the locale's patterns)
// is warm for the measured sizes.
TEST_F(ContactMarksBench, WarmUp)
{
    MeasureMarks(kSmall);
}

TEST_F(ContactMarksBench, MarksOfFiveHundred)
{
    g_small = MeasureMarks(kSmall);
}

TEST_F(ContactMarksBench, MarksOfFiveThousandAndTheirExport)
{
    g_large = MeasureMarks(kLarge);
    CIDList ids;
    contacts->GetFrame()->GetView()->ListPane().CollectListedContactIDs(ids, true);
    ASSERT_EQ(ids.size(), static_cast<size_t>(kLarge));
    const std::filesystem::path file = TempFile("contacts-export.txt");
    const std::filesystem::path rawFile = TempFile("contacts-export-raw.txt");
    // The export as a user meets it: a Find over the owner's contacts (which
    // loads each candidate) and then the export of the found set, with the
    // contacts unloaded before; the raw side reads the rows once too. Then,
    // for the export with nothing loaded, the same ids exported straight
    // after the contacts were unloaded.
    ContactFindCriteria everyone;
    everyone.fieldCode = 1;
    everyone.compareCode = 0;
    ContactSearchNames names;
    names.owners = CIDList{ann->GetID()};
    const auto exportSeconds = [&](bool afterFind) {
        std::vector<double> runs;
        for (int run = 0; run < kRuns; ++run) {
            service->ClearContactCache();
            const auto started = std::chrono::steady_clock::now();
            CIDList found = ids;
            if (afterFind)
                found = SearchContacts(*service, everyone, names, {});
            EXPECT_EQ(found.size(), ids.size());
            EXPECT_TRUE(WriteFileAtomically(file, BuildContactExport(*service, "south", found, false)));
            runs.push_back(Seconds(started));
        }
        return SecondsOf(runs);
    };
    g_export = exportSeconds(true);
    g_coldExport = exportSeconds(false);
    const int32_t owner = ann->GetID();
    g_rawExport = MedianRawSeconds([&](sqlite3* db) { RawExport(db, owner, rawFile); });
    // The same lines on both sides, or the comparison says nothing.
    EXPECT_EQ(std::filesystem::file_size(file), std::filesystem::file_size(rawFile));
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    if (RUN_ALL_TESTS() != 0)
        return 1;
    bool met = true;
    const auto report = [&met](const char* what, double figure, double goal) {
        std::printf("%s: %.2f (goal %.0f)%s\n", what, figure, goal, figure <= goal ? "" : " MISSED");
        met = met && figure <= goal;
    };
    std::printf("Mark All + Unmark All, %d contacts: %s, raw %s\n", kLarge, g_large.marks.Ms().c_str(),
                g_large.raw.Ms().c_str());
    std::printf("Mark All + Unmark All, %d contacts: %s, raw %s\n", kSmall, g_small.marks.Ms().c_str(),
                g_small.raw.Ms().c_str());
    report("marks against raw, 5,000", g_large.marks / g_large.raw, 10);
    report("marks against raw, 500", g_small.marks / g_small.raw, 10);
    report("marks 5,000 : 500", g_large.marks / g_small.marks, 12);
    std::printf("Find and export of %d contacts: %s, raw read and lines %s\n", kLarge, g_export.Ms().c_str(),
                g_rawExport.Ms().c_str());
    std::printf("export of %d contacts none of which is loaded: %s\n", kLarge, g_coldExport.Ms().c_str());
    report("Find and export against raw", g_export / g_rawExport, 4);
    report("export, nothing loaded, against raw", g_coldExport / g_rawExport, 4);
    return met ? 0 : 1;
}
