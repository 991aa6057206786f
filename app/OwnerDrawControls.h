// Shared dialog controls: the label list and the id combo box (drop-down
// lists that draw their own entries), the picture buttons and the icon
// display.
//
// How an entry looks (its background, frame, font and text colour) is
// decided by DecideLabelEntry and DecideIDComboEntry without a widget; the
// controls draw what those decided through DrawOwnerDrawEntry.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <QComboBox>
#include <QImage>
#include <QPushButton>

#include "platform/SystemInfo.h"
#include "platform/ui/DC.h"
#include "platform/ui/Images.h"
#include "platform/ui/RetainedWnd.h"
#include "platform/ui/Wnd.h"

class CDialog;

// Owner-draw actions and states.
constexpr uint32_t ODA_DRAWENTIRE = 0x0001;
constexpr uint32_t ODA_SELECT = 0x0002;
constexpr uint32_t ODA_FOCUS = 0x0004;
constexpr uint32_t ODS_SELECTED = 0x0001;
constexpr uint32_t ODS_DISABLED = 0x0004;
constexpr uint32_t ODS_FOCUS = 0x0010;

struct DRAWITEMSTRUCT {
    uint32_t itemAction = ODA_DRAWENTIRE;
    uint32_t itemState = 0;
    int32_t itemID = -1;  // -1: the list is empty
    CRect rcItem;
    uintptr_t itemData = 0;
    std::string text;
};

// Item data of a label list entry; the dialog that fills the list owns it.
struct LabelListEntry {
    int32_t labelId = 0;  // -1: drawn in italics
    COLORREF color = 0;
};

// What drawing an entry comes to.
struct OwnerDrawLook {
    bool focusOnly = false;      // the empty list: a focus rectangle only
    bool drawEntry = false;      // background, frame and text
    bool drawFocus = false;      // a focus rectangle over the entry
    COLORREF background = 0;
    bool frame = false;          // framed in black
    bool italic = false;         // the default GUI font made italic
    bool grayText = false;       // in the gray-text colour
    CRect textRect;              // the text, one line, vertically centred
};

// record may be null (an entry without a record is drawn on its background
// as if it had label id 0 and colour black).
OwnerDrawLook DecideLabelEntry(const DRAWITEMSTRUCT& item, const LabelListEntry* record, COLORREF noLabelBackground);
OwnerDrawLook DecideIDComboEntry(const DRAWITEMSTRUCT& item);
void DrawOwnerDrawEntry(CDC& dc, const DRAWITEMSTRUCT& item, const OwnerDrawLook& look);

// A fixed drop-down list whose entries the control draws itself.
class COwnerDrawComboBox : public QComboBox, public CWnd {
public:
    explicit COwnerDrawComboBox(QWidget* parent = nullptr);

    virtual void DrawItem(CDC& dc, const DRAWITEMSTRUCT& item) = 0;
    // Every entry's height in pixels.
    virtual int MeasureItem() const = 0;
    // The order of two entries; equal keeps the order of insertion.
    virtual int CompareItem(uintptr_t, uintptr_t) const { return 0; }

    uintptr_t GetItemData(int index) const;
    void SetItemData(int index, uintptr_t data);
    // What drawing entry index involves in the given state.
    DRAWITEMSTRUCT DescribeItem(int index, const CRect& rect, uint32_t state) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CLabelList : public COwnerDrawComboBox {
public:
    explicit CLabelList(QWidget* parent = nullptr) : COwnerDrawComboBox(parent) {}

    // entry stays the caller's.
    int AddEntry(const std::string& text, LabelListEntry* entry);
    void DrawItem(CDC& dc, const DRAWITEMSTRUCT& item) override;
    int MeasureItem() const override { return 20; }
};

class CQDIDComboBox : public COwnerDrawComboBox {
public:
    explicit CQDIDComboBox(QWidget* parent = nullptr) : COwnerDrawComboBox(parent) {}

    // id -1 is an unset entry.
    int AddEntry(const std::string& text, int32_t id);
    int32_t GetEntryId(int index) const { return static_cast<int32_t>(GetItemData(index)); }
    // Deletes every entry whose id is -1.
    void RemoveUnsetItems();
    void DrawItem(CDC& dc, const DRAWITEMSTRUCT& item) override;
    int MeasureItem() const override { return 15; }
};

// A push button showing a bitmap or an icon resource.
class CQdpBmpBtn : public QPushButton, public CWnd {
public:
    explicit CQdpBmpBtn(QWidget* parent = nullptr);

    // Keeps the icon when it loads and shows it; TRUE in any case.
    bool SetIcon(uint32_t resourceId);
    // Drops the current bitmap, then loads and shows the named one; false
    // when it does not load.
    bool SetBitmap(const std::string& resourceName);
    void SizeToContent();
    const QImage& GetBitmap() const { return m_bitmap; }

private:
    QImage m_bitmap;
    QImage m_icon;
};

// Which of the four images (0 up, 1 down, 2 focus, 3 disabled) a button in
// that state shows.
int ChooseButtonImage(bool selected, bool focused, bool disabled, bool hasDown, bool hasFocus, bool hasDisabled);

// A button drawn from up to four transparent bitmaps.
class CDIBButton : public QPushButton, public CWnd {
public:
    explicit CDIBButton(QWidget* parent = nullptr);

    // Empty names are images not given. False when the up image does not
    // load, or when any other given one does not (the others stay loaded).
    bool LoadBitmaps(const std::string& up, const std::string& down = {}, const std::string& focus = {},
                     const std::string& disabled = {});
    // Takes the place of the dialog's control id, takes its text as the base
    // name and loads base+"U", "D", "F", "X"; sizes itself to the up image.
    bool AutoLoad(int id, CDialog* parent);
    void SizeToContent();
    const CTransDIB& GetImage(int index) const { return m_images[static_cast<size_t>(index)]; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<CTransDIB, 4> m_images;
};

// One icon centred on a plain background, with an optional line along the
// bottom.
class CGraphicDisplay : public CRetainedWnd {
public:
    explicit CGraphicDisplay(QWidget* parent = nullptr);

    void SetIcon(const QImage& icon);
    const QImage& GetIcon() const { return m_icon; }

    COLORREF m_backgroundColor;
    bool m_bottomLine = false;

protected:
    void OnPaint(CDC& dc) override;

private:
    QImage m_icon;
};
