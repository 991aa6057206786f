/*
 * Paints the entries of two kinds of combo box, two kinds of picture button and a small icon
 * panel. For a combo box, the delegate (open list) and paintEvent (closed field) both describe an
 * entry with DescribeItem and pass it to the virtual DrawItem, so the two look alike. DrawItem has
 * a Decide function turn that description into an OwnerDrawLook, which DrawOwnerDrawEntry then
 * paints. An entry's extra data travels as one integer in the item's user data: a record pointer
 * for labels, a number for ids.
 */
#include "app/OwnerDrawControls.h"

#include <QLayout>
#include <QListView>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>

#include "platform/ui/Dialog.h"
#include "res/StringTable.h"
#include "settings/Settings.h"

namespace {

constexpr uint32_t kNoneLabelText = 33453;
constexpr int kTextIndent = 2;
constexpr COLORREF kBlack = MakeColorRef(0, 0, 0);
constexpr COLORREF kWhite = MakeColorRef(255, 255, 255);

// Lets the combo box's list draw and size its entries through the control.
class OwnerDrawDelegate : public QStyledItemDelegate {
public:
    explicit OwnerDrawDelegate(COwnerDrawComboBox* owner) : QStyledItemDelegate(owner), m_owner(owner) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        uint32_t state = 0;
        if (option.state & QStyle::State_Selected)
            state |= ODS_SELECTED;
        if (!(option.state & QStyle::State_Enabled))
            state |= ODS_DISABLED;
        if (option.state & QStyle::State_HasFocus)
            state |= ODS_FOCUS;
        // QRect::right() is left + width - 1, while CRect's right and bottom lie one past the last
        // pixel. Left 10 and width 100 must therefore give 110, not 109.
        const QRect r = option.rect;
        const DRAWITEMSTRUCT item =
            m_owner->DescribeItem(index.row(), CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()), state);
        // The view draws its other rows with the same painter, so whatever DrawItem changes on it
        // has to be undone.
        painter->save();
        CDC dc(painter);
        m_owner->DrawItem(dc, item);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), m_owner->MeasureItem());
    }

private:
    COwnerDrawComboBox* m_owner;
};

// Settles what both kinds of entry share. A negative itemID ends at focusOnly, and the callers
// return that look as it is, with the other fields at their defaults.
OwnerDrawLook DecideCommon(const DRAWITEMSTRUCT& item)
{
    OwnerDrawLook look;
    if (item.itemID < 0) {
        look.focusOnly = true;
        return look;
    }
    // An action of ODA_FOCUS alone leaves the entry's pixels as they are and draws just the
    // rectangle.
    look.drawEntry = (item.itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0;
    look.drawFocus = (item.itemAction & ODA_FOCUS) != 0;
    look.textRect = item.rcItem;
    look.textRect.left += kTextIndent;
    return look;
}

}  // namespace

OwnerDrawLook DecideLabelEntry(const DRAWITEMSTRUCT& item, const LabelListEntry* record, COLORREF noLabelBackground)
{
    OwnerDrawLook look = DecideCommon(item);
    if (look.focusOnly)
        return look;
    const LabelListEntry entry = record != nullptr ? *record : LabelListEntry{};
    // The order is the priority: a disabled entry stays button-face even when selected, and the
    // label's own colour shows when none of the earlier cases applies.
    if (item.itemState & ODS_DISABLED)
        look.background = GetSysColor(COLOR_BTNFACE);
    else if (item.itemState & ODS_SELECTED)
        look.background = GetSysColor(COLOR_HIGHLIGHT);
    else if (item.text == LoadStringResource(kNoneLabelText))
        look.background = noLabelBackground;
    else
        look.background = entry.color;
    look.frame = true;
    look.italic = entry.labelId == -1;
    // Italic wins over gray: a disabled entry with label id -1 keeps the current text colour.
    look.grayText = !look.italic && (item.itemState & ODS_DISABLED) != 0;
    return look;
}

