// The window of the event dialog: builds dialog 106's controls, moves the
// values of its CDlgEvent in and out, runs the time handlers, the satellite
// buttons and OK with its checks and the double-booking query.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/OwnerDrawControls.h"
#include "platform/ui/Dialog.h"

class CDlgEvent;
class CQuendraApp;
class CPermissionSlip;
class IEventEditors;
class QSessionManager;

class CEventDlgWnd : public CDialog {
public:
    CEventDlgWnd(CDlgEvent& values, CQuendraApp& app, IEventEditors& editors, QWidget* parent);
    ~CEventDlgWnd() override;

    void SetOpenHook(std::function<void(CEventDlgWnd&)> hook) { m_openHook = std::move(hook); }
    CDlgEvent& Values() { return m_values; }

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    bool OnCommand(uint32_t id, uint32_t code) override;

    // The up-down of the days (delta <= 0 adds a day).
    void OnDurationSpin(int delta);
    // The link label was clicked.
    void OnLinkClicked();
    // The session is ending: true (and the dialog ends as OK) when the
    // values pass OK's checks, else false.
    bool QueryEndSession();
    // Cleared while the pointer goes to Cancel or the application is
    // deactivated, so that a value change made on the way is ignored.
    void SetArmed(bool armed) { m_armed = armed; }

protected:
    void BuildControls() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillLists();
    void ApplyRights();
    void Change();
    // Refreshes the controls from the values without running handlers.
    void Refresh();
    // Reads the controls; false when the exchange failed.
    bool Read();
    void TrimTypedTitle();
    void OnDateTimeChanged(bool date, bool startSide);
    void OnDurationChanged();
    void ShowConflicts();
    void EndOK();
    void OnDoubleBook();
    void OnDelete();
    void OnReminder();
    void OnSatellite(uint32_t id);
    bool NeedsQuery();
    void RunQuery();
    void UpdateLinkLabel();
    // The line of names on the dialog's face follows the names.
    void ShowNames();
    // The current user's slip on the event's owner (null for a new event).
    CPermissionSlip* OwnerSlip();
    // Sub-dialogs of an existing event without right are read-only.
    bool SatelliteReadOnly(bool (CPermissionSlip::*right)() const);

    CDlgEvent& m_values;
    CQuendraApp& m_app;
    IEventEditors& m_editors;
    std::function<void(CEventDlgWnd&)> m_openHook;
    std::vector<std::unique_ptr<LabelListEntry>> m_labelEntries;
    bool m_armed = true;
    bool m_refreshing = false;
    bool m_grownForConflicts = false;
    CPermissionSlip* m_slip = nullptr;
    bool m_slipAsked = false;
};
