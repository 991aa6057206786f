// The printing fixture ends every job it begins while the job's view is
// alive: on the next Begin and at the fixture's own end.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "printing/ColumnsView.h"
#include "tests/printing/support/PrintFixture.h"

namespace {

// A daily view that logs when its job ends and when it goes.
class CEndLoggingView : public CDailyView {
public:
    CEndLoggingView(std::vector<std::string>& log, int id) : m_log(log), m_id(std::to_string(id)) {}
    ~CEndLoggingView() override { m_log.push_back("gone " + m_id); }

    void OnEndPrinting(CDC& dc, CPrintInfo& info) override
    {
        m_log.push_back("end " + m_id);
        CDailyView::OnEndPrinting(dc, info);
    }

private:
    std::vector<std::string>& m_log;
    std::string m_id;
};

TEST(PrintFixtureTest, EveryJobEndsOnceBeforeItsViewGoes)
{
    std::vector<std::string> log;
    {
        CPrintFixture fixture;
        fixture.AddNames(1);
        // A fresh view each turn, as the report tests make them in loops.
        for (int id = 0; id < 3; ++id) {
            auto& view = fixture.MakeView<CEndLoggingView>(log, id);
            fixture.Begin(view);
            EXPECT_GT(view.TotalPages, 0);
        }
        EXPECT_EQ(log, (std::vector<std::string>{"end 0", "end 1"}));
    }
    EXPECT_EQ(log, (std::vector<std::string>{"end 0", "end 1", "end 2", "gone 0", "gone 1", "gone 2"}));
}

TEST(PrintFixtureTest, BeginRefusesAViewTheFixtureDidNotMake)
{
    std::vector<std::string> log;
    CPrintFixture fixture;
    CEndLoggingView outsider(log, 0);
    EXPECT_THROW(fixture.Begin(outsider), std::logic_error);
    // Refused before any job began on it: none ends through it later.
    auto& made = fixture.MakeView<CEndLoggingView>(log, 1);
    fixture.Begin(made);
    fixture.Begin(made);
    EXPECT_EQ(log, (std::vector<std::string>{"end 1"}));
}

}  // namespace
