// Typed data descriptor: a four-character type code and a payload of bytes.
//
// A four-character code as a number has its first character in the most
// significant byte ('TEXT' is 0x54455854). Payload numbers are big-endian:
//   'null'  none                'shor'  int16          'long'  int32
//   'bool'  1 byte, non-zero    'enum'  uint32         'TEXT'  the characters,
//   'cRGB'  3 x uint16 (r,g,b)  'ldt '  8 bytes, value in bytes 4..7
//   'qdrt'  4 slots of 4 bytes, each a uint16 and two zero bytes
//   'list', 'reco'  a flat container:
//
//   offset  width  container header (uint32 big-endian, codes as 4 characters)
//   0       8      zero
//   8       4      header length, 24: offset of the first item
//   12      4      the container's type code
//   16      4      item count
//   20      4      zero
//   list item:   type(4) length n(4) payload(n) pad(1 if n is odd)
//   record item: key(4) type(4) length n(4) payload(n) pad(1 if n is odd)
//
// A list item that holds a container keeps the container's bytes from its
// count (offset 16) onward; GetListItem rebuilds the header.
//
// Text made by coercion to 'TEXT' counts a terminating zero in its size; text
// set with SetText does not.
//
// Containers may come from a stream that anyone can fill: every walk checks
// item headers and lengths against the payload size and stops at the first
// item that does not fit; such items count as absent.
//
// A descriptor owns its payload, except a view made by AttachView over bytes
// that belong to something else (a CDataDescBlob, a list item); a view is
// never freed by the descriptor and must not outlive those bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

constexpr uint32_t FourCC(const char (&code)[5])
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}

constexpr uint32_t kDescNull = FourCC("null");
constexpr uint32_t kDescShort = FourCC("shor");
constexpr uint32_t kDescLong = FourCC("long");
constexpr uint32_t kDescBool = FourCC("bool");
constexpr uint32_t kDescEnum = FourCC("enum");
constexpr uint32_t kDescText = FourCC("TEXT");
constexpr uint32_t kDescColor = FourCC("cRGB");
constexpr uint32_t kDescDateTime = FourCC("ldt ");
constexpr uint32_t kDescRect = FourCC("qdrt");
constexpr uint32_t kDescList = FourCC("list");
constexpr uint32_t kDescRecord = FourCC("reco");

// Statuses.
constexpr int32_t kDescOk = 0;
constexpr int32_t kDescNoCoercion = -1700;
constexpr int32_t kDescNoKey = -1701;
constexpr int32_t kDescNoIndex = -1705;
constexpr int32_t kDescNoMemory = -108;
constexpr int32_t kDescRecordNoKey = -1;  // DeleteRecordItem

struct RGBColor16 {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    bool operator==(const RGBColor16&) const = default;
};

using DescRect = std::array<int32_t, 4>;

class DataDesc;

// Converts a payload of fromType into toType; on success places a new payload
// into result with AttachData and returns 0.
using CoercionHandler = int32_t (*)(uint32_t fromType, const uint8_t* data, int32_t size,
                                    uint32_t toType, int32_t context, DataDesc& result);

class DataDesc {
public:
    DataDesc() = default;
    ~DataDesc();
    DataDesc(const DataDesc&) = delete;
    DataDesc& operator=(const DataDesc&) = delete;

    uint32_t GetType() const { return m_type; }
    int32_t GetDataSize() const { return m_size; }
    const uint8_t* GetData() const { return m_data; }

    // Takes the buffer as the owned payload; the type is always set, and no
    // buffer or a size of 0 leaves no payload. The old payload is freed.
    void AttachData(uint32_t type, std::unique_ptr<uint8_t[]> data, int32_t size);
    // Like AttachData, over bytes the descriptor does not own.
    void AttachView(uint32_t type, const uint8_t* data, int32_t size);
    // Copies the bytes; a size of 0 (or below) empties the descriptor and keeps its type.
    void SetData(uint32_t type, const void* data, int32_t size);
    void SetFromDescriptor(const DataDesc& other);
    static int32_t DuplicateDescriptor(const DataDesc& source, DataDesc& target);
    // Frees the payload (unless a view); the type stays.
    void DisposeDescriptor();

