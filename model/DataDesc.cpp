// Typed data descriptor, its flat containers and the coercion table.
#include "model/DataDesc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>

namespace {

constexpr size_t kHeaderSize = 24;
constexpr size_t kCountOffset = 16;
constexpr int kMaxCoercions = 32;

uint32_t Load32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint16_t Load16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

void Store32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

void Store16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

std::unique_ptr<uint8_t[]> Allocate(size_t n)
{
    return std::unique_ptr<uint8_t[]>(new uint8_t[n]());
}

int32_t CheckedSize(size_t n)
{
    if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw std::length_error("descriptor payload too large");
    return static_cast<int32_t>(n);
}

// Number of bytes of src[0..avail) to copy into at most max bytes without
// splitting a UTF-8 character.
size_t TextCut(const uint8_t* src, size_t avail, int32_t max)
{
    size_t n = std::min(avail, static_cast<size_t>(std::max(max, 0)));
    if (n < avail)
        while (n > 0 && (src[n] & 0xC0) == 0x80)
            --n;
    return n;
}

// One item of a flat container, as offsets into its payload.
struct Item {
    size_t start = 0;
    size_t end = 0;  // after the pad byte
    uint32_t key = 0;
    uint32_t type = 0;
    size_t payload = 0;
    uint32_t length = 0;
};

// Walks the items of a container, checking each against the payload size.
// Stops at the stored count or at the first item that does not fit.
class Walker {
public:
    Walker(const uint8_t* data, int32_t size, bool record)
        : m_data(data), m_size(data && size > 0 ? static_cast<size_t>(size) : 0), m_record(record)
    {
        if (m_size < kHeaderSize)
            return;
        m_left = Load32(m_data + kCountOffset);
        m_next = record ? Load32(m_data + 8) : kHeaderSize;
        if (m_next < kHeaderSize)
            m_left = 0;
    }

    bool IsContainer() const { return m_size >= kHeaderSize; }

    std::optional<Item> Next()
    {
        if (m_left == 0)
            return std::nullopt;
        const size_t head = m_record ? 12 : 8;
        if (m_next > m_size || m_size - m_next < head) {
            m_left = 0;
            return std::nullopt;
        }
        Item item;
        item.start = m_next;
        const uint8_t* p = m_data + m_next;
        item.key = m_record ? Load32(p) : 0;
        item.type = Load32(p + head - 8);
        item.length = Load32(p + head - 4);
        item.payload = m_next + head;
        const uint64_t end = uint64_t(item.payload) + item.length + (item.length & 1);
        if (end > m_size) {
            m_left = 0;
            return std::nullopt;
        }
        item.end = static_cast<size_t>(end);
        m_next = item.end;
        --m_left;
        return item;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    bool m_record;
    uint64_t m_left = 0;
    uint64_t m_next = 0;
};

std::optional<Item> FindListItem(const uint8_t* data, int32_t size, int32_t index)
{
    if (index < 1)
        return std::nullopt;
    Walker walker(data, size, false);
    for (int32_t i = 1;; ++i) {
        auto item = walker.Next();
        if (!item || i == index)
            return item;
    }
}

std::optional<Item> FindRecordItem(const uint8_t* data, int32_t size, uint32_t key)
{
    Walker walker(data, size, true);
    while (auto item = walker.Next())
        if (item->key == key)
            return item;
    return std::nullopt;
}

bool IsContainerType(uint32_t type)
{
    return type == kDescList || type == kDescRecord;
}

// Standard handlers.

int32_t ShortToLong(uint32_t from, const uint8_t* data, int32_t size, uint32_t to, int32_t,
                    DataDesc& result)
{
    if (from != kDescShort || to != kDescLong || size < 2)
        return kDescNoCoercion;
    auto out = Allocate(4);
    Store32(out.get(), static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(Load16(data)))));
    result.AttachData(kDescLong, std::move(out), 4);
    return kDescOk;
}

int32_t LongToShort(uint32_t from, const uint8_t* data, int32_t size, uint32_t to, int32_t,
                    DataDesc& result)
{
    if (from != kDescLong || to != kDescShort || size < 4)
        return kDescNoCoercion;
    auto out = Allocate(2);
    Store16(out.get(), static_cast<uint16_t>(Load32(data)));
    result.AttachData(kDescShort, std::move(out), 2);
    return kDescOk;
}

