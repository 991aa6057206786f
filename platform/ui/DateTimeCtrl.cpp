#include "platform/ui/DateTimeCtrl.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QKeyEvent>
#include <QScreen>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

enum TimeField { kHourField = 0, kMinuteField = 1, kSecondField = 2, kFieldCount = 3 };

// What a display format shows of a time: its fields, whether it has the
// AM/PM text, and the letter it writes after a field ("h" in "1h 30m").
struct TimeLayout {
    std::array<bool, kFieldCount> shown{};
    std::array<QChar, kFieldCount> unit{};
    bool amPm = false;
};

TimeLayout LayoutOf(const QString& format)
{
    TimeLayout layout;
    int last = -1;  // the field the literal text now read follows
    bool literalStart = false;
    for (int i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            // Quoted text; '' is a quote.
            int end = i + 1;
            QString literal;
            while (end < format.size()) {
                if (format[end] == u'\'') {
                    if (end + 1 < format.size() && format[end + 1] == u'\'') {
                        literal += u'\'';
                        end += 2;
                        continue;
                    }
                    break;
                }
                literal += format[end++];
            }
            if (last >= 0 && literalStart && !literal.isEmpty() && literal[0].isLetter())
                layout.unit[last] = literal[0].toLower();
            literalStart = false;
            i = end + 1;
            continue;
        }
        int field = -1;
        if (c == u'h' || c == u'H')
            field = kHourField;
        else if (c == u'm')
            field = kMinuteField;
        else if (c == u's')
            field = kSecondField;
        if (field >= 0) {
            layout.shown[field] = true;
            last = field;
            literalStart = true;
            while (i < format.size() && format[i] == c)
                ++i;
            continue;
        }
        if (c == u'A' || c == u'a') {
            layout.amPm = true;
            last = -1;
            i += (i + 1 < format.size() && (format[i + 1] == u'P' || format[i + 1] == u'p')) ? 2 : 1;
            continue;
        }
        literalStart = false;
        ++i;
    }
    return layout;
}

QString Designator(QString word)
{
    word.remove(u'.');
    return word.toLower();
}

struct Token {
    bool number = false;
    int value = 0;
    int digits = 0;
    QString word;
};

std::optional<std::vector<Token>> Tokens(const QString& text)
{
    std::vector<Token> tokens;
    for (int i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
        } else if (c.isDigit()) {
            Token token;
            token.number = true;
            while (i < text.size() && text[i].isDigit()) {
                if (++token.digits > 4)
                    return std::nullopt;
                token.value = token.value * 10 + text[i].digitValue();
                ++i;
            }
            tokens.push_back(token);
        } else if (c.isLetter()) {
            Token token;
            while (i < text.size() && (text[i].isLetter() || text[i] == u'.'))
                token.word += text[i++];
            token.word = Designator(token.word);
            tokens.push_back(token);
        } else if (c == u'-' || c == u'+') {
            return std::nullopt;
        } else {
            ++i;  // a separator
        }
    }
    return tokens;
}

}  // namespace

bool CDateTimeCtrl::ParseTime(const QString& text, const QString& format, const QLocale& locale, QTime& out)
{
    TimeLayout layout = LayoutOf(format);
    // "21h" is an hour wherever no other field is written with an h.
    if (layout.unit[kHourField].isNull() && layout.unit[kMinuteField] != u'h' && layout.unit[kSecondField] != u'h')
        layout.unit[kHourField] = u'h';
    const auto tokens = Tokens(text);
    if (!tokens)
        return false;
    const QString am = Designator(locale.amText());
    const QString pm = Designator(locale.pmText());
    std::array<int, kFieldCount> values{};
    std::array<bool, kFieldCount> filled{};
    int next = kHourField;
    int designator = 0;  // 1 AM, 2 PM
    bool anyNumber = false;
    for (size_t k = 0; k < tokens->size(); ++k) {
        const Token& token = (*tokens)[k];
        if (token.number) {
            int field = next;
            if (k + 1 < tokens->size() && !(*tokens)[k + 1].number) {
                const QString& word = (*tokens)[k + 1].word;
                for (int f = 0; f < kFieldCount; ++f) {
                    if (word.size() == 1 && !layout.unit[f].isNull() && word[0] == layout.unit[f]) {
                        field = f;
                        ++k;
                        break;
                    }
                }
            }
            if (field >= kFieldCount || !layout.shown[field] || filled[field])
                return false;
            if (token.digits > 2) {
                // Hours and minutes without a separator ("930", "1430"), as
                // the first number only.
                if (field != kHourField || k != 0 || !layout.shown[kMinuteField])
                    return false;
                values[kHourField] = token.value / 100;
                values[kMinuteField] = token.value % 100;
                filled[kHourField] = filled[kMinuteField] = true;
                next = kSecondField;
                anyNumber = true;
                continue;
            }
            values[field] = token.value;
            filled[field] = true;
            next = field + 1;
            anyNumber = true;
            continue;
        }
        const bool isAm = token.word == u"a" || token.word == u"am" || (!am.isEmpty() && token.word == am);
        const bool isPm = token.word == u"p" || token.word == u"pm" || (!pm.isEmpty() && token.word == pm);
        if (!layout.amPm || designator != 0 || (!isAm && !isPm))
            return false;
        designator = isPm ? 2 : 1;
    }
    if (!anyNumber)
        return false;
    int hour = values[kHourField];
    if (designator != 0) {
        if (hour < 1 || hour > 12)
            return false;
        hour = hour % 12 + (designator == 2 ? 12 : 0);
    } else if (hour > 23) {
        return false;
    }
    if (values[kMinuteField] > 59 || values[kSecondField] > 59)
        return false;
    out = QTime(hour, values[kMinuteField], values[kSecondField]);
    return true;
}

