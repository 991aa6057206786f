// The meeting-notification window against the test server: a received
// notice, its reply, a composed notice, and the texts they carry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QCoreApplication>
#include <QKeyEvent>

#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "editing/NotificationWnd.h"
#include "model/AutoPtr.h"
#include "model/EString.h"
#include "model/Message.h"
#include "model/QDStream.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "res/StringTable.h"
#include "tests/app/support/AppFixture.h"
#include "tests/comm/support/TestServer.h"
#include "tests/editing/support/EditingFixture.h"
#include "tests/support/PasteLaw.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TypeKeys.h"

namespace {

// A notice as the server sends it: no mail flag, no addresses.
class NotificationWindowServerMessage : public IStreamable {
public:
    std::string sender;
    std::string subject;
    std::string names;
    std::string text;
    void Read(IQDStream&) override {}
    // Written in wire order: the fixed header, the two fixed-width fields, then the two strings of
    // variable length. The client reads by position, so the order and widths must not change.
    void Write(IQDStream& stream) override
    {
        stream.WriteLong(3);
        for (int i = 0; i < 3; ++i)
            stream.WriteLongLong(1772442000);
        // Pads with NULs or cuts to exactly the given size, so what follows keeps its offset. The
        // value is taken by copy because it is resized; one that fills the field has no
        // terminating NUL.
        auto field = [&stream](std::string value, size_t size) {
            value.resize(size, '\0');
            stream.Write(value.data(), static_cast<uint32_t>(size));
        };
        field(sender, 256);
        field(subject, 32);
        CEString(names).Write(stream);
        CEString(text).Write(stream);
    }
};

// The fields of a message the client sent, from its bytes (client layout).
struct NotificationWindowSent {
    // The first two come from fixed-width fields, the other three from length-prefixed strings.
    std::string sender, subject, names, addresses, text;
};
// The sender starts at byte 29 and takes 256, so the subject starts at 285; its 32 bytes end at
// 317, where the strings begin.
NotificationWindowSent NotificationWindowDecode(const std::vector<uint8_t>& bytes)
{
    NotificationWindowSent sent;
    // Keeps what stands before the first NUL; a field without one is returned at its full width.
    auto fixed = [&](size_t at, size_t size) {
        std::string text(reinterpret_cast<const char*>(bytes.data()) + at, size);
        return text.substr(0, text.find('\0'));
    };
    sent.sender = fixed(29, 256);
    sent.subject = fixed(285, 32);
    size_t at = 317;
    // Reads a four-byte length, low byte first, and then that many bytes: 05 00 00 00 announces
    // five. Each call moves the shared position on, so the three calls below must keep the order
    // of the message.
    auto string = [&]() {
        uint32_t size = 0;
        for (int i = 0; i < 4; ++i)
            size |= static_cast<uint32_t>(bytes.at(at + i)) << (8 * i);
        at += 4;
        std::string text(reinterpret_cast<const char*>(bytes.data()) + at, size);
        at += size;
        return text;
    };
    sent.names = string();
    sent.addresses = string();
    sent.text = string();
    return sent;
}

class NotificationWindowTest : public AppTest {
protected:
    NotificationWindowTest() { EXPECT_TRUE(server.Start()); }
    // Closes the notice windows first, then the main frame, finishes the app and stops the server
    // last. The checks on app cover a test whose start failed before there was a frame.
    ~NotificationWindowTest() override
    {
        CEventNotify::CloseAll();
        if (app && app->GetMainFrame() != nullptr)
            app->GetMainFrame()->CloseFrame();
        Finish();
        server.Stop();
    }
    // Logs on and then installs the notification windows. A poll may run between the two steps, so
    // a test that waits for a received notice cannot count on the first one. Tests assert the
    // result, since the rest of their steps need a running app.
    bool Start()
    {
        if (!StartOnServerWithOwnSlip(server, "south", 0x3FFFFFFF))
            return false;
        app->SetNotificationWindows(std::make_shared<CNotificationWindows>(*app));
        return true;
    }
    CEventNotify* Newest()
    {
        // Takes the last of the open windows, which the tests use right after composing to get at
        // the new one.
        const auto open = CEventNotify::OpenWindows();
        return open.empty() ? nullptr : open.back();
    }
    // The open window of that mode; nullptr when there is none.
    static CEventNotify* OpenOfMode(CEventNotify::Mode mode)
    {
        for (CEventNotify* window : CEventNotify::OpenWindows())
            if (window->GetMode() == mode)
                return window;
        return nullptr;
    }
    // Texts of the questions asked so far in the test, oldest first. They are not cleared between
    // steps, so the tests compare the count as well as the text.
    std::vector<std::string> Asked() const
    {
        std::vector<std::string> texts;
        for (const auto& question : prompt->Questions())
            texts.push_back(question.text);
        return texts;
    }
    // ann and bob of the server, and an event titled "Planning".
    void AnnBobAndPlanning(TAutoPtr<CScheduleName>& ann, TAutoPtr<CScheduleName>& bob,
                           TAutoPtr<CScheduleEvent>& event)
    {
        // The names go into the service's cache, but the event is just an object in memory with a
        // title: it is not added to any server.
        IScheduleServer& service = *app->GetScheduleServer();
        ann.Reset(service.FindOrCreateName("ann", "south", CScheduleName::kKindPerson, false, true));
        bob.Reset(service.FindOrCreateName("bob", "south", CScheduleName::kKindPerson, false, true));
        event.Reset(new CScheduleEvent());
        event->GetInfo().SetTitle("Planning");
    }
    static void Click(CEventNotify& window, int id)
    {
        // Presses the button from code, running its handler before returning. No mouse event is
        // involved, so a modal dialog elsewhere does not block it; the tests about modality use
        // QTest::mouseClick instead. The id must be that of a push button, as the cast is
        // unchecked.
        static_cast<QPushButton*>(window.GetDlgItem(id))->click();
    }