int32_t NumberToText(uint32_t from, const uint8_t* data, int32_t size, uint32_t to, int32_t,
                     DataDesc& result)
{
    if (to != kDescText)
        return kDescNoCoercion;
    int32_t value = 0;
    if (from == kDescShort && size >= 2)
        value = static_cast<int16_t>(Load16(data));
    else if (from == kDescLong && size >= 4)
        value = static_cast<int32_t>(Load32(data));
    else
        return kDescNoCoercion;
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%d", value);
    auto out = Allocate(static_cast<size_t>(length) + 1);
    std::memcpy(out.get(), text, static_cast<size_t>(length) + 1);
    result.AttachData(kDescText, std::move(out), length + 1);
    return kDescOk;
}

int32_t ListToColor(uint32_t from, const uint8_t* data, int32_t size, uint32_t to, int32_t,
                    DataDesc& result)
{
    if (from != kDescList || to != kDescColor)
        return kDescNoCoercion;
    DataDesc list;
    list.AttachView(kDescList, data, size);
    if (list.CountListItems() != 3)
        return kDescNoCoercion;
    uint16_t rgb[3];
    for (int32_t i = 0; i < 3; ++i) {
        DataDesc item;
        if (list.GetListItem(i + 1, kDescLong, item) != kDescOk || item.GetType() != kDescLong ||
            item.GetDataSize() != 4)
            return kDescNoCoercion;
        rgb[i] = static_cast<uint16_t>(item.GetLong());
    }
    auto out = Allocate(6);
    for (int i = 0; i < 3; ++i)
        Store16(out.get() + 2 * i, rgb[i]);
    result.AttachData(kDescColor, std::move(out), 6);
    return kDescOk;
}

struct Coercion {
    uint32_t from;
    uint32_t to;
    CoercionHandler handler;
    int32_t context;
};

struct CoercionTable {
    Coercion entries[kMaxCoercions];
    int16_t count = 0;

    void Reset()
    {
        count = 0;
        Add(kDescShort, kDescLong, ShortToLong, 0);
        Add(kDescLong, kDescShort, LongToShort, 0);
        Add(kDescShort, kDescText, NumberToText, 0);
        Add(kDescLong, kDescText, NumberToText, 0);
        Add(kDescList, kDescColor, ListToColor, 0);
    }

    void Add(uint32_t from, uint32_t to, CoercionHandler handler, int32_t context)
    {
        if (count < kMaxCoercions)
            entries[count++] = {from, to, handler, context};
    }
};

// Filled on first use rather than by registration objects of their own, which
// a static library would let the linker drop.
CoercionTable& Table()
{
    static CoercionTable table = [] {
        CoercionTable t;
        t.Reset();
        return t;
    }();
    return table;
}

DataDesc& SharedNull()
{
    static DataDesc null;
    return null;
}

}  // namespace

DataDesc::~DataDesc()
{
    DisposeDescriptor();
    m_type = kDescNull;
}

void DataDesc::Replace(uint32_t type, std::unique_ptr<uint8_t[]> data, int32_t size)
{
    DisposeDescriptor();
    m_type = type;
    if (data && size > 0) {
        m_data = data.release();
        m_size = size;
        m_owned = true;
    }
}

void DataDesc::AttachData(uint32_t type, std::unique_ptr<uint8_t[]> data, int32_t size)
{
    Replace(type, std::move(data), size);
}

void DataDesc::AttachView(uint32_t type, const uint8_t* data, int32_t size)
{
    DisposeDescriptor();
    m_type = type;
    if (data && size > 0) {
        m_data = const_cast<uint8_t*>(data);  // never written through: every change builds a new payload
        m_size = size;
    }
}

void DataDesc::SetData(uint32_t type, const void* data, int32_t size)
{
    if (!data || size <= 0) {
        DisposeDescriptor();
        return;
    }
    // Copy first: data may be this descriptor's own payload.
    auto copy = Allocate(static_cast<size_t>(size));
    std::memcpy(copy.get(), data, static_cast<size_t>(size));
    Replace(type, std::move(copy), size);
}

void DataDesc::SetFromDescriptor(const DataDesc& other)
{
    SetData(other.m_type, other.m_data, other.m_size);
}

