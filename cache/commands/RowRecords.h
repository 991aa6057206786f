// Row records: the plain structures through which rows pass between the cache
// statements and the cache database object. Field names are column names.
//
//   int32_t  32-bit column (DBTYPE_I4); int16_t 16-bit column or flag;
//   char[N]  zero-terminated text of at most N-1 bytes, cut on a UTF-8
//            character boundary when read; the texts of an event or a contact
//            take one byte more than their column's declared width, so that
//            a text as long as the column (the wire's limit) comes back whole;
//   double   date: whole seconds since 1970-01-01 00:00 (UTC seconds for
//            events, reminders and contacts; readers truncate), or a
//            revision stamp ("stamp") of the server.
//
// Records have no constructors (EventRow's build it from its event row): clear
// one with `RECORD r{}` before a read. A BIT column reads back -1 for true.
// ServerName in a record of another table than Servers is filled only by the
// reads that join Servers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Passwords are kept scrambled: two characters for the length, then two a
// byte. Their fields hold the scrambled form of the longest password the
// scrambler takes (its length is one byte), so that none comes back cut.
inline constexpr size_t kMaxPasswordBytes = 255;
inline constexpr size_t kScrambledPasswordSize = 2 + 2 * kMaxPasswordBytes + 1;

struct ALARMSBASE {
    int32_t AlarmID;
    double NextOccurance;
    double LastOccurance;
    double EventOccurance;
    int16_t SoundAlarm;
    int16_t DisplayAlarm;
    int16_t SendAlarm;
    char SoundToPlay[32768];
    int32_t AdvanceNotice;
    int32_t RepeatInterval;
    int32_t IgnoreAfter;
    char MsgToSend[65536];
    char UniqueID[255];
    int32_t ScheduledByID;
    int32_t ScheduledForID;
    double ScheduledOn;
    int32_t Revision;
    int16_t Reconciled;
    int16_t AssociatedItemType;  // 1 an event, 0 none
    int32_t AssociatedItemID;
};

struct SENDTOADDRSBASE {
    int32_t AlarmID;
    int32_t ResourceID;
    int16_t AddresseeType;  // 1 a name, 2 a contact
};

struct EVENTSBASE {
    int32_t EventID;
    int32_t Revision;
    int32_t ResourceID;
    char EventName[256];
    char EventLocation[64];
    char EventUniqueID[255];
    int16_t PrivateEvent;
    int16_t WebAvailable;
    int16_t DTStatus;
    double CreateDate;
    double ModifiedDate;
    double EventStart;
    double EventEnd;
    int16_t HowOften;  // 0 none, 1 daily, 2 weekly, 3 monthly, 4 yearly
    double RepeatUntil;
    int32_t DaylyExceptions;
    int32_t MonthlyExceptions;
    int32_t WeeklyExceptions;
    int32_t Frequency;
    char EventAgenda[32768];
    char EventLabel[1024];
    char Link[256];
    int32_t LastModByID;
    int16_t Deleted;
    int16_t Reconciled;
    char EventScript[1024];
    char TimeZone[256];
    int32_t LabelID;    // 0 for none
    int32_t KeywordID;  // 0 for none
    char Custom1[256];
    char Custom1Name[256];
    char Custom2[256];
    int16_t MinMaxPeople;
    int32_t MinPeople;
    int32_t MaxPeople;
    int16_t MinMaxContacts;
    int32_t MinContacts;
    int32_t MaxContacts;
    // Not a column of its own: EventAgenda holds an empty blob, the agenda
    // being a text of no characters rather than none (an empty text).
    int16_t EventAgendaEmptyText;
};

struct ATTENDEESBASE {
    int32_t ResourceID;
    int16_t HasAlarm;
    int32_t EventID;
};

struct LINKEDEVENTSBASE {
    int32_t ContactID;
    int32_t EventID;
};

struct RECUREXCEPTSBASE {
    double ExceptDate;
    int32_t EventID;
};