    // A member of this class is destroyed before the AppTest part, so the app is finished in the
    // destructor's body, while the server still exists.
    testserver::CTestServer server;
};

}  // namespace

TEST(NotificationWindowText, ShownAndSentFormsOfTheText)
{
    // Line breaks: CR in the message, Qt's LF on screen.
    EXPECT_EQ(NotificationTextForDisplay("one\rtwo\r\nthree"), "one\ntwo\nthree");
    // CR LF counts as one break and becomes a single CR, not two.
    EXPECT_EQ(NotificationTextForMessage("one\ntwo\r\nthree"), "one\rtwo\rthree");
    // The text was read when the message was: shown as it is, never read again.
    EXPECT_EQ(NotificationTextForDisplay("\xD0\x9F\xD2\x91\xD3\x81"), "\xD0\x9F\xD2\x91\xD3\x81");
    // These bytes are UTF-8 for "Ã©", which looks like an "é" decoded wrongly. It must not be
    // turned into "é", because the sender may have typed just that.
    EXPECT_EQ(NotificationTextForDisplay("\xC3\x83\xC2\xA9 \xE2\x80\x99"), "\xC3\x83\xC2\xA9 \xE2\x80\x99");

    const std::pair<const char*, bool> cc[] = {
        {"", true}, {"a@x.org,,b@y.org", true}, {"a@x.org,", true}, {"nobody", false}, {"a@xorg", false},
        {"a.x@org,b", false},
    };
    for (const auto& [text, valid] : cc)
        EXPECT_EQ(IsValidNotificationCC(text), valid) << text;
}

