// The status bar of the main frame and the contacts frame: long operations
// push a message under a key of their own and remove it when they end, in
// any order; the first pane shows the message pushed last that is still
// there, and the idle text (the base message, key 0) only when none is.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "platform/ui/StatusBar.h"

struct StatusPaneEntry {
    uint32_t key = 0;
    std::string text;
};

// The keyed message stack without a window; the bar shows its Top().
class CStatusMessageStack {
public:
    // Starts the list with the base message (key 0).
    void Reset(const std::string& idleText);
    // Appends (key, text); false, nothing changed, when the key is there.
    bool Push(uint32_t key, const std::string& text);
    // Removes the key's entry when present (never the base message).
    void Remove(uint32_t key);
    // The text of the last entry; empty before Reset.
    std::string Top() const;
    const std::string& BaseText() const;
    size_t GetCount() const { return m_entries.size(); }
    void Clear() { m_entries.clear(); }

private:
    std::list<StatusPaneEntry> m_entries;
};

class CQDPStatus : public CStatusBar {
public:
    explicit CQDPStatus(QWidget* parent = nullptr) : CStatusBar(parent) {}
    ~CQDPStatus() override;

    // Creates the bar; when that works, the base message is idleText.
    bool Create(QWidget* parent, const std::string& idleText, uint32_t style, uint32_t id);
    // With a text: 0 and nothing changed when the key is already there,
    // else the entry is appended. Without: the key's entry goes. Either way
    // the first pane then shows the last entry, and the result is that of
    // setting the pane text.
    LRESULT SetMessage(uint32_t key, const std::string* text);
    // A text other than the base text shows as it is (a menu prompt); none,
    // or the base text, shows the last entry.
    LRESULT SetText(const std::string* text) override;

    const CStatusMessageStack& GetMessages() const { return m_messages; }

private:
    CStatusMessageStack m_messages;
};
