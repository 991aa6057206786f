// Interface of everything that reads itself from and writes itself to an
// object stream: domain objects, blobs, strings.
#pragma once

#include <string>

#include "platform/Archive.h"

class IQDStream;

// Thrown by a reader that read its object to the end and refuses it for a
// value it cannot hold (an id or password too long): the stream stands at
// the next object, and the objects after it can still be read.
class CRefusedObject : public ArchiveError {
public:
    explicit CRefusedObject(const std::string& what) : ArchiveError(badLength, what) {}
};

class IStreamable {
public:
    virtual void Read(IQDStream& stream) = 0;
    virtual void Write(IQDStream& stream) = 0;

protected:
    // Objects are never deleted through this interface.
    ~IStreamable() = default;
};
