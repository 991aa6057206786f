// The Details page of the contact editor: web address, information line,
// contact number, ten custom fields, and the events the contact is linked
// to, one row for each occurrence of a recurring event.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/IDList.h"
#include "contacts/ContactEditParts.h"

class CContact;
class CScheduleName;
class IContactEditHost;
class IScheduleServer;
class QLabel;
class QListView;
class CLinkedEventsModel;

// One row of the linked-events list.
struct LinkedEventRow {
    int32_t eventId = 0;
    int64_t start = 0;
    bool recurring = false;
    std::string text;
    // The instant start stands for: the rows are in the order they come.
    int64_t startUtc = 0;
};

// A recurring event is expanded up to the rule's end, but never past one year
// after now (a rule without an end would never stop); of one event at most
// kMaxRowsPerLinkedEvent rows are kept, the latest, so that the upcoming
// occurrence is always listed.
constexpr size_t kMaxRowsPerLinkedEvent = 1000;
// The rows of the events in ids that user may see, latest first; selected:
// the earliest row starting at or after the instant nowUtc (-1 when every
// row lies before).
std::vector<LinkedEventRow> BuildLinkedEventRows(IScheduleServer& service, const CIDList& ids, CScheduleName* user,
                                                 int64_t nowUtc, int& selected);

class CContactDetailsEditPage : public CContactEditPage {
public:
    static constexpr int kTextCount = 13;

    CContactDetailsEditPage(IScheduleServer& service, IContactEditHost& host);

    void ShowContact(int32_t contactId);
    // As the Main page's: reads and checks, then writes what was accepted.
    bool ReadAndCheck();
    void WriteTo(CContact& contact);
    void RefreshCustomFieldLabels();
    // The linked events' rows again (their times follow the zone).
    void RefreshLinkedEvents();
    void OnWebLink();
    void OpenLinkedEvent(int row);


    // The instant the list calls now (tests); an empty function: the clock.
    std::function<int64_t()> clock;
    const std::vector<LinkedEventRow>& Rows() const { return m_rows; }

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

protected:
    void BuildControls() override;

private:
    void ApplyMode();
    void FillLinkedEvents();

    std::array<std::string, kTextCount> m_texts;
    CIDList m_linkedEvents;
    std::vector<LinkedEventRow> m_rows;
    // A list of uniform rows over m_rows: it lays out and asks for the texts
    // of the rows that show only, however many occurrences there are.
    CLinkedEventsModel* m_model = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_notice = nullptr;
};
