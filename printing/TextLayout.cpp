#include "printing/TextLayout.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "views/framework/EventFieldOptions.h"
#include "views/framework/PrintSettings.h"

namespace {

// The code point at i (a surrogate pair read whole) and its length.
char32_t CodePointAt(const QString& text, qsizetype i, qsizetype& length)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        length = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    length = 1;
    return c.unicode();
}

bool IsWordChar(char32_t c)
{
    return c == U'\'' || QChar::isLetterOrNumber(c);
}

bool IsClosingChar(char32_t c)
{
    static constexpr char32_t kClosing[] = U"@&!,.?:;)>}]-/%";
    for (char32_t each : kClosing)
        if (each != 0 && each == c)
            return true;
    return false;
}

bool IsLineEnd(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// The positions a line may end at (step 2 of the wrap).
std::vector<qsizetype> BreakPositions(const QString& text)
{
    std::vector<qsizetype> breaks;
    const qsizetype end = text.size();
    qsizetype pos = 0;
    while (pos < end) {
        qsizetype length = 1;
        const char32_t c = CodePointAt(text, pos, length);
        if (IsWordChar(c) || IsClosingChar(c)) {
            while (pos < end) {
                const char32_t w = CodePointAt(text, pos, length);
                if (!IsWordChar(w))
                    break;
                pos += length;
            }
            if (pos < end) {
                const char32_t next = CodePointAt(text, pos, length);
                if (IsClosingChar(next) || next == U'"')
                    pos += length;
            }
        }
        breaks.push_back(pos);
        if (pos < end) {
            CodePointAt(text, pos, length);
            const bool carriageReturn = text[pos] == QLatin1Char('\r');
            pos += length;
            // CR LF is one line end; a lone LF is one of its own.
            if (carriageReturn && pos < end && text[pos] == QLatin1Char('\n'))
                ++pos;
            if (pos >= end) {
                breaks.push_back(end);
                break;
            }
        }
        const qsizetype blanksFrom = pos;
        while (pos < end && text[pos] == QLatin1Char(' '))
            ++pos;
        if (pos >= end && pos > blanksFrom)
            breaks.push_back(end);
    }
    return breaks;
}

}  // namespace

void Format::CLinesDrawer::OutputLine(const QChar* text, int32_t length)
{
    if (m_received >= m_firstLine && m_received < m_firstLine + m_lineCount) {
        m_dc.ExtTextOut(m_rect.left, m_rect.top, ETO_CLIPPED, &m_rect, QString(text, length));
        m_rect.top += m_lineHeight;
    }
    ++m_received;
}

int32_t GetLineHeight(const CDC& dc)
{
    TEXTMETRIC metrics;
    dc.GetTextMetrics(&metrics);
    return metrics.tmHeight + metrics.tmExternalLeading;
}

int32_t GetFontAscent(const CDC& dc)
{
    TEXTMETRIC metrics;
    dc.GetTextMetrics(&metrics);
    return metrics.tmAscent;
}

namespace {

// 1000 device units measured in hundredths of an inch.
SIZE ThousandUnitsInLoEnglish(CDC& dc)
{
    const int previous = dc.SetMapMode(MM_LOENGLISH);
    SIZE size{1000, 1000};
    dc.DPtoLP(&size);
    dc.SetMapMode(previous);
    size.cx = std::max(1, std::abs(size.cx));
    size.cy = std::max(1, std::abs(size.cy));
    return size;
}

}  // namespace

double DeviceScaleY(CDC& dc)
{
    return 1000.0 / ThousandUnitsInLoEnglish(dc).cy;
}

double DeviceScaleX(CDC& dc)
{
    return 1000.0 / ThousandUnitsInLoEnglish(dc).cx;
}

LOGFONT PrintFontDesc(int32_t height, bool bold, bool italic, bool roman)
{
    LOGFONT font;
    font.lfHeight = height * 30 / 18;
    font.lfWeight = bold ? 700 : 400;
    font.lfItalic = italic ? 1 : 0;
    font.lfOutPrecision = 3;   // OUT_STROKE_PRECIS
    font.lfClipPrecision = 2;  // CLIP_STROKE_PRECIS
    font.lfQuality = 1;        // DRAFT_QUALITY
    font.lfPitchAndFamily = roman ? 0x12 : 0x22;
    font.SetFaceName(roman ? "Times New Roman" : "Arial");
    return font;
}

CArialFont::CArialFont(int32_t height, bool bold, bool italic)
{
    CreateFontIndirect(PrintFontDesc(height, bold, italic, false));
}

CTNRFont::CTNRFont(int32_t height, bool bold)
{
    CreateFontIndirect(PrintFontDesc(height, bold, false, true));
}

int32_t WrapTextLines(CDC& dc, const std::string& text, int32_t unused, Format::IPageForm& form,
                      Format::ITextOut& out, bool measureOnly, int32_t firstLine)
{
    return WrapTextLines(dc, QString::fromStdString(text), unused, form, out, measureOnly, firstLine);
}