    // Writes at most maxLength bytes and a terminating zero (buffer of
    // maxLength + 1), cut back to a whole UTF-8 character.
    void GetText(char* buffer, int32_t maxLength) const;
    void SetText(const char* text);
    // Typed getters coerce other types; what cannot be read gives 0, false or black.
    bool GetBool() const;
    void SetBool(bool value);
    uint32_t GetEnum() const;
    void SetEnum(uint32_t value);
    int32_t GetLong() const;
    void SetLong(int32_t value);
    RGBColor16 GetColor() const;
    void SetColor(uint16_t red, uint16_t green, uint16_t blue);

    void MakeList();
    void MakeRecord();

    // The items of a list, or of a record.
    int32_t CountListItems() const;
    // index counts from 1.
    int32_t GetListItem(int32_t index, uint32_t wantedType, DataDesc& target) const;
    // Index 0 appends, 1..count replaces; anything else (or no container) changes nothing.
    void PutListItem(int32_t index, const DataDesc& item);
    int32_t DeleteListItem(int32_t index);

    // Appends a keyed item; does nothing unless the payload is a container.
    void PutRecordItem(uint32_t key, uint32_t type, const void* data, int32_t size);
    void PutRecordText(uint32_t key, const char* text);
    void PutRecordEnum(uint32_t key, uint32_t value);
    void PutRecordLong(uint32_t key, int32_t value);
    void PutRecordBool(uint32_t key, bool value);
    void PutRecordColor(uint32_t key, const RGBColor16& value);
    void PutRecordRect(uint32_t key, const DescRect& value);
    void PutRecordDateTime(uint32_t key, int32_t value);
    void PutRecordDesc(uint32_t key, const DataDesc& value);

    // Copies at most maxLength bytes of the first item with the key (coerced to
    // wantedType where its type differs); foundType is the stored type. copied
    // is the stored length cut to maxLength, then the coerced one on success.
    int32_t GetRecordItem(uint32_t key, uint32_t wantedType, uint32_t& foundType, void* buffer,
                          int32_t maxLength, int32_t& copied) const;
    // True on success; the output is left alone otherwise.
    bool GetRecordText(uint32_t key, char* buffer, int32_t maxLength) const;
    bool GetRecordEnum(uint32_t key, uint32_t& value) const;
    bool GetRecordLong(uint32_t key, int32_t& value) const;
    bool GetRecordBool(uint32_t key, bool& value) const;
    bool GetRecordColor(uint32_t key, RGBColor16& value) const;
    bool GetRecordRect(uint32_t key, DescRect& value) const;
    bool GetRecordDateTime(uint32_t key, int32_t& value) const;
    int32_t GetRecordDesc(uint32_t key, uint32_t wantedType, DataDesc& target) const;
    int32_t DeleteRecordItem(uint32_t key);

    // The coercion table holds at most 32 entries; a full table ignores the call.
    static void InstallCoercion(uint32_t fromType, uint32_t toType, CoercionHandler handler,
                                int32_t context);
    // Empties the table and installs the five standard entries.
    static void InstallStandardCoercions();
    int32_t CoerceDescriptor(uint32_t wantedType, DataDesc& result) const;
    bool CanCoerce(uint32_t wantedType) const;

    // The shared null descriptor.
    static const DataDesc& Null();

private:
    void Replace(uint32_t type, std::unique_ptr<uint8_t[]> data, int32_t size);
    void MakeContainer(uint32_t type);

    int32_t m_size = 0;
    uint32_t m_type = kDescNull;
    uint8_t* m_data = nullptr;
    bool m_owned = false;
};
