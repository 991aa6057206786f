/*
 * Keeps copied data as blocks of bytes under format names and passes them through whichever
 * clipboard is installed. A COleDataSource is filled, handed over to the clipboard, and read back
 * as a copy. The installed clipboard is a single pointer shared by the whole process, with an
 * in-memory one standing in while it is null.
 */
#include "platform/Clipboard.h"

#include <algorithm>
#include <atomic>

#include "platform/TextEncoding.h"
#include "platform/Uuid.h"

const std::vector<uint8_t>& ThisProgramsLinkSource()
{
    // The text is made on the first call and kept, so blocks taken from here compare equal for the
    // whole run.
    static const std::vector<uint8_t> source = [] {
        const std::string text = NewUuidText();
        return std::vector<uint8_t>(text.begin(), text.end());
    }();
    return source;
}

bool GetDataText(const IDataObject& data, const std::string& format, std::string& text)
{
    std::vector<uint8_t> bytes;
    if (!data.GetData(format, bytes))
        return false;
    // Without a zero byte the search ends at the block's end and all of it is taken; "ab", a zero
    // and "cd" give "ab".
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    text = TextFromSystem(std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<size_t>(end - bytes.begin())));
    return true;
}

void COleDataSource::SetData(const std::string& format, std::vector<uint8_t> bytes)
{
    // Replacing in place keeps one block per format, so the readers can stop at the first match.
    for (auto& block : m_blocks) {
        if (block.first == format) {
            block.second = std::move(bytes);
            return;
        }
    }
    m_blocks.emplace_back(format, std::move(bytes));
}

void COleDataSource::SetText(const std::string& format, std::string_view text)
{
    SetData(format, std::vector<uint8_t>(text.begin(), text.end()));
}

bool COleDataSource::IsDataAvailable(const std::string& format) const
{
    return std::any_of(m_blocks.begin(), m_blocks.end(),
                       [&](const auto& block) { return block.first == format; });
}

bool COleDataSource::GetData(const std::string& format, std::vector<uint8_t>& bytes) const
{
    for (const auto& block : m_blocks) {
        if (block.first == format) {
            bytes = block.second;
            return true;
        }
    }
    return false;
}

std::vector<std::string> COleDataSource::GetFormats() const
{
    std::vector<std::string> formats;
    formats.reserve(m_blocks.size());
    for (const auto& block : m_blocks)
        formats.push_back(block.first);
    return formats;
}

bool CMemoryClipboard::SetDataSource(std::unique_ptr<COleDataSource> source)
{
    // A null source is refused and the old contents stay; emptying is left to Clear().
    if (source == nullptr)
        return false;
    m_contents = std::move(source);
    return true;
}

std::unique_ptr<IDataObject> CMemoryClipboard::GetDataObject() const
{
    if (m_contents == nullptr)
        return nullptr;
    // Copies the blocks, so the reader's object outlives a later SetDataSource() or Clear().
    return std::make_unique<COleDataSource>(*m_contents);
}

void CMemoryClipboard::Clear()
{
    m_contents.reset();
}

namespace {

// Not owned: a clipboard must stay alive while it is installed, as GetClipboard() hands out a
// reference to it.
std::atomic<IClipboard*> g_clipboard{nullptr};

IClipboard& FallbackClipboard()
{
    static CMemoryClipboard clipboard;
    return clipboard;
}

}  // namespace

IClipboard* SetClipboard(IClipboard* clipboard)
{
    // Swaps in one step and returns the old pointer, which the caller can install again later;
    // nullptr means the fallback was in use.
    return g_clipboard.exchange(clipboard);
}

IClipboard& GetClipboard()
{
    // Loaded once, so that the null test and the dereference see the same pointer even if another
    // thread swaps it.
    IClipboard* clipboard = g_clipboard.load();
    return clipboard != nullptr ? *clipboard : FallbackClipboard();
}
