/*
 * Keeps the messages of the status bar's first pane as a keyed list and writes the last entry's
 * text to the pane after a change. Create puts the base entry in once the bar exists; SetMessage
 * then adds or removes keyed entries, while SetText shows a passing text and leaves the list
 * alone.
 */
#include "app/QDPStatus.h"

void CStatusMessageStack::Reset(const std::string& idleText)
{
    m_entries.clear();
    m_entries.push_back(StatusPaneEntry{0, idleText});
}

bool CStatusMessageStack::Push(uint32_t key, const std::string& text)
{
    // After Reset the base entry holds key 0, so a push under 0 is refused.
    for (const StatusPaneEntry& entry : m_entries) {
        if (entry.key == key)
            return false;
    }
    m_entries.push_back(StatusPaneEntry{key, text});
    return true;
}

void CStatusMessageStack::Remove(uint32_t key)
{
    // The base message stays, so the pane always has something to show.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->key == key && it != m_entries.begin()) {
            m_entries.erase(it);
            return;
        }
    }
}

std::string CStatusMessageStack::Top() const
{
    return m_entries.empty() ? std::string() : m_entries.back().text;
}

const std::string& CStatusMessageStack::BaseText() const
{
    static const std::string none;
    return m_entries.empty() ? none : m_entries.front().text;
}

CQDPStatus::~CQDPStatus()
{
    m_messages.Clear();
}

bool CQDPStatus::Create(QWidget* parent, const std::string& idleText, uint32_t style, uint32_t id)
{
    if (!CStatusBar::Create(parent, style, id))
        return false;
    m_messages.Reset(idleText);
    return true;
}

LRESULT CQDPStatus::SetMessage(uint32_t key, const std::string* text)
{
    if (text != nullptr) {
        if (!m_messages.Push(key, *text))
            return 0;
    } else {
        m_messages.Remove(key);
    }
    return SetPaneText(0, m_messages.Top()) ? 1 : 0;
}

LRESULT CQDPStatus::SetText(const std::string* text)
{
    // Getting the base text back means the prompt is over: a message still pushed shows again, not
    // the idle text.
    if (text != nullptr && *text != m_messages.BaseText())
        return SetPaneText(0, *text) ? 1 : 0;
    return SetPaneText(0, m_messages.Top()) ? 1 : 0;
}
