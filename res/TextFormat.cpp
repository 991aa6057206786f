/*
 * Expands a printf-like format into a string, taking one value per placeholder from an argument
 * array. FormatText walks the format from left to right and collects each placeholder's flags,
 * width, precision and size prefix in a ConversionFlags. Number, or the text cases of the switch,
 * then builds a body that Pad brings to its width. Values are used strictly in order, and a
 * placeholder with an unknown conversion uses none.
 */
#include "res/TextFormat.h"

namespace {

struct ConversionFlags {
    bool left = false;
    bool zero = false;
    bool alternate = false;
    size_t width = 0;
    bool hasPrecision = false;
    size_t precision = 0;
    bool wide = false; // ll or I64
};

// Caps a width or precision read from the format so a huge number cannot ask
// for a huge allocation; the result is cut to the limit anyway.
constexpr size_t kMaxField = FormatTextLimit;

// Moves i past the digits and gives 0 when there are none, so "%.s" has precision 0.
size_t ReadNumber(std::string_view format, size_t& i)
{
    size_t value = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        value = value * 10 + static_cast<size_t>(format[i] - '0');
        // Capping inside the loop keeps value * 10 from overflowing while the remaining digits are
        // still consumed: 99999 goes 9, 99, 999, 1024, 1024.
        if (value > kMaxField)
            value = kMaxField;
        ++i;
    }
    return value;
}

// Remainders come lowest digit first, hence the insertion at the front: 26 in base 16 gives "a",
// then "1a". The loop runs once even for 0, which yields "0".
std::string Digits(uint64_t value, unsigned base, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), digits[value % base]);
        value /= base;
    } while (value != 0);
    return out;
}

// The sign or 0x prefix comes apart from the body so that zeros can go between them: "-" and "42"
// at width 5 with the 0 flag give "-0042". The - flag wins over 0, and a body longer than the
// width is not cut.
void Pad(std::string& out, const std::string& body, const ConversionFlags& flags, const std::string& sign = std::string())
{
    const size_t length = sign.size() + body.size();
    const size_t fill = flags.width > length ? flags.width - length : 0;
    if (flags.left) {
        out += sign;
        out += body;
        out.append(fill, ' ');
    } else if (flags.zero) {
        out += sign;
        out.append(fill, '0');
        out += body;
    } else {
        out.append(fill, ' ');
        out += sign;
        out += body;
    }
}

void Number(std::string& out, const FormatArg& arg, char conversion, const ConversionFlags& flags)
{
    if (arg.IsText()) {
        Pad(out, arg.Text(), flags);
        return;
    }
    uint64_t bits = arg.Bits();
    // Drops the sign extension of a narrow value: -1 prints as 4294967295 with %u.
    if (!flags.wide)
        bits &= 0xFFFFFFFFu;
    std::string sign;
    std::string body;
    if (conversion == 'd' || conversion == 'i') {
        const int64_t value = flags.wide ? static_cast<int64_t>(bits) : static_cast<int64_t>(static_cast<int32_t>(bits));
        if (value < 0)
            sign = "-";
        // Negating as unsigned also works for the lowest int64_t, whose magnitude does not fit the
        // signed type.
        body = Digits(value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value), 10, false);
    } else if (conversion == 'u') {
        body = Digits(bits, 10, false);
    } else {
        body = Digits(bits, 16, conversion == 'X');
        // The prefix travels as the sign, so "%#06x" with 255 gives "0x00ff".
        if (flags.alternate && bits != 0)
            sign = conversion == 'X' ? "0X" : "0x";
    }
    if (flags.hasPrecision && body.size() < flags.precision)
        body.insert(0, flags.precision - body.size(), '0');
    Pad(out, body, flags, sign);
}

// Cuts text to at most limit bytes without splitting a UTF-8 sequence.
void CutOnCharacter(std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return;
    // text[end] is the first byte to go. While it is a continuation byte, the cut moves back to
    // the lead byte: a two-byte character at offsets 1 and 2 with limit 2 is dropped whole,
    // leaving one byte.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

} // namespace

uint64_t FormatArg::Bits() const
{
    if (const auto* s = std::get_if<int64_t>(&m_value))
        return static_cast<uint64_t>(*s);
    if (const auto* u = std::get_if<uint64_t>(&m_value))
        return *u;
    return 0;
}

std::string FormatArg::Text() const
{
    if (const auto* s = std::get_if<int64_t>(&m_value))
        return std::to_string(*s);
    if (const auto* u = std::get_if<uint64_t>(&m_value))
        return std::to_string(*u);
    return std::get<std::string>(m_value);
}

std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args)
{
    return FormatText(format, args.begin(), args.size());
}

std::string FormatText(std::string_view format, const FormatArg* args, size_t count)
{
    const FormatArg noText(std::string{});
    const FormatArg noNumber(0);
    size_t next = 0;
    auto take = [&](const FormatArg& missing) -> const FormatArg& { return next < count ? args[next++] : missing; };

    std::string out;
    size_t i = 0;
    while (i < format.size() && out.size() < FormatTextLimit) {
        const char c = format[i++];
        if (c != '%') {
            out += c;
            continue;
        }
        const size_t start = i - 1;
        // Tested before the flags, so just the bare pair makes a percent sign; "%5%" ends in the
        // default case and is copied unchanged.
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        ConversionFlags flags;
        for (; i < format.size(); ++i) {
            if (format[i] == '-')
                flags.left = true;
            else if (format[i] == '0')
                flags.zero = true;
            else if (format[i] == '#')
                flags.alternate = true;
            else
                break;
        }
        flags.width = ReadNumber(format, i);
        if (i < format.size() && format[i] == '.') {
            ++i;
            flags.hasPrecision = true;
            flags.precision = ReadNumber(format, i);
        }
        // The longer prefixes are tried first; otherwise "%lld" would lose one l and take the
        // other for its conversion.
        if (format.substr(i, 3) == "I64") {
            flags.wide = true;
            i += 3;
        } else if (format.substr(i, 2) == "ll") {
            flags.wide = true;
            i += 2;
        } else if (i < format.size() && (format[i] == 'l' || format[i] == 'h')) {
            ++i;
        }
        // The format ended inside a placeholder: "50%" comes out as written.
        if (i >= format.size()) {
            out.append(format.substr(start));
            break;
        }
        const char conversion = format[i++];
        switch (conversion) {
        case 'd': case 'i': case 'u': case 'x': case 'X':
            Number(out, take(noNumber), conversion, flags);
            break;
        case 's': case 'S': {
            std::string text = take(noText).Text();
            // Cut before padding, so the width counts the bytes that are left.
            if (flags.hasPrecision && text.size() > flags.precision)
                CutOnCharacter(text, flags.precision);
            Pad(out, text, flags);
            break;
        }
        case 'c': case 'C': {
            const FormatArg& arg = take(noText);
            std::string text = arg.IsText() ? arg.Text().substr(0, 1) : std::string(1, static_cast<char>(arg.Bits()));
            // A zero byte counts as no character, which keeps NULs out of the result; the width is
            // still filled.
            if (!text.empty() && text[0] == '\0')
                text.clear();
            Pad(out, text, flags);
            break;
        }
        default:
            // Not a conversion: the characters stand as they are.
            out.append(format.substr(start, i - start));
            break;
        }
    }
    CutOnCharacter(out, FormatTextLimit - 1);
    return out;
}
