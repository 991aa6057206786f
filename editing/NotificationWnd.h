// CEventNotify: the small floating window of a meeting notification. One
// class composes a notice about an event to its names and linked contacts,
// shows a notice received from a server, and composes the reply to one.
// The window is top-level, modeless and deletes itself when it closes; the
// open windows are listed process-wide.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QWidget>

#include "app/EventOps.h"
#include "model/IDList.h"
#include "platform/ui/Wnd.h"

class CMessage;
class CQuendraApp;
class CScheduleEventInfo;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

enum NotificationControl : int {
    IDC_NOTIFY_TEXT = 112,
    IDC_NOTIFY_LEFT = 113,   // "&Cancel" while composing, "&Reply" while reading
    IDC_NOTIFY_RIGHT = 114,  // "&Send" while composing, "&OK" while reading; the default
    IDC_NOTIFY_SUBJECT = 305,
    IDC_NOTIFY_CC = 306,
};

class CEventNotify : public QWidget, public CWnd {
public:
    enum Mode { kNew = 0, kReceived = 1, kReply = 2 };

    explicit CEventNotify(CQuendraApp& app);
    ~CEventNotify() override;

    // A new notice from sender about the event to names (the sender left
    // out) and contacts. False when the window could not be made.
    bool Compose(QWidget* owner, int32_t senderID, const CScheduleEventInfo& info, const CIDList& names,
                 const CIDList& contacts, const std::string& text);
    // A received message (compose false) or a reply to edit and send
    // (compose true); the window takes the message over.
    bool ShowMessage(QWidget* owner, std::unique_ptr<CMessage> message, bool compose);

    Mode GetMode() const { return m_mode; }
    QWidget* GetDlgItem(int id) const;
    // The value of the first and second row ("To:", "From:", "Reply to:" ...).
    std::string GetFirstValue() const;
    std::string GetSecondValue() const;
    bool OnCommand(uint32_t id, uint32_t code) override;

    // The windows open now, in the order they opened.
    static std::vector<CEventNotify*> OpenWindows();
    // Closes every open window (the main frame going).
    static void CloseAll();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool CreateNotifyWindow(QWidget* owner, const std::string& text);
    void AnswerAboveModal();
    void Layout();
    void Reply();
    void Send();
    // False, with the refusal shown and the focus on its box, when a box
    // whose text goes out holds a character Windows-1252 lacks.
    bool TypedTextsMayGo(std::initializer_list<int> boxes);
    std::string NamesToNotify() const;
    void SetFirstValue(const std::string& text);

    CQuendraApp& m_app;
    Mode m_mode = kNew;
    bool m_compose = false;
    std::string m_sender;
    std::string m_subject;
    CIDList m_names;
    CIDList m_contacts;
    std::unique_ptr<CMessage> m_message;
    std::string m_firstValue;
    bool m_enterPressed = false;
    bool m_shortcutPressed = false;
    std::map<int, QWidget*> m_controls;
    QLabel* m_firstLabel = nullptr;
    QLabel* m_first = nullptr;
    QLabel* m_secondLabel = nullptr;
    QLabel* m_second = nullptr;
    QLabel* m_subjectLabel = nullptr;
    QLabel* m_ccLabel = nullptr;
    QLabel* m_ccHint = nullptr;
    QLabel* m_bitmap = nullptr;
};

// The meeting-notification windows as the application opens them.
class CNotificationWindows : public INotificationWindows {
public:
    explicit CNotificationWindows(CQuendraApp& app) : m_app(app) {}
    ~CNotificationWindows() override;
    void ShowMessage(std::unique_ptr<CMessage> message, bool compose) override;
    void Compose(int32_t ownerID, const CScheduleEvent& description, const CIDList& names, const CIDList& contacts,
                 const std::string& labelText, const std::string& agendaText, int kind,
                 const std::string& text) override;
    void CloseAll() override { CEventNotify::CloseAll(); }

private:
    CQuendraApp& m_app;
};

// The text of a message (read already, see CMessage::TextFromOutside) as the
// window shows it: Qt line breaks.
std::string NotificationTextForDisplay(std::string_view text);
// The edit's text as a message carries it: a bare CR ends each line.
std::string NotificationTextForMessage(std::string_view text);
// Pieces between "," (empty ones skipped) each hold an "@" and a ".".
bool IsValidNotificationCC(std::string_view cc);
