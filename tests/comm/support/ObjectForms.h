// Hand-written object forms for the tests of the test server and the
// exchange: names as a client sends them and as a server hands them out, and
// an event in either form.
#pragma once

#include <cstdint>
#include <string>

#include "tests/model/StreamFixture.h"

namespace testforms {

// A name in the short form a client sends: format, then the user.
inline ByteVector ShortName(const std::string& user)
{
    return Bytes().I32(4).Fixed(user, 64).Fixed("Central", 32);
}

// A person in the long form a server hands out, nothing but its user (and
// server) set.
inline ByteVector LongPerson(const std::string& user, const std::string& server = "Central")
{
    return Bytes()
        .I32(4)
        .Fixed(user, 64)
        .Fixed(server, 32)
        .Raw("sreP")
        .Bool(false)
        .I32(0)
        .I32(0)
        .Bool(false)
        .I32(0)
        .I64(0);
}

// A label as an event form carries it, flag byte first; 0 for none.
inline ByteVector EventLabel(int32_t uniqueID)
{
    if (uniqueID == 0)
        return Bytes().Bool(false).Get();
    return Bytes().Bool(true).I32(1).I32(uniqueID).Text("Travel").I32(40).I32(140).I32(60).I64(1).Bool(false).Get();
}

// An event of owner with one attendee and one linked contact, its names in
// the form given; the agenda holds agendaSize bytes.
inline ByteVector EventForm(const std::string& uniqueID, int32_t revision, const ByteVector& owner,
                            const ByteVector& attendee, size_t agendaSize = 2, int32_t labelUniqueID = 0)
{
    return Bytes()
        .I32(8943)
        .I32(9)
        .I32(revision)
        .I64(3600)
        .I64(7200)
        .I32(0)
        .I32(3600)
        .I64(100)
        .I64(200)
        .Fixed("Lunch", 256)
        .Bool(false)
        .Text(uniqueID)
        .I32(4).I32(0).I64(0).I32(0).I32(0).I32(0).I32(0).I32(1).I64(50).Text("UTC")  // recurrence
        .Text("").Text("").Text("").Text("")
        .Bool(false).I32(0).I32(999).Bool(false).I32(0).I32(999).Bool(false)
        .I16(3)
        .Append(EventLabel(labelUniqueID))
        .Raw("TXET").I32(static_cast<int64_t>(agendaSize)).Raw(std::string(agendaSize, 'a'))
        .I32(7)
        .I32(1).Append(attendee).Bool(false)
        .Append(owner)
        .Append(owner)
        .I32(1).Text("c-1")
        .Get();
}

// The size of an event form around an agenda of agendaSize bytes, with
// short names.
inline size_t EventFormSize(const std::string& uniqueID, size_t agendaSize)
{
    return EventForm(uniqueID, 0, ShortName("ann"), ShortName("ann"), agendaSize).size();
}

}  // namespace testforms
