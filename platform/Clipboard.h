// Clipboard and drag-and-drop data without windows: the core builds a data
// source for copy and drag, and reads what a paste or a drop offers through
// a data object. The window layer installs a clipboard over the system one
// (format names as MIME types); tests and the headless program use the
// in-memory clipboard.
//
// A block is a plain byte string: texts are UTF-8 without a terminator, the
// private formats are object streams. Data from a paste or a drop comes from
// any program: readers treat it as untrusted input, bounded like any stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The formats the program exchanges.
inline constexpr char kEventClipFormat[] = "QDP:Event Format";
inline constexpr char kContactClipFormat[] = "QDP:Contact Format";
inline constexpr char kContactLinkClipFormat[] = "QDP:Contact Link Format";
// Beside a contact link, which running program made it: the link's four bytes
// are a local id, which names a contact only in the cache of that program.
inline constexpr char kContactLinkSourceClipFormat[] = "QDP:Contact Link Source";
// Standard text, what other programs paste.
inline constexpr char kTextClipFormat[] = "text/plain";
// Short description for clipboard viewers.
inline constexpr char kDisplayTextClipFormat[] = "text/x-display-text";

// The largest block the program takes from another program, by a paste from
// the system clipboard or a drop; a larger one is left out as if it were
// not offered.
inline constexpr size_t kMaxSystemClipBlock = 16u * 1024 * 1024;

// This program's "QDP:Contact Link Source" block: a random text made once
// per run, so that another running program's links are told apart.
const std::vector<uint8_t>& ThisProgramsLinkSource();

// What a paste or a drop offers: bytes by format name, read-only.
class IDataObject {
public:
    virtual ~IDataObject() = default;
    virtual bool IsDataAvailable(const std::string& format) const = 0;
    // False, bytes untouched, when the format is not offered.
    virtual bool GetData(const std::string& format, std::vector<uint8_t>& bytes) const = 0;
    // The offered formats in the order they were set.
    virtual std::vector<std::string> GetFormats() const = 0;
};

// A text block of a data object, up to a terminator when one was sent along
// (as Windows programs do), taken as TextFromSystem takes it (the system's
// text formats carry UTF-8). False when the format is not offered.
bool GetDataText(const IDataObject& data, const std::string& format, std::string& text);

// A data source built in memory by copy and drag; owns its blocks. Setting a
// format again replaces its bytes and keeps its place.
class COleDataSource : public IDataObject {
public:
    void SetData(const std::string& format, std::vector<uint8_t> bytes);
    void SetText(const std::string& format, std::string_view text);

    bool IsDataAvailable(const std::string& format) const override;
    bool GetData(const std::string& format, std::vector<uint8_t>& bytes) const override;
    std::vector<std::string> GetFormats() const override;

private:
    std::vector<std::pair<std::string, std::vector<uint8_t>>> m_blocks;
};

// The clipboard of the session.
class IClipboard {
public:
    virtual ~IClipboard() = default;
    // Replaces the contents by the source's blocks; false when the clipboard
    // could not take them (the contents are then unchanged).
    virtual bool SetDataSource(std::unique_ptr<COleDataSource> source) = 0;
    // What the clipboard offers now, as a snapshot that later changes of the
    // clipboard leave alone; nullptr when it is empty.
    virtual std::unique_ptr<IDataObject> GetDataObject() const = 0;
    virtual void Clear() = 0;
};

// Keeps the last data source set, for tests and for runs without windows.
class CMemoryClipboard : public IClipboard {
public:
    bool SetDataSource(std::unique_ptr<COleDataSource> source) override;
    std::unique_ptr<IDataObject> GetDataObject() const override;
    void Clear() override;

private:
    std::unique_ptr<COleDataSource> m_contents;
};

// Installs the clipboard that GetClipboard answers (not owned); nullptr goes
// back to a process-wide in-memory one. Returns the one installed before.
IClipboard* SetClipboard(IClipboard* clipboard);
IClipboard& GetClipboard();