namespace {

// The date fields in the order the format writes them: M, d and y.
std::vector<QChar> DateFieldOrder(const QString& format)
{
    std::vector<QChar> order;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && (c == u'M' || c == u'd' || c == u'y') &&
                 std::find(order.begin(), order.end(), c) == order.end())
            order.push_back(c);
    }
    return order;
}

}  // namespace

bool CDateTimeCtrl::ParseDate(const QString& text, const QString& format, QDate& out)
{
    const std::vector<QChar> order = DateFieldOrder(format);
    if (order.size() != 3)
        return false;
    std::vector<std::pair<int, int>> numbers;  // value, digits
    for (int i = 0; i < text.size();) {
        if (text[i].isDigit()) {
            int value = 0;
            int digits = 0;
            for (; i < text.size() && text[i].isDigit(); ++i, ++digits)
                value = digits < 4 ? value * 10 + text[i].digitValue() : value;
            numbers.emplace_back(value, digits);
        } else if (text[i].isLetter()) {
            return false;
        } else {
            ++i;
        }
    }
    if (numbers.size() != 3)
        return false;
    int year = 0, month = 0, day = 0;
    for (size_t k = 0; k < 3; ++k) {
        const auto [value, digits] = numbers[k];
        if (order[k] == u'y') {
            // Two digits are a year from 1970 to 2069.
            if (digits == 2)
                year = value < 70 ? 2000 + value : 1900 + value;
            else if (digits == 4)
                year = value;
            else
                return false;
        } else if (digits > 2) {
            return false;
        } else {
            (order[k] == u'M' ? month : day) = value;
        }
    }
    const QDate date(year, month, day);
    if (!date.isValid())
        return false;
    out = date;
    return true;
}

CDateTimeCtrl::CDateTimeCtrl(Kind kind, QWidget* parent) : QDateTimeEdit(parent), m_kind(kind)
{
    setTimeSpec(Qt::UTC);  // wall-clock fields only: no daylight-saving gaps
    // The whole range in wall-clock terms. The base's default range is local
    // time, which the switch to UTC shifts by the zone's offset (its local
    // mean time, early in the range); a field that shows only a time keeps the
    // range's times of day as its time range, and the shifted ones would hold
    // every time within a few minutes.
    setDateTimeRange(QDateTime(QDate(100, 1, 1), QTime(0, 0), Qt::UTC),
                     QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC));
    // The value changes when the typing ends, not with each key: a field typed
    // a digit at a time passes through dates the user never meant, and a
    // dialog that keeps one date after another would undo the typing.
    setKeyboardTracking(false);
    if (kind == Kind::Date) {
        setDisplayFormat(QStringLiteral("M/d/yyyy"));
        setCalendarPopup(true);
    } else {
        setDisplayFormat(QStringLiteral("h:mm:ss AP"));
    }
    // A value set meanwhile by the program (or picked from the calendar)
    // replaces the typing, and is a date given.
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] {
        EndTyping();
        if (m_noDate && dateTime() != minimumDateTime()) {
            m_noDate = false;
            setSpecialValueText(QString());
        }
    });
    lineEdit()->installEventFilter(this);
}

