// The session's clipboard over Qt's: what the program copies reaches other
// programs and other running clients, and a paste sees what they copied.
// Each block travels under its format name as the MIME type; the plain text
// as the system's text (UTF-8).
#pragma once

#include <cstddef>
#include <memory>

#include <QMetaObject>

#include "platform/Clipboard.h"

class CSystemClipboard : public IClipboard {
public:
    CSystemClipboard();
    ~CSystemClipboard() override;
    CSystemClipboard(const CSystemClipboard&) = delete;
    CSystemClipboard& operator=(const CSystemClipboard&) = delete;

    // False without a running QGuiApplication.
    bool SetDataSource(std::unique_ptr<COleDataSource> source) override;
    // The formats the program exchanges that the system clipboard offers
    // now, in its order, each block whole or (over kMaxSystemClipBlock) left
    // out; nullptr when none is offered.
    std::unique_ptr<IDataObject> GetDataObject() const override;
    void Clear() override;

private:
    // The last snapshot, kept until the clipboard changes: the Paste command's
    // state is read after every burst of events, and each read of another
    // program's data is a round trip to it.
    mutable std::unique_ptr<COleDataSource> m_snapshot;
    mutable bool m_snapshotTaken = false;
    QMetaObject::Connection m_changed;
};

// Installs a system clipboard for the running QGuiApplication (once; the
// application's end puts the clipboard installed before back). False, the
// in-memory clipboard kept, without one.
bool InstallSystemClipboard();