int32_t DataDesc::DuplicateDescriptor(const DataDesc& source, DataDesc& target)
{
    if (&source == &target)
        return kDescOk;
    target.DisposeDescriptor();
    target.m_type = source.m_type;
    if (!source.m_data || source.m_size <= 0)
        return kDescOk;
    uint8_t* copy = new (std::nothrow) uint8_t[static_cast<size_t>(source.m_size)];
    if (!copy)
        return kDescNoMemory;
    std::memcpy(copy, source.m_data, static_cast<size_t>(source.m_size));
    target.m_data = copy;
    target.m_size = source.m_size;
    target.m_owned = true;
    return kDescOk;
}

void DataDesc::DisposeDescriptor()
{
    if (m_owned)
        delete[] m_data;
    m_data = nullptr;
    m_size = 0;
    m_owned = false;
}

void DataDesc::GetText(char* buffer, int32_t maxLength) const
{
    buffer[0] = 0;
    if (std::min(m_size, maxLength) <= 0 || !m_data)
        return;
    if (m_type == kDescText) {
        const size_t n = TextCut(m_data, static_cast<size_t>(m_size), maxLength);
        std::memcpy(buffer, m_data, n);
        buffer[n] = 0;
        return;
    }
    DataDesc scratch;
    CoerceDescriptor(kDescText, scratch);
    if (!scratch.m_data)
        return;
    const size_t n = TextCut(scratch.m_data, static_cast<size_t>(scratch.m_size), maxLength);
    std::memcpy(buffer, scratch.m_data, n);
    buffer[n] = 0;
}

void DataDesc::SetText(const char* text)
{
    SetData(kDescText, text, CheckedSize(text ? std::strlen(text) : 0));
}

namespace {

// Decodes a payload of the wanted type, coercing other types.
template <typename T, typename Decode>
T GetTyped(const DataDesc& desc, uint32_t type, int32_t width, Decode decode)
{
    if (desc.GetType() == type)
        return desc.GetDataSize() >= width ? decode(desc.GetData()) : T{};
    DataDesc scratch;
    if (desc.CoerceDescriptor(type, scratch) != kDescOk || scratch.GetType() != type ||
        scratch.GetDataSize() < width)
        return T{};
    return decode(scratch.GetData());
}

RGBColor16 DecodeColor(const uint8_t* p)
{
    return {Load16(p), Load16(p + 2), Load16(p + 4)};
}

}  // namespace

bool DataDesc::GetBool() const
{
    return GetTyped<bool>(*this, kDescBool, 1, [](const uint8_t* p) { return p[0] != 0; });
}

void DataDesc::SetBool(bool value)
{
    const uint8_t b = value ? 1 : 0;
    SetData(kDescBool, &b, 1);
}

uint32_t DataDesc::GetEnum() const
{
    return GetTyped<uint32_t>(*this, kDescEnum, 4, Load32);
}

void DataDesc::SetEnum(uint32_t value)
{
    uint8_t b[4];
    Store32(b, value);
    SetData(kDescEnum, b, 4);
}

int32_t DataDesc::GetLong() const
{
    return GetTyped<int32_t>(*this, kDescLong, 4,
                             [](const uint8_t* p) { return static_cast<int32_t>(Load32(p)); });
}

void DataDesc::SetLong(int32_t value)
{
    uint8_t b[4];
    Store32(b, static_cast<uint32_t>(value));
    SetData(kDescLong, b, 4);
}

RGBColor16 DataDesc::GetColor() const
{
    return GetTyped<RGBColor16>(*this, kDescColor, 6, DecodeColor);
}

void DataDesc::SetColor(uint16_t red, uint16_t green, uint16_t blue)
{
    uint8_t b[6];
    Store16(b, red);
    Store16(b + 2, green);
    Store16(b + 4, blue);
    SetData(kDescColor, b, 6);
}

void DataDesc::MakeContainer(uint32_t type)
{
    auto header = Allocate(kHeaderSize);
    Store32(header.get() + 8, kHeaderSize);
    Store32(header.get() + 12, type);
    Replace(type, std::move(header), kHeaderSize);
}

void DataDesc::MakeList()
{
    MakeContainer(kDescList);
}

void DataDesc::MakeRecord()
{
    MakeContainer(kDescRecord);
}