QValidator::State CDateTimeCtrl::validate(QString& input, int& pos) const
{
    // Typed text is the user's until the typing ends.
    if (m_typing)
        return QValidator::Intermediate;
    return QDateTimeEdit::validate(input, pos);
}

void CDateTimeCtrl::fixup(QString& input) const
{
    if (!m_typing)
        QDateTimeEdit::fixup(input);
}

void CDateTimeCtrl::SetNoDate()
{
    if (m_kind != Kind::Date)
        return;
    WatchedCalendar();
    EndTyping();
    m_noDate = true;
    // The base shows this text in place of its minimum; an empty one would
    // show the minimum's date.
    setSpecialValueText(QStringLiteral(" "));
    setDateTime(minimumDateTime());
}

QCalendarWidget* CDateTimeCtrl::WatchedCalendar()
{
    if (m_calendar == nullptr) {
        m_calendar = calendarWidget();
        m_calendar->installEventFilter(this);
    }
    return m_calendar;
}

void CDateTimeCtrl::SetCalendarRightAligned()
{
    if (m_kind != Kind::Date)
        return;
    WatchedCalendar();
    m_calendarRightAligned = true;
}

bool CDateTimeCtrl::IsTyping() const
{
    return m_typing && !TypedNothing();
}

bool CDateTimeCtrl::TypedNothing() const
{
    return m_noDate && lineEdit()->text().trimmed().isEmpty();
}

bool CDateTimeCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_calendar && event->type() == QEvent::Show && m_noDate) {
        // The base opens the calendar on its value, the year 100 here.
        const QSignalBlocker block(m_calendar);
        m_calendar->setSelectedDate(QDate::currentDate());
    }
    if (watched == m_calendar && event->type() == QEvent::Show && m_calendarRightAligned) {
        // The base has placed its popup (below the field, or above it near
        // the screen's bottom) with the left edges lined up; it is not yet
        // on screen. Only the x changes, kept on the screen.
        QWidget* popup = m_calendar->window();
        int x = mapToGlobal(QPoint(width(), 0)).x() - popup->frameGeometry().width();
        if (const QScreen* screen = this->screen())
            x = std::max(x, screen->availableGeometry().left());
        popup->move(x, popup->y());
    }
    if (watched == lineEdit()) {
        if (m_typing) {
            // Clicks while typing place the caret in the typed text.
            if (event->type() == QEvent::MouseButtonPress)
                m_inRun = false;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // A click selects the field under it, so that what is typed next
            // replaces the field instead of going in beside its digits.
            QTimer::singleShot(0, this, [this] {
                if (!m_typing && !lineEdit()->hasSelectedText())
                    setSelectedSection(currentSection());
            });
        }
    }
    return QDateTimeEdit::eventFilter(watched, event);
}

void CDateTimeCtrl::StartTyping()
{
    // Typing on after a refusal: no longer marked.
    lineEdit()->setPalette(palette());
    if (m_typing)
        return;
    m_typing = true;
    m_inRun = false;
    // The line edit is a plain text field until the typing ends: the
    // date-time edit would read each change field by field.
    lineEdit()->blockSignals(true);
    // The blank of a field without a date is no text to type beside.
    if (m_noDate)
        lineEdit()->clear();
}

void CDateTimeCtrl::EndTyping()
{
    if (!m_typing)
        return;
    m_typing = false;
    m_inRun = false;
    lineEdit()->blockSignals(false);
    lineEdit()->setPalette(palette());
}

void CDateTimeCtrl::TypeText(const QString& typed)
{
    StartTyping();
    QLineEdit* edit = lineEdit();
    if (!m_inRun) {
        const QString text = edit->text();
        int start = edit->cursorPosition();
        int end = start;
        if (edit->hasSelectedText()) {
            start = edit->selectionStart();
            end = start + edit->selectedText().size();
        }
        m_before = text.left(start);
        m_after = text.mid(end);
        m_run.clear();
        m_inRun = true;
    }
    if (m_kind == Kind::Time) {
        m_run += typed;
        ShowRun();
        return;
    }
    for (const QChar c : typed) {
        if (!c.isDigit() && RunIsDigits() && !m_after.isEmpty() && m_after[0] == c) {
            // The separator after the field typed: on to the next field.
            NextField();
            continue;
        }
        if (!c.isDigit() && m_run.isEmpty() && m_before.endsWith(c))
            continue;  // the separator a full field already passed
        m_run += c;
        ShowRun();
        // A full field moves on by itself, as the separator would.
        if (RunIsDigits() && !m_after.isEmpty() && !m_after[0].isDigit()) {
            const std::vector<QChar> order = DateFieldOrder(displayFormat());
            const size_t field = FieldsIn(m_before);
            const int width = field < order.size() && order[field] == u'y' ? 4 : 2;
            if (m_run.size() >= width)
                NextField();
        }
    }
}