TEST_F(NotificationWindowTest, ReceivedNoticeIsShownAndItsReplyReachesTheEscapedSender)
{
    // A sender with each character the names text escapes.
    NotificationWindowServerMessage notice;
    notice.sender = "x(y)z,[w]";
    // 27 characters, as another client wrote them; "Re: " makes the field's
    // 31 bytes, so the accented letter stays.
    notice.subject = std::string(26, 's') + "\xE9";
    notice.names = "(ann)";
    // The bytes D2 and D3 around the word are expected as straight quotes on screen, and the CR as
    // a line feed.
    notice.text = "first\rsecond \xD2quoted\xD3";
    server.PutMessage(1, notice);
    // The message is put on the server before the counter announces it and before the log-on, so a
    // poll that sees the count finds the notice there.
    server.SetCounter(testserver::kNotifications, 1);
    ASSERT_TRUE(StartOnServerWithOwnSlip(server, "south", 0x3FFFFFFF));
    app->SetNotificationWindows(std::make_shared<CNotificationWindows>(*app));
    // The first poll may have gone before the windows were installed: poll.
    if (CEventNotify::OpenWindows().empty()) {
        // Raising the counter from 1 to 2 gives this poll a change to see even if an earlier one
        // already took the 1.
        server.SetCounter(testserver::kNotifications, 2);
        app->PollServer(nullptr, false, false, false, false);
    }
    // A slow first poll may deliver the notice too, so a second copy may open.
    ASSERT_TRUE(PumpUntil([&] { return !CEventNotify::OpenWindows().empty(); }));
    CEventNotify& received = *CEventNotify::OpenWindows().front();
    EXPECT_EQ(received.GetMode(), CEventNotify::kReceived);
    EXPECT_EQ(received.GetFirstValue(), "x(y)z,[w]");
    EXPECT_EQ(static_cast<QPlainTextEdit*>(received.GetDlgItem(IDC_NOTIFY_TEXT))->toPlainText().toStdString(),
              "first\nsecond \"quoted\"");
    EXPECT_TRUE(static_cast<QLineEdit*>(received.GetDlgItem(IDC_NOTIFY_SUBJECT))->isReadOnly());
    // A received notice has no copies box at all, so the lookup gives null.
    EXPECT_EQ(received.GetDlgItem(IDC_NOTIFY_CC), nullptr);
    SaveScreenshot(received, "notification-received");

    Click(received, IDC_NOTIFY_LEFT);  // Reply
    // Looked up by mode, not as the newest window, because a second copy of the notice could open
    // after the reply.
    ASSERT_TRUE(PumpUntil([&] { return OpenOfMode(CEventNotify::kReply) != nullptr; }));
    CEventNotify& reply = *OpenOfMode(CEventNotify::kReply);
    EXPECT_EQ(reply.GetMode(), CEventNotify::kReply);
    EXPECT_EQ(reply.GetFirstValue(), "x(y)z,[w]");
    // "Re: " and 27 characters fill the 31 bytes exactly. The window gives its value in UTF-8,
    // where the accented letter is C3 A9; on the wire below it is the single byte E9.
    EXPECT_EQ(reply.GetSecondValue(), "Re: " + std::string(26, 's') + "\xC3\xA9");
    auto* text = static_cast<QPlainTextEdit*>(reply.GetDlgItem(IDC_NOTIFY_TEXT));
    // The reply goes above the quoted text that the window filled in, as a user would type it.
    text->setPlainText(QStringLiteral("Fine by me\n") + text->toPlainText());
    SaveScreenshot(reply, "notification-reply");
    Click(reply, IDC_NOTIFY_RIGHT);  // Send
    ASSERT_TRUE(PumpUntil([&] { return !server.SentMessages().empty(); }));
    EXPECT_TRUE(PumpUntil([] { return OpenOfMode(CEventNotify::kReply) == nullptr; })) << "the window closed";

    const NotificationWindowSent sent = NotificationWindowDecode(server.SentMessages().front());
    EXPECT_EQ(sent.sender, "ann");
    EXPECT_EQ(sent.subject, "Re: " + std::string(26, 's') + "\xE9");
    // Each special character becomes a percent sign and its decimal character code: "(" is 40, ")"
    // 41, the comma 44, "[" 91 and "]" 93. The bare outer parentheses enclose the recipient, which
    // is why the next check strips them before unescaping.
    EXPECT_EQ(sent.names, "(x%40y%41z%44%91w%93)");
    EXPECT_EQ(CMessage::UnescapeRecipient(sent.names.substr(1, sent.names.size() - 2)), "x(y)z,[w]");
    // The "ann replies:" line stands before text that was put at the very top of the box, so it is
    // added on sending. It ends in CR LF, while the breaks from the box go out as single CRs.
    EXPECT_EQ(sent.text, "ann replies:\r\nFine by me\r\r\r" + std::string(38, '-') + "\rfirst\rsecond \"quoted\"");
    EXPECT_TRUE(Asked().empty());
}

