// The found-events palette: a floating tool window (CFoundEventListFrame)
// holding one CFoundEventList, which lists the occurrences that one search
// found in order of their start with their count and total duration. A
// click posts the occurrence to the schedule frame that ran the search (it
// goes there), a double click asks that frame to edit it; Export writes the
// list as tab-separated text. Several palettes may be open; each lives until
// the user closes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QSize>
#include <QWidget>

#include "app/Palettes.h"
#include "comm/WorkerMessages.h"
#include "model/IDList.h"
#include "platform/ui/Wnd.h"
#include "views/framework/PrintSettings.h"

class IScheduleServer;
class QListWidget;

constexpr int IDC_FE_LIST = 109;
constexpr int IDC_FE_EXPORT = 117;
constexpr int IDC_FE_CLOSE = 118;
constexpr int IDC_FE_PRINT = 281;

// The palette's title: "Found events " and, with a search text, the word
// "with" and the text in double quotes.
std::string FoundEventsTitle(const std::string& searchText);
// Orders the records by start, once after the fill; of equal starts the
// later arrival comes first.
void SortFoundEvents(CFoundEventInfoList& list);
// The count line and the total duration as the palette's foot shows them:
// hours when there are more than 59 minutes, minutes when not 0 (seconds
// rounded to the nearest minute).
std::string FoundEventsTotalText(size_t count, int64_t totalSeconds);
// One entry of the list: the title's first line, the start's date and time,
// and the linked contacts of the event when the cache holds it.
std::string FoundEventEntryText(IScheduleServer& service, const CFoundEventInfo& record);
// The view's size for its widest text and records, held to the main window's
// client size.
QSize FoundEventsViewSize(int textWidth, int lineHeight, size_t count, const QSize& mainClient, int frameWidth,
                          int dialogFrameWidth, int scrollBarHeight);

// The export file: a header line and one line per record whose event the
// cache holds, fields joined by TAB, lines ended by CR LF, each field in the
// code page (TextForOutside). Tabs and line breaks inside a field become blanks, so a
// record is always one line with the same columns. The custom field
// columns are present when the server names them.
std::string BuildFoundEventsExport(IScheduleServer& service, const std::string& serverName,
                                   const CFoundEventInfoList& records);

class CFoundEventList : public QWidget, public CWnd {
public:
    // serverName: the identity's server, whose custom field names the
    // export uses.
    CFoundEventList(IScheduleServer& service, std::string serverName, QWidget* parent = nullptr);
    ~CFoundEventList() override;

    // Takes the records over (sorted by start), keeps the owner to post to,
    // the names the search ran over and a copy of the print record (a Detail
    // List: found events print as no other report), sizes the view and fills
    // the list.
    void Fill(HWND owner, CFoundEventInfoList found, const std::string& title, const CIDList& names,
              const CPrintSettings& printSettings);

    // Each record's start as the zone now chosen tells its instant (one
    // without an instant keeps its start), the records in order again and
    // the list showing them; the selected record stays selected, and the
    // owner is not told.
    void FollowTimeZone();

    const CFoundEventInfoList& GetRecords() const { return m_records; }
    int64_t GetTotalDuration() const { return m_totalDuration; }
    const CPrintSettings& GetPrintSettings() const { return m_printSettings; }
    QListWidget* GetList() const { return m_list; }
    QWidget* GetControl(int id) const;

    bool OnCommand(uint32_t id, uint32_t code) override;
    // The list's selection changed / an entry was double-clicked.
    void OnSelectionChanged();
    void OnDoubleClick();
    void OnExport();
    // Print Report: the found events through the printing service.
    void OnPrintReport();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The height of the hint's band and of the count's, for this font.
    int BandHeight() const;
    void Layout();

    IScheduleServer& m_service;
    std::string m_serverName;
    HWND m_owner = kNoWindow;
    CFoundEventInfoList m_records;
    CIDList m_names;
    CPrintSettings m_printSettings;
    std::string m_title;
    int64_t m_totalDuration = 0;
    QListWidget* m_list = nullptr;
    std::vector<std::pair<int, QWidget*>> m_buttons;
};

class CFoundEventListFrame : public CPaletteFrameWnd {
public:
    CFoundEventListFrame(IScheduleServer& service, const std::string& serverName, QWidget* parent);
    ~CFoundEventListFrame() override;

    // Builds the title, fills the view and fits the frame around it; the
    // caller places and shows the palette.
    bool Open(HWND owner, CFoundEventInfoList found, const std::string& searchText, const CIDList& names,
              const CPrintSettings& printSettings);
    CFoundEventList& GetList() const { return *m_view; }

    // The palettes open now, oldest first.
    static const std::vector<CFoundEventListFrame*>& OpenFrames();

protected:
    // Closing destroys the palette.
    void closeEvent(QCloseEvent* event) override;

private:
    CFoundEventList* m_view;
};
