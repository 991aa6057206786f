// The main of every test program: GoogleTest's, with the settings that all
// tests share made first.
#include <gtest/gtest.h>

#include "platform/db/DataSource.h"

int main(int argc, char** argv)
{
    // Keyed test files need no strong key derivation, and the default costs
    // seconds per open under the address sanitizer.
    CDataSource::SetKeyDerivationRounds(2);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