// The new notice's boxes (subject, copies, text) survive any paste.
TEST_F(NotificationWindowTest, EveryBoxOfANewNoticeTakesAnyPaste)
{
    ASSERT_TRUE(Start());
    TAutoPtr<CScheduleName> ann, bob;
    TAutoPtr<CScheduleEvent> event;
    AnnBobAndPlanning(ann, bob, event);
    // A separate object from the one Start installed in the app; the test composes through it
    // directly.
    CNotificationWindows windows(*app);
    windows.Compose(ann->GetID(), *event, CIDList{ann->GetID(), bob->GetID()}, {}, "", "", kNoticeScheduled,
                    "Line one\rLine two");
    CEventNotify* window = Newest();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(pastelaw::CheckEveryBoxTakesAnyPaste(*window, "new notice"), 3u);
}

TEST_F(NotificationWindowTest, ComposedNoticeChecksItsCCAndIsKeptWhileNoServerCanTakeIt)
{
    ASSERT_TRUE(Start());
    IScheduleServer& service = *app->GetScheduleServer();
    TAutoPtr<CScheduleName> ann, odd;
    ann.Reset(service.FindOrCreateName("ann", "south", CScheduleName::kKindPerson, false, true));
    odd.Reset(service.FindOrCreateName("o(d)d", "south", CScheduleName::kKindPerson, false, true));
    TAutoPtr<CScheduleEvent> event;
    event.Reset(new CScheduleEvent());
    // The title is 49 characters long, more than the 31 a subject holds, so the composed subject
    // has to be cut.
    event->GetInfo().SetTitle("Planning " + std::string(40, 'p'));
    app->ShowNotification(nullptr, false);  // nothing to show: nothing opens
    CNotificationWindows windows(*app);
    windows.Compose(ann->GetID(), *event, CIDList{ann->GetID(), odd->GetID()}, {}, "", "", kNoticeScheduled,
                    "Line one\rLine two");
    CEventNotify* window = Newest();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetMode(), CEventNotify::kNew);
    EXPECT_EQ(window->GetFirstValue(), "o(d)d") << "the sender is left out";
    EXPECT_EQ(window->GetSecondValue(), "ann");
    auto* subject = static_cast<QLineEdit*>(window->GetDlgItem(IDC_NOTIFY_SUBJECT));
    EXPECT_EQ(subject->text().toStdString(), ("Planning " + std::string(40, 'p')).substr(0, 31));
    // Typing stops at the stored subject's 31 bytes of the code page.
    subject->clear();
    // The limit counts code page bytes: 20 letters "a" leave 11, and each "é" takes one. Counted
    // in UTF-8, where "é" takes two, typing would have stopped after five of them.
    for (QChar typed : QString(20, QLatin1Char('a')) + QString(15, QChar(0xE9))) {
        // Sent to the box one character at a time, since a limit on typing has to act on each key;
        // setText would not go through the key handling.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(typed));
        QCoreApplication::sendEvent(subject, &key);
    }
    EXPECT_EQ(subject->text(), QString(20, QLatin1Char('a')) + QString(11, QChar(0xE9)));
    SaveScreenshot(*window, "notification-compose");

    auto* cc = static_cast<QLineEdit*>(window->GetDlgItem(IDC_NOTIFY_CC));
    cc->setText(QStringLiteral("nobody"));
    // "nobody" has no @, so the send is refused with a message and the window stays open for a
    // correction.
    Click(*window, IDC_NOTIFY_RIGHT);
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0], LoadStringResource(310));
    EXPECT_EQ(Newest(), window);

    // The identity's server is not a contacted one: said, and kept.
    cc->setText(QStringLiteral("a@x.org,,b@y.org"));
    IdentityInfo identity = app->GetIdentity();
    identity.serverName = "north";
    app->SetIdentity(identity);
    Click(*window, IDC_NOTIFY_RIGHT);
    ASSERT_EQ(Asked().size(), 2u);
    // The message has to name the server that could not be reached.
    EXPECT_NE(Asked()[1].find("north"), std::string::npos);
    EXPECT_EQ(Newest(), window);

    identity.serverName = "south";
    app->SetIdentity(identity);
    // The same window is sent again with nothing retyped, which shows that the two refusals lost
    // none of its contents.
    Click(*window, IDC_NOTIFY_RIGHT);
    ASSERT_TRUE(PumpUntil([&] { return !server.SentMessages().empty(); }));
    EXPECT_TRUE(PumpUntil([] { return OpenOfMode(CEventNotify::kReply) == nullptr; })) << "the window closed";
    const NotificationWindowSent sent = NotificationWindowDecode(server.SentMessages().front());
    EXPECT_EQ(sent.sender, "ann");
    // The sender is missing here as well, and the parentheses inside the name are escaped so they
    // cannot be taken for the outer pair.
    EXPECT_EQ(sent.names, "(o%40d%41d)");
    EXPECT_EQ(sent.addresses, "a@x.org,,b@y.org");
    EXPECT_EQ(sent.text, "Line one\rLine two");
    // Still the two refusals from before: a successful send asks nothing.
    EXPECT_EQ(Asked().size(), 2u);
}

