// CDetailsPages: the pages with the agenda of each printed event that the
// calendar reports append to a job. The pages are drawn once, when the job
// begins, onto recorded pages that measure like the printer; printing a
// details page plays its recording.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "model/EventInstance.h"
#include "model/IDList.h"
#include "platform/ui/DC.h"
#include "platform/ui/RecordedPage.h"

class CScheduleEvent;

// An agenda text wrapped once into lines, printed page by page.
class AgendaPageText {
public:
    explicit AgendaPageText(std::string text) : m_text(std::move(text)) {}
    // Draws the lines that fit into area from the first not yet printed;
    // true when every line is printed. A call that fits no line prints none.
    bool DrawPart(CDC& dc, const CRect& area);
    int32_t LinesPrinted() const { return m_printed; }
    int32_t LineCount() const { return static_cast<int32_t>(m_lines.size()); }

private:
    std::string m_text;
    std::vector<QString> m_lines;
    bool m_wrapped = false;
    int32_t m_printed = 0;
};

class CDetailsPages {
public:
    CDetailsPages();
    ~CDetailsPages();

    // Lists the occurrence's event once; an event added again keeps the
    // occurrence it was first added with, whose times its summary prints.
    void Add(const EventInstance& instance);
    // The pages and the list go (the occurrences stay).
    void Clear();
    void DeletePages();
    // Draws the pages of the listed events that the user may see and whose
    // agenda has text, into rect (device units of dc); the pages measure like
    // dc's device.
    void Layout(CDC& dc, const CRect& rect);
    int32_t GetPageCount() const { return static_cast<int32_t>(m_pages.size()); }
    // Plays page index (from 0) into rect; false for no such page.
    bool PlayDetailsPage(CDC& dc, const CRect& rect, int32_t index) const;
    const CIDList& Events() const { return m_events; }

    // The footer of a details page: "Agenda for: " and the title, "-n-",
    // the date and time now.
    static void DrawPageFooter(CDC& dc, const std::string& title, int32_t page, CRect& area);
    // The summary block of the first page; area's top moves below it.
    void DrawSummary(CDC& dc, const CScheduleEvent& event, CRect& area) const;

private:
    CIDList m_events;
    std::map<int32_t, EventInstance> m_occurrences;
    std::vector<std::unique_ptr<CRecordedPage>> m_pages;
};

// "%H hrs. %M mins." of the part of seconds below a day.
std::string FormatDetailsDuration(int64_t seconds);
