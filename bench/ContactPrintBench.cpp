// Contact printing on a cache of 20,000 contacts:
// - the address book's print list (load, sort) and page count of 2,000 and
//   of 20,000 contacts (goal: the ratio at most 15);
// - the detailed report of 300 contacts, each with 10 linked events in the
//   range and 30 lines of notes, laid out, recorded and played into a
//   300-dpi PDF writer, beside a bare QPainter that draws the same texts and
//   lines into the same kind of writer (goal: within 2x).
// Each side is measured in one run (thread CPU time).
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QPainter>
#include <QPdfWriter>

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

double CpuSecondsOf(const std::function<void()>& body)
{
    const double start = ThreadCpuSeconds();
    body();
    return ThreadCpuSeconds() - start;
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
        return CpuSecondsOf([&] {
            CDC dc(&page);
            dc.SetPrinter(true);
            CPrintInfo info;
            view.Prepare();
            view.OnBeginPrinting(dc, info);
            pages = view.PageCount();
            view.OnEndPrinting(dc, info);
        });
    };
    int32_t smallPages = 0;
    int32_t bigPages = 0;
    const double small = addressBook(2'000, smallPages);
    const double big = addressBook(20'000, bigPages);
    std::printf("address book  2,000 contacts: %.4f s (%d pages)\n", small, smallPages);
    std::printf("address book 20,000 contacts: %.4f s (%d pages)\n", big, bigPages);
    std::printf("ratio 20,000 : 2,000 = %.2f (goal at most 15)\n", big / small);

    // The detailed report: events of the cache fall in the range.
    options.format = contactprint::kDetailedReport;
    options.startDate = CDateTime(kFirstDay);
    options.endDate = CDateTime(kFirstDay + static_cast<int64_t>(kDays) * kDay - 1);
    CIDList reportIDs;
    for (int i = 0; i < kReportContacts; ++i)
        reportIDs.push_back(all[static_cast<size_t>(i)]);
    ContactPrintScope scope;
    scope.collectListed = [&reportIDs](CIDList& out, bool) { out = reportIDs; };
    CContactPrintView report(*service, options, scope);
    const std::string reportPdf = TempFile("detailed.pdf").string();
    int32_t reportPages = 0;
    const double detailed = CpuSecondsOf([&] {
        std::unique_ptr<QPdfWriter> writer = MakePdfWriter(reportPdf, kBenchDpi);
        report.Prepare();
        PrintViewToDevice(report, *writer);
    });
    // The pages again, kept for the bare side (not timed).
    std::vector<const CRecordedPage*> pages;
    {
        const std::string scratch = TempFile("scratch.pdf").string();
        std::unique_ptr<QPdfWriter> writer = MakePdfWriter(scratch, kBenchDpi);
        CDC dc(writer.get());
        dc.SetPrinter(true);
        CPrintInfo info;
        report.Prepare();
        report.OnBeginPrinting(dc, info);
        reportPages = report.PageCount();
        for (int32_t p = 0; p < reportPages; ++p)
            pages.push_back(report.Report()->Page(p));
        const std::string barePdf = TempFile("bare.pdf").string();
        const double bare = CpuSecondsOf([&] {
            std::unique_ptr<QPdfWriter> bareWriter = MakePdfWriter(barePdf, kBenchDpi);
            DrawBare(pages, *bareWriter);
        });
        std::printf("detailed report, %d contacts: %.4f s (%d pages)\n", kReportContacts, detailed, reportPages);
        std::printf("bare painter, same texts and lines: %.4f s\n", bare);
        std::printf("ratio report : bare = %.2f (goal within 2)\n", detailed / bare);
        report.OnEndPrinting(dc, info);
    }
    return 0;
}
