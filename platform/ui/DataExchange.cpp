/*
 * Copies values between a dialog's controls and plain variables, in the direction
 * m_bSaveAndValidate gives: true reads the controls, false fills them. Each exchange first looks
 * up its control, and PrepareCtrl records it in the CDataExchange. A length check acts on that
 * recorded control and a failure puts the focus there, so a check belongs directly after the
 * exchange of its own field. Rejected input ends the exchange with a CUserException: fields
 * handled earlier already have their new values, later ones are not reached. Text boxes also
 * remember what was loaded into them, so text left alone is saved back byte for byte.
 */
#include "platform/ui/DataExchange.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QByteArray>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariant>

#include "platform/Prompt.h"
#include "platform/TextEncoding.h"
#include "platform/ui/Dialog.h"
#include "res/StorableText.h"
#include "res/TextFormat.h"

namespace {

constexpr char kParseInt[] = "Please enter an integer.";
constexpr char kParseUInt[] = "Please enter a positive integer.";
constexpr char kRangeInt[] = "Please enter an integer between %d and %d.";
constexpr char kRangeUInt[] = "Please enter an integer between %u and %u.";
constexpr char kMaxChars[] = "Please enter no more than %d characters.";

// Leading and trailing blanks are allowed, as the system's own scan allows them.
template <class T>
bool ParseWhole(const std::string& text, T& out)
{
    // Traced for " +42 ": begin is 1 and end is 3, the plus is stepped over because from_chars
    // accepts none, and "42" is parsed. A lone "+" stays in place and fails there.
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    if (begin == std::string::npos)
        return false;
    const char* first = text.data() + begin;
    const char* last = text.data() + end + 1;
    if (*first == '+' && last - first > 1)
        ++first;
    const auto [ptr, ec] = std::from_chars(first, last, out);
    // Stopping short of last means trailing characters, so "12a" is refused. A number too large
    // for T gives an error code, and so does "-1" when T is unsigned.
    return ec == std::errc() && ptr == last;
}

// The control of that id as the kind the routine works on.
template <class Control>
Control* PrepareCtrlAs(CDataExchange* pDX, int id, const char* routine)
{
    // PrepareCtrl has already thrown for an absent control, so null here means the control has
    // another type. That is a mistake in the dialog's code, hence logic_error and not the
    // CUserException used for bad input.
    auto* control = dynamic_cast<Control*>(pDX->PrepareCtrl(id));
    if (control == nullptr)
        throw std::logic_error(std::string(routine) + " on a control of another kind: " + std::to_string(id));
    return control;
}

// Whether the user can type or paste into the control now: only such text is
// checked, so a label or a locked box never holds the dialog open.
bool TakesTyping(const QWidget* control)
{
    if (!control->isEnabled())
        return false;
    if (const auto* line = dynamic_cast<const QLineEdit*>(control))
        return !line->isReadOnly();
    if (const auto* plain = dynamic_cast<const QPlainTextEdit*>(control))
        return !plain->isReadOnly();
    if (const auto* combo = dynamic_cast<const QComboBox*>(control))
        return combo->isEditable();
    return false;
}

// Selects the first occurrence of a character in a box, so that what the
// user types next replaces it alone.
void SelectCharacter(QWidget* control, char32_t c)
{
    // A character above U+FFFF becomes two UTF-16 units, so the selection below takes its length
    // from character.size() and not 1.
    const QString character = QString::fromUcs4(&c, 1);
    // lineEdit() is null for a combo box that is not editable; both casts below then give null and
    // nothing is selected.
    if (auto* combo = dynamic_cast<QComboBox*>(control))
        control = combo->lineEdit();
    if (auto* line = dynamic_cast<QLineEdit*>(control)) {
        const qsizetype at = line->text().indexOf(character);
        if (at >= 0)
            line->setSelection(static_cast<int>(at), static_cast<int>(character.size()));
    } else if (auto* plain = dynamic_cast<QPlainTextEdit*>(control)) {
        const QTextCursor found = plain->document()->find(character);
        if (!found.isNull())
            plain->setTextCursor(found);
    }
}

// What the last loading put into a text box: the member's own bytes and the
// text the box showed for them. Kept on the box, as a box outlives the
// exchanges of its dialog.
constexpr char kLoadedValue[] = "quendraLoadedValue";
constexpr char kLoadedShown[] = "quendraLoadedShown";

// Both strings are stored as byte arrays, so no text conversion can alter them on the way in or
// out.
void RememberLoaded(QWidget& control, const std::string& value, const std::string& shown)
{
    control.setProperty(kLoadedValue, QByteArray::fromStdString(value));
    control.setProperty(kLoadedShown, QByteArray::fromStdString(shown));
}

// The loaded value when the box still shows what loading put there: the user
// has not changed it, so it is kept byte for byte, even where the box could
// not show it exactly.
std::optional<std::string> UntouchedValue(const QWidget& control, const std::string& shown)
{
    // The property is invalid on a box that was never loaded. The comparison uses the shown text,
    // not the value, so text changed and then typed back the same counts as untouched.
    const QVariant loaded = control.property(kLoadedShown);
    if (!loaded.isValid() || loaded.toByteArray().toStdString() != shown)
        return std::nullopt;
    return control.property(kLoadedValue).toByteArray().toStdString();
}

template <class T>
void ExchangeNumber(CDataExchange* pDX, int id, T& value, const char* message)
{
    pDX->PrepareEditCtrl(id);
    if (pDX->m_bSaveAndValidate) {
        // Parsing goes into a local, and Fail leaves by exception, so value keeps its old number
        // when the input is refused.
        T parsed{};
        if (!ParseWhole(pDX->m_pDlgWnd->GetDlgItemText(id), parsed))
            pDX->Fail(message);
        value = parsed;
    } else {
        pDX->m_pDlgWnd->SetDlgItemText(id, std::to_string(value));
    }
}

}  // namespace

