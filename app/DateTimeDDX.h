// Data exchange for dates, times and spans: five routines over date and time
// pickers (alone or with an edit box of days) that fail only while a picker
// shows typed text that is not a date or a time, and two over
// edit boxes that read a date or a time typed in the locale's pattern and
// check it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/DateTime.h"
#include "platform/ui/DataExchange.h"

// Slots of the value array that an entry format's fields go to.
enum EntryField : int { kFieldYear = 0, kFieldMonth = 1, kFieldDay = 2, kFieldHour = 3, kFieldMinute = 4 };
constexpr size_t kEntrySlots = 5;

// Walks a strftime pattern and appends to scanFormat (the scan and print
// format) and readable (the form shown in messages); fills fieldOrder (slots
// left unfilled keep their value) and sets a flag only where a conversion
// says so. Conversions past the fifth field fill no slot.
void BuildEntryFormats(const std::string& pattern, std::string& scanFormat, std::string& readable,
                       std::array<int, kEntrySlots>& fieldOrder, bool& twelveHour, bool& amPm, bool& fourDigitYear);

struct EntryFormat {
    std::string scanFormat;
    std::string readable;
    std::array<int, kEntrySlots> fieldOrder{-1, -1, -1, -1, -1};
    bool twelveHour = false;
    bool amPm = false;
    bool fourDigitYear = false;
    // The message of a text that does not scan: the string, the readable
    // form, then "\".".
    std::string message;
};

// The entry formats of the locale's time and short date patterns, built on
// first use and kept; Reset makes the next use build them again (tests).
const EntryFormat& GetTimeEntryFormat();
const EntryFormat& GetDateEntryFormat();
void ResetEntryFormats();

// The entry format's scan, done without the C library's scanf so that a
// locale pattern cannot make it write where it should not: "%Nd", "%0Nd" and
// "%*Nd" read a number of at most N characters, "%Ns" a word of at most N
// characters, "%%" a percent sign, a blank any run of blanks, any other
// character itself; any other conversion ends the scan. Returns the number
// of fields stored (ints in order, then the word).
int ScanEntry(const std::string& format, const std::string& text, int* const numbers[], size_t numberCount,
              std::string* word, size_t wordSize);
// The same format used to print numbers (in order) and a word; a
// conversion of no entry format prints as plain text and takes no value.
// At most 80 characters.
std::string PrintEntry(const std::string& format, const int* numbers, size_t numberCount, const std::string& word);

void DDX_TimeOfDay(CDataExchange* pDX, int id, int32_t& value);
void DDX_Date(CDataExchange* pDX, int id, CDateTime& value);
void DDX_DateAndTime(CDataExchange* pDX, int dateId, int timeId, CDateTime& value);
// When saving, after DDX_DateAndTime gave value: fails, the time picker
// focused, when the time it shows is one the clock skips that day (value
// holds a later one).
void DDV_ExistingTime(CDataExchange* pDX, int dateId, int timeId, const CDateTime& value);
void DDX_TimeSpan(CDataExchange* pDX, int id, int64_t& value);
void DDX_DaysAndTime(CDataExchange* pDX, int daysId, int timeId, int64_t& value);
// endOfDay: midnight typed as AM (or in a 24-hour pattern) saves as 86400.
void DDX_TimeText(CDataExchange* pDX, int id, int32_t& value, bool endOfDay);
void DDX_DateText(CDataExchange* pDX, int id, CDateTime& value);
