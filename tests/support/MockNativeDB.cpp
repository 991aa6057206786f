/*
 * Holds the one compiled copy of the mock's constructor, destructor and its nice and strict
 * wrappers, which the header only declares.
 */
#include "tests/support/MockNativeDB.h"

CMockNativeDB::CMockNativeDB() = default;
CMockNativeDB::~CMockNativeDB() = default;

template class ::testing::NiceMock<CMockNativeDB>;
template class ::testing::StrictMock<CMockNativeDB>;
