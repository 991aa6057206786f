/*
 * Runs the controls the option pages share: a checkable, reorderable list of event fields, the
 * linked-contact choice, three font buttons with two header colours, and the font dialog behind
 * those buttons. OnInitDialog copies the bound record into members, the command handlers change
 * those members or the list widget, and OnOK copies the members back. While the user edits, field
 * order and check marks live only in the list widget, so StoreDisplayOrder has to run before OnOK
 * for them to reach the record. Fonts are picked through a process-wide hook that falls back to a
 * Qt dialog; the contact editor has such a hook without a fallback.
 */
#include "views/framework/ViewOptionsPage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <utility>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/Prompt.h"
#include "platform/ui/DC.h"
#include "platform/ui/DataExchange.h"
#include "res/StringTable.h"
#include "views/framework/ViewData.h"

namespace {

// Each list item carries its one-letter field code under this role, so StoreDisplayOrder can read
// the codes back in the new order without looking at the labels.
constexpr int kViewOptionsCodeRole = Qt::UserRole;

// The holder is a function-local static, built on first use, so a chooser can be installed even
// from another file's static initialiser.
ViewOptionsFontChooser& FontChooserHook()
{
    static ViewOptionsFontChooser chooser;
    return chooser;
}

ContactDisplayEditor& ContactEditorHook()
{
    static ContactDisplayEditor editor;
    return editor;
}


// The style of family nearest to weight and italic: the right slant first,
// then the nearest weight, then the plainest name ("Book" before "Condensed");
// empty when the family lists none. Qt's chooser would take the family's
// first style (such as "Oblique") where the family has no style of the name
// it looks for.
QString NearestStyle(const QString& family, int weight, bool italic)
{
    QString best;
    int64_t bestDistance = 0;
    for (const QString& style : QFontDatabase::styles(family)) {
        // The score ranks slant over weight over name length. Asked for upright 400, "Book" at 400
        // costs 4, "Bold" at 700 costs 300004 and an italic "Italic" at 400 costs 1000006. On a
        // tie the style listed first stays.
        const int64_t distance = (QFontDatabase::italic(family, style) != italic ? 1'000'000 : 0) +
                                 std::abs(QFontDatabase::weight(family, style) - weight) * 1000 + style.size();
        if (best.isEmpty() || distance < bestDistance) {
            best = style;
            bestDistance = distance;
        }
    }
    return best;
}

// The font dialog of this client: Qt's font chooser, with a colour button
// below it when the caller edits a colour too.
bool ChooseFontWithQt(LOGFONT& font, COLORREF* color, bool effects, QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Font"));
    auto* layout = new QVBoxLayout(&dialog);
    // The chooser lists only the families the system has: it opens on the
    // one the stored face is drawn in (a substitute such as Liberation Sans
    // for Arial), or it would show another family and style.
    QFont shown = ViewOptionsQFont(font);
    // The family has to be settled before the style, because NearestStyle searches the styles of
    // that family.
    shown.setFamily(QFontInfo(shown).family());
    shown.setStyleName(NearestStyle(shown.family(), shown.weight(), shown.italic()));
    auto* chooser = new QFontDialog(shown, &dialog);
    // A QFontDialog is a window of its own by default; the plain widget flag lets it sit in this
    // dialog's layout.
    chooser->setWindowFlags(Qt::Widget);
    // This dialog brings its own OK and Cancel. The Qt-drawn chooser is needed both for embedding
    // it and for finding its check boxes as child widgets further down.
    chooser->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    // Another family keeps the weight and slant picked before.
    QObject::connect(chooser, &QFontDialog::currentFontChanged, chooser,
                     [chooser, last = chooser->currentFont()](const QFont& now) mutable {
        // Records the new font before anything else happens: setCurrentFont below can raise this
        // signal again, and the nested call then finds the family unchanged and returns instead of
        // looping.
        const QFont before = std::exchange(last, now);
        if (now.family() == before.family() || (now.weight() == before.weight() && now.italic() == before.italic()))
            return;
        QFont kept = now;
        // Going from a family at weight 700 to one that opens at 400 searches the new family for
        // its style nearest 700.
        kept.setStyleName(NearestStyle(now.family(), before.weight(), before.italic()));
        chooser->setCurrentFont(kept);
    });
    if (!effects) {
        // A font edited without effects (underline, strike-out) keeps its
        // own, so the chooser offers none (their room is kept, so that the
        // sample beside them keeps its height).
        for (QCheckBox* effect : chooser->findChildren<QCheckBox*>()) {
            // When the check box sits in a group box, the whole group is hidden, title included.
            // Several check boxes may lead to the same group; hiding it again changes nothing.
            auto* group = qobject_cast<QGroupBox*>(effect->parentWidget());
            QWidget* hidden = group != nullptr ? static_cast<QWidget*>(group) : effect;
            // sizePolicy returns a copy, so the changed policy has to be set back on the widget.
            QSizePolicy policy = hidden->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            hidden->setSizePolicy(policy);
            hidden->hide();
        }
    }
    layout->addWidget(chooser);
    // Picks are collected in this local, and the caller's colour is written only after OK, so
    // Cancel also drops a colour already chosen. Without a colour to edit it stays invalid and
    // unused.
    QColor chosen = color != nullptr ? ToQColor(*color) : QColor();
    if (color != nullptr) {
        auto* colourButton = new QPushButton(QStringLiteral("&Color..."), &dialog);
        // Holds chosen by reference so that each call paints the latest pick. That is sound
        // because the dialog and its handlers end before this function's locals do.
        auto showColour = [colourButton, &chosen] {
            QPixmap swatch(16, 16);
            swatch.fill(chosen);
            colourButton->setIcon(QIcon(swatch));
        };
        showColour();
        QObject::connect(colourButton, &QPushButton::clicked, &dialog, [&dialog, &chosen, showColour] {
            const QColor picked = QColorDialog::getColor(chosen, &dialog);
            // QColorDialog returns an invalid colour when the user cancels it; the earlier choice
            // then stays.
            if (picked.isValid()) {
                chosen = picked;
                showColour();
            }
        });
        layout->addWidget(colourButton, 0, Qt::AlignLeft);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Taken from the chooser rather than from shown, since the chooser may settle on a slightly
    // different font. Comparing with this value afterwards isolates what the user changed.
    const QFont opened = chooser->currentFont();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QFont picked = chooser->currentFont();
    // What the user left as it opened keeps its stored value: the chooser
    // knows the substitute's family and whole point sizes only.
    const auto pixels = [](const QFont& qfont) {
        // A QFont set in points reports a pixel size of -1, so its points are converted and
        // rounded: 10 points at 96 pixels per inch give 13.33, hence 13.
        return qfont.pixelSize() > 0 ? qfont.pixelSize()
                                     : static_cast<int>(qfont.pointSizeF() * ScreenLogPixelsY() / 72.0 + 0.5);
    };
    if (picked.family() != opened.family())
        font.SetFaceName(picked.family().toStdString());
    if (pixels(picked) != pixels(opened)) {
        // A negative LOGFONT height means character height instead of cell height, and 0 would ask
        // for a default size, hence the minimum of 1. Width 0 lets the width follow from the new
        // height.
        font.lfHeight = -std::max(1, pixels(picked));
        font.lfWidth = 0;
    }
    if (picked.weight() != opened.weight())
        font.lfWeight = static_cast<int32_t>(picked.weight());
    if (picked.italic() != opened.italic())
        font.lfItalic = picked.italic() ? 1 : 0;
    // Unlike the values above, the effects are copied without comparing; when the dialog offered
    // none, the stored flags stay untouched.
    if (effects) {
        font.lfUnderline = picked.underline() ? 1 : 0;
        font.lfStrikeOut = picked.strikeOut() ? 1 : 0;
    }
    if (color != nullptr)
        *color = FromQColor(chosen);
    return true;
}

// A font button: the face name in its own font. The header buttons are
// drawn by the page in the header colour with a frame; the event button is
// an ordinary push button.
class CViewOptionsFontButton : public QPushButton {
public:
    CViewOptionsFontButton(bool ownerDrawn, QWidget* parent) : QPushButton(parent), m_ownerDrawn(ownerDrawn)
    {
        setMinimumHeight(26);
        // Push buttons in a dialog are auto-default, so with the focus here Enter would open the
        // font dialog instead of pressing the default button.
        setAutoDefault(false);
    }

    // The text is set in both modes, since sizeHint and paintEvent measure text(). An owner-drawn
    // button is painted from the stored font and colour; an ordinary one takes the converted font
    // and does not use the colour.
    void SetFont(const LOGFONT& font, COLORREF color)
    {
        m_font = font;
        m_color = color;
        const QString face = QString::fromUtf8(font.FaceName().data(), static_cast<int>(font.FaceName().size()));
        setText(face);
        setToolTip(face);
        if (!m_ownerDrawn)
            setFont(ViewOptionsQFont(font));
        // The size hint depends on the face and its font, so the layout has to ask again before
        // the repaint.
        updateGeometry();
        update();
    }

    // The owner-drawn face name is measured in its own font, which the
    // button's font knows nothing of: the button asks for room for all of it.
    QSize sizeHint() const override
    {
        const QSize own = QPushButton::sizeHint();
        if (!m_ownerDrawn)
            return own;
        const QFontMetrics metrics(ViewOptionsQFont(m_font));
        const QString face = text();
        // The hint leaves 16 pixels around the name while paintEvent needs only 8: a name 90
        // pixels wide asks for 106, of which 98 are usable, so at the hinted width it is not
        // shrunk.
        return QSize(std::max(own.width(), metrics.horizontalAdvance(face) + 16),
                     std::max(own.height(), metrics.height() + 8));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (!m_ownerDrawn) {
            QPushButton::paintEvent(event);
            return;
        }
        CDC dc(static_cast<QPaintDevice*>(this));
        CRect area(0, 0, width(), height());
        dc.FillSolidRect(area, GetSysColor(COLOR_BTNFACE));
        // Where the sheet gives less room than asked for, the name is drawn
        // smaller rather than cut.
        LOGFONT shown = m_font;
        const int advance = QFontMetrics(ViewOptionsQFont(m_font)).horizontalAdvance(text());
        // Scales the height by available over needed width: a name 200 pixels wide in a 108 pixel
        // button turns height -20 into -10. The sign survives, the 64-bit product cannot overflow,
        // and a height of 0 is skipped because it has nothing to scale.
        if (advance > width() - 8 && advance > 0 && shown.lfHeight != 0)
            shown.lfHeight = static_cast<int32_t>(int64_t{shown.lfHeight} * std::max(1, width() - 8) / advance);
        CFont font;
        font.CreateFontIndirect(shown);
        dc.SelectObject(font);
        dc.SetTextColor(m_color);
        dc.SetBkMode(TRANSPARENT);
        // DrawText works on a copy of the rectangle, so area still spans the whole button for the
        // frame.
        CRect text = area;
        dc.DrawText(std::string(m_font.FaceName()), text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        const CBrush frame = CBrush::SysColor(COLOR_WINDOWFRAME);
        dc.FrameRect(area, frame);
        // The push button's own painting is bypassed in this mode, so a second frame one pixel
        // further in serves as the focus mark.
        if (hasFocus()) {
            CRect inner(1, 1, width() - 1, height() - 1);
            dc.FrameRect(inner, frame);
        }
    }

private:
    bool m_ownerDrawn;
    LOGFONT m_font;
    COLORREF m_color = 0;
};

}  // namespace

void SetViewOptionsFontChooser(ViewOptionsFontChooser chooser)
{
    FontChooserHook() = std::move(chooser);
}

void SetContactDisplayEditor(ContactDisplayEditor editor)
{
    ContactEditorHook() = std::move(editor);
}

// Leaves the conversion to the drawing layer: the font is selected into a device context on a
// one-pixel image and the resulting Qt font read back. Sizes measured with it thus match what
// paintEvent draws through the same classes. The image is declared before the context so that it
// outlives it.
QFont ViewOptionsQFont(const LOGFONT& font)
{
    QImage scratch(1, 1, QImage::Format_RGB32);
    CDC dc(&scratch);
    CFont made;
    made.CreateFontIndirect(font);
    dc.SelectObject(made);
    return dc.GetQFont();
}

bool ChooseClientFont(LOGFONT& font, COLORREF* color, QWidget* parent)
{
    return ChooseClientFont(font, color != nullptr, color, parent);
}

bool ChooseClientFont(LOGFONT& font, bool effects, COLORREF* color, QWidget* parent)
{
    // An installed chooser has no parameter for effects; only the Qt dialog is told about them.
    return FontChooserHook() ? FontChooserHook()(font, color, parent) : ChooseFontWithQt(font, color, effects, parent);
}

std::string EventFieldLabel(char code)
{
    // Pairs each field letter with the id of its label in the string table. The match is
    // case-sensitive, so 's' finds nothing and yields an empty label.
    static constexpr struct {
        char code;
        uint32_t text;
    } kLabels[] = {{'S', 331}, {'E', 332}, {'D', 333}, {'L', 334}, {'K', 335}, {'N', 336}, {'U', 337}, {'C', 338}};
    for (const auto& label : kLabels)
        if (label.code == code)
            return LoadStringResource(label.text);
    return {};
}

// 1800 seconds match the 30 minute entry and give index 4; 420 seconds match none and give -1.
int ViewOptionIncrementIndex(int32_t seconds)
{
    for (size_t i = 0; i < std::size(kViewOptionIncrements); ++i)
        if (kViewOptionIncrements[i] * 60 == seconds)
            return static_cast<int>(i);
    return -1;
}

// Counterpart of ViewOptionIncrementIndex: index 4 gives 1800 again. Passing the stored value as
// keep preserves one the list does not offer, as index -1 with keep 420 returns 420.
int32_t ViewOptionIncrementAt(int index, int32_t keep)
{
    if (index < 0 || index >= static_cast<int>(std::size(kViewOptionIncrements)))
        return keep;
    return kViewOptionIncrements[index] * 60;
}

// --- the page ----------------------------------------------------------------

CViewOptionsPage::CViewOptionsPage(uint32_t templateId, const std::string& title, uint32_t questionId)
    : CPropertyPage(templateId, title), m_questionId(questionId)
{
}

QGroupBox* CViewOptionsPage::BuildFieldsGroup()
{
    auto* group = new QGroupBox(QStringLiteral("Display Event Information"), this);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(new QLabel(QStringLiteral("Set Display Order:"), group));
    auto* hint = new QLabel(QStringLiteral("Select items in the list below and click the arrows to change display "
                                           "order.  Check items you want to display."),
                            group);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* row = new QHBoxLayout();
    auto* list = new QListWidget(group);
    // MoveField shifts a single current row, so the list allows no multiple selection.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setMinimumHeight(150);
    row->addWidget(list, 1);
    auto* arrows = new QVBoxLayout();
    auto* up = new QPushButton(group);
    auto* down = new QPushButton(group);
    up->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    down->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    up->setToolTip(QStringLiteral("Move Up"));
    down->setToolTip(QStringLiteral("Move Down"));
    for (QPushButton* button : {up, down}) {
        button->setAutoDefault(false);
        arrows->addWidget(button);
    }
    arrows->addStretch(1);
    row->addLayout(arrows);
    layout->addLayout(row);
    layout->addWidget(new QLabel(QStringLiteral("Linked Contact Information:"), group));
    auto* order = new QPushButton(QStringLiteral("Display Order..."), group);
    order->setAutoDefault(false);
    layout->addWidget(order, 0, Qt::AlignLeft);
    // Registering the controls under their ids is what lets GetDlgItem find them and lets
    // OnCommand tell the buttons apart, so it must happen before the page is initialised.
    AddControl(IDC_FIELD_LIST, list);
    AddControl(IDC_MOVE_UP, up);
    AddControl(IDC_MOVE_DOWN, down);
    AddControl(IDC_DISPLAY_ORDER, order);
    // A check box or the selection moving counts as a change.
    QObject::connect(list, &QListWidget::itemChanged, this, [this] { SetModified(); });
    QObject::connect(list, &QListWidget::currentRowChanged, this, [this] { SetModified(); });
    return group;
}

QGroupBox* CViewOptionsPage::BuildFontsGroup()
{
    auto* group = new QGroupBox(QStringLiteral("Font"), this);
    auto* layout = new QGridLayout(group);
    const struct {
        int id;
        const char* label;
        bool ownerDrawn;
    } buttons[] = {{IDC_EVENT_FONT, "Event:", false},
                   {IDC_HEADER_FONT, "Column Header:", true},
                   {IDC_DATE_FONT, "Date/Time &Header:", true}};
    int column = 0;
    for (const auto& entry : buttons) {
        auto* button = new CViewOptionsFontButton(entry.ownerDrawn, group);
        auto* label = new QLabel(QString::fromUtf8(entry.label), group);
        // With a buddy, the ampersand in the label becomes a shortcut: Alt+H moves the focus to
        // the date header button.
        label->setBuddy(button);
        layout->addWidget(label, 0, column);
        layout->addWidget(button, 1, column);
        layout->setColumnStretch(column, 1);
        AddControl(entry.id, button);
        ++column;
    }
    return group;
}

// The controls must be registered already, as an id that yields none is passed over silently.
// textChanged and currentIndexChanged also fire when code fills a control, whereas clicked does
// not fire for setChecked; marks left before the end of OnInitDialog here are cleared there.
void CViewOptionsPage::WatchControls(std::initializer_list<int> ids)
{
    for (int id : ids) {
        QWidget* control = GetDlgItem(id);
        if (auto* button = dynamic_cast<QAbstractButton*>(control))
            QObject::connect(button, &QAbstractButton::clicked, this, [this] { SetModified(); });
        else if (auto* edit = dynamic_cast<QLineEdit*>(control))
            QObject::connect(edit, &QLineEdit::textChanged, this, [this] { SetModified(); });
        else if (auto* combo = dynamic_cast<QComboBox*>(control))
            QObject::connect(combo, &QComboBox::currentIndexChanged, this, [this] { SetModified(); });
    }
}

// Looks at the check box once and connects nothing, so it has to be called again after each change
// of the box. A missing check box counts as unchecked and disables the controls.
void CViewOptionsPage::EnableByCheck(int checkId, std::initializer_list<int> ids)
{
    auto* check = GetDlgItemAs<QAbstractButton>(checkId);
    for (int id : ids)
        if (QWidget* control = GetDlgItem(id))
            control->setEnabled(check != nullptr && check->isChecked());
}

// Needs a record bound by SetOptions beforehand, since it reads m_data without testing it. From
// here on the handlers work on the copies, and the record is not touched again until OnOK.
bool CViewOptionsPage::OnInitDialog()
{
    m_fieldCodes = m_data->eventFieldCodes;
    m_fieldFlags = m_data->eventFieldFlags;
    m_contactCodes = m_data->contactFieldCodes;
    m_contactFlags = m_data->contactFieldFlags;
    m_eventFont = m_data->eventFontDesc;
    m_headerFont = m_data->columnHeaderFontDesc;
    m_dateFont = m_data->dateHeaderFontDesc;
    m_headerColor = m_data->columnHeaderColor;
    m_dateColor = m_data->dateHeaderColor;
    const bool focus = CPropertyPage::OnInitDialog();
    ShowFontOnButtons();
    FillFieldList();
    // From now on UpdateIfCreated, StoreDisplayOrder and OnOK do real work. Set earlier, they
    // could act on a page whose list is still empty.
    m_created = true;
    // Filling the controls may have marked the page; clearing the mark last keeps merely showing a
    // page from counting as a change.
    SetModified(false);
    return focus;
}

// Pushes the working fonts to the buttons, at the start and after each accepted choice. The event
// font has no colour of its own, so its button gets the system's button text colour.
void CViewOptionsPage::ShowFontOnButtons()
{
    if (auto* button = dynamic_cast<CViewOptionsFontButton*>(GetDlgItem(IDC_EVENT_FONT)))
        button->SetFont(m_eventFont, GetSysColor(COLOR_BTNTEXT));
    if (auto* button = dynamic_cast<CViewOptionsFontButton*>(GetDlgItem(IDC_HEADER_FONT)))
        button->SetFont(m_headerFont, m_headerColor);
    if (auto* button = dynamic_cast<CViewOptionsFontButton*>(GetDlgItem(IDC_DATE_FONT)))
        button->SetFont(m_dateFont, m_dateColor);
}

void CViewOptionsPage::FillFieldList()
{
    auto* list = GetDlgItemAs<QListWidget>(IDC_FIELD_LIST);
    // Clearing and filling the list would otherwise raise the signals that mark the page modified.
    const QSignalBlocker quiet(list);
    list->clear();
    for (size_t i = 0; i < m_fieldCodes.size(); ++i) {
        const char code = m_fieldCodes[i];
        auto* item = new QListWidgetItem(QString::fromStdString(EventFieldLabel(code)), list);
        item->setData(kViewOptionsCodeRole, QChar::fromLatin1(code));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Flags pair with codes by position, and a missing flag means hidden: codes "SED" with
        // flags "10" check only S.
        item->setCheckState(i < m_fieldFlags.size() && m_fieldFlags[i] == '1' ? Qt::Checked : Qt::Unchecked);
    }
}

// Returning true ends the handling of a click; ids not listed here, and notifications other than
// clicks, go to the base class.
bool CViewOptionsPage::OnCommand(uint32_t id, uint32_t code)
{
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_MOVE_UP:
            MoveField(-1);
            return true;
        case IDC_MOVE_DOWN:
            MoveField(1);
            return true;
        case IDC_EVENT_FONT:
        case IDC_HEADER_FONT:
        case IDC_DATE_FONT:
            ChooseFont(static_cast<int>(id));
            return true;
        case IDC_DISPLAY_ORDER:
            EditContactDisplay();
            return true;
        default:
            break;
        }
    }
    return CPropertyPage::OnCommand(id, code);
}

