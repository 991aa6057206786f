// Interface of everything that reads itself from and writes itself to an
// object stream: domain objects, blobs, strings.
#pragma once

class IQDStream;

class IStreamable {
public:
    virtual void Read(IQDStream& stream) = 0;
    virtual void Write(IQDStream& stream) = 0;

protected:
    // Objects are never deleted through this interface.
    ~IStreamable() = default;
};
