// Opening an event's web link: through the desktop's URL handler, never a
// shell. http, https and mailto links open as they are; a link without a
// scheme (a bare host name) gets "http://" in front; any other scheme is
// refused.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The URL to open for a link typed by the user (trimmed of blanks); false
// for a scheme that is not opened.
bool WebLinkUrl(const std::string& link, std::string& url);

// Opens the link; reports a refused scheme or a failed open in a message box
// (stop icon). False when nothing was opened.
bool OpenWebLink(const std::string& link);
// The same, a refused scheme reported with the string invalidTextID.
bool OpenWebLink(const std::string& link, uint32_t invalidTextID);
// The same; a missing handler is reported naming what was opened and the
// program it needs (strings whatID and programID, e-mail or web).
bool OpenWebLink(const std::string& link, uint32_t invalidTextID, uint32_t whatID, uint32_t programID);

// Tests put a recorder in place of the desktop (an empty function restores
// it); the opener answers whether the URL opened.
void SetWebLinkOpener(std::function<bool(const std::string& url)> opener);
