// Date and time pickers: a QDateTimeEdit that shows a date or a time of day
// and hands its value over as an OLE date, as the exchange routines take it.
//
// A time picker takes what the user types as text, the way an edit box does,
// and reads it as a whole time when the typing ends (Tab, Enter, a click
// elsewhere, or a read of the value): the picker then holds exactly that
// time. Text that is not a time stays in the field, GetTime fails on it, and
// the exchange says so; the picker never falls back to another time. A date
// picker takes typed text the same way, read as a whole date: digits typed
// over one field replace it, and its separator (or a full field) moves on to
// the next, so a date typed a field at a time passes through no date the
// user did not mean. Both hold wall-clock values: no zone applies to them.
//
// A date picker can be put in a state of no date (SetNoDate): its field is
// blank and GetTime fails, so the exchange keeps the value it had, until a
// date is typed, stepped to (today, first) or picked in the calendar, which
// then opens on today. Typing that is erased leaves it without a date.
#pragma once

#include <QDateTimeEdit>

#include <string>

#include "platform/OleDate.h"

class QCalendarWidget;

class CDateTimeCtrl : public QDateTimeEdit {
public:
    enum class Kind { Date, Time };
    explicit CDateTimeCtrl(Kind kind, QWidget* parent = nullptr);

    Kind GetKind() const { return m_kind; }
    // False, out untouched, when the control holds no valid value (also
    // while it shows typed text that is not a time).
    bool GetTime(SystemTime& out) const;
    bool GetTime(COleDateTime& out) const;
    // False, nothing changed, for an invalid date.
    bool SetTime(const COleDateTime& value);
    bool SetTime(const SystemTime& value);

    // Shows no date until the user gives one (a date picker only).
    void SetNoDate();
    bool HasNoDate() const { return m_noDate; }
    // The calendar opens with its right edge under the field's right edge
    // (a date picker only); by default its left edge is under the field's.
    void SetCalendarRightAligned();

    // True while the field shows typed text not yet taken as the value
    // (not when typing in a field without a date was all erased).
    bool IsTyping() const;
    // Takes the typed text as the value; false (text kept) when it is not a
    // time the field can show.
    bool CommitTyping();
    // How the field shows that time of day (for messages).
    std::string ShownAs(int hour, int minute) const;

    // The time of day that text stands for in a field shown with format
    // (Qt's display format: h/H hours, m minutes, s seconds, AP the AM/PM
    // text, quoted or other characters as written). Hours, minutes and
    // seconds come in that order, separated by anything that is not a digit or
    // a letter; a number may instead carry the letter the format writes after
    // its field ("1h 30m"). With an AM/PM word (a, am, p, pm, dots allowed,
    // or the locale's texts) hours are 1 to 12; without one 0 to 23. Missing
    // minutes and seconds are 0. False for anything else.
    static bool ParseTime(const QString& text, const QString& format, const QLocale& locale, QTime& out);
    // The date text stands for in a field shown with format: day, month and
    // year in the format's order, separated by anything that is not a digit
    // or a letter. A year has four digits, or two for 1970 to 2069.
    static bool ParseDate(const QString& text, const QString& format, QDate& out);

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The value the typed text stands for.
    bool TypedValue(QDateTime& out) const;
    // A key that types characters (no command modifier, nothing unprintable).
    static bool IsCharacterKey(const QKeyEvent* event);
    // Whether the key types into the field (characters, paste, cut, deletion).
    static bool StartsTyping(const QKeyEvent* event);
    bool RunIsDigits() const;
    // How many runs of digits (date fields) text holds.
    static size_t FieldsIn(const QString& text);
    // Ends the run over a date field at the separator after it and selects
    // the next field.
    void NextField();
    void StartTyping();
    void EndTyping();
    // Puts typed characters in place of the selection (or at the caret).
    void TypeText(const QString& typed);
    void ShowRun();
    // Typing erased in a field without a date: no date.
    bool TypedNothing() const;
    // The calendar, watched for its opening.
    QCalendarWidget* WatchedCalendar();

    Kind m_kind;
    bool m_typing = false;
    // The run of characters typed in one go over a selection, between the
    // text kept before it and the text that followed the selection. The rest
    // stays only while the run is digits, as in retyping one field.
    bool m_inRun = false;
    QString m_before;
    QString m_run;
    QString m_after;
    // Without a date the value is the range's minimum, shown as a blank.
    bool m_noDate = false;
    QCalendarWidget* m_calendar = nullptr;
    bool m_calendarRightAligned = false;
};
