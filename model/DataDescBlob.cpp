// Descriptor kept in a blob.
#include "model/DataDescBlob.h"

#include "model/QDStream.h"

void CDataDescBlob::SetDescriptor(const DataDesc& desc)
{
    // A typed descriptor with no payload loses its type here: an empty 'TEXT' is kept as 'null'.
    if (desc.GetData() && desc.GetDataSize() > 0) {
        Set(desc.GetData(), desc.GetDataSize());
        m_type = desc.GetType();
    } else {
        Free();
        m_type = kDescNull;
    }
}

void CDataDescBlob::GetDescriptor(DataDesc& target, bool copy) const
{
    if (!GetData() || GetSize() <= 0) {
        target.SetFromDescriptor(DataDesc::Null());
        return;
    }
    if (copy)
        target.SetData(m_type, GetData(), GetSize());
    else
        target.AttachView(m_type, GetData(), GetSize());
}

bool CDataDescBlob::HasData() const
{
    // Read accepts any type code, so bytes can arrive typed 'null'; they count as no data here,
    // though GetDescriptor still hands them out.
    return GetData() && GetSize() > 0 && m_type != kDescNull;
}

void CDataDescBlob::Read(IQDStream& stream)
{
    m_type = static_cast<uint32_t>(stream.ReadLong());
    CQDBlob::Read(stream);
}

void CDataDescBlob::Write(IQDStream& stream)
{
    // The type goes before the blob's own fields, the order in which Read takes them.
    stream.WriteLong(static_cast<int32_t>(m_type));
    CQDBlob::Write(stream);
}
