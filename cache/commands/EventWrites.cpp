// Multi-row inserts of reminder addressees and of notifications.
#include "cache/commands/EventWrites.h"

// A null row vector counts as nothing to insert and answers S_OK, as an empty one does.
HRESULT CInsertAddresses::Execute(CSession& session)
{
    HRESULT hr = S_OK;
    if (!m_rows) return hr;
    CInsertSendToAddr insert;
    for (const SENDTOADDRSBASE& row : *m_rows) {
        insert.AlarmID = row.AlarmID;
        insert.ResourceID = row.ResourceID;
        insert.AddresseeType = row.AddresseeType;
        hr = insert.Execute(session);
        if (FAILED(hr)) break;
        // One command object serves the whole loop, so each row's statement is closed before the
        // next Execute.
        insert.Close();
    }
    return hr;
}

HRESULT CInsertNotifications::Execute(CSession& session)
{
    HRESULT hr = S_OK;
    if (!m_rows) return hr;
    CCommand<CInsertNotificationAccessor> notification;
    CCommand<CInsertRecipientAccessor> recipient;
    for (NotificationRow& row : *m_rows) {
        // The id command works on the row itself, and both its Execute and its Close come before
        // the copies below, which take NotificationID as the row and its recipients hold it then.
        CSetNotificationID nextID(&row);
        hr = nextID.Execute(session);
        if (FAILED(hr)) return hr;
        nextID.Close();

        // The cast assigns the table columns alone and leaves the recipients to the inner loop.
        static_cast<NOTIFICATIONSBASE&>(notification) = row;
        hr = notification.Open(session);
        if (FAILED(hr)) return hr;
        notification.CloseRowset();
        for (const RECIPIENTSBASE& r : row.Recipients) {
            static_cast<RECIPIENTSBASE&>(recipient) = r;
            hr = recipient.Open(session);
            if (FAILED(hr)) return hr;
            recipient.CloseRowset();
        }
    }
    return hr;
}
