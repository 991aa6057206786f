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
class CDateDoc;
class CNamesDoc;
class IScheduleFrame;
class CCmdTarget;
class CPrintSettings;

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
    virtual CDateDoc* GetDateDoc() { return nullptr; }
    virtual void SetWindowPlacement(const WindowPlacementBytes&) {}
    virtual INamesSource* GetAlarmsNamesSource() { return nullptr; }
    // The print settings kept with the document; nullptr when it has none.
    virtual CPrintSettings* GetPrintSettings() { return nullptr; }
    virtual void CheckMissingNames() {}
    // The document's view options changed: its views take them.
    virtual void OnViewOptionsChanged() {}
    // Its names changed: the views that show them follow.
    virtual void UpdateNamesViews() {}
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
    // Before the document closes: asks whether to save a modified document
    // ("Save changes to <title>?", Yes, No, Cancel) and saves on Yes, an
    // untitled one under a path the user chooses. False when the user
    // cancelled or the save failed.
    virtual bool SaveModified();
    // The file name of the path, else the template's "Untitled".
    std::string GetTitle() const;

    const std::string& GetPathName() const { return m_path; }
    // A new path gives the document a new title, which its listener hears.
    void SetPathName(const std::string& path);
    // Told the title whenever it changes (the document's window shows it).
    void SetTitleListener(std::function<void(const std::string&)> listener) { m_titleListener = std::move(listener); }
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }

private:
    std::string m_path;
    bool m_modified = false;
    std::function<void(const std::string&)> m_titleListener;
};

// Makes the windows of the template's documents: the schedule frame (a
// window of the main frame's document area) and the view inside it. The
// schedule views install theirs (CQuendraDocTemplate::SetFrameMaker); until
// then a document has no window.
class IScheduleFrameMaker {
public:
    virtual ~IScheduleFrameMaker() = default;
    // A new frame for the document, holding the placeholder view and not yet
    // shown; nullptr when it cannot be made (the document is then dropped).
    virtual IScheduleFrame* CreateNewFrame(CScheduleDoc& document) = 0;
    // The initial update once the document is made or read: the frame
    // creates the view of the document's view kind in place of the
    // placeholder and shows itself when makeVisible.
    virtual void InitialUpdateFrame(IScheduleFrame& frame, CScheduleDoc& document, bool makeVisible) = 0;
    // Destroys the frame and its view when the document manager closes the
    // frame's document (the document goes right after). The frame's own
    // closing path calls CDocManager::OnFrameClosed instead.
    virtual void DestroyFrame(IScheduleFrame& frame) = 0;
    // Where the frame's commands go first (the frame routes on to its view);
    // nullptr leaves the frame out of the command route.
    virtual CCmdTarget* GetCommandTarget(IScheduleFrame& frame)
    {
        (void)frame;
        return nullptr;
    }
};

// Makes the documents of string 101 (".qds" schedules) and their windows.
// The schedule views install their document class through SetFactory and
// their frames through SetFrameMaker.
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
    bool HasFactory() const { return static_cast<bool>(m_factory); }
    std::unique_ptr<CScheduleDoc> CreateDocument() const;
    // Returns the maker installed before (nullptr: none).
    std::shared_ptr<IScheduleFrameMaker> SetFrameMaker(std::shared_ptr<IScheduleFrameMaker> maker);
    IScheduleFrameMaker* GetFrameMaker() const { return m_frameMaker.get(); }

private:
    Factory m_factory;
    std::shared_ptr<IScheduleFrameMaker> m_frameMaker;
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
    // Destroys the document's frame (through the frame maker), then the document.
    void CloseDocument(CScheduleDoc* document);
    void CloseAll();
    // A frame whose window went by itself (the user closed it): its
    // document closes with it. Frames not made here are ignored.
    void OnFrameClosed(IScheduleFrame* frame);
    // The frame made for the document; nullptr when it has none.
    IScheduleFrame* GetFrame(const CScheduleDoc* document) const;
    std::vector<CScheduleDoc*> GetDocuments() const;
    // With all: every document, newest first. Otherwise those with a path,
    // newest first; the others are marked unmodified.
    std::vector<CScheduleDoc*> CollectOpenDocuments(bool all);
    // Each document's SaveModified in turn; false at the first that the user
    // cancelled.
    bool SaveAllModified();
    // The same with ask in place of the documents' own questions (true: save,
    // false: don't, nothing: cancel).
    bool SaveAllModified(const std::function<std::optional<bool>(CScheduleDoc&)>& ask);

    CScheduleDoc* GetActiveDocument() const { return m_active; }
    void SetActiveDocument(CScheduleDoc* document) { m_active = document; }

private:
    struct Entry {
        std::unique_ptr<CScheduleDoc> document;
        IScheduleFrame* frame = nullptr;
    };
    // Makes the frame of a new or opened document, which then joins the
    // list; nullptr (the document dropped) when the frame cannot be made.
    CScheduleDoc* AddWithFrame(std::unique_ptr<CScheduleDoc> document);

    CQuendraDocTemplate m_template;
    std::vector<Entry> m_documents;
    CScheduleDoc* m_active = nullptr;
};