QWidget* CDataExchange::PrepareCtrl(int id)
{
    QWidget* control = m_pDlgWnd->GetDlgItem(id);
    if (control == nullptr)
        throw std::logic_error("dialog data exchange with a control that does not exist: " + std::to_string(id));
    m_lastControl = control;
    // Cleared for each control, so that DDV_MaxChars never goes by the answer of an earlier field.
    m_lastTextAsLoaded = false;
    return control;
}

// Never returns: callers rely on the throw to skip the assignments that follow. A line edit also
// gets its whole text selected, ready to be typed over.
void CDataExchange::Fail()
{
    if (m_lastControl != nullptr) {
        m_lastControl->setFocus(Qt::OtherFocusReason);
        if (auto* edit = dynamic_cast<QLineEdit*>(m_lastControl))
            edit->selectAll();
    }
    throw CUserException();
}

void CDataExchange::Fail(const std::string& message)
{
    // Shown first, because the overload called next leaves by exception.
    AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    Fail();
}

void DDX_Text(CDataExchange* pDX, int id, std::string& value)
{
    QWidget* control = pDX->PrepareEditCtrl(id);
    if (pDX->m_bSaveAndValidate) {
        std::string text = pDX->m_pDlgWnd->GetDlgItemText(id);
        // Tested before the character check, so stored text that the user did not touch is never
        // refused for its characters.
        if (std::optional<std::string> loaded = UntouchedValue(*control, text)) {
            value = std::move(*loaded);
            pDX->m_lastTextAsLoaded = true;
            return;
        }
        if (TakesTyping(control)) {
            if (const std::optional<char32_t> missing = FirstCharNotInWindows1252(text)) {
                AfxMessageBox(UnstorableTextMessage(text), MB_OK | MB_ICONEXCLAMATION);
                control->setFocus(Qt::OtherFocusReason);
                SelectCharacter(control, *missing);
                // Thrown directly and not through Fail(), which would select a line edit's whole
                // text and lose the selection of the single character.
                throw CUserException();
            }
        }
        value = std::move(text);
    } else {
        pDX->m_pDlgWnd->SetDlgItemText(id, value);
        // The text is read back from the box because a save compares against what the box returns,
        // which can differ from value.
        RememberLoaded(*control, value, pDX->m_pDlgWnd->GetDlgItemText(id));
    }
}

bool IsDlgItemTextAsLoaded(const CDialog& dialog, int id)
{
    const QWidget* control = dialog.GetDlgItem(id);
    // False also for a missing control and for a box that DDX_Text never loaded.
    return control != nullptr && UntouchedValue(*control, dialog.GetDlgItemText(id)).has_value();
}

void DDX_Text(CDataExchange* pDX, int id, int32_t& value)
{
    ExchangeNumber(pDX, id, value, kParseInt);
}

void DDX_Text(CDataExchange* pDX, int id, uint32_t& value)
{
    ExchangeNumber(pDX, id, value, kParseUInt);
}

