// Instantiates the name and reference-data write commands once, so that a
// mistake in a parameter map shows up when the library builds.
#include "cache/commands/NameWrites.h"

template class CRecordInsert<CInsertContactAccessor, CONTACTSBASE>;
template class CRecordUpdate<CUpdateContactAccessor, CONTACTSBASE>;
template class CRecordInsert<CInsertResourceAccessor, RESOURCESBASE>;
template class CRecordInsert<CInsertServerAccessor, SERVERSBASE>;
