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
// the goals read against the medians; a missed goal fails the program.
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
    // The address book: print list and page count.
    const auto addressBook = [&](size_t count, int32_t& pages) {
        CIDList ids;
        for (size_t i = 0; i < count; ++i)
            ids.push_back(all[i]);
        ContactPrintScope scope;
        scope.collectListed = [&ids](CIDList& out, bool) { out = ids; };
        options.format = contactprint::kAddressBook;
        CContactPrintView view(*service, options, scope);
        CRecordedPage page(2400, 3150, kBenchDpi, kBenchDpi);
        return MedianSeconds(kSamples, [&] {
            const double start = ThreadCpuSeconds();
            CDC dc(&page);
            dc.SetPrinter(true);
            CPrintInfo info;
            view.Prepare();
            view.OnBeginPrinting(dc, info);
            pages = view.PageCount();
            view.OnEndPrinting(dc, info);
            return ThreadCpuSeconds() - start;
        });
    };
    int32_t smallPages = 0;
    int32_t bigPages = 0;
    const Timing small = addressBook(2'000, smallPages);
    const Timing big = addressBook(20'000, bigPages);
    std::printf("address book  2,000 contacts: %s (%d pages)\n", small.Ms().c_str(), smallPages);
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
    CContactPrintView report(*service, options, scope);
    const std::string reportPdf = TempFile("detailed.pdf").string();
    const Timing detailed = MedianSeconds(kSamples, [&] {
        service->ClearEventCache();
        const double start = ThreadCpuSeconds();
        std::unique_ptr<QPdfWriter> writer = MakePdfWriter(reportPdf, kBenchDpi);
        report.Prepare();
        PrintViewToDevice(report, *writer);
        return ThreadCpuSeconds() - start;
    });
    // The pages again, kept for the bare side (not timed).
    const std::string scratch = TempFile("scratch.pdf").string();
    std::unique_ptr<QPdfWriter> writer = MakePdfWriter(scratch, kBenchDpi);
    CDC dc(writer.get());
    dc.SetPrinter(true);
    CPrintInfo info;
    report.Prepare();
    report.OnBeginPrinting(dc, info);
    const int32_t reportPages = report.PageCount();
    std::vector<const CRecordedPage*> pages;
    for (int32_t p = 0; p < reportPages; ++p)
        pages.push_back(report.Report()->Page(p));
    const std::string barePdf = TempFile("bare.pdf").string();
    size_t rows = 0;
    const Timing bare = MedianRawSeconds(kSamples, file, [&](sqlite3* db) {
        rows = ReadLinkedEventRows(db, linkedIDs);
        std::unique_ptr<QPdfWriter> bareWriter = MakePdfWriter(barePdf, kBenchDpi);
        DrawBare(pages, *bareWriter);
    });
    const size_t expected = linkedIDs.size();
    std::printf("detailed report, %d contacts: %s (%d pages)\n", kReportContacts, detailed.Ms().c_str(), reportPages);
    std::printf("raw rows of the %zu linked events (%zu read) + bare painter, same texts and lines: %s\n", expected,
                rows, bare.Ms().c_str());
    report.OnEndPrinting(dc, info);
    const bool met = PrintRatios({{"address book, 20,000 / 2,000 contacts", big / small, 15.0},
                                  {"detailed report / raw rows + bare painter", detailed / bare, 2.0}});
    std::filesystem::remove_all(file.parent_path());
    return met && rows == expected ? 0 : 1;
}
