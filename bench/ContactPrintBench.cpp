// Contact printing on a cache of 20,000 contacts:
// - the address book's print list (load, sort) and page count of 2,000 and
//   of 20,000 contacts (goal: the ratio at most 15);
// - the detailed report of 300 contacts, each with 10 linked events in the
//   range and 30 lines of notes, laid out, recorded and played into a
//   300-dpi PDF writer, beside the raw SQL that reads the same event rows
//   (each linked event with its attendees and exceptions) plus a bare
//   QPainter that draws the same texts and lines into the same kind of
//   writer (goal: within 2x). Each report sample starts with the service's
//   events unloaded, so both sides read those rows from the file; the
//   contacts (whose links this cache keeps in memory only) stay loaded.
// Each figure is the min / median of several samples of thread CPU time,
// the two sides of a ratio in turns, the goals read against the medians; a
// missed goal fails the program. The address book's sizes were measured one
// after the other, the 2,000 list (about a millisecond) once a sample and
// warm in the processor's caches: 11.3 / 18.7 / 9.2 in three runs on one
// core, the other cores building; in turns, repeated to 20 ms, but warm,
// 14.9 / 14.1 / 15.2 (the cache's size, not the code, grew); each run with
// the caches cleared, 11.2 / 11.1 / 12.4.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QPainter>
#include <QPdfWriter>

#include <sqlcipher/sqlite3.h>

#include "bench/BenchSupport.h"
#include "bench/GridScene.h"
#include "bench/ViewBench.h"
#include "contacts/ContactPrint.h"
#include "contacts/DetailedContactReport.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/ScheduleName.h"
#include "platform/Messages.h"
#include "platform/ui/PrintJob.h"
#include "platform/ui/RecordedPage.h"

namespace {

constexpr int kContacts = 20'000;
constexpr int kReportContacts = 300;
constexpr int kLinkedEvents = 10;
constexpr int kNotesLines = 30;
constexpr int kBenchDpi = 300;
constexpr int kSamples = 5;

// The raw side of the detailed report's reading: each linked event's row
// with its attendees and exceptions, through prepared statements (the
// contacts themselves are loaded on both sides). The event rows read.
size_t ReadLinkedEventRows(sqlite3* db, const std::vector<int32_t>& eventIDs)
{
    sqlite3_stmt* event = nullptr;
    sqlite3_stmt* attendees = nullptr;
    sqlite3_stmt* excepts = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT * FROM Events WHERE EventID = ?", -1, &event, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT * FROM Attendees WHERE EventID = ?", -1, &attendees, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT * FROM RecurringExceptions WHERE EventID = ?", -1, &excepts, nullptr) !=
            SQLITE_OK)
        std::abort();
    size_t rows = 0;
    int64_t sink = 0;
    for (int32_t id : eventIDs)
        for (sqlite3_stmt* statement : {event, attendees, excepts}) {
            sqlite3_bind_int(statement, 1, id);
            while (sqlite3_step(statement) == SQLITE_ROW) {
                if (statement == event)
                    ++rows;
                for (int c = 0; c < sqlite3_column_count(statement); ++c)
                    sink += sqlite3_column_bytes(statement, c);
            }
            sqlite3_reset(statement);
        }
    for (sqlite3_stmt* statement : {event, attendees, excepts})
        sqlite3_finalize(statement);
    return sink == -1 ? 0 : rows;
}

