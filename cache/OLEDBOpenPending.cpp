// Stand-ins for the open procedure, the structure check, the schema builder
// and the data upgrade until their own files arrive; this file goes then.
#include "cache/OLEDBImpl.h"

bool COLEDBImpl::Open() { return false; }

bool COLEDBImpl::VerifyStructure() { return false; }

bool COLEDBImpl::BuildStructure() { return false; }

bool COLEDBImpl::UpgradeDB() { return false; }
