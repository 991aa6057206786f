// The names pickers: CAttendDlg chooses the names of an event, a view or a
// search from the names the current user may use; CShowAttendeesDlg lists an
// event's names read-only; CDListBox is the list both use, whose selected
// entries can be dragged to another CDListBox.
//
// A drag carries the source list's token (a number that names a live list of
// this process, never its address) in the "CDListBox" format and the names as
// text; a drop whose token names no live list is refused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QListWidget>

#include "model/IDList.h"
#include "platform/ui/Dialog.h"

class CQuendraApp;
class CPermissionSlip;
class CScheduleName;
class QMimeData;

inline constexpr char kNamesDragFormat[] = "CDListBox";

enum NamesPickerControl : int {
    IDC_NP_INCLUDED = 118,
    IDC_NP_INCLUDE = 139,
    IDC_NP_EXCLUDE = 141,
    IDC_NP_AVAILABLE = 148,
    IDC_NP_SHOWN = 149,
    IDC_NP_PROMPT = 154,
    IDC_NP_INCLUDED_LABEL = 270,
    IDC_NP_MIN = 329,
    IDC_NP_MAX = 330,
    IDC_NP_SELECT_ALL = 538,
    IDC_NP_GROUPS = 539,
    IDC_NP_NO_SERVER = 581,
    IDC_NP_RIGHTS_NOTE = 677,
    IDC_NP_LIMITS = 697,
    IDC_NP_MIN_LABEL = 698,
    IDC_NP_MAX_LABEL = 699,
    IDC_NP_INFO = 708,
};

class CDListBox : public QListWidget {
public:
    // minimum: entries the list keeps when entries are dragged out of it.
    explicit CDListBox(int minimum, QWidget* parent = nullptr);
    ~CDListBox() override;

    void AddName(const std::string& text, int32_t id);
    int32_t GetItemID(int row) const;
    uint64_t GetToken() const { return m_token; }
    // The drag data of the selected entries.
    std::unique_ptr<QMimeData> MakeDragData() const;
    // Moves the source's selected entries here; false (and nothing moves)
    // when the data names no live list, names this list, or the source would
    // keep fewer than its minimum (then the user is told).
    bool DropFrom(const QMimeData& data);

protected:
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int m_minimum;
    uint64_t m_token;
    bool m_dragging = false;
};

class CAttendDlg : public CDialog {
public:
    CAttendDlg(CQuendraApp& app, QWidget* parent = nullptr);

    void SetIncludedNames(const CIDList& names);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    bool OnCommand(uint32_t id, uint32_t code) override;

    int mode = 1;  // NamesPickerMode
    bool namesChanged = false;
    std::string namesServer;
    int32_t ownerID = 0;
    std::string caption;
    CIDList includedNames;
    bool limitsOn = false;
    int32_t personsMax = 999;
    int32_t personsMin = 0;
    bool existingEvent = false;
    bool limitsEditable = true;

protected:
    void BuildControls() override;

private:
    // The name passes the mode's right.
    bool Allowed(const CScheduleName& name);
    void FillCandidates(int32_t group);
    void FillAvailable();
    void Include();
    void Exclude();
    void ShowInfo(CDListBox* list);
    void EnableLimits();
    std::string Persons(int count) const;

    CQuendraApp& m_app;
    CIDList m_candidates;
    CDListBox* m_focusList = nullptr;
};

class CShowAttendeesDlg : public CDialog {
public:
    CShowAttendeesDlg(CQuendraApp& app, QWidget* parent = nullptr);
    bool OnInitDialog() override;

    CIDList names;
    bool limitsOn = false;
    int32_t personsMax = 999;
    int32_t personsMin = 0;

protected:
    void BuildControls() override;

private:
    CQuendraApp& m_app;
};

// The names picker as the names editor of the names containers: offers the
// names of that server in that mode (NamesPickerMode) with `included`
// included; on OK `chosen` holds the user's names. False when cancelled.
bool ChooseNames(CQuendraApp& app, QWidget* parent, const std::string& serverName, int mode,
                 const CIDList& included, CIDList& chosen);