int32_t WrapTextLines(CDC& dc, const QString& whole, int32_t, Format::IPageForm& form, Format::ITextOut& out,
                      bool measureOnly, int32_t firstLine)
{
    qsizetype skip = 0;
    while (skip < whole.size() && whole[skip].isSpace())
        ++skip;
    const QString text = whole.mid(skip);
    if (text.isEmpty())
        return 0;
    const std::vector<qsizetype> breaks = BreakPositions(text);
    if (breaks.empty())
        return 0;
    // Widths of every prefix: a candidate line is measured as a difference.
    std::vector<double> widths;
    dc.GetPrefixWidths(text, widths);
    const qsizetype end = text.size();
    // Characters before each position that may draw wider than their advance
    // (tabs, control characters, anything beyond ASCII); none for most texts.
    const auto isUnusual = [](QChar c) { return c.unicode() < 0x20 || c.unicode() > 0x7e; };
    std::vector<int32_t> unusual;
    if (std::any_of(text.cbegin(), text.cend(), isUnusual)) {
        unusual.assign(static_cast<size_t>(end) + 1, 0);
        for (qsizetype i = 0; i < end; ++i)
            unusual[static_cast<size_t>(i) + 1] = unusual[static_cast<size_t>(i)] + (isUnusual(text[i]) ? 1 : 0);
    }
    const auto count = static_cast<qsizetype>(breaks.size());

    int32_t line = 0;
    qsizetype start = 0;
    qsizetype k = 0;
    const auto output = [&](qsizetype from, qsizetype length) {
        if (!measureOnly && line >= firstLine)
            out.OutputLine(text.constData() + from, static_cast<int32_t>(length));
        ++line;
    };
    while (k < count) {
        const double available = form.LineWidth(line);
        qsizetype lineEnd = count - 1;
        for (qsizetype i = k; i < count; ++i) {
            const qsizetype at = breaks[static_cast<size_t>(i)];
            if (widths[static_cast<size_t>(at)] - widths[static_cast<size_t>(start)] > available) {
                lineEnd = i > k ? i - 1 : k;
                break;
            }
            if (at < end && IsLineEnd(text[at])) {
                lineEnd = i;
                break;
            }
        }
        // The sum of the characters' widths is a guess: the line as drawn
        // expands tabs and joins its glyphs. Correct the guess by measuring
        // the line itself: back while it is too wide, on while the next
        // break still fits. Printable ASCII draws no wider than its advances
        // added up in the print fonts (kerning and hinting only narrow it):
        // such a line fits when its advances do, and is measured only to see
        // whether the next break fits as well (most texts are one line and
        // need neither).
        const auto drawnWidth = [&](qsizetype i) {
            const qsizetype at = breaks[static_cast<size_t>(i)];
            return dc.GetTextExtent(text.mid(start, at - start)).cx;
        };
        const auto endsLine = [&](qsizetype i) {
            const qsizetype at = breaks[static_cast<size_t>(i)];
            return at < end && IsLineEnd(text[at]);
        };
        const auto plain = [&](qsizetype i) {
            const qsizetype at = breaks[static_cast<size_t>(i)];
            return unusual.empty() || unusual[static_cast<size_t>(at)] == unusual[static_cast<size_t>(start)];
        };
        while (lineEnd > k && !plain(lineEnd) && drawnWidth(lineEnd) > available)
            --lineEnd;
        while (lineEnd + 1 < count && !endsLine(lineEnd) && drawnWidth(lineEnd + 1) <= available)
            ++lineEnd;
        const qsizetype stop = breaks[static_cast<size_t>(lineEnd)];
        output(start, stop - start);
        k = lineEnd + 1;
        qsizetype next = stop;
        while (next < end && (text[next].isSpace() || IsLineEnd(text[next])))
            ++next;
        if (next >= end)
            return line;
        // Each further line end stepped over is an empty line of the text.
        while (k < count && breaks[static_cast<size_t>(k)] < next) {
            if (IsLineEnd(text[breaks[static_cast<size_t>(k)]]))
                output(start, 0);
            ++k;
        }
        start = next;
    }
    return line;
}

void BuildPrintFieldOptions(int32_t kind, const CPrintSettings& settings, CEventFieldOptions& options)
{
    if (kind >= 0 && kind <= 3) {
        options.eventCodes = settings.DisplayCodes[static_cast<size_t>(2 * kind)];
        options.contactCodes = settings.DisplayCodes[static_cast<size_t>(2 * kind + 1)];
    }
    const auto flag = [](int32_t value) { return value != 0 ? '1' : '0'; };
    options.eventFlags.clear();
    for (char code : options.eventCodes) {
        switch (code) {
        case 'S': options.eventFlags += flag(settings.ShowStartTime); break;
        case 'E': options.eventFlags += flag(settings.ShowEndTime); break;
        case 'C': options.eventFlags += flag(settings.ShowContacts); break;
        case 'L': options.eventFlags += flag(settings.ShowLabel); break;
        case 'N': options.eventFlags += flag(settings.ShowNames); break;
        case 'K': options.eventFlags += flag(settings.ShowKeyword); break;
        case 'U': options.eventFlags += flag(settings.ShowCustomFields); break;
        case 'D': options.eventFlags += '1'; break;
        default: options.eventFlags += '0'; break;
        }
    }
    options.contactFlags.clear();
    for (char code : options.contactCodes) {
        switch (code) {
        case 'N': options.contactFlags += flag(settings.ShowContacts); break;
        case 'P':
        case 'H':
        case 'M': options.contactFlags += flag(settings.ShowContactPhone); break;
        case 'A': options.contactFlags += flag(settings.ShowContactAddress); break;
        default: options.contactFlags += '0'; break;
        }
    }
    options.smallIcons = false;
    options.totalContacts = settings.ShowContactsTotal != 0;
    options.totalNames = settings.ShowNamesTotal != 0;
    options.personOnly = settings.PersonOnly != 0;
}
