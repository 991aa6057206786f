// The contacts window's printout in the four formats of its print options:
// an address book under letter headings, address labels on a sheet of 3 x 10,
// one envelope per page, and the detailed report (DetailedContactReport.h).
//
// The first three draw in MM_LOENGLISH (hundredths of an inch, y up, the top
// of the printable area at y = 0); the detailed report in device pixels.
//
// The print list is built once per job: contacts that do not load are left
// out then, so every page's share of the list is fixed; a contact that goes
// away after that keeps its place and prints blank.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "contacts/ContactPrintOptions.h"
#include "model/IDList.h"
#include "platform/ui/DC.h"
#include "platform/ui/PrintJob.h"

class CContact;
// The font at index of fonts into dc; nothing when index is out of range.
void SelectListedFont(CDC& dc, const std::vector<CFont>& fonts, int index);
// The character height of that font in dc; dc keeps its current font.
int32_t ListedFontHeight(CDC& dc, const std::vector<CFont>& fonts, int index);

class CDetailedContactReport;
class CScheduleEvent;
class IScheduleServer;

namespace contactprint {
constexpr int32_t kAddressBook = 0;
constexpr int32_t kLabels = 1;
constexpr int32_t kEnvelopes = 2;
constexpr int32_t kDetailedReport = 3;
constexpr int32_t kLabelsPerSheet = 30;
}  // namespace contactprint

// Where the contacts to print come from.
struct ContactPrintScope {
    // The view's current contact (-1: none).
    int32_t currentContact = -1;
    // The ids the list pane shows, private ones only when asked.
    std::function<void(CIDList& ids, bool includePrivate)> collectListed;
    // Whether the user may see a linked event at all, and its details (a
    // row of the detailed report); empty: yes.
    std::function<bool(CScheduleEvent& event)> mayViewEvent;
    std::function<bool(CScheduleEvent& event)> mayViewDetails;
};

// The place (1 to 30) of the first label on the first sheet.
int32_t FirstLabelPlace(int32_t startRow, int32_t startColumn);
// Sheets for count labels from that place; one sheet when there are none.
int32_t LabelPageCount(int32_t count, int32_t startRow, int32_t startColumn);

// Rows of a label given to the lines of its address block, which want
// wanted rows each (wrapped) when they do not all fit: every line one row,
// the last postal lines (city, state and postal code; the country) first,
// then the others from the top while rows are left; the rows left over go
// to the lines from the top, up to what each wants. A line given fewer rows
// than it wants is cut; one given none is left out.
std::vector<int32_t> LabelLineRows(const std::vector<int32_t>& wanted, size_t postal, int32_t rows);

// The two sort keys of an address book entry (last name, first name; the
// first name alone; else the company).
struct AddressBookKeys {
    std::string first;
    std::string second;
};
AddressBookKeys AddressBookSortKeys(const CContact& contact);
// The letter a record files under: the first character (not byte) of its
// trimmed last name, first name or company, upper-cased; empty for none.
std::string AddressBookLetter(const CContact& contact);
// ids ordered by their keys, case-insensitive; ids with equal keys come in
// the reverse of their order in ids.
void SortAddressBookEntries(std::vector<std::pair<int32_t, AddressBookKeys>>& entries);

// The geometry behind the address book's records per page (logical units).
struct AddressBookMetrics {
    int32_t pageHeight = 0;
    int32_t lineHeight = 0;     // font 1
    int32_t boldHeight = 0;     // font 2
    int32_t headingHeight = 0;  // font 3 (18 points)
    int32_t smallHeight = 0;    // font 4 (11 points)
};
// At least 1, whatever the page.
int32_t AddressBookItemsPerPage(const AddressBookMetrics& metrics, const ContactPrintOptions& options);

class CContactPrintView : public CPrintableView {
public:
    CContactPrintView(IScheduleServer& service, const ContactPrintOptions& options, ContactPrintScope scope);
    ~CContactPrintView() override;

    bool OnPreparePrinting(CPrintInfo& info) override;
    void OnBeginPrinting(CDC& dc, CPrintInfo& info) override;
    void OnPrepareDC(CDC& dc, CPrintInfo* info) override;
    void OnPrint(CDC& dc, CPrintInfo& info) override;
    void OnEndPrinting(CDC& dc, CPrintInfo& info) override;

    // The print list and the columns of the job (what OnPreparePrinting does
    // before its dialog); a job begun without it prepares on its own.
    void Prepare();
    const CIDList& PrintList() const { return m_printList; }
    int32_t ItemsPerPage() const { return m_itemsPerPage; }
    // The pages the job prints, known once it has begun.
    int32_t PageCount() const { return m_pageCount; }
    const ContactPrintOptions& Options() const { return m_options; }
    CDetailedContactReport* Report() const { return m_report.get(); }

private:
    void BuildPrintList();
    void MakeFonts(CDC& dc);
    void SelectPrintFont(CDC& dc, int index) const { SelectListedFont(dc, m_fonts, index); }
    int32_t CharHeight(CDC& dc, int index) const { return ListedFontHeight(dc, m_fonts, index); }
    // Logical width and height of the printable area.
    CSize PageSize(CDC& dc) const;
    void PrintAddressBookPage(CDC& dc, CPrintInfo& info);
    void PrintLabelsPage(CDC& dc, CPrintInfo& info);
    // One label's address block in its 2.38 x 1 inch box, at the top left
    // corner given; an address too long for the box is cut with a mark,
    // never losing the city and postal code line.
    void PrintLabel(CDC& dc, const CContact& contact, int32_t left, int32_t top) const;
    void PrintEnvelopePage(CDC& dc, CPrintInfo& info);
    std::string SummaryText(const CContact& contact) const;

    IScheduleServer& m_service;
    ContactPrintOptions m_options;
    ContactPrintScope m_scope;
    CIDList m_printList;
    bool m_prepared = false;
    int32_t m_itemsPerPage = 1;
    int32_t m_pageCount = 1;
    bool m_rotated = false;
    std::vector<CFont> m_fonts;
    std::unique_ptr<CDetailedContactReport> m_report;
};
