#include "app/DocManager.h"

#include <fstream>
#include <optional>
#include <stdexcept>

#include "res/StringTable.h"

void CScheduleDoc::OnOpenDocument(const std::string& path)
{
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

CQuendraDocTemplate::CQuendraDocTemplate() : m_factory([] { return std::make_unique<CScheduleDoc>(); }) {}

std::string CQuendraDocTemplate::GetDocString(int index) const
{
    const std::string text = LoadStringResource(kResourceID);
    size_t start = 0;
    for (int field = 0; field < index; ++field) {
        start = text.find('\n', start);
        if (start == std::string::npos)
            return {};
        ++start;
    }
    return text.substr(start, text.find('\n', start) - start);
}

std::unique_ptr<CScheduleDoc> CQuendraDocTemplate::CreateDocument() const
{
    return m_factory();
}

CScheduleDoc* CDocManager::OpenDocumentFile(const std::string& path)
{
    for (auto& document : m_documents)
        if (document->GetPathName() == path)
            return document.get();
    std::unique_ptr<CScheduleDoc> document = m_template.CreateDocument();
    try {
        document->OnOpenDocument(path);
    } catch (const CDocumentNotOpened&) {
        return nullptr;
    }
    m_documents.push_back(std::move(document));
    m_active = m_documents.back().get();
    return m_active;
}

CScheduleDoc* CDocManager::NewDocument()
{
    // The list takes the document only once it has agreed to be made, so a
    // refusal leaves nothing behind and nothing else can close it meanwhile.
    std::unique_ptr<CScheduleDoc> document = m_template.CreateDocument();
    if (!document->OnNewDocument())
        return nullptr;
    m_documents.push_back(std::move(document));
    m_active = m_documents.back().get();
    return m_active;
}

void CDocManager::CloseDocument(CScheduleDoc* document)
{
    if (m_active == document)
        m_active = nullptr;
    std::erase_if(m_documents, [document](const auto& held) { return held.get() == document; });
}

void CDocManager::CloseAll()
{
    m_active = nullptr;
    m_documents.clear();
}

std::vector<CScheduleDoc*> CDocManager::GetDocuments() const
{
    std::vector<CScheduleDoc*> documents;
    for (const auto& document : m_documents)
        documents.push_back(document.get());
    return documents;
}

std::vector<CScheduleDoc*> CDocManager::CollectOpenDocuments(bool all)
{
    std::vector<CScheduleDoc*> collected;
    for (auto it = m_documents.rbegin(); it != m_documents.rend(); ++it) {
        CScheduleDoc* document = it->get();
        if (all || !document->GetPathName().empty())
            collected.push_back(document);
        else
            document->SetModifiedFlag(false);
    }
    return collected;
}

bool CDocManager::SaveAllModified(const std::function<std::optional<bool>(CScheduleDoc&)>& ask)
{
    for (auto& document : m_documents) {
        if (!document->IsModified())
            continue;
        std::optional<bool> answer = ask(*document);
        if (!answer)
            return false;
        if (*answer && !document->OnSaveDocument(document->GetPathName()))
            return false;
    }
    return true;
}