bool CDateTimeCtrl::RunIsDigits() const
{
    for (const QChar c : m_run) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

size_t CDateTimeCtrl::FieldsIn(const QString& text)
{
    size_t fields = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i].isDigit() && (i + 1 == text.size() || !text[i + 1].isDigit()))
            ++fields;
    }
    return fields;
}

void CDateTimeCtrl::NextField()
{
    // The run and the separator after it are kept; the next field's digits
    // are selected, to be typed over.
    m_before += m_run + m_after[0];
    m_run.clear();
    const QString rest = m_after.mid(1);
    int digits = 0;
    while (digits < rest.size() && rest[digits].isDigit())
        ++digits;
    m_after = rest.mid(digits);
    lineEdit()->setText(m_before + rest);
    lineEdit()->setSelection(static_cast<int>(m_before.size()), digits);
}

void CDateTimeCtrl::ShowRun()
{
    bool digits = true;
    for (const QChar c : m_run)
        digits = digits && c.isDigit();
    // Digits retype the field they replace; anything else is a whole time
    // being typed, which the old rest of the text would only spoil.
    lineEdit()->setText(m_before + m_run + (digits ? m_after : QString()));
    lineEdit()->setCursorPosition(static_cast<int>(m_before.size() + m_run.size()));
}

bool CDateTimeCtrl::TypedValue(QDateTime& out) const
{
    const QDateTime value = dateTime();
    QDateTime typed;
    if (m_kind == Kind::Date) {
        QDate date;
        if (!ParseDate(lineEdit()->text(), displayFormat(), date))
            return false;
        typed = QDateTime(date, value.time(), Qt::UTC);
    } else {
        QTime time;
        if (!ParseTime(lineEdit()->text(), displayFormat(), locale(), time))
            return false;
        typed = QDateTime(value.date(), time, Qt::UTC);
    }
    if (typed < minimumDateTime() || typed > maximumDateTime())
        return false;
    out = typed;
    return true;
}

bool CDateTimeCtrl::CommitTyping()
{
    if (!m_typing)
        return true;
    if (TypedNothing()) {
        EndTyping();
        const QSignalBlocker block(lineEdit());
        lineEdit()->setText(specialValueText());
        return true;
    }
    QDateTime typed;
    if (!TypedValue(typed)) {
        QPalette refused = lineEdit()->palette();
        refused.setColor(QPalette::Text, Qt::red);
        lineEdit()->setPalette(refused);
        return false;
    }
    EndTyping();
    setDateTime(typed);
    return true;
}

void CDateTimeCtrl::keyPressEvent(QKeyEvent* event)
{
    if (m_kind == Kind::Date && !m_typing && !StartsTyping(event)) {
        // Arrows, Home and End, the calendar: the base's.
        QDateTimeEdit::keyPressEvent(event);
        return;
    }

    if (event->matches(QKeySequence::Paste)) {
        QString pasted = QApplication::clipboard()->text();
        pasted = pasted.section(u'\n', 0, 0).trimmed();
        TypeText(pasted);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        StartTyping();
        m_inRun = false;
        lineEdit()->cut();
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
        if (m_typing && m_inRun && !m_run.isEmpty()) {
            m_run.chop(1);
            ShowRun();
        } else {
            StartTyping();
            m_inRun = false;
            lineEdit()->backspace();
        }
        event->accept();
        return;
    case Qt::Key_Delete:
        StartTyping();
        m_inRun = false;
        lineEdit()->del();
        event->accept();
        return;
    case Qt::Key_Enter:
    case Qt::Key_Return:
        // Typing that is not a time stays; the dialog's check says so.
        if (m_typing && !CommitTyping()) {
            event->ignore();
            return;
        }
        QDateTimeEdit::keyPressEvent(event);
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    case Qt::Key_Escape:
        QDateTimeEdit::keyPressEvent(event);
        return;
    default:
        break;
    }
    if (IsCharacterKey(event)) {
        TypeText(event->text());
        event->accept();
        return;
    }
    if (m_typing) {
        // Caret moves, selection, undo: the line edit's own. Given to it
        // directly, as the spin box does: sent, it would come back here.
        m_inRun = false;
        static_cast<QObject*>(lineEdit())->event(event);
        return;
    }
    QDateTimeEdit::keyPressEvent(event);
}

