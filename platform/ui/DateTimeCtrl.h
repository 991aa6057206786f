// Date and time pickers: a QDateTimeEdit that shows a date or a time of day
// and hands its value over as an OLE date, as the exchange routines take it.
#pragma once

#include <QDateTimeEdit>

#include "platform/OleDate.h"

class CDateTimeCtrl : public QDateTimeEdit {
public:
    enum class Kind { Date, Time };
    explicit CDateTimeCtrl(Kind kind, QWidget* parent = nullptr);

    Kind GetKind() const { return m_kind; }
    // False, out untouched, when the control holds no valid value.
    bool GetTime(SystemTime& out) const;
    bool GetTime(COleDateTime& out) const;
    // False, nothing changed, for an invalid date.
    bool SetTime(const COleDateTime& value);
    bool SetTime(const SystemTime& value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Kind m_kind;
};
