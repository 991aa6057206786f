// Text on paper: measuring a printer context, the two font families of the
// printed pages, word wrapping into lines that a page form sizes and a text
// output draws, and the event-field options of a report.
//
// Lengths are device units of the context (MM_TEXT on a printer, a PDF
// writer or a recorded page). Nominal text sizes N are handed to the font
// classes as -N x DeviceScaleY: a character height of N x 30 / 18 hundredths
// of an inch (8 is 9.6 point, 10 is 12 point).
#pragma once

#include <cstdint>
#include <string>

#include <QString>

#include "platform/ui/DC.h"

class CEventFieldOptions;
class CPrintSettings;

namespace Format {

// The width of each line of a page.
class IPageForm {
public:
    virtual ~IPageForm() = default;
    // Usable width of line (counted from 0) in device units.
    virtual int32_t LineWidth(int32_t line) = 0;
};

class CEqualLinesPage : public IPageForm {
public:
    explicit CEqualLinesPage(int32_t width) : m_width(width) {}
    int32_t LineWidth(int32_t) override { return m_width; }

private:
    int32_t m_width;
};

// Takes the lines a wrap produces, in order.
class ITextOut {
public:
    virtual ~ITextOut() = default;
    // length UTF-16 units from text; 0 for an empty line.
    virtual void OutputLine(const QChar* text, int32_t length) = 0;
};

// Draws the lines first to first + count - 1 of what it receives, one below
// the other from the rectangle's top, clipped to the rectangle.
class CLinesDrawer : public ITextOut {
public:
    CLinesDrawer(CDC& dc, const CRect& rect, int32_t firstLine, int32_t lineCount, int32_t lineHeight)
        : m_dc(dc), m_rect(rect), m_firstLine(firstLine), m_lineCount(lineCount), m_lineHeight(lineHeight)
    {
    }
    void OutputLine(const QChar* text, int32_t length) override;
    // The rectangle whose top is the next line's.
    const CRect& Rect() const { return m_rect; }
    int32_t Received() const { return m_received; }

private:
    CDC& m_dc;
    CRect m_rect;
    int32_t m_firstLine;
    int32_t m_lineCount;
    int32_t m_lineHeight;
    int32_t m_received = 0;
};

}  // namespace Format

// tmHeight + tmExternalLeading of the selected font.
int32_t GetLineHeight(const CDC& dc);
int32_t GetFontAscent(const CDC& dc);
// Device units per hundredth of an inch down and across.
double DeviceScaleY(CDC& dc);
double DeviceScaleX(CDC& dc);

// Arial of a character height (negative: height x 30 / 18, truncated).
class CArialFont : public CFont {
public:
    CArialFont(int32_t height, bool bold, bool italic);
};

// Times New Roman, the same way; never italic.
class CTNRFont : public CFont {
public:
    CTNRFont(int32_t height, bool bold);
};

// The LOGFONT of the two classes above.
LOGFONT PrintFontDesc(int32_t height, bool bold, bool italic, bool roman);

// Breaks text into lines that fit form's widths in dc's selected font and
// hands the lines from firstLine on to out, unless measureOnly. Returns the
// number of lines the text needs. Lines break after words, after closing
// punctuation ("@&!,.?:;)>}]-/%") and at blanks; CR, LF and CR LF end a
// line, and each further one gives an empty line. A word wider than its
// line keeps a line of its own. The int32 is not used.
int32_t WrapTextLines(CDC& dc, const std::string& text, int32_t unused, Format::IPageForm& form,
                      Format::ITextOut& out, bool measureOnly, int32_t firstLine);
int32_t WrapTextLines(CDC& dc, const QString& text, int32_t unused, Format::IPageForm& form, Format::ITextOut& out,
                      bool measureOnly, int32_t firstLine);

// The field options of report kind (0 Daily ... 4 Detail List) from the
// settings: the kind's display codes (kinds 0 to 3), the flags from the
// Show... choices (a letter the lists do not know gets "0", so that the
// flags keep their letters), no status icons, the totals bits.
void BuildPrintFieldOptions(int32_t kind, const CPrintSettings& settings, CEventFieldOptions& options);