int32_t DataDesc::CountListItems() const
{
    // A record is a list of keyed items: its items are counted too.
    Walker walker(m_data, m_size, m_type == kDescRecord);
    int32_t count = 0;
    while (walker.Next())
        ++count;
    return count;
}

int32_t DataDesc::GetListItem(int32_t index, uint32_t wantedType, DataDesc& target) const
{
    const auto item = FindListItem(m_data, m_size, index);
    if (!item)
        return kDescNoIndex;
    const uint8_t* payload = m_data + item->payload;
    const size_t n = item->length;
    if (item->type != wantedType) {
        DataDesc view;
        view.AttachView(item->type, payload, static_cast<int32_t>(n));
        return view.CoerceDescriptor(wantedType, target);
    }
    if (IsContainerType(wantedType)) {
        // Stored from the count onward: put the header back in front.
        auto copy = Allocate(n + 16);
        Store32(copy.get() + 8, kHeaderSize);
        Store32(copy.get() + 12, wantedType);
        if (n > 0)
            std::memcpy(copy.get() + 16, payload, n);
        target.AttachData(wantedType, std::move(copy), CheckedSize(n + 16));
        return kDescOk;
    }
    auto copy = Allocate(n);
    if (n > 0)
        std::memcpy(copy.get(), payload, n);
    target.AttachData(wantedType, std::move(copy), static_cast<int32_t>(n));
    return kDescOk;
}

void DataDesc::PutListItem(int32_t index, const DataDesc& item)
{
    Walker walker(m_data, m_size, false);
    if (!walker.IsContainer())
        return;
    const uint8_t* itemData = item.m_data;
    size_t itemSize = item.m_data && item.m_size > 0 ? static_cast<size_t>(item.m_size) : 0;
    if (IsContainerType(item.m_type) && itemSize >= kCountOffset) {
        itemData += kCountOffset;
        itemSize -= kCountOffset;
    }
    size_t before = static_cast<size_t>(m_size);  // append at the end
    size_t after = static_cast<size_t>(m_size);
    uint32_t count = Load32(m_data + kCountOffset);
    if (index != 0) {
        const auto old = FindListItem(m_data, m_size, index);
        if (!old)
            return;
        before = old->start;
        after = old->end;
    } else {
        ++count;
    }
    const size_t itemLength = 8 + itemSize + (itemSize & 1);
    const size_t total = before + itemLength + (static_cast<size_t>(m_size) - after);
    const int32_t newSize = CheckedSize(total);
    auto fresh = Allocate(total);
    std::memcpy(fresh.get(), m_data, before);
    uint8_t* p = fresh.get() + before;
    Store32(p, item.m_type);
    Store32(p + 4, static_cast<uint32_t>(itemSize));
    if (itemSize > 0)
        std::memcpy(p + 8, itemData, itemSize);
    std::memcpy(p + itemLength, m_data + after, static_cast<size_t>(m_size) - after);
    Store32(fresh.get() + kCountOffset, count);
    Replace(m_type, std::move(fresh), newSize);
}

namespace {

// The payload without the bytes [start, end), its count one lower.
std::unique_ptr<uint8_t[]> CutItem(const uint8_t* data, int32_t size, const Item& item)
{
    const size_t total = static_cast<size_t>(size) - (item.end - item.start);
    auto fresh = Allocate(total);
    std::memcpy(fresh.get(), data, item.start);
    std::memcpy(fresh.get() + item.start, data + item.end, static_cast<size_t>(size) - item.end);
    Store32(fresh.get() + kCountOffset, Load32(data + kCountOffset) - 1);
    return fresh;
}

}  // namespace

int32_t DataDesc::DeleteListItem(int32_t index)
{
    const auto item = FindListItem(m_data, m_size, index);
    if (!item)
        return kDescNoIndex;
    const auto newSize = static_cast<int32_t>(static_cast<size_t>(m_size) - (item->end - item->start));
    Replace(m_type, CutItem(m_data, m_size, *item), newSize);
    return kDescOk;
}