void CViewOptionsPage::MoveField(int step)
{
    auto* list = GetDlgItemAs<QListWidget>(IDC_FIELD_LIST);
    const int row = list->currentRow();
    const int target = row + step;
    // The current row can exist without being selected, so both are required. A move past either
    // end is ignored: in a list of 8 rows, row 7 has no way down.
    if (row < 0 || list->currentItem() == nullptr || !list->currentItem()->isSelected() || target < 0 ||
        target >= list->count())
        return;
    // takeItem hands the item over and insertItem gives it back to the list, so its code and check
    // mark travel along. The rows close up in between, which makes target right both ways: row 2
    // moved down lands at 3, behind the former row 3.
    QListWidgetItem* item = list->takeItem(row);
    list->insertItem(target, item);
    // Taking the item out moved the current row elsewhere; restoring it lets repeated clicks carry
    // the same field on.
    list->setCurrentItem(item);
    item->setSelected(true);
    list->scrollToItem(item);
    SetModified();
}

void CViewOptionsPage::ChooseFont(int buttonId)
{
    bool chosen = false;
    switch (buttonId) {
    case IDC_EVENT_FONT:
        // A null colour also means no effects, so the Qt dialog leaves the event font's underline
        // and strike-out as stored.
        chosen = ChooseClientFont(m_eventFont, nullptr, this);
        break;
    case IDC_HEADER_FONT:
        chosen = ChooseClientFont(m_headerFont, &m_headerColor, this);
        break;
    // Stands for the date header button, the one remaining id OnCommand passes here.
    default:
        chosen = ChooseClientFont(m_dateFont, &m_dateColor, this);
        break;
    }
    if (!chosen)
        return;
    ShowFontOnButtons();
    SetModified();
}

