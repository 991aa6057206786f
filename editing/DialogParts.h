// Small pieces the event-editing dialogs share.
#pragma once

#include <string>

#include "platform/SystemInfo.h"

class CDialog;
class CLabel;
class CQuendraApp;
class QBoxLayout;

// The text without blanks, tabs and line ends at either end.
std::string TrimBlanks(const std::string& text);

// A right-aligned row of the OK (default) and Cancel buttons, registered as
// IDOK and IDCANCEL.
void AddOkCancelRow(CDialog& dialog, QBoxLayout* column);

// The colour a label list draws a label's entry in.
COLORREF LabelListColor(const CLabel& label);

// The e-mail flag of the first contacted server's handshake reply; false
// without a contacted server.
bool FirstServerSendsMail(CQuendraApp& app);
