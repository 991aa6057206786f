/*
 * Keeps the list of open schedule documents and ties each one's lifetime to that of its window.
 * New and opened documents come from the template's factory, must first accept being made or read,
 * and then pass through AddWithFrame, which lists them, has the frame maker build the window and
 * hooks the title to it. Closing runs through CloseDocument, whether it starts from the document
 * or from its window, and undoes those steps. The list owns the documents; the pointers handed
 * out, the active one included, are borrowed and end with the entry.
 */
#include "app/DocManager.h"

#include <QString>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/ScheduleFrame.h"
#include "platform/Prompt.h"
#include "res/StringTable.h"

void CScheduleDoc::OnOpenDocument(const std::string& path)
{
    // The stream only proves that the file can be read. The path is set afterwards, so a failed
    // open leaves the old path, title and modified flag in place.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    SetPathName(path);
    SetModifiedFlag(false);
}

bool CScheduleDoc::OnSaveDocument(const std::string& path)
{
    SetPathName(path);
    SetModifiedFlag(false);
    return true;
}

bool CScheduleDoc::SaveModified()
{
    if (!IsModified())
        return true;
    std::string question = LoadStringResource(61699);
    if (const size_t at = question.find("%1"); at != std::string::npos)
        question.replace(at, 2, GetTitle());
    switch (AfxMessageBox(question, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDYES:
        break;
    case IDNO:
        // The modified flag stays set after a No, so another call would ask again.
        return true;
    default:
        return false;
    }
    std::string path = GetPathName();
    if (path.empty()) {
        // A fresh template will do here, since GetDocString reads only the string resource and no
        // installed factory or frame maker.
        const CQuendraDocTemplate docTemplate;
        FileSaveRequest request;
        request.fileName = GetTitle();
        const std::string extension = docTemplate.GetDocString(4);  // ".qds"
        // The request takes the extension without its dot: ".qds" gives "qds", while the filter
        // keeps "*.qds". An empty extension is passed as it is, because substr(1) on an empty
        // string throws.
        request.defaultExtension = extension.empty() ? extension : extension.substr(1);
        request.filter = docTemplate.GetDocString(3) + "|*" + extension + "||";
        if (!GetPrompt().ChooseFileToSave(request, path) || path.empty())
            return false;
    }
    return OnSaveDocument(path);
}

void CScheduleDoc::SetPathName(const std::string& path)
{
    if (path == m_path)
        return;
    // Stored before the listener is called, since GetTitle works the title out from m_path.
    m_path = path;
    if (m_titleListener)
        m_titleListener(GetTitle());
}

std::string CScheduleDoc::GetTitle() const
{
    if (m_path.empty())
        return CQuendraDocTemplate().GetDocString(1);
    return std::filesystem::path(m_path).filename().string();
}

CQuendraDocTemplate::CQuendraDocTemplate() : m_factory([] { return std::make_unique<CScheduleDoc>(); }) {}

std::string CQuendraDocTemplate::GetDocString(int index) const
{
    const std::string text = LoadStringResource(kResourceID);
    size_t start = 0;
    // Each pass moves start just behind the next newline; too few fields give an empty string.
    // With "A\nB\nC" and index 1, start goes from 0 to 2 and the text up to the newline at 3 is
    // "B".
    for (int field = 0; field < index; ++field) {
        start = text.find('\n', start);
        if (start == std::string::npos)
            return {};
        ++start;
    }
    // For the last field find returns npos, and the huge count that results is cut by substr to
    // the end of the text.
    return text.substr(start, text.find('\n', start) - start);
}

std::unique_ptr<CScheduleDoc> CQuendraDocTemplate::CreateDocument() const
{
    return m_factory();
}

std::shared_ptr<IScheduleFrameMaker> CQuendraDocTemplate::SetFrameMaker(std::shared_ptr<IScheduleFrameMaker> maker)
{
    // After the swap the parameter holds the former maker, so the caller gets its ownership back
    // and can reinstall it later.
    std::swap(maker, m_frameMaker);
    return maker;
}

CScheduleDoc* CDocManager::OpenDocumentFile(const std::string& path)
{
    // Paths are compared as exact text, so two spellings of one file count as two documents.
    for (auto& entry : m_documents)
        if (entry.document->GetPathName() == path)
            return entry.document.get();
    std::unique_ptr<CScheduleDoc> document = m_template.CreateDocument();
    try {
        document->OnOpenDocument(path);
    } catch (const CDocumentNotOpened&) {
        // The document is not in the list yet, so its unique_ptr destroys it here, as it does when
        // another exception passes through.
        return nullptr;
    }
    return AddWithFrame(std::move(document));
}

CScheduleDoc* CDocManager::NewDocument()
{
    // The list takes the document only once it has agreed to be made, so a
    // refusal leaves nothing behind and nothing else can close it meanwhile.
    std::unique_ptr<CScheduleDoc> document = m_template.CreateDocument();
    if (!document->OnNewDocument())
        return nullptr;
    return AddWithFrame(std::move(document));
}


CScheduleDoc* CDocManager::AddWithFrame(std::unique_ptr<CScheduleDoc> document)
{
    CScheduleDoc* made = document.get();
    // What showing the first window sets (the view kind, the first
    // placement) is the document's starting state, not a change of the
    // user's: closing it untouched asks nothing.
    const bool modified = made->IsModified();
    // Listed before its frame exists, so that CloseDocument can find and drop it if the frame
    // cannot be made.
    m_documents.push_back({std::move(document), nullptr});
    m_active = made;
    IScheduleFrameMaker* maker = m_template.GetFrameMaker();
    if (maker == nullptr)
        return made;
    IScheduleFrame* frame = maker->CreateNewFrame(*made);
    if (frame == nullptr) {
        CloseDocument(made);
        return nullptr;
    }
    // The entry is looked up again because a reference into the vector would not survive the list
    // changing during CreateNewFrame. The frame is recorded before the initial update, so GetFrame
    // already finds it then.
    for (auto& entry : m_documents)
        if (entry.document.get() == made)
            entry.frame = frame;
    if (QWidget* window = frame->GetFrameWindow()) {
        window->setWindowTitle(QString::fromStdString(made->GetTitle()));
        // Forgotten with the frame (CloseDocument).
        made->SetTitleListener(
            [window](const std::string& title) { window->setWindowTitle(QString::fromStdString(title)); });
    }
    maker->InitialUpdateFrame(*frame, *made, true);
    made->SetModifiedFlag(modified);
    return made;
}

void CDocManager::CloseDocument(CScheduleDoc* document)
{
    auto found = std::find_if(m_documents.begin(), m_documents.end(),
                              [document](const Entry& entry) { return entry.document.get() == document; });
    if (found == m_documents.end())
        return;
    // Forgotten first: the frame's destruction may report its own closing.
    IScheduleFrame* frame = std::exchange(found->frame, nullptr);
    // The listener holds a bare window pointer, so it goes before the window does. With the
    // entry's frame already cleared, an OnFrameClosed call made during the destruction matches
    // nothing and returns.
    document->SetTitleListener({});
    if (frame != nullptr && m_template.GetFrameMaker() != nullptr)
        m_template.GetFrameMaker()->DestroyFrame(*frame);
    if (m_active == document)
        m_active = nullptr;
    // Searched afresh, as found may no longer be valid after DestroyFrame. The document is
    // destroyed here, so the caller's pointer is dead afterwards.
    std::erase_if(m_documents, [document](const Entry& entry) { return entry.document.get() == document; });
}

void CDocManager::CloseAll()
{
    // The list is read anew on each round, because CloseDocument erases from it.
    while (!m_documents.empty())
        CloseDocument(m_documents.back().document.get());
    m_active = nullptr;
}

void CDocManager::OnFrameClosed(IScheduleFrame* frame)
{
    for (auto& entry : m_documents)
        if (frame != nullptr && entry.frame == frame) {
            // Clearing the frame keeps CloseDocument from asking the maker to destroy a window
            // that is already going. The return must follow, since the erase invalidates this
            // loop's iterators.
            entry.frame = nullptr;
            CloseDocument(entry.document.get());
            return;
        }
}

IScheduleFrame* CDocManager::GetFrame(const CScheduleDoc* document) const
{
    for (const auto& entry : m_documents)
        if (entry.document.get() == document)
            return entry.frame;
    return nullptr;
}

std::vector<CScheduleDoc*> CDocManager::GetDocuments() const
{
    std::vector<CScheduleDoc*> documents;
    for (const auto& entry : m_documents)
        documents.push_back(entry.document.get());
    return documents;
}

std::vector<CScheduleDoc*> CDocManager::CollectOpenDocuments(bool all)
{
    std::vector<CScheduleDoc*> collected;
    for (auto it = m_documents.rbegin(); it != m_documents.rend(); ++it) {
        CScheduleDoc* document = it->document.get();
        if (all || !document->GetPathName().empty())
            collected.push_back(document);
        else
            document->SetModifiedFlag(false);
    }
    return collected;
}

bool CDocManager::SaveAllModified()
{
    // Documents saved before the one that stops the loop stay saved; nothing is rolled back.
    for (auto& entry : m_documents)
        if (!entry.document->SaveModified())
            return false;
    return true;
}

bool CDocManager::SaveAllModified(const std::function<std::optional<bool>(CScheduleDoc&)>& ask)
{
    for (auto& entry : m_documents) {
        CScheduleDoc* document = entry.document.get();
        if (!document->IsModified())
            continue;
        // An empty answer stops everything, whereas false only skips this document and leaves it
        // marked modified.
        std::optional<bool> answer = ask(*document);
        if (!answer)
            return false;
        if (*answer && !document->OnSaveDocument(document->GetPathName()))
            return false;
    }
    return true;
}
