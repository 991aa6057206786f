// An agenda or other descriptor blob that is a 'TEXT' of no characters, as
// another client's stream carries one (type code, then a length of 0): no
// call of the model makes one, so a test reads it from those bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "model/DataDesc.h"
#include "model/DataDescBlob.h"
#include "model/QDStream.h"
#include "platform/Archive.h"

inline void SetEmptyText(CDataDescBlob& blob)
{
    const uint8_t bytes[8] = {'T', 'X', 'E', 'T', 0, 0, 0, 0};
    MemoryArchive archive(bytes, sizeof bytes);
    CQDStream stream(&archive);
    blob.Read(stream);
    ASSERT_EQ(blob.GetType(), kDescText);
}