bool CDateTimeCtrl::IsCharacterKey(const QKeyEvent* event)
{
    const QString typed = event->text();
    if (typed.isEmpty() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    for (const QChar c : typed) {
        if (!c.isPrint())
            return false;
    }
    return true;
}

bool CDateTimeCtrl::StartsTyping(const QKeyEvent* event)
{
    return event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
           event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete || IsCharacterKey(event);
}

bool CDateTimeCtrl::focusNextPrevChild(bool next)
{
    // Tab moves between a date's fields, but leaves the field once typed in.
    if (m_kind == Kind::Date && !m_typing)
        return QDateTimeEdit::focusNextPrevChild(next);
    // Tab leaves a time field; the arrow keys move between its parts.
    CommitTyping();
    return QWidget::focusNextPrevChild(next);
}

void CDateTimeCtrl::stepBy(int steps)
{
    if (!CommitTyping()) {
        QApplication::beep();
        return;
    }
    if (m_noDate) {
        // From no date the first step, either way, is today.
        setDate(QDate::currentDate());
        return;
    }
    QDateTimeEdit::stepBy(steps);
}

QAbstractSpinBox::StepEnabled CDateTimeCtrl::stepEnabled() const
{
    if (m_noDate)
        return StepUpEnabled | StepDownEnabled;
    return QDateTimeEdit::stepEnabled();
}

void CDateTimeCtrl::focusInEvent(QFocusEvent* event)
{
    if (!m_typing) {
        QDateTimeEdit::focusInEvent(event);
        return;
    }
    static_cast<QObject*>(lineEdit())->event(event);
    lineEdit()->selectAll();
    m_inRun = false;
    QWidget::focusInEvent(event);
}

void CDateTimeCtrl::focusOutEvent(QFocusEvent* event)
{
    if (CommitTyping()) {
        QDateTimeEdit::focusOutEvent(event);
        return;
    }
    // The refused text stays in view; the base would put the value back.
    const QString typed = lineEdit()->text();
    QDateTimeEdit::focusOutEvent(event);
    lineEdit()->setText(typed);
    m_inRun = false;
}

std::string CDateTimeCtrl::ShownAs(int hour, int minute) const
{
    return textFromDateTime(QDateTime(QDate(1899, 12, 30), QTime(hour, minute), Qt::UTC)).toStdString();
}

bool CDateTimeCtrl::GetTime(SystemTime& out) const
{
    if (m_noDate && !m_typing)
        return false;
    QDateTime value = dateTime();
    if (m_typing && !TypedValue(value))
        return false;
    if (!value.isValid())
        return false;
    SystemTime time;
    time.year = static_cast<uint16_t>(value.date().year());
    time.month = static_cast<uint16_t>(value.date().month());
    time.day = static_cast<uint16_t>(value.date().day());
    time.dayOfWeek = static_cast<uint16_t>(value.date().dayOfWeek() % 7);
    time.hour = static_cast<uint16_t>(value.time().hour());
    time.minute = static_cast<uint16_t>(value.time().minute());
    time.second = static_cast<uint16_t>(value.time().second());
    out = time;
    return true;
}

bool CDateTimeCtrl::GetTime(COleDateTime& out) const
{
    SystemTime time;
    OleDate date = 0;
    if (!GetTime(time) || !SystemTimeToOleDate(time, date))
        return false;
    out = COleDateTime{date, OleDateStatus::Valid};
    return true;
}

bool CDateTimeCtrl::SetTime(const SystemTime& value)
{
    const QDate date(value.year, value.month, value.day);
    const QTime time(value.hour, value.minute, value.second);
    if (!date.isValid() || !time.isValid())
        return false;
    EndTyping();
    setDateTime(QDateTime(date, time, Qt::UTC));
    return true;
}

bool CDateTimeCtrl::SetTime(const COleDateTime& value)
{
    SystemTime time;
    if (value.status != OleDateStatus::Valid || !OleDateToSystemTime(value.date, time))
        return false;
    return SetTime(time);
}