// Every text and line of the recorded pages, drawn again by a bare painter.
void DrawBare(const std::vector<const CRecordedPage*>& pages, QPdfWriter& writer)
{
    QPainter painter(&writer);
    bool first = true;
    for (const CRecordedPage* page : pages) {
        if (!first)
            writer.newPage();
        first = false;
        for (const CRecordedPage::Op& op : page->Ops()) {
            if (op.kind == CRecordedPage::Kind::Text) {
                painter.setFont(op.font);
                painter.drawText(page->StateOf(op).transform.map(op.at), op.text);
            } else if (op.kind == CRecordedPage::Kind::Lines) {
                for (const QLineF& line : op.lines)
                    painter.drawLine(line);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    CViewBenchProcess process(argc, argv);

    const std::filesystem::path file = TempFile("contacts.db");
    std::printf("building the cache ...\n");
    const std::vector<int32_t> names = BuildCache(file, kReportContacts * kLinkedEvents);
    auto service = OpenViewBenchService(file);
    CViewBenchApp app(service.get());
    TAutoPtr<CScheduleName> owner;
    owner.Reset(service->GetName(names.front()));

    // Contacts with surnames in a shuffled order, so the sort has work.
    CIDList all;
    for (int i = 0; i < kContacts; ++i) {
        TAutoPtr<CContact> contact;
        contact.Reset(new CContact());
        contact->SetCreator(owner.get());
        contact->SetOwner(owner.get());
        contact->SetModifier(owner.get());
        const int key = static_cast<int>((static_cast<int64_t>(i) * 7919) % kContacts);
        contact->LastName = std::string(1, static_cast<char>('A' + key % 26)) + "name" + std::to_string(key);
        contact->FirstName = "First" + std::to_string(i % 97);
        contact->Address1 = std::to_string(i) + " Main Street";
        contact->City = "Springfield";
        contact->BusinessPh = "555-0100";
        if (i < kReportContacts) {
            for (int e = 0; e < kLinkedEvents; ++e)
                contact->LinkedEventIDs.push_back(i * kLinkedEvents + e + 1);
            for (int line = 0; line < kNotesLines; ++line)
                contact->Notes += "Notes line " + std::to_string(line) + " of contact " + std::to_string(i) + "\r\n";
        }
        if (!service->AddContact(*contact))
            std::abort();
        all.push_back(contact->GetID());
    }

    ContactPrintOptions options;
    options.font.SetFaceName("Liberation Serif");
    options.records = 2;
    // The address book: print list and page count, 2,000 and 20,000 contacts
    // in turns. A list of 2,000 takes about a millisecond, too short for the
    // clock and a moment's load: it is repeated within its sample to 20 ms
    // or more, the sample giving the time of one. Each run starts with the
    // processor's caches cleared (untimed): repeated, the 2,000 contacts
    // would otherwise stay in them from run to run while the 20,000 can't,
    // and the ratio would measure the cache's size.
    options.format = contactprint::kAddressBook;
    struct AddressBook {
        CIDList ids;
        int32_t pages = 0;
        int repeats = 1;
    };
    AddressBook books[2];
    for (size_t side = 0; side < 2; ++side)
        for (size_t i = 0; i < (side == 0 ? 2'000u : 20'000u); ++i)
            books[side].ids.push_back(all[i]);
    const auto scopeOf = [](const AddressBook& book) {
        ContactPrintScope scope;
        scope.collectListed = [&book](CIDList& out, bool) { out = book.ids; };
        return scope;
    };
    CContactPrintView smallView(*service, options, scopeOf(books[0]));
    CContactPrintView bigView(*service, options, scopeOf(books[1]));
    CRecordedPage page(2400, 3150, kBenchDpi, kBenchDpi);
    const auto printList = [&](CContactPrintView& view, AddressBook& book) {
        double seconds = 0;
        for (int repeat = 0; repeat < book.repeats; ++repeat) {
            EvictCpuCaches();
            const double start = ThreadCpuSeconds();
            CDC dc(&page);
            dc.SetPrinter(true);
            CPrintInfo info;
            view.Prepare();
            view.OnBeginPrinting(dc, info);
            book.pages = view.PageCount();
            view.OnEndPrinting(dc, info);
            seconds += ThreadCpuSeconds() - start;
        }
        return seconds / book.repeats;
    };
    printList(smallView, books[0]);
    books[0].repeats = std::max(1, static_cast<int>(std::ceil(0.020 / std::max(printList(smallView, books[0]), 1e-6))));
    const auto [small, big] = TakeTurns(
        kSamples, [&] { return printList(smallView, books[0]); }, [&] { return printList(bigView, books[1]); });
    const int32_t smallPages = books[0].pages;
    const int32_t bigPages = books[1].pages;
    std::printf("address book  2,000 contacts: %s (%d pages; %d in a sample)\n", small.Ms().c_str(), smallPages,
                books[0].repeats);
    std::printf("address book 20,000 contacts: %s (%d pages)\n", big.Ms().c_str(), bigPages);

    // The detailed report: events of the cache fall in the range.
    options.format = contactprint::kDetailedReport;
    options.startDate = CDateTime(kFirstDay);
    options.endDate = CDateTime(kFirstDay + static_cast<int64_t>(kDays) * kDay - 1);
    CIDList reportIDs;
    std::vector<int32_t> linkedIDs;
    for (int i = 0; i < kReportContacts; ++i) {
        reportIDs.push_back(all[static_cast<size_t>(i)]);
        for (int e = 0; e < kLinkedEvents; ++e)
            linkedIDs.push_back(i * kLinkedEvents + e + 1);
    }
    ContactPrintScope scope;
    scope.collectListed = [&reportIDs](CIDList& out, bool) { out = reportIDs; };
    // The pages, recorded once for the bare side (not timed) by a view of
    // their own.
    CContactPrintView recorded(*service, options, scope);
    const std::string scratch = TempFile("scratch.pdf").string();
    std::unique_ptr<QPdfWriter> writer = MakePdfWriter(scratch, kBenchDpi);
    CDC dc(writer.get());
    dc.SetPrinter(true);
    CPrintInfo info;
    recorded.Prepare();
    recorded.OnBeginPrinting(dc, info);
    const int32_t reportPages = recorded.PageCount();
    std::vector<const CRecordedPage*> pages;
    for (int32_t p = 0; p < reportPages; ++p)
        pages.push_back(recorded.Report()->Page(p));
    // The report and the bare side in turns.
    CContactPrintView report(*service, options, scope);
    const std::string reportPdf = TempFile("detailed.pdf").string();
    const std::string barePdf = TempFile("bare.pdf").string();
    size_t rows = 0;
    const auto [detailed, bare] = TakeTurns(
        kSamples,
        [&] {
            service->ClearEventCache();
            const double start = ThreadCpuSeconds();
            std::unique_ptr<QPdfWriter> reportWriter = MakePdfWriter(reportPdf, kBenchDpi);
            report.Prepare();
            PrintViewToDevice(report, *reportWriter);
            return ThreadCpuSeconds() - start;
        },
        [&] {
            return RawSeconds(file, [&](sqlite3* db) {
                rows = ReadLinkedEventRows(db, linkedIDs);
                std::unique_ptr<QPdfWriter> bareWriter = MakePdfWriter(barePdf, kBenchDpi);
                DrawBare(pages, *bareWriter);
            });
        });
    const size_t expected = linkedIDs.size();
    std::printf("detailed report, %d contacts: %s (%d pages)\n", kReportContacts, detailed.Ms().c_str(), reportPages);
    std::printf("raw rows of the %zu linked events (%zu read) + bare painter, same texts and lines: %s\n", expected,
                rows, bare.Ms().c_str());
    recorded.OnEndPrinting(dc, info);
    const bool met = PrintRatios({{"address book, 20,000 / 2,000 contacts", big / small, 15.0},
                                  {"detailed report / raw rows + bare painter", detailed / bare, 2.0}});
    std::filesystem::remove_all(file.parent_path());
    return met && rows == expected ? 0 : 1;
}
