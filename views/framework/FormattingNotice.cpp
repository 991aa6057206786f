/*
 * The constructor starts the wait cursor and sets the text under a fresh key; the destructor
 * clears that same key with a null text, then ends the cursor. Without an app both do nothing.
 */
#include "views/framework/FormattingNotice.h"

#include <string>

#include "model/Quendra.h"
#include "model/SequenceNumber.h"

namespace {

constexpr char kFormattingNoticeText[] = "Formatting events ...";

}  // namespace

CFormattingNotice::CFormattingNotice() : m_app(GetQuendraApp()), m_key(NextSequenceNumber())
{
    if (m_app == nullptr)
        return;
    m_app->BeginWaitCursor();
    const std::string text = kFormattingNoticeText;
    m_app->SetStatusMessage(m_key, &text);
}

CFormattingNotice::~CFormattingNotice()
{
    if (m_app == nullptr)
        return;
    m_app->SetStatusMessage(m_key, nullptr);
    m_app->EndWaitCursor();
}
