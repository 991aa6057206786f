/*
 * Bridges the program's clipboard interface to Qt's system clipboard. A copy turns each block of a
 * COleDataSource into QMimeData and hands that to Qt; a paste goes the other way through Snapshot,
 * which picks out the known formats and the text. The result is cached until Qt signals a change,
 * and callers receive copies of it. InstallSystemClipboard puts one instance in place as a child
 * of the application object, and that child restores the earlier clipboard when it is destroyed.
 */
#include "platform/ui/SystemClipboard.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>

namespace {

QClipboard* SystemClipboard()
{
    // The cast also gives null when there is no application object or only a plain
    // QCoreApplication.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr ? QGuiApplication::clipboard()
                                                                                  : nullptr;
}

// The formats a paste reads, besides the plain text.
constexpr std::array<const char*, 4> kPrivateFormats = {kEventClipFormat, kContactClipFormat,
                                                        kContactLinkClipFormat, kDisplayTextClipFormat};

bool IsPrivateFormat(const QString& format)
{
    return std::any_of(kPrivateFormats.begin(), kPrivateFormats.end(),
                       [&](const char* name) { return format == QLatin1String(name); });
}

bool IsPlainText(const QString& format)
{
    // "text/plain", also with a charset.
    return format == QLatin1String(kTextClipFormat) || format.startsWith(QLatin1String("text/plain;"));
}

std::vector<uint8_t> Bytes(const QByteArray& data)
{
    return std::vector<uint8_t>(data.begin(), data.end());
}

std::unique_ptr<COleDataSource> Snapshot(const QMimeData& mime)
{
    auto snapshot = std::make_unique<COleDataSource>();
    bool textTaken = false;
    const auto takeText = [&] {
        // Set even when the text proves too large below, so neither a second plain-text format nor
        // the final hasText() check fetches it again. An offer of both text/plain and
        // text/plain;charset=utf-8 thus gives one block.
        textTaken = true;
        // Qt decodes the system's text forms (charsets, UTF8_STRING) into one.
        const QByteArray text = mime.text().toUtf8();
        if (static_cast<size_t>(text.size()) <= kMaxSystemClipBlock)
            snapshot->SetData(kTextClipFormat, Bytes(text));
    };
    for (const QString& format : mime.formats()) {
        if (IsPrivateFormat(format)) {
            const QByteArray data = mime.data(format);
            if (static_cast<size_t>(data.size()) <= kMaxSystemClipBlock)
                snapshot->SetData(format.toStdString(), Bytes(data));
        } else if (IsPlainText(format) && !textTaken) {
            takeText();
        }
    }
    // Catches text that Qt can supply although no listed format passed IsPlainText.
    if (!textTaken && mime.hasText())
        takeText();
    if (snapshot->GetFormats().empty())
        return nullptr;
    return snapshot;
}

}  // namespace

CSystemClipboard::CSystemClipboard() = default;

CSystemClipboard::~CSystemClipboard()
{
    QObject::disconnect(m_changed);
}

bool CSystemClipboard::SetDataSource(std::unique_ptr<COleDataSource> source)
{
    QClipboard* clipboard = SystemClipboard();
    if (source == nullptr || clipboard == nullptr)
        return false;
    auto mime = std::make_unique<QMimeData>();
    for (const std::string& format : source->GetFormats()) {
        std::vector<uint8_t> bytes;
        source->GetData(format, bytes);
        const QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        if (format == kTextClipFormat)
            mime->setText(QString::fromUtf8(data));
        else
            mime->setData(QString::fromStdString(format), data);
    }
    // Dropped here as well as in the dataChanged handler, because that handler is connected only
    // by the first GetDataObject.
    m_snapshot.reset();
    m_snapshotTaken = false;
    clipboard->setMimeData(mime.release());
    return true;
}

std::unique_ptr<IDataObject> CSystemClipboard::GetDataObject() const
{
    QClipboard* clipboard = SystemClipboard();
    if (clipboard == nullptr)
        return nullptr;
    // Connected before the first snapshot is read, so a change signalled after that read resets
    // it. The lambda holds this, which is why the destructor must disconnect.
    if (!m_changed) {
        m_snapshotTaken = false;
        const_cast<CSystemClipboard*>(this)->m_changed =
            QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [this] {
                m_snapshot.reset();
                m_snapshotTaken = false;
            });
    }
    // A separate flag, since a null m_snapshot can also mean that the clipboard was read and
    // offered nothing usable; that result is cached too.
    if (!m_snapshotTaken) {
        const QMimeData* mime = clipboard->mimeData();
        m_snapshot = mime != nullptr ? Snapshot(*mime) : nullptr;
        m_snapshotTaken = true;
    }
    if (m_snapshot == nullptr)
        return nullptr;
    // A copy, so the caller's object outlives a reset of the cache.
    return std::make_unique<COleDataSource>(*m_snapshot);
}

void CSystemClipboard::Clear()
{
    m_snapshot.reset();
    m_snapshotTaken = false;
    if (QClipboard* clipboard = SystemClipboard())
        clipboard->clear();
}

namespace {

// Owns the installed clipboard for as long as the application runs.
class CSystemClipboardInstallation : public QObject {
public:
    explicit CSystemClipboardInstallation(QObject* application) : QObject(application)
    {
        setObjectName(QStringLiteral("quendraSystemClipboard"));
        m_before = SetClipboard(&m_clipboard);
    }
    // m_clipboard is destroyed right after this body, so its pointer must be out of use by then.
    ~CSystemClipboardInstallation() override
    {
        // Put the one before back unless another was installed since.
        IClipboard* current = SetClipboard(m_before);
        if (current != &m_clipboard)
            SetClipboard(current);
    }

private:
    CSystemClipboard m_clipboard;
    IClipboard* m_before = nullptr;
};

}  // namespace

bool InstallSystemClipboard()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application == nullptr)
        return false;
    // The object name marks the installation, so a second call finds the child and installs
    // nothing.
    if (application->findChild<QObject*>(QStringLiteral("quendraSystemClipboard"), Qt::FindDirectChildrenOnly) == nullptr)
        new CSystemClipboardInstallation(application);
    return true;
}
