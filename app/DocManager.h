// The saved schedule view documents (".qds"): the document base that the
// schedule views build on, the template that makes them, and the list of
// open documents.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/DBDoc.h"

class INamesSource;
class CDateStepper;
class CNamesDoc;

// The 44-byte window placement kept in saved files.
using WindowPlacementBytes = std::array<uint8_t, 44>;

// Raised by a document's open after it has told the user why the file could
// not be opened: the open ends quietly, with no document.
class CDocumentNotOpened : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CScheduleDoc : public CDBDoc {
public:
    CScheduleDoc() = default;

    virtual CNamesDoc* GetNamesDoc() { return nullptr; }
    virtual CDateStepper* GetDateDoc() { return nullptr; }
    virtual void SetWindowPlacement(const WindowPlacementBytes&) {}
    virtual INamesSource* GetAlarmsNamesSource() { return nullptr; }
    virtual void CheckMissingNames() {}
    virtual void RefreshAllViews() {}
    virtual void RefreshReminders() {}

    // Makes a new document's contents; false when the document is not to be
    // made (nothing stays). Here: true.
    virtual bool OnNewDocument() { return true; }
    // Reads the document from its file; raises std::exception when it cannot.
    // Here: the file must be readable.
    virtual void OnOpenDocument(const std::string& path);
    // Writes the document; false when it could not. Here: nothing to write.
    virtual bool OnSaveDocument(const std::string& path);

    const std::string& GetPathName() const { return m_path; }
    void SetPathName(const std::string& path) { m_path = path; }
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }

private:
    std::string m_path;
    bool m_modified = false;
};

// Makes the documents of string 101 (".qds" schedules). The schedule views
// install their document class through SetFactory.
class CQuendraDocTemplate {
public:
    static constexpr uint32_t kResourceID = 101;
    using Factory = std::function<std::unique_ptr<CScheduleDoc>()>;

    CQuendraDocTemplate();
    uint32_t GetResourceID() const { return kResourceID; }
    // Field of string 101: 0 window title, 1 document name, 2 file-new name,
    // 3 filter name, 4 extension, 5 file type id, 6 file type name.
    std::string GetDocString(int index) const;
    void SetFactory(Factory factory) { m_factory = std::move(factory); }
    std::unique_ptr<CScheduleDoc> CreateDocument() const;

private:
    Factory m_factory;
};

class CDocManager {
public:
    CQuendraDocTemplate& GetTemplate() { return m_template; }
    // Opens a document from its file, or returns the one open on it already.
    // Raises what the document's open raises, but for CDocumentNotOpened:
    // then nullptr.
    CScheduleDoc* OpenDocumentFile(const std::string& path);
    // A new document once its OnNewDocument agreed; nullptr otherwise.
    CScheduleDoc* NewDocument();
    void CloseDocument(CScheduleDoc* document);
    void CloseAll();
    std::vector<CScheduleDoc*> GetDocuments() const;
    // With all: every document, newest first. Otherwise those with a path,
    // newest first; the others are marked unmodified.
    std::vector<CScheduleDoc*> CollectOpenDocuments(bool all);
    // Offers each modified document for saving through ask (true: save,
    // false: don't, nothing: cancel); false when the user cancelled.
    bool SaveAllModified(const std::function<std::optional<bool>(CScheduleDoc&)>& ask);

    CScheduleDoc* GetActiveDocument() const { return m_active; }
    void SetActiveDocument(CScheduleDoc* document) { m_active = document; }

private:
    CQuendraDocTemplate m_template;
    std::vector<std::unique_ptr<CScheduleDoc>> m_documents;
    CScheduleDoc* m_active = nullptr;
};
