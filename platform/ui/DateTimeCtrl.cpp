#include "platform/ui/DateTimeCtrl.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

CDateTimeCtrl::CDateTimeCtrl(Kind kind, QWidget* parent) : QDateTimeEdit(parent), m_kind(kind)
{
    setTimeSpec(Qt::UTC);  // wall-clock fields only: no daylight-saving gaps
    setMinimumDate(QDate(100, 1, 1));
    setMaximumDate(QDate(9999, 12, 31));
    if (kind == Kind::Date) {
        setDisplayFormat(QStringLiteral("M/d/yyyy"));
        setCalendarPopup(true);
    } else {
        setDisplayFormat(QStringLiteral("h:mm:ss AP"));
    }
    lineEdit()->installEventFilter(this);
}

bool CDateTimeCtrl::eventFilter(QObject* watched, QEvent* event)
{
    // A click selects the field under it, so that what is typed next
    // replaces the field instead of going in beside its digits.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease)
        QTimer::singleShot(0, this, [this] {
            if (!lineEdit()->hasSelectedText())
                setSelectedSection(currentSection());
        });
    return QDateTimeEdit::eventFilter(watched, event);
}

void CDateTimeCtrl::keyPressEvent(QKeyEvent* event)
{
    // A full field moves on past the separator by itself; the separator the
    // user types next ("3:45 PM", "12/14/2026") is the one already passed.
    const QString typed = event->text();
    if (typed.size() == 1 && typed[0].isPrint() && !typed[0].isLetterOrNumber()) {
        const QString shown = lineEdit()->text();
        // The field selected next, or the caret where it starts.
        const int at = lineEdit()->hasSelectedText() ? lineEdit()->selectionStart() : lineEdit()->cursorPosition();
        if (at > 0 && at <= shown.size() && shown[at - 1] == typed[0]) {
            event->accept();
            return;
        }
    }
    QDateTimeEdit::keyPressEvent(event);
}

bool CDateTimeCtrl::GetTime(SystemTime& out) const
{
    const QDateTime value = dateTime();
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
