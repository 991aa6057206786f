/*
 * Turns the text typed as a link into a URL and hands it to the desktop, or to a replacement
 * opener when one is set. The shorter OpenWebLink overloads add default string ids and forward to
 * the longest one. That one builds the URL through WebLinkUrl first, so a refused link is reported
 * without reaching the opener.
 */
#include "editing/WebLink.h"

#include <algorithm>
#include <cctype>

#include <QDesktopServices>
#include <QUrl>

#include "editing/DialogParts.h"
#include "platform/Prompt.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"

namespace {

std::function<bool(const std::string&)>& Opener()
{
    // A function-local static is built on first use, so a setter called during start-up still
    // finds it ready.
    static std::function<bool(const std::string&)> opener;
    return opener;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

bool WebLinkUrl(const std::string& link, std::string& url)
{
    const std::string trimmed = TrimBlanks(link);
    // A link of blanks is refused like an unknown scheme, so OpenWebLink reports it with the
    // invalidTextID string.
    if (trimmed.empty())
        return false;
    // A scheme is letters, digits, '+', '-', '.' before the first ':',
    // starting with a letter; "host:port" is read as a host.
    const size_t colon = trimmed.find(':');
    bool hasScheme = colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(trimmed[0]));
    for (size_t i = 0; hasScheme && i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(trimmed[i]);
        hasScheme = std::isalnum(c) || c == '+' || c == '-' || c == '.';
    }
    if (hasScheme && colon + 1 < trimmed.size() && std::isdigit(static_cast<unsigned char>(trimmed[colon + 1])))
        hasScheme = false;
    if (!hasScheme) {
        url = "http://" + trimmed;
        return true;
    }
    const std::string scheme = Lower(trimmed.substr(0, colon));
    if (scheme != "http" && scheme != "https" && scheme != "mailto")
        return false;
    url = trimmed;
    return true;
}

bool OpenWebLink(const std::string& link)
{
    return OpenWebLink(link, 33425);
}

bool OpenWebLink(const std::string& link, uint32_t invalidTextID)
{
    return OpenWebLink(link, invalidTextID, 33474, 33476);
}

bool OpenWebLink(const std::string& link, uint32_t invalidTextID, uint32_t whatID, uint32_t programID)
{
    std::string url;
    if (!WebLinkUrl(link, url)) {
        AfxMessageBox(LoadStringResource(invalidTextID), MB_ICONSTOP);
        return false;
    }
    const bool opened = Opener() ? Opener()(url) : QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    if (!opened) {
        AfxMessageBox(FormatText(LoadStringResource(33423), {LoadStringResource(whatID), LoadStringResource(programID)}),
                      MB_ICONSTOP);
        return false;
    }
    return true;
}

void SetWebLinkOpener(std::function<bool(const std::string& url)> opener)
{
    Opener() = std::move(opener);
}