void CViewOptionsPage::EditContactDisplay()
{
    // Without an installed editor there is nothing to open, so the user is told and the page stays
    // unmodified.
    if (!ContactEditorHook()) {
        AfxMessageBox("Linked contact fields need the contacts module, which this client does not include yet.",
                      MB_ICONINFORMATION);
        return;
    }
    // Edited on copies and kept in the page until OK or Apply.
    std::string codes = m_contactCodes;
    std::string flags = m_contactFlags;
    if (!ContactEditorHook()(codes, flags, this))
        return;
    m_contactCodes = codes;
    m_contactFlags = flags;
    SetModified();
}

// A false from UpdateData makes the sheet give up the whole OK or Apply before a record is
// written.
bool CViewOptionsPage::UpdateIfCreated()
{
    return !m_created || UpdateData(true);
}

// Reads the list from top to bottom, so the row order becomes the code order: rows L checked, S
// unchecked, E checked give "LSE" and "101".
bool CViewOptionsPage::StoreDisplayOrder()
{
    if (!m_created)
        return true;
    auto* list = GetDlgItemAs<QListWidget>(IDC_FIELD_LIST);
    std::string codes;
    std::string flags;
    int start = -1;
    int end = -1;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        const char code = item->data(kViewOptionsCodeRole).toChar().toLatin1();
        const bool shown = item->checkState() == Qt::Checked;
        codes += code;
        flags += shown ? '1' : '0';
        // Only checked rows count for the question. E in row 0 and S in row 1, both checked, give
        // end 0 before start 1 and ask; with either one unchecked its index stays -1 and nothing
        // is asked.
        if (code == 'S' && shown)
            start = i;
        if (code == 'E' && shown)
            end = i;
    }
    // Stored before the question, so a declined answer leaves the new order in the page's copies,
    // but the record still waits for OnOK and the list can be edited further.
    m_fieldCodes = codes;
    m_fieldFlags = flags;
    if (start >= 0 && end >= 0 && end < start)
        return AfxMessageBox(LoadStringResource(m_questionId), MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
    return true;
}

void CViewOptionsPage::OnOK()
{
    // A page never initialised holds empty copies, and writing them would wipe the record's field
    // texts and fonts.
    if (!m_created)
        return;
    StoreOwnValues();
    m_data->eventFieldCodes = m_fieldCodes;
    m_data->eventFieldFlags = m_fieldFlags;
    m_data->contactFieldCodes = m_contactCodes;
    m_data->contactFieldFlags = m_contactFlags;
    m_data->eventFontDesc = m_eventFont;
    m_data->columnHeaderFontDesc = m_headerFont;
    m_data->dateHeaderFontDesc = m_dateFont;
    m_data->columnHeaderColor = m_headerColor;
    m_data->dateHeaderColor = m_dateColor;
    // Comes last so that the rebuild finds the new font descriptions already in the record.
    m_data->RebuildFonts();
}
