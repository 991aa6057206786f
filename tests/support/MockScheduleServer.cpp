/*
 * Gives the mock its single default action, the document answered by GetDocument, and holds the
 * compiled wrappers that the header declares.
 */
#include "tests/support/MockScheduleServer.h"

CMockScheduleServer::CMockScheduleServer(CQuendraDoc* doc)
{
    // ON_CALL sets an answer without expecting a call, so a StrictMock still fails on GetDocument
    // unless the test adds an EXPECT_CALL. The pointer alone is kept, so the document must outlive
    // its use through the mock.
    ON_CALL(*this, GetDocument()).WillByDefault(::testing::Return(doc));
}

CMockScheduleServer::~CMockScheduleServer() = default;

template class ::testing::NiceMock<CMockScheduleServer>;
template class ::testing::StrictMock<CMockScheduleServer>;
