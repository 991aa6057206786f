// What the pages of the view options sheet share: the list of event fields
// (order and visibility) with its arrow buttons, the linked-contact field
// choice, and the three font buttons with the two header colours. A page
// keeps its own copies of all of these and writes them into its option
// record only in OnOK, so that Cancel leaves the record as it was.
//
// The sheet (ViewOptionsSheet.h) drives a page through UpdateIfCreated,
// Validate, StoreDisplayOrder and OnOK; a page that was never shown does
// nothing in any of them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/LogFont.h"
#include "platform/SystemInfo.h"
#include "platform/ui/PropertySheet.h"

class QFont;
class QGroupBox;
class QListWidget;
class QPushButton;
class ViewData;
class ViewDocData;

// The font dialog: edits font (and color, when given: the dialog then also
// offers effects); false on Cancel. Tests install their own.
using ViewOptionsFontChooser = std::function<bool(LOGFONT& font, COLORREF* color, QWidget* parent)>;
// The linked-contact display dialog: edits a contact field code text and
// its flags; false on Cancel. The contacts module installs it.
using ContactDisplayEditor = std::function<bool(std::string& codes, std::string& flags, QWidget* parent)>;
// An empty function puts back the built-in one.
void SetViewOptionsFontChooser(ViewOptionsFontChooser chooser);
void SetContactDisplayEditor(ContactDisplayEditor editor);
// The font dialog the client uses everywhere (the installed chooser, else
// the built-in one); the printed reports' event fonts go through it too. It
// offers effects (underline, strike-out) with a colour, or when asked for
// them without one.
bool ChooseClientFont(LOGFONT& font, COLORREF* color, QWidget* parent);
bool ChooseClientFont(LOGFONT& font, bool effects, COLORREF* color, QWidget* parent);
// The Qt font a LOGFONT stands for on the screen.
QFont ViewOptionsQFont(const LOGFONT& font);

// The label of an event field code ("Start Time" for S ...); empty for a
// letter that is not one.
std::string EventFieldLabel(char code);

// The increments the pages offer, in minutes, in list order.
inline constexpr int32_t kViewOptionIncrements[] = {5, 10, 15, 20, 30, 45, 60, 120, 180};
// The list index of an increment in seconds; -1 when the list lacks it.
int ViewOptionIncrementIndex(int32_t seconds);
// The increment of a list index, or keep when the index is not one.
int32_t ViewOptionIncrementAt(int index, int32_t keep);

class CViewOptionsPage : public CPropertyPage {
public:
    enum {
        IDC_FIELD_LIST = 136,
        IDC_DISPLAY_ORDER = 681,
        IDC_EVENT_FONT = 682,
        IDC_HEADER_FONT = 683,
        IDC_DATE_FONT = 684,
        IDC_MOVE_UP = 694,
        IDC_MOVE_DOWN = 695,
    };

    // questionId: the string that asks about an end time shown before the
    // start time on this page's view.
    CViewOptionsPage(uint32_t templateId, const std::string& title, uint32_t questionId);

    // Binds the page to its record of the document's options.
    virtual void SetOptions(ViewDocData& data) = 0;
    // True once the page has been initialised.
    bool IsCreated() const { return m_created; }

    // The controls into the page's members; true when never created.
    virtual bool UpdateIfCreated();
    // Checks that only the page itself can make (the hours); true here.
    virtual bool Validate() { return true; }
    // The field texts from the list; false when the user declined the
    // question about the end time shown before the start time.
    bool StoreDisplayOrder();
    // Writes the page into its record (when created).
    void OnOK() override;

    bool OnInitDialog() override;
    bool OnCommand(uint32_t id, uint32_t code) override;

    // The page's working copies (tests read them).
    const std::string& FieldCodes() const { return m_fieldCodes; }
    const std::string& FieldFlags() const { return m_fieldFlags; }

protected:
    // The record the shared parts edit; set by SetOptions.
    void BindViewData(ViewData* data) { m_data = data; }
    // Moves the page's own values into the record (OnOK, when created).
    virtual void StoreOwnValues() = 0;

    // The groups every page shows; the page puts them into its layout.
    QGroupBox* BuildFieldsGroup();
    QGroupBox* BuildFontsGroup();
    // Marks the page modified whenever one of these controls changes.
    void WatchControls(std::initializer_list<int> ids);
    // Enables the control when the check box is checked.
    void EnableByCheck(int checkId, std::initializer_list<int> ids);

private:
    void FillFieldList();
    void MoveField(int step);
    void ChooseFont(int buttonId);
    void EditContactDisplay();
    void ShowFontOnButtons();

    uint32_t m_questionId;
    ViewData* m_data = nullptr;
    bool m_created = false;
    std::string m_fieldCodes;
    std::string m_fieldFlags;
    std::string m_contactCodes;
    std::string m_contactFlags;
    LOGFONT m_eventFont;
    LOGFONT m_headerFont;
    LOGFONT m_dateFont;
    COLORREF m_headerColor = 0;
    COLORREF m_dateColor = 0;
};