// What is typed into a composed notice goes out in Windows-1252: a character
// the code page lacks, in any box that is sent, is refused naming it, the
// window stays with the typing and nothing reaches the server.
TEST_F(NotificationWindowTest, ACharacterTheCodePageLacksIsRefusedBeforeTheNoticeIsSent)
{
    ASSERT_TRUE(Start());
    TAutoPtr<CScheduleName> ann, bob;
    TAutoPtr<CScheduleEvent> event;
    AnnBobAndPlanning(ann, bob, event);
    CNotificationWindows windows(*app);
    windows.Compose(ann->GetID(), *event, CIDList{ann->GetID(), bob->GetID()}, {}, "", "", kNoticeScheduled, "");
    CEventNotify* window = Newest();
    ASSERT_NE(window, nullptr);
    auto* subject = static_cast<QLineEdit*>(window->GetDlgItem(IDC_NOTIFY_SUBJECT));
    auto* cc = static_cast<QLineEdit*>(window->GetDlgItem(IDC_NOTIFY_CC));
    auto* text = static_cast<QPlainTextEdit*>(window->GetDlgItem(IDC_NOTIFY_TEXT));

    // The message names the first character that does not fit: "Łódź" also ends in one, and both
    // characters of "会议" are missing from the code page. The emoji is two UTF-16 units in a
    // QString but must be named as one code point.
    const struct {
        QWidget* box;
        QString typed;
        const char* named;
    } cases[] = {
        {text, QStringLiteral("See you in Łódź"), "\"Ł\" (U+0141)"},
        {subject, QStringLiteral("Plan → go"), "\"→\" (U+2192)"},
        {text, QStringLiteral("会议"), "\"会\" (U+4F1A)"},
        {cc, QStringLiteral("a@x.org😀"), "\"😀\" (U+1F600)"},
    };
    size_t asked = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Each box is reset, so the refusal can come from just the one typed into and not from
        // what an earlier case left behind.
        subject->setText(QStringLiteral("Plan"));
        cc->clear();
        text->clear();
        c.box->setFocus();
        TypeKeys(c.box, c.typed);
        Click(*window, IDC_NOTIFY_RIGHT);
        // Exactly one new question per case. It is an assertion because the next line reads the
        // last entry.
        ASSERT_EQ(Asked().size(), ++asked);
        EXPECT_EQ(Asked().back(), std::string("The character ") + c.named +
                                      " cannot be stored: other clients of the server could not read it.");
        EXPECT_EQ(Newest(), window);
        EXPECT_EQ(window->focusWidget(), c.box);
        const QString kept = c.box == text ? text->toPlainText() : static_cast<QLineEdit*>(c.box)->text();
        EXPECT_TRUE(kept.endsWith(c.typed)) << "the typing stays";
    }
    // Lets pending events run first, so a message that was wrongly sent has a chance to arrive
    // before the server is checked.
    Pump();
    EXPECT_TRUE(server.SentMessages().empty());

    // The code page's own characters go out.
    text->clear();
    // The curly quotes, the dash and the euro sign are in Windows-1252 but not in Latin-1, so a
    // check against the narrower set would refuse this text.
    TypeKeys(text, QStringLiteral("Café “Noël” – €5"));
    // The copies box still holds the emoji of the last case, which would block this send.
    cc->clear();
    Click(*window, IDC_NOTIFY_RIGHT);
    ASSERT_TRUE(PumpUntil([&] { return !server.SentMessages().empty(); }));
    EXPECT_EQ(Asked().size(), asked);
}