void DataDesc::PutRecordItem(uint32_t key, uint32_t type, const void* data, int32_t size)
{
    if (!Walker(m_data, m_size, true).IsContainer())
        return;
    const size_t n = data && size > 0 ? static_cast<size_t>(size) : 0;
    const size_t old = static_cast<size_t>(m_size);
    const size_t total = old + 12 + n + (n & 1);
    const int32_t newSize = CheckedSize(total);
    auto fresh = Allocate(total);
    std::memcpy(fresh.get(), m_data, old);
    uint8_t* p = fresh.get() + old;
    Store32(p, key);
    Store32(p + 4, type);
    Store32(p + 8, static_cast<uint32_t>(n));
    if (n > 0)
        std::memcpy(p + 12, data, n);
    Store32(fresh.get() + kCountOffset, Load32(m_data + kCountOffset) + 1);
    Replace(m_type, std::move(fresh), newSize);
}

void DataDesc::PutRecordText(uint32_t key, const char* text)
{
    PutRecordItem(key, kDescText, text, CheckedSize(text ? std::strlen(text) : 0));
}

void DataDesc::PutRecordEnum(uint32_t key, uint32_t value)
{
    uint8_t b[4];
    Store32(b, value);
    PutRecordItem(key, kDescEnum, b, 4);
}

void DataDesc::PutRecordLong(uint32_t key, int32_t value)
{
    uint8_t b[4];
    Store32(b, static_cast<uint32_t>(value));
    PutRecordItem(key, kDescLong, b, 4);
}

void DataDesc::PutRecordBool(uint32_t key, bool value)
{
    const uint8_t b = value ? 1 : 0;
    PutRecordItem(key, kDescBool, &b, 1);
}

void DataDesc::PutRecordColor(uint32_t key, const RGBColor16& value)
{
    uint8_t b[6];
    Store16(b, value.red);
    Store16(b + 2, value.green);
    Store16(b + 4, value.blue);
    PutRecordItem(key, kDescColor, b, 6);
}

void DataDesc::PutRecordRect(uint32_t key, const DescRect& value)
{
    uint8_t b[16] = {};
    for (size_t i = 0; i < 4; ++i)
        Store16(b + 4 * i, static_cast<uint16_t>(value[i]));
    PutRecordItem(key, kDescRect, b, 16);
}

void DataDesc::PutRecordDateTime(uint32_t key, int32_t value)
{
    uint8_t b[8] = {};
    Store32(b + 4, static_cast<uint32_t>(value));
    PutRecordItem(key, kDescDateTime, b, 8);
}

void DataDesc::PutRecordDesc(uint32_t key, const DataDesc& value)
{
    PutRecordItem(key, value.m_type, value.m_data, value.m_size);
}

int32_t DataDesc::GetRecordItem(uint32_t key, uint32_t wantedType, uint32_t& foundType, void* buffer,
                                int32_t maxLength, int32_t& copied) const
{
    const auto item = FindRecordItem(m_data, m_size, key);
    if (!item)
        return kDescNoKey;
    const size_t max = static_cast<size_t>(std::max(maxLength, 0));
    foundType = item->type;
    copied = static_cast<int32_t>(std::min<size_t>(item->length, max));
    if (item->type == wantedType) {
        if (copied > 0)
            std::memcpy(buffer, m_data + item->payload, static_cast<size_t>(copied));
        return kDescOk;
    }
    DataDesc view;
    view.AttachView(item->type, m_data + item->payload, static_cast<int32_t>(item->length));
    DataDesc scratch;
    const int32_t status = view.CoerceDescriptor(wantedType, scratch);
    if (status == kDescOk) {
        const size_t n = std::min(static_cast<size_t>(scratch.m_size), max);
        if (n > 0)
            std::memcpy(buffer, scratch.m_data, n);
        copied = static_cast<int32_t>(n);
    }
    return status;
}

namespace {

// Reads a fixed-width item; false unless all width bytes were there.
bool GetRecordFixed(const DataDesc& desc, uint32_t key, uint32_t type, uint8_t* buffer, int32_t width)
{
    uint32_t found = 0;
    int32_t copied = 0;
    return desc.GetRecordItem(key, type, found, buffer, width, copied) == kDescOk && copied == width;
}

}  // namespace

