// A blob that keeps one typed descriptor: its payload as the blob's bytes and
// its type code beside them. How a descriptor lives in a domain object.
//
// Stream form (integers little-endian, as every object stream integer):
//   offset  width  field
//   0       4      type code, written as a 32-bit integer ('TEXT' is 54 58 45 54)
//   4       4      payload length n
//   8       n      payload (none when n is 0)
// The reader takes any type code and payload; the container operations of
// DataDesc check what they walk.
#pragma once

#include <cstdint>

#include "model/DataDesc.h"
#include "model/QDBlob.h"

class CDataDescBlob : public CQDBlob {
public:
    CDataDescBlob() = default;

    uint32_t GetType() const { return m_type; }

    // Copies a descriptor with data and takes its type; one without data
    // empties the blob and makes it 'null'.
    void SetDescriptor(const DataDesc& desc);
    // Without copy the target becomes a view of the blob's bytes, valid while
    // the blob is unchanged; with copy it gets its own. An empty blob empties
    // the target and leaves its type.
    void GetDescriptor(DataDesc& target, bool copy) const;
    bool HasData() const;

    void Read(IQDStream& stream) override;
    void Write(IQDStream& stream) override;

private:
    uint32_t m_type = kDescNull;
};