TEST_F(NotificationWindowTest, ANoticeArrivingWhileADialogIsOpenCanBeDismissed)
{
    ASSERT_TRUE(Start());
    TAutoPtr<CScheduleName> ann, bob;
    TAutoPtr<CScheduleEvent> event;
    AnnBobAndPlanning(ann, bob, event);
    // A modal dialog of the user's is open (as Preferences would be).
    QDialog dialog(app->GetMainFrame());
    dialog.setModal(true);
    // Shown rather than executed, so the test goes on while the dialog is modal and blocks input
    // to other windows.
    dialog.show();
    QApplication::processEvents();
    CNotificationWindows windows(*app);
    windows.Compose(ann->GetID(), *event, CIDList{ann->GetID(), bob->GetID()}, {}, "", "", kNoticeScheduled,
                    "Line one");
    CEventNotify* window = Newest();
    ASSERT_NE(window, nullptr);
    QApplication::processEvents();
    // A click on its Cancel reaches it: the notice closes.
    auto* cancel = static_cast<QPushButton*>(window->GetDlgItem(IDC_NOTIFY_LEFT));
    // A simulated mouse event passes through Qt's modality check, unlike click(), so it shows
    // whether the user could really press the button.
    QTest::mouseClick(cancel, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(CEventNotify::OpenWindows().empty());
    // Dismissing the notice must not close the dialog under it.
    EXPECT_TRUE(dialog.isVisible());
}

// A modal dialog that opens while a notice shows (the names picker of a
// first log-in, over the Welcome notice) leaves the notice answerable: it
// goes above the dialog, and its buttons work while the dialog stays open.
TEST_F(NotificationWindowTest, ANoticeShownBeforeADialogOpensCanStillBeAnswered)
{
    ASSERT_TRUE(Start());
    IScheduleServer& service = *app->GetScheduleServer();
    TAutoPtr<CScheduleName> ann, bob;
    ann.Reset(service.FindOrCreateName("ann", "south", CScheduleName::kKindPerson, false, true));
    bob.Reset(service.FindOrCreateName("bob", "south", CScheduleName::kKindPerson, false, true));
    TAutoPtr<CScheduleEvent> event;
    event.Reset(new CScheduleEvent());
    event->GetInfo().SetTitle("Planning");
    // Both kinds of notice are tried, since they are opened by different calls and dismissed by
    // different buttons.
    for (const bool received : {true, false}) {
        SCOPED_TRACE(received ? "received" : "composed");
        CNotificationWindows windows(*app);
        if (received)
            windows.ShowMessage(std::make_unique<CMessage>("admin", "Welcome", "(ann)", "", "Hello"), false);
        else
            windows.Compose(ann->GetID(), *event, CIDList{ann->GetID(), bob->GetID()}, {}, "", "",
                            kNoticeScheduled, "Line one");
        CEventNotify* window = Newest();
        ASSERT_NE(window, nullptr);
        // The notice gets its events before the dialog is created, so it is on screen first; the
        // previous test has the opposite order.
        QApplication::processEvents();
        QDialog dialog(app->GetMainFrame());
        dialog.setModal(true);
        dialog.show();
        // The notice turns modal itself in response to the dialog, which may take some turns of
        // the event loop. Clicking before that could hit a window that is still blocked.
        EXPECT_TRUE(PumpUntil([&] { return window->isModal(); }));
        // OK of a received notice, Cancel of a composed one.
        auto* button = static_cast<QPushButton*>(window->GetDlgItem(received ? IDC_NOTIFY_RIGHT : IDC_NOTIFY_LEFT));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(PumpUntil([] { return CEventNotify::OpenWindows().empty(); }));
        EXPECT_TRUE(dialog.isVisible());
        // Clears up after a failed check, so the next round starts without a leftover notice.
        CEventNotify::CloseAll();
    }
}
