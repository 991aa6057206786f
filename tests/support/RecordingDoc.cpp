/*
 * Turns object callbacks into a list in order of arrival and keeps the registered views. All three
 * callbacks go through Record, and one mutex guards both lists. Notices and Views return copies
 * made under it, so a caller can walk them while other threads add more.
 */
#include "tests/support/RecordingDoc.h"

#include <algorithm>

void CRecordingDoc::OnObjectAdded(DBObjectType type, int32_t id) { Record(Notice::Added, type, id); }
void CRecordingDoc::OnObjectChanged(DBObjectType type, int32_t id) { Record(Notice::Changed, type, id); }
void CRecordingDoc::OnObjectDeleted(DBObjectType type, int32_t id) { Record(Notice::Deleted, type, id); }

void CRecordingDoc::AddView(CView* view)
{
    std::lock_guard lock(m_mutex);
    m_views.push_back(view);
}

void CRecordingDoc::RemoveView(CView* view)
{
    std::lock_guard lock(m_mutex);
    // Drops every entry equal to view; an unregistered one changes nothing.
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

std::vector<CRecordingDoc::Entry> CRecordingDoc::Notices() const
{
    std::lock_guard lock(m_mutex);
    return m_notices;
}

std::vector<CView*> CRecordingDoc::Views() const
{
    std::lock_guard lock(m_mutex);
    return m_views;
}

void CRecordingDoc::Record(Notice notice, DBObjectType type, int32_t id)
{
    std::lock_guard lock(m_mutex);
    m_notices.push_back({notice, type, id});
}
