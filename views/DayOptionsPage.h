// The options pages of the views that show hours: Day (here), Week
// (WeekOptionsPage.h) and Planner (PlannerOptionsPage.h). They share one
// page class that differs only in its control ids, its texts and the
// record it edits: the hours shown, the time increment, the header icons
// and totals (and the weekends of the week, the range of the planner), on
// top of the field list and fonts of every options page.
#pragma once

#include <cstdint>

#include "views/framework/ViewOptionsPage.h"

class CTimedOptsPage : public CViewOptionsPage {
public:
    // Control ids (0: the page has no such control) and texts of one page.
    struct Layout {
        uint32_t templateId;
        const char* title;
        uint32_t questionId;  // end time shown before the start time
        int start, end, increment, days;
        int headerIcons;
        const char* headerIconsText;
        int smallIcons, totalContacts, totalNames, personOnly, weekends;
        bool namesBeforeContacts;  // the order of the two totals on the page
    };

    explicit CTimedOptsPage(const Layout& layout);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnCommand(uint32_t id, uint32_t code) override;
    // The day start must come before the day end.
    bool Validate() override;

protected:
    void BuildControls() override;
    void StoreOwnValues() override;

    // Where the page's values live in its record.
    struct Fields {
        int32_t* dayStart = nullptr;
        int32_t* dayEnd = nullptr;
        int32_t* increment = nullptr;
        int32_t* rangeCode = nullptr;
        bool* headerIcons = nullptr;
        bool* smallIcons = nullptr;
        bool* totalContacts = nullptr;
        bool* totalNames = nullptr;
        bool* personOnly = nullptr;
        bool* weekends = nullptr;
    };
    template <class Record>
    void BindTimed(Record& record)
    {
        BindViewData(&record);
        m_fields.dayStart = &record.dayStart;
        m_fields.dayEnd = &record.dayEnd;
        m_fields.increment = &record.timeIncrement;
        m_fields.headerIcons = &record.headerIcons;
        m_fields.smallIcons = &record.smallIcons;
        m_fields.totalContacts = &record.totalContacts;
        m_fields.totalNames = &record.totalNames;
        m_fields.personOnly = &record.personOnly;
    }
    Fields m_fields;

private:
    Layout m_layout;
    int32_t m_start = 0;
    int32_t m_end = 0;
    int m_incrementIndex = -1;
    int m_daysIndex = -1;
    int m_headerIcons = 0;
    int m_smallIcons = 0;
    int m_totalContacts = 0;
    int m_totalNames = 0;
    int m_personOnly = 0;
    int m_weekends = 0;
};

class CDayOpts : public CTimedOptsPage {
public:
    enum {
        IDD = 434,
        IDC_START = 191,
        IDC_END = 111,
        IDC_INCREMENT = 631,
        IDC_HEADER_ICONS = 284,
        IDC_SMALL_ICONS = 285,
        IDC_TOTAL_CONTACTS = 410,
        IDC_TOTAL_NAMES = 402,
        IDC_PERSON_ONLY = 403,
    };
    CDayOpts();
    void SetOptions(ViewDocData& data) override;
};