OwnerDrawLook DecideIDComboEntry(const DRAWITEMSTRUCT& item)
{
    OwnerDrawLook look = DecideCommon(item);
    if (look.focusOnly)
        return look;
    if (item.itemState & ODS_DISABLED)
        look.background = GetSysColor(COLOR_BTNFACE);
    else if (item.itemState & ODS_SELECTED)
        look.background = GetSysColor(COLOR_HIGHLIGHT);
    else
        look.background = kWhite;
    // AddEntry stores -1 as 0xFFFFFFFF; narrowing to 32 bits turns it back into -1, which a
    // comparison at full pointer width would miss.
    look.italic = static_cast<int32_t>(item.itemData) == -1;
    look.grayText = !look.italic && (item.itemState & ODS_DISABLED) != 0;
    return look;
}

void DrawOwnerDrawEntry(CDC& dc, const DRAWITEMSTRUCT& item, const OwnerDrawLook& look)
{
    // Both ways out restore this state, which also lifts the clip set below.
    const int saved = dc.SaveDC();
    if (look.focusOnly) {
        dc.DrawFocusRect(item.rcItem);
        dc.RestoreDC(saved);
        return;
    }
    if (look.drawEntry) {
        // Keeps a text longer than the entry from running into its neighbours.
        dc.IntersectClipRect(item.rcItem);
        dc.FillSolidRect(item.rcItem, look.background);
        if (look.frame)
            dc.FrameRect(item.rcItem, CBrush(kBlack));
        const COLORREF oldBack = dc.SetBkColor(look.background);
        CFont font;
        if (look.italic) {
            LOGFONT italic = DefaultGuiFont();
            italic.lfItalic = 1;
            font.CreateFontIndirect(italic);
        }
        const CFont oldFont = dc.SelectObject(font);
        COLORREF oldText = dc.GetTextColor();
        if (look.grayText)
            dc.SetTextColor(GetSysColor(COLOR_GRAYTEXT));
        CRect text = look.textRect;
        // DT_NOPREFIX prints an '&' in the text as it is instead of underlining the next letter.
        dc.DrawText(item.text, text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
        dc.SetTextColor(oldText);
        dc.SelectObject(oldFont);
        dc.SetBkColor(oldBack);
    }
    // Comes after the fill, which would otherwise cover the rectangle.
    if (look.drawFocus)
        dc.DrawFocusRect(item.rcItem);
    dc.RestoreDC(saved);
}

COwnerDrawComboBox::COwnerDrawComboBox(QWidget* parent) : QComboBox(parent), CWnd(this)
{
    // setItemDelegate does not take ownership; the delegate is freed because the combo box is its
    // parent.
    setItemDelegate(new OwnerDrawDelegate(this));
}

uintptr_t COwnerDrawComboBox::GetItemData(int index) const
{
    // An entry without data, or an index out of range, yields an invalid QVariant and so 0, which
    // the label list reads as a null record.
    return static_cast<uintptr_t>(itemData(index).value<quintptr>());
}

void COwnerDrawComboBox::SetItemData(int index, uintptr_t data)
{
    setItemData(index, QVariant::fromValue(static_cast<quintptr>(data)));
}

DRAWITEMSTRUCT COwnerDrawComboBox::DescribeItem(int index, const CRect& rect, uint32_t state) const
{
    DRAWITEMSTRUCT item;
    // The whole entry is drawn in each case; a state of ODS_DISABLED | ODS_FOCUS (0x14) gives the
    // action 0x5, entry plus focus rectangle.
    item.itemAction = ODA_DRAWENTIRE | ((state & ODS_FOCUS) ? ODA_FOCUS : 0);
    item.itemState = state;
    item.rcItem = rect;
    // With nothing chosen currentIndex() is -1, so itemID keeps its default of -1 and the Decide
    // functions answer focusOnly.
    if (index >= 0 && index < count()) {
        item.itemID = index;
        item.itemData = GetItemData(index);
        item.text = itemText(index).toStdString();
    }
    return item;
}

void COwnerDrawComboBox::paintEvent(QPaintEvent* event)
{
    // The frame and the arrow as the style draws them, the chosen entry as
    // the control draws it.
    QComboBox::paintEvent(event);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Opened after the base class has finished, since a widget can have one active painter at a
    // time.
    QPainter painter(this);
    CDC dc(&painter);
    uint32_t state = isEnabled() ? 0 : ODS_DISABLED;
    if (hasFocus())
        state |= ODS_SELECTED | ODS_FOCUS;
    DrawItem(dc, DescribeItem(currentIndex(),
                              CRect(field.left(), field.top(), field.left() + field.width(), field.top() + field.height()),
                              state));
}

int CLabelList::AddEntry(const std::string& text, LabelListEntry* entry)
{
    addItem(QString::fromStdString(text));
    const int index = count() - 1;
    // The list keeps the bare pointer and DrawItem reads through it at each paint, so the record
    // must live as long as the entry does.
    SetItemData(index, reinterpret_cast<uintptr_t>(entry));
    return index;
}

void CLabelList::DrawItem(CDC& dc, const DRAWITEMSTRUCT& item)
{
    const auto* record = reinterpret_cast<const LabelListEntry*>(item.itemData);
    const COLORREF noLabel = static_cast<COLORREF>(ColorsSettings[idxNoLabelBg]);
    DrawOwnerDrawEntry(dc, item, DecideLabelEntry(item, record, noLabel));
}

int CQDIDComboBox::AddEntry(const std::string& text, int32_t id)
{
    addItem(QString::fromStdString(text));
    const int index = count() - 1;
    // Going through uint32_t stops sign extension, so -1 is stored as 0xFFFFFFFF; GetEntryId
    // narrows it back.
    SetItemData(index, static_cast<uintptr_t>(static_cast<uint32_t>(id)));
    return index;
}

void CQDIDComboBox::RemoveUnsetItems()
{
    // Runs backwards so that a removal shifts entries already checked. With ids 5, -1, -1 it
    // removes index 2, then 1, and keeps 0.
    for (int index = count() - 1; index >= 0; --index) {
        if (GetEntryId(index) == -1)
            removeItem(index);
    }
}

void CQDIDComboBox::DrawItem(CDC& dc, const DRAWITEMSTRUCT& item)
{
    DrawOwnerDrawEntry(dc, item, DecideIDComboEntry(item));
}

CQdpBmpBtn::CQdpBmpBtn(QWidget* parent) : QPushButton(parent), CWnd(this) {}

bool CQdpBmpBtn::SetIcon(uint32_t resourceId)
{
    const QImage icon = LoadIconResource(resourceId);
    // A failed load leaves the earlier icon in place.
    if (!icon.isNull()) {
        m_icon = icon;
        QPushButton::setIcon(QIcon(QPixmap::fromImage(icon)));
        setIconSize(icon.size());
    }
    return true;
}

bool CQdpBmpBtn::SetBitmap(const std::string& resourceName)
{
    m_bitmap = QImage();
    const QImage bitmap = LoadBitmapResource(resourceName);
    if (bitmap.isNull())
        return false;
    m_bitmap = bitmap;
    QPushButton::setIcon(QIcon(QPixmap::fromImage(bitmap)));
    setIconSize(bitmap.size());
    return true;
}

void CQdpBmpBtn::SizeToContent()
{
    // Measures the bitmap and not the icon, so SetBitmap has to succeed first; a null image
    // measures 0 by 0.
    SetWindowSize(this, SIZE{m_bitmap.width(), m_bitmap.height()});
}

// Tries pressed, then focused, then disabled, and skips a state whose image is absent. A pressed,
// focused button with a focus image but no down image gets 2; with neither it falls through to the
// up image unless it is disabled and has that image.
int ChooseButtonImage(bool selected, bool focused, bool disabled, bool hasDown, bool hasFocus, bool hasDisabled)
{
    if (selected && hasDown)
        return 1;
    if (focused && hasFocus)
        return 2;
    if (disabled && hasDisabled)
        return 3;
    return 0;
}

CDIBButton::CDIBButton(QWidget* parent) : QPushButton(parent), CWnd(this) {}

bool CDIBButton::LoadBitmaps(const std::string& up, const std::string& down, const std::string& focus,
                             const std::string& disabled)
{
    for (CTransDIB& image : m_images)
        image.Delete();
    if (!m_images[0].LoadBitmap(up))
        return false;
    bool all = true;
    // In the order of the indices ChooseButtonImage returns, shifted by one because the up image
    // sits at 0.
    const std::string* others[3] = {&down, &focus, &disabled};
    for (size_t i = 0; i < 3; ++i) {
        if (!others[i]->empty() && !m_images[i + 1].LoadBitmap(*others[i]))
            all = false;
    }
    return all;
}

bool CDIBButton::AutoLoad(int id, CDialog* parent)
{
    QWidget* item = parent != nullptr ? parent->GetDlgItem(id) : nullptr;
    if (item == nullptr)
        return false;
    if (item != this) {
        // Take the control's place, its id and its text.
        auto* button = dynamic_cast<QAbstractButton*>(item);
        setText(button != nullptr ? button->text() : QString());
        QWidget* holder = item->parentWidget();
        setParent(holder);
        // replaceWidget hands back the old layout item, which the caller must delete; the widget
        // itself is not freed by that.
        if (holder != nullptr && holder->layout() != nullptr)
            delete holder->layout()->replaceWidget(item, this);
        else
            setGeometry(item->geometry());
        parent->AddControl(id, this);
        item->hide();
        item->deleteLater();
        // setParent hides a widget, so it has to be shown again.
        show();
    }
    const std::string base = text().toStdString();
    // The suffix makes all four names non-empty, so each picture must load before the button is
    // sized and true returned.
    if (!LoadBitmaps(base + "U", base + "D", base + "F", base + "X"))
        return false;
    SizeToContent();
    return true;
}

void CDIBButton::SizeToContent()
{
    const CSize size = m_images[0].GetSize();
    SetWindowSize(this, size);
}

void CDIBButton::paintEvent(QPaintEvent* event)
{
    // Without its pictures it is drawn as the push button it is, caption and all.
    if (!m_images[0].IsLoaded()) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    CDC dc(&painter);
    // An index from 1 to 3 comes back only for a loaded image, and image 0 was checked above, so
    // the chosen one is loaded.
    const int index = ChooseButtonImage(isDown(), hasFocus(), !isEnabled(), m_images[1].IsLoaded(),
                                        m_images[2].IsLoaded(), m_images[3].IsLoaded());
    m_images[static_cast<size_t>(index)].DrawTrans(dc, 0, 0);
}

CGraphicDisplay::CGraphicDisplay(QWidget* parent)
    : CRetainedWnd(parent), m_backgroundColor(GetSysColor(COLOR_BTNFACE))
{
}

void CGraphicDisplay::SetIcon(const QImage& icon)
{
    m_icon = icon;
    Invalidate(true);
}

void CGraphicDisplay::OnPaint(CDC& dc)
{
    const CRect client = GetClientRect();
    dc.FillSolidRect(client, m_backgroundColor);
    if (m_bottomLine) {
        const CPen old = dc.SelectObject(CPen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)));
        dc.MoveTo(client.left, client.bottom - 1);
        dc.LineTo(client.right, client.bottom - 1);
        dc.SelectObject(old);
    }
    // Half of 32 on each side: a 32 by 32 icon in a client area 100 wide starts at x = 34.
    if (!m_icon.isNull())
        dc.DrawImage(client.Width() / 2 - 16, client.Height() / 2 - 16, m_icon);
}