void DDV_MinMaxInt(CDataExchange* pDX, int32_t value, int32_t min, int32_t max)
{
    // Both bounds are allowed: with 1 and 10, 10 passes and 11 fails. Loading checks nothing, so
    // an out-of-range stored number is still shown.
    if (pDX->m_bSaveAndValidate && (value < min || value > max))
        pDX->Fail(FormatText(kRangeInt, {min, max}));
}

void DDV_MinMaxUInt(CDataExchange* pDX, uint32_t value, uint32_t min, uint32_t max)
{
    if (pDX->m_bSaveAndValidate && (value < min || value > max))
        pDX->Fail(FormatText(kRangeUInt, {min, max}));
}

// When saving, text left as loaded passes whatever its length, and a negative count is taken as 0
// so that the cast to size_t cannot wrap. When loading, the box must already be filled, since its
// present length enters the limit: count 10 with 14 characters loaded gives 14.
void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int count)
{
    if (pDX->m_bSaveAndValidate) {
        // Characters of the code page the text is sent and stored in.
        if (!pDX->m_lastTextAsLoaded && Windows1252Length(value) > static_cast<size_t>(std::max(count, 0)))
            pDX->Fail(FormatText(kMaxChars, {count}));
    } else if (auto* edit = dynamic_cast<QLineEdit*>(pDX->m_lastControl)) {
        // A shorter limit would cut what another client stored.
        edit->setMaxLength(std::max(count, static_cast<int>(edit->text().size())));
    }
}

void DDX_Check(CDataExchange* pDX, int id, int& value)
{
    auto* box = PrepareCtrlAs<QCheckBox>(pDX, id, "DDX_Check");
    if (pDX->m_bSaveAndValidate) {
        // Checked is 1, partially checked 2, unchecked 0. Loading takes any other nonzero value as
        // checked, so a 3 comes back as 1.
        value = box->checkState() == Qt::Checked ? 1 : box->checkState() == Qt::PartiallyChecked ? 2 : 0;
    } else {
        if (value == 2)
            box->setTristate(true);
        box->setCheckState(value == 0 ? Qt::Unchecked : value == 2 ? Qt::PartiallyChecked : Qt::Checked);
    }
}

// value is the position of the checked button within the group that starts at firstId, or -1 when
// none is checked. An id without a known group is treated as a group of one.
void DDX_Radio(CDataExchange* pDX, int firstId, int& value)
{
    pDX->PrepareCtrl(firstId);
    const std::vector<int>* group = pDX->m_pDlgWnd->FindRadioGroup(firstId);
    const std::vector<int> single{firstId};
    if (group == nullptr)
        group = &single;
    if (pDX->m_bSaveAndValidate)
        value = -1;
    for (size_t i = 0; i < group->size(); ++i) {
        auto* button = dynamic_cast<QAbstractButton*>(pDX->m_pDlgWnd->GetDlgItem((*group)[i]));
        // A skipped entry still counts as a position: if the second of three ids is no button,
        // checking the third gives 2.
        if (button == nullptr)
            continue;
        if (pDX->m_bSaveAndValidate) {
            if (button->isChecked())
                value = static_cast<int>(i);
        } else {
            // An exclusive group would refuse to clear its checked button.
            QButtonGroup* buttons = button->group();
            // Remembered before exclusivity is lifted, so that each button gets back the setting
            // it had. With value -1 every button ends up cleared.
            const bool exclusive = buttons != nullptr ? buttons->exclusive() : button->autoExclusive();
            if (buttons != nullptr)
                buttons->setExclusive(false);
            button->setAutoExclusive(false);
            button->setChecked(static_cast<int>(i) == value);
            if (buttons != nullptr)
                buttons->setExclusive(exclusive);
            else
                button->setAutoExclusive(exclusive);
        }
    }
}

void DDX_CBIndex(CDataExchange* pDX, int id, int& value)
{
    // The index is -1 when nothing is selected, and loading -1 clears the selection.
    auto* combo = PrepareCtrlAs<QComboBox>(pDX, id, "DDX_CBIndex");
    if (pDX->m_bSaveAndValidate)
        value = combo->currentIndex();
    else
        combo->setCurrentIndex(value);
}

void DDX_LBIndex(CDataExchange* pDX, int id, int& value)
{
    // Exchanges the current row, which is -1 when the list has none.
    auto* list = PrepareCtrlAs<QListWidget>(pDX, id, "DDX_LBIndex");
    if (pDX->m_bSaveAndValidate)
        value = list->currentRow();
    else
        list->setCurrentRow(value);
}
