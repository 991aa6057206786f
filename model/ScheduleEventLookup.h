// Look-ups of the objects an event refers to by id, for the event's own code:
// each answers nullptr (never throws) when there is no data service or the
// cache cannot give the object, and hands one reference to the caller.
#pragma once

#include <cstdint>
#include <string>

class CContact;
class CCustomField;
class CKeyword;
class CLabel;
class CScheduleName;

CScheduleName* FindNameOrNull(int32_t id);
CKeyword* FindKeywordOrNull(int32_t id);
CLabel* FindLabelOrNull(int32_t id);
CContact* FindContactOrNull(int32_t id);
CCustomField* FindCustomFieldOrNull(int16_t number, int16_t type, const std::string& serverName);