struct NOTIFICATIONSBASE {
    int32_t NotificationID;
    int32_t ServerID;
    char NotificationText[1024];
    char Subject[32];
    double Created;
    double Modified;
    double Received;
    char SenderResourceName[64];
    int16_t UseEmail;
};

struct RECIPIENTSBASE {
    int32_t ResourceID;
    char EmailAddress[255];
    int32_t NotificationID;
};

struct RESOURCESBASE {
    int16_t IsGuest;
    char MailAddress[1024];
    int16_t RealResource;
    int32_t ResourceID;
    char ResourceName[64];
    int32_t ResourceType;  // four-character code, first character highest ('Grup')
    int32_t ServerID;      // 0 for none (stored as NULL)
    char ServerName[32];
    double Revision;       // stamp
    char MyPassword[kScrambledPasswordSize];
    int16_t ShowInfo;
    char Information[255];
};

struct GROUPMEMBERSBASE {
    int32_t GroupID;
    int32_t MemberID;
};

struct PERMISSIONSBASE {
    int32_t PermissionID;
    int32_t UniqueID;
    int32_t OwnerID;
    int32_t ResourceID;
    int32_t PermissionFlags;
    int32_t MoreFlags;
    double LastChanged;
};

struct PERMSUMMARY {
    int32_t PermissionID;
    int32_t UniqueID;
    double LastChanged;
};

struct SERVERSBASE {
    int16_t Active;
    double LastPermissionUpdate;
    int32_t OldChangeCount;
    int32_t OldNameCount;
    int32_t OldNotifyCount;
    int32_t OldPermissionCount;
    int32_t OldContactCount;
    int32_t OldCategoryCount;
    int32_t OldCustomFieldCount;
    int32_t OldLabelCount;
    int32_t OldKeywordCount;
    int32_t OldAlarmCount;
    double LastCustomFieldUpdate;
    double LastCategoryUpdate;
    double LastLabelUpdate;
    double LastKeywordUpdate;
    double LastNameUpdate;
    int32_t DefaultCategoryID;
    int32_t Port;
    char ServerAddress[255];
    int32_t ServerID;
    char ServerName[32];
    int16_t EmailConfigured;
};

struct CATEGORIESBASE {
    int32_t CategoryID;
    int32_t UniqueID;
    int32_t ServerID;  // 0 for none (stored as NULL)
    char CategoryName[25];
    int16_t IsDefault;
    double Revision;  // stamp
    int16_t Deleted;
    char ServerName[32];
};

struct CUSTOMFIELDSBASE {
    int32_t ServerID;
    int16_t FieldType;
    int16_t FieldNumber;
    char FieldName[15];
    char ServerName[32];
    double Revision;  // stamp
};

struct LABELSBASE {
    int32_t LabelID;
    int32_t UniqueID;
    int32_t ServerID;  // 0 for none (stored as NULL)
    char LabelName[255];
    int32_t ColorRed;
    int32_t ColorGreen;
    int32_t ColorBlue;
    double Revision;  // stamp
    int16_t Deleted;
    char ServerName[32];
};

struct KEYWORDSBASE {
    int32_t KeywordID;
    int32_t UniqueID;
    int32_t ServerID;  // 0 for none (stored as NULL)
    char KeywordName[255];
    double Revision;  // stamp
    int16_t Deleted;
    char ServerName[32];
};

