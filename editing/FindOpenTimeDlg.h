// CFOTDlg: "Find Open Time". Asks the current server for the next period
// in which a set of names is free (all of them, or at least one) within a
// date range, a daily window, on chosen days or a recurrence; shows the
// period found and the available names, and ends with IDOK ("New Event")
// when the user ticked names to schedule.
//
// While the dialog is open the worker answers its searches. Each search
// gets a result window of its own, so an answer to an earlier search that
// arrives late is never taken for the new one, and an answer after the
// dialog closed goes to no window and is freed. A search that gets no answer
// within answerLimitMs, or that can't be sent because the server isn't
// connected, says so and leaves the dialog ready to search again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cache/AvailableTime.h"
#include "model/DateTime.h"
#include "model/IDList.h"
#include "model/RecurringInfo.h"
#include "platform/ui/Dialog.h"

class CMessageWindow;
class CQuendraApp;
class QTimer;
struct NextAvailableTimeResult;

enum FindOpenTimeControl : int {
    IDC_FOT_NEW_EVENT = 1,  // IDOK
    IDC_FOT_FIND_FIRST = 7,
    IDC_FOT_FIND_NEXT = 10,
    IDC_FOT_FOUND = 122,
    IDC_FOT_RECUR = 125,
    IDC_FOT_NAMES = 136,
    IDC_FOT_DAYS = 223,
    IDC_FOT_FROM = 350,
    IDC_FOT_TO = 351,
    IDC_FOT_NOT_BEFORE = 352,
    IDC_FOT_NOT_AFTER = 353,
    IDC_FOT_DURATION = 374,
    IDC_FOT_SEARCH_NAMES = 670,
    IDC_FOT_AVAILABLE = 671,
    IDC_FOT_ALL_NAMES = 673,
    IDC_FOT_ANY_NAME = 674,
};

class CFOTDlg : public CDialog {
public:
    explicit CFOTDlg(CQuendraApp& app, QWidget* parent = nullptr);
    ~CFOTDlg() override;

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    bool OnCommand(uint32_t id, uint32_t code) override;
    // The desktop session ends: the dialog ends as Cancel.
    void OnEndSession();
    // The worker's answer to the current search (ok: the server answered).
    void OnNextAvailableTime(const NextAvailableTimeResult& result, bool ok);
    bool IsSearching() const { return m_searching; }

    // Opens on the days of a view's range and its hours of the day: from
    // and to split into dates and times of day (a range ending at a
    // midnight runs its last day to 23:59). A range whose end time of day
    // is not after its start keeps the default hours.
    void SetSearchWindow(const CDateTime& from, const CDateTime& to);

    // The criteria of the last Find First (process-wide, kept for Find
    // Next) and the last period found (0 and 0 when none).
    static const AvailableTimeQuery& GetCriteria();
    static int64_t GetLastFoundStart();

    CIDList scheduleNames;  // available names ticked to schedule
    CIDList searchNames;    // names to search, set by the caller
    int32_t notAfter = 68400;
    int32_t notBefore = 25200;
    int64_t duration = 3600;
    CDateTime toDate;
    std::string foundText;
    CDateTime fromDate;
    int days = DK_AllDays;
    int whenChoice = 0;  // 0 all names are available, 1 at least one
    int64_t foundStart = 0;
    int64_t foundEnd = 0;
    CRecurringInfo recurrence;
    // How long a search waits for its answer.
    int answerLimitMs = 60000;

protected:
    void BuildControls() override;

private:
    void FillSearchNames();
    void FillAvailableNames(const CIDList& ids);
    void CriteriaChanged(int rule);
    void CriteriaMarkedChanged();
    bool Validate();
    void OnFindFirst();
    void OnFindNext();
    void Search(bool newSearch);
    // The search ends without an answer: text in the found edit.
    void EndSearch(const std::string& text);
    void EnableInputs(bool enable);
    void EnableResults();
    void OnNames();
    void OnRecur();
    void ShowRecurring();
    bool MayScheduleName(int32_t id) const;
    // Ends the current search; its answer window goes at once (now) or
    // once the event loop runs again.
    void ForgetSearch(bool now = false);

    CQuendraApp& m_app;
    bool m_mayValidate = true;
    bool m_changedSinceSearch = false;
    bool m_timeFound = false;
    bool m_searching = false;
    bool m_exchanging = false;
    std::unique_ptr<CMessageWindow> m_answerWindow;
    QTimer* m_answerTimer = nullptr;
};

// The schedule window's Find Open Time: runs the dialog for names (the
// dialog's names to search) over the dates of range and, when the user
// chose New Event, opens the event dialog for the found period with the
// ticked names and the dialog's recurrence. Returns the dialog's result
// (IDOK when the event dialog was opened).
int RunFindOpenTime(CQuendraApp& app, QWidget* parent, const CIDList& names, const CDateTime& from,
                    const CDateTime& to);
