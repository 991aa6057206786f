// Sets of name ids passed between documents, palettes, dialogs and views: a
// source enumerates ids into a receiver, so any list or filter can feed any
// other without copying.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "model/DateTime.h"
#include "model/IDList.h"

class CWnd;

class INamesReceiver {
public:
    virtual ~INamesReceiver() = default;
    virtual void Receive(int32_t nameID) = 0;
};

class INamesSource {
public:
    virtual ~INamesSource() = default;
    virtual void Enumerate(INamesReceiver& receiver) const = 0;
    virtual void RemoveAll() = 0;
    virtual void Add(const INamesSource& source) = 0;
    virtual void Delete(const INamesSource& source) = 0;
    virtual bool Edit(CWnd* parent) = 0;
};

// Adapter: enumerates a CIDList in list order; changes nothing.
class CIDListAsNamesSource : public INamesSource {
public:
    explicit CIDListAsNamesSource(const CIDList& ids) : m_ids(ids) {}
    void Enumerate(INamesReceiver& receiver) const override;
    void RemoveAll() override {}
    void Add(const INamesSource&) override {}
    void Delete(const INamesSource&) override {}
    bool Edit(CWnd*) override { return false; }

private:
    const CIDList& m_ids;
};

// A names source whose editing runs the names picker. The picker comes with
// the event-editing windows, which the client installs; without one, editing
// changes nothing and fails.
class CNamesContainer : public INamesSource {
public:
    // The names picker's modes (which names it offers, by the current
    // user's right on them).
    enum PickerMode { kEventNames = 0, kShownNames = 1, kSearchNames = 2, kContactsCreatedBy = 3,
                      kContactsModifiedBy = 4, kOpenTimeNames = 5 };
    // Lets the user change the included ids, offering the names of that
    // server in that mode; false on cancel.
    using Chooser = std::function<bool(CWnd* parent, const std::string& serverName, int mode,
                                       const CIDList& included, CIDList& chosen)>;
    static void SetChooser(Chooser chooser);
    static bool HasChooser();

    // The picker in mode kShownNames on the current server.
    bool Edit(CWnd* parent) override;
};

// An id list without repeats that is also a source and a receiver.
class CNamesList : public CIDList, public CNamesContainer, public INamesReceiver {
public:
    CNamesList() = default;
    explicit CNamesList(const INamesSource& source);
    CNamesList(const CNamesList& other) : CIDList(other), CNamesContainer(), INamesReceiver() {}
    CNamesList& operator=(const CNamesList& other)
    {
        CIDList::operator=(other);
        return *this;
    }

    void AddIfAbsent(int32_t id);

    void Receive(int32_t nameID) override { AddIfAbsent(nameID); }
    void Enumerate(INamesReceiver& receiver) const override;
    void RemoveAll() override { clear(); }
    void Add(const INamesSource& source) override;
    void Delete(const INamesSource& source) override;
};

// Keeps only the names of one server (byte-for-byte server name).
class CNamesOnServerList : public CNamesList {
public:
    explicit CNamesOnServerList(std::string serverName) : m_serverName(std::move(serverName)) {}
    void Receive(int32_t nameID) override;

private:
    std::string m_serverName;
};

// The names document of a schedule view: its names, each shown or hidden.
class CNamesDoc : public CNamesContainer {
public:
    virtual bool IsNameShown(int32_t nameID) const = 0;
    virtual void SetNamesShown(const CIDList& ids, bool shown) = 0;
    // The number of names, shown or not.
    virtual int32_t GetCount() const;
};

// Keeps only the names that the bound document shows.
class CShownNamesList : public CNamesList {
public:
    explicit CShownNamesList(const CNamesDoc& document) : m_document(document) {}
    void Receive(int32_t nameID) override;

private:
    const CNamesDoc& m_document;
};

// Date stepping of a document that holds one date; every step goes through
// SetDate so that the document can update its views.
class CDateDoc {
public:
    virtual ~CDateDoc() = default;
    virtual CDateTime GetDate() const = 0;
    virtual void SetDate(const CDateTime& date) = 0;

    void PreviousDay() { Step(-86400); }
    void NextDay() { Step(86400); }
    void PreviousWeek() { Step(-604800); }
    void NextWeek() { Step(604800); }
    void PreviousMonth() { StepMonths(-1); }
    void NextMonth() { StepMonths(1); }
    void BackDays(int32_t count) { StepDays(-count); }
    void ForwardDays(int32_t count) { StepDays(count); }

private:
    void Step(int64_t seconds);
    void StepMonths(int32_t months);
    void StepDays(int32_t days);
};