bool DataDesc::GetRecordText(uint32_t key, char* buffer, int32_t maxLength) const
{
    const auto item = FindRecordItem(m_data, m_size, key);
    if (!item)
        return false;
    DataDesc view;
    view.AttachView(item->type, m_data + item->payload, static_cast<int32_t>(item->length));
    DataDesc scratch;
    const DataDesc* text = &view;
    if (item->type != kDescText) {
        if (view.CoerceDescriptor(kDescText, scratch) != kDescOk)
            return false;
        text = &scratch;
    }
    const size_t n = text->m_data ? TextCut(text->m_data, static_cast<size_t>(text->m_size), maxLength) : 0;
    if (n > 0)
        std::memcpy(buffer, text->m_data, n);
    buffer[n] = 0;
    return true;
}

bool DataDesc::GetRecordEnum(uint32_t key, uint32_t& value) const
{
    uint8_t b[4];
    if (!GetRecordFixed(*this, key, kDescEnum, b, 4))
        return false;
    value = Load32(b);
    return true;
}

bool DataDesc::GetRecordLong(uint32_t key, int32_t& value) const
{
    uint8_t b[4];
    if (!GetRecordFixed(*this, key, kDescLong, b, 4))
        return false;
    value = static_cast<int32_t>(Load32(b));
    return true;
}

bool DataDesc::GetRecordBool(uint32_t key, bool& value) const
{
    uint8_t b[1];
    if (!GetRecordFixed(*this, key, kDescBool, b, 1))
        return false;
    value = b[0] != 0;
    return true;
}

bool DataDesc::GetRecordColor(uint32_t key, RGBColor16& value) const
{
    uint8_t b[6];
    if (!GetRecordFixed(*this, key, kDescColor, b, 6))
        return false;
    value = DecodeColor(b);
    return true;
}

bool DataDesc::GetRecordRect(uint32_t key, DescRect& value) const
{
    uint8_t b[16];
    if (!GetRecordFixed(*this, key, kDescRect, b, 16))
        return false;
    for (size_t i = 0; i < 4; ++i)
        value[i] = Load16(b + 4 * i);
    return true;
}

bool DataDesc::GetRecordDateTime(uint32_t key, int32_t& value) const
{
    uint8_t b[8];
    if (!GetRecordFixed(*this, key, kDescDateTime, b, 8))
        return false;
    value = static_cast<int32_t>(Load32(b + 4));
    return true;
}

int32_t DataDesc::GetRecordDesc(uint32_t key, uint32_t wantedType, DataDesc& target) const
{
    const auto item = FindRecordItem(m_data, m_size, key);
    if (!item)
        return kDescNoKey;
    const uint8_t* payload = m_data + item->payload;
    const auto n = static_cast<int32_t>(item->length);
    if (item->type == wantedType) {
        target.SetData(wantedType, payload, n);
        if (n == 0)
            target.m_type = wantedType;
        return kDescOk;
    }
    DataDesc view;
    view.AttachView(item->type, payload, n);
    return view.CoerceDescriptor(wantedType, target);
}

int32_t DataDesc::DeleteRecordItem(uint32_t key)
{
    const auto item = FindRecordItem(m_data, m_size, key);
    if (!item)
        return kDescRecordNoKey;
    const auto newSize = static_cast<int32_t>(static_cast<size_t>(m_size) - (item->end - item->start));
    Replace(m_type, CutItem(m_data, m_size, *item), newSize);
    return kDescOk;
}

void DataDesc::InstallCoercion(uint32_t fromType, uint32_t toType, CoercionHandler handler,
                               int32_t context)
{
    Table().Add(fromType, toType, handler, context);
}

void DataDesc::InstallStandardCoercions()
{
    Table().Reset();
    DataDesc& null = SharedNull();
    null.DisposeDescriptor();
    null.m_type = kDescNull;
}

int32_t DataDesc::CoerceDescriptor(uint32_t wantedType, DataDesc& result) const
{
    const CoercionTable& table = Table();
    for (int16_t i = 0; i < table.count; ++i) {
        const Coercion& entry = table.entries[i];
        if (entry.from == m_type && entry.to == wantedType)
            return entry.handler(m_type, m_data, m_size, wantedType, entry.context, result);
    }
    return kDescNoCoercion;
}

bool DataDesc::CanCoerce(uint32_t wantedType) const
{
    DataDesc scratch;
    return CoerceDescriptor(wantedType, scratch) == kDescOk;
}

const DataDesc& DataDesc::Null()
{
    return SharedNull();
}
