/*
 * Finds the contacts that match the user's criteria and shows the outcome. FindAndShowContacts
 * calls RunContactSearch, which puts a wait cursor and a status line around SearchContacts.
 * SearchContacts knows nothing of windows: it asks one callback about private contacts and reports
 * progress through another. Store queries narrow the candidate ids first, and the contacts are
 * then loaded and tested one by one.
 */
#include "contacts/ContactSearch.h"

#include <QApplication>

#include "app/ContactsModule.h"
#include "app/EventSearch.h"
#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "editing/FindEventsDlg.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleName.h"
#include "model/SequenceNumber.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"

#include <algorithm>
#include <cstddef>
#include <vector>

CIDList SearchContacts(IScheduleServer& service, const ContactFindCriteria& criteria, const ContactSearchNames& names,
                       const PrivateContactsRight& mayViewPrivate, const ContactSearchProgress& progress)
{
    const int32_t category = criteria.categoryID;
    CIDList candidates;
    // A category takes precedence over the mark: with both set, the query narrows by category
    // alone, and only the test on the loaded contact can still apply the mark.
    if (category != 0)
        service.GetPublicContactIDsInCategory(category, names.owners, candidates);
    else if (criteria.markedOnly)
        service.GetMarkedPublicContactIDs(names.owners, candidates);
    else
        service.GetPublicContactIDs(names.owners, candidates);

    // An owner that does not load, or an empty mayViewPrivate, adds no private contacts; the
    // owner's public ones stay in the search.
    CIDList privateOwners;
    for (int32_t ownerID : names.owners) {
        TAutoPtr<CScheduleName> owner;
        owner.Reset(service.GetName(ownerID));
        if (owner && mayViewPrivate && mayViewPrivate(*owner))
            privateOwners.Add(ownerID);
    }
    if (!privateOwners.empty()) {
        CIDList privateIDs;
        if (category != 0)
            service.GetPrivateContactIDsInCategory(category, privateOwners, privateIDs);
        else if (criteria.markedOnly)
            service.GetMarkedPrivateContactIDs(privateOwners, privateIDs);
        else
            service.GetPrivateContactIDs(privateOwners, privateIDs);
        candidates.insert(candidates.end(), privateIDs.begin(), privateIDs.end());
    }

    // Loaded a slice at a time, each read together but for those already
    // loaded, so that the progress moves while a large search loads.
    CIDList found;
    size_t loaded = 0;
    int shown = 0;
    std::vector<TAutoPtr<CContact>> contacts;
    // With 1200 candidates the slices hold 500, 500 and 200 ids.
    for (size_t first = 0; first < candidates.size(); first += kContactSearchSlice) {
        const auto from = candidates.begin() + static_cast<std::ptrdiff_t>(first);
        const std::vector<int32_t> slice(
            from, from + static_cast<std::ptrdiff_t>(std::min(kContactSearchSlice, candidates.size() - first)));
        service.GetContacts(slice, contacts);
        for (const TAutoPtr<CContact>& contact : contacts) {
            if (!contact)
                continue;
            if (ContactMeetsCriteria(*contact, criteria, names.creators, names.modifiers))
                found.Add(contact->GetID());
            // Counts only contacts that loaded, so the last percentage stays below 100 when some
            // are gone: 3 of 4 ends at 75.
            ++loaded;
            const int percent = static_cast<int>(loaded * 100 / candidates.size());
            // Many contacts share a whole percent (of 500, the 5th to the 9th all give 1), so this
            // keeps the status line from being rewritten for each. As shown starts at 0, a 0 is
            // not reported from here.
            if (percent != shown && progress) {
                shown = percent;
                progress(percent);
            }
        }
    }
    return found;
}

bool MayViewPrivateContacts(CQuendraApp& app, const CScheduleName& owner)
{
    TAutoPtr<CPermissionSlip> slip;
    slip.Reset(app.GetMyPermissionSlip(owner));
    return slip && slip->CanViewPrivateContacts();
}

CIDList RunContactSearch(CQuendraApp& app, CContactQuendra& module, IScheduleServer& service,
                         const ContactFindCriteria& criteria, const ContactSearchNames& names)
{
    uint32_t key = 0;
    // Takes the previous message down under its own key before putting up the next under a new
    // one. The key is captured by reference, so the last message can be removed after the search.
    const auto show = [&](int percent) {
        if (key != 0) {
            module.SetStatusMessage(key, nullptr);
            if (CMainFrame* main = app.GetMainFrame())
                main->SetStatusMessage(key, nullptr);
        }
        key = NextSequenceNumber();
        const std::string text = FormatText(LoadStringResource(297), {FormatArg(int64_t{percent})});
        if (module.IsContactsWindowOpen())
            module.SetStatusMessage(key, &text);
        if (CMainFrame* main = app.GetMainFrame())
            main->SetStatusMessage(key, &text);
    };
    app.BeginWaitCursor();
    // SearchContacts does not report 0, so the first message is put up here.
    show(0);
    CIDList found = SearchContacts(
        service, criteria, names, [&](const CScheduleName& owner) { return MayViewPrivateContacts(app, owner); }, show);
    module.SetStatusMessage(key, nullptr);
    if (CMainFrame* main = app.GetMainFrame())
        main->SetStatusMessage(key, nullptr);
    app.EndWaitCursor();
    return found;
}

bool FindAndShowContacts(CQuendraApp& app, CContactQuendra& module, IScheduleServer& service,
                         const ContactFindCriteria& criteria, const ContactSearchNames& names,
                         QWidget* resultsParent)
{
    CIDList found = RunContactSearch(app, module, service, criteria, names);
    if (!found.empty()) {
        module.ShowFoundContacts(found);
        // False also tells the caller that there is no reason to ask for new criteria.
        return false;
    }
    QApplication::beep();
    CFindEventsResultsDlg results(resultsParent != nullptr ? resultsParent : app.GetMainFrame());
    results.m_message = LoadStringResource(33388);
    return results.DoModal() == IDC_FR_NEW_FIND;
}