struct CONTACTSBASE {
    int32_t ContactID;
    char Salutation[11];
    char FirstName[101];
    char MiddleInitial[4];
    char LastName[101];
    char Title[256];
    char CompanyName[256];
    char Address1[256];
    char Address2[256];
    char City[101];
    char State[33];
    char Country[101];
    char Zipcode[33];
    char SalutationShip[11];
    char FirstNameShip[101];
    char MiddleInitialShip[4];
    char LastNameShip[101];
    char TitleShip[256];
    char CompanyNameShip[256];
    char Address1Ship[256];
    char Address2Ship[256];
    char CityShip[101];
    char StateShip[33];
    char CountryShip[101];
    char ZipcodeShip[33];
    char BusinessPh[21];
    char HomePh[21];
    char Fax[31];
    char MobilePh[21];
    char Email[256];
    char Status[256];
    int32_t CategoryID;  // 0 for none (stored as NULL)
    double ContactDate;
    char Notes[32768];
    int16_t Private;
    char Web[256];
    char Info[256];
    char ContactNumber[22];
    char Custom1[256];
    char Custom2[256];
    char Custom3[256];
    char Custom4[256];
    char Custom5[256];
    char Custom6[256];
    char Custom7[256];
    char Custom8[256];
    char Custom9[32768];
    char Custom10[32768];
    int32_t ResourceID;
    double CreatedOn;
    double LastModified;
    char UniqueID[255];
    int16_t Reconciled;
    int32_t Revision;
    int16_t Marked;
    int32_t OwnerID;
    int32_t ModifierID;
    double OwnerChangedOn;
    char MyPassword[kScrambledPasswordSize];
    int16_t EnableLogin;
};

struct CONTACTSLISTINFO {
    int32_t ContactID;
    char Salutation[11];
    char FirstName[101];
    char MiddleInitial[4];
    char LastName[101];
    char Title[256];
    char CompanyName[256];
    char Address1[256];
    char Address2[256];
    char City[101];
    char State[33];
    char Country[101];
    char Zipcode[33];
    char BusinessPh[21];
    char HomePh[21];
    char Fax[31];
    char MobilePh[21];
    char Email[256];
    char Status[256];
    int32_t CategoryID;  // 0 for none (read as NULL)
    double ContactDate;
    int32_t OwnerID;
    int16_t Marked;
};

struct CONTACTSUIDREV {
    int32_t ContactID;
    char UniqueID[255];
    int16_t Reconciled;
    int32_t Revision;
};

// Composite records: a row followed by its child rows.
struct AlarmRow : ALARMSBASE {
    std::vector<SENDTOADDRSBASE> SendToAddrs;
};

// A part of a server's copy that the cache's own tables cannot hold, kept
// beside them (table ServerKept) to go back as it came: Part "link" with the
// unique id of a linked object the cache does not hold, or a text's name with
// the whole text its column keeps cut.
struct KeptPart {
    std::string Part;
    std::string Bytes;
    bool operator==(const KeptPart&) const = default;
};
inline constexpr const char* kKeptLink = "link";
// The owners' kinds (their DBObjectType).
inline constexpr int16_t kKeptOfEvent = 1;
inline constexpr int16_t kKeptOfContact = 5;

struct EventRow : EVENTSBASE {
    EventRow() = default;
    std::vector<ATTENDEESBASE> Attendees;
    std::vector<LINKEDEVENTSBASE> LinkedEvents;
    std::vector<RECUREXCEPTSBASE> RecurExcepts;
    // Written by a store of a server's copy (replacing what was kept);
    // absent, the kept parts stay as they are. Reads leave it absent.
    std::optional<std::vector<KeptPart>> Kept;
};

struct ContactRow : CONTACTSBASE {
    std::vector<LINKEDEVENTSBASE> LinkedEvents;
    std::optional<std::vector<KeptPart>> Kept;  // as EventRow's
};

using RecipientRow = RECIPIENTSBASE;

struct NotificationRow : NOTIFICATIONSBASE {
    std::vector<RECIPIENTSBASE> Recipients;
};

struct ServerRow : SERVERSBASE {
    std::vector<NotificationRow> Notifications;
};

// For a group ('Grup') its members, for any other name the groups it is in.
struct ResourceRow : RESOURCESBASE {
    std::vector<GROUPMEMBERSBASE> GroupMembers;
    // For a name bound to no server: the server whose removal unbound it
    // (kFormerServerOfNameKind), read beside the row.
    std::string FormerServer;
    // Unbound by an earlier build's removal of a server it noted nothing of
    // (kFormerServerNotKnown).
    bool FormerServerNotKnown = false;
};
