/*
 * Tests for error reports and for Guard, which runs a routine step by step. Each step carries a
 * line number; a step that throws is reported with that number and the routine goes on with the
 * next step. Closing, and a window closed while a report is open, end the routine without a
 * report. Reports go through a fake desktop, which records each message box.
 */
#include "ErrorReport.h"
#include "EventPump.h"
#include "support/FakeDesktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pictavia;
using pictavia::testing::FakeDesktop;

TEST(ErrorReport, TextIsExact) {
    const QString text =
        ErrorReportText("Type mismatch", "in Pictavia2021/08/31.Form1.Form_Load ", 136);
    EXPECT_EQ(text,
              QStringLiteral("Type mismatch\r\nin Pictavia2021/08/31.Form1.Form_Load at line 136"
                             "\r\rPlease email screenshot of this message to ") +
                  kSupportEmail);
}

TEST(ErrorReport, ShownInWarningBoxTitledApplicationError) {
    FakeDesktop desktop;
    ReportError(desktop, nullptr, "in Brennick2021/08/31.AddFolder.GetSubDirectories2016 ", 160,
                "Boom");
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0].title, "Application Error");
    EXPECT_EQ(desktop.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(desktop.messages[0].buttons, MessageButtons::Ok);
    EXPECT_TRUE(desktop.messages[0].text.contains(
        "Boom\r\nin Brennick2021/08/31.AddFolder.GetSubDirectories2016 at line 160\r\r"));
}

TEST(ErrorReport, BoxShowsEachCarriageReturnAsLineBreak) {
    // Each CR LF pair, lone CR and lone LF becomes one line break, so the two CRs give two breaks.
    EXPECT_EQ(DisplayText("a\r\nb\r\rc\rd\ne"), "a\nb\n\nc\nd\ne");
}

// A routine with every kind of line: two actions on one line, a call that
// fails half-way, an if with its guarded action and its else, and a last line.
struct ResumeCase {
    // Used as the test name suffix.
    const char* name;
    // The number chosen picks which of the three places below throws.
    int failAt; // which line fails: 0 none, 1 first action, 2 the call, 3 the test
    // Every action expected to run, in order.
    std::vector<std::string> trace;
    // Line numbers of the expected reports, in order.
    std::vector<int> reportedSteps;
};

class GuardResume : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(GuardResume, ResumesAfterTheFailedAction) {
    const ResumeCase& c = GetParam();
    FakeDesktop desktop;
    std::vector<std::string> trace;
    Guard guard(desktop, nullptr, "in Pictavia2021/08/31.Form1.Test ");
    guard.step(100, [&] {
        if (c.failAt == 1)
            throw Failure("first");
        trace.push_back("a");
    });
    guard.step(100, [&] { trace.push_back("b"); });
    guard.step(102, [&] {
        trace.push_back("call begins");
        if (c.failAt == 2)
            throw std::runtime_error("inside the call");
        trace.push_back("call ends");
    });
    guard.step(102, [&] { trace.push_back("after call"); });
    // A test that throws is reported and counted as true, so the guarded action runs instead of
    // the else.
    if (guard.test(104, [&]() -> bool {
            if (c.failAt == 3)
                throw Failure("test");
            return false;
        }))
        guard.step(106, [&] { trace.push_back("guarded"); });
    else
        guard.step(108, [&] { trace.push_back("else"); });
    guard.step(110, [&] { trace.push_back("last"); });

    EXPECT_EQ(trace, c.trace);
    std::vector<int> steps;
    for (const auto& m : desktop.messages) {
        // Takes the three digits after "at line "; each line number used here has three digits.
        const auto at = m.text.indexOf("at line ");
        steps.push_back(m.text.mid(at + 8, 3).toInt());
    }
    EXPECT_EQ(steps, c.reportedSteps);
}

// The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuardResume,
    ::testing::Values(
        ResumeCase{"NoFailure",
                   0,
                   {"a", "b", "call begins", "call ends", "after call", "else", "last"},
                   {}},
        ResumeCase{"FailedActionGoesOnWithNextActionOfSameLine",
                   1,
                   {"b", "call begins", "call ends", "after call", "else", "last"},
                   {100}},
        ResumeCase{"FailedCallKeepsWhatItDidAndGoesOnAfterIt",
                   2,
                   {"a", "b", "call begins", "after call", "else", "last"},
                   {102}},
        ResumeCase{"FailedTestRunsTheGuardedAction",
                   3,
                   {"a", "b", "call begins", "call ends", "after call", "guarded", "last"},
                   {104}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each failure gives its own report, in the order the steps ran; the quiet step between them gives
// none.
TEST(Guard, TwoFailuresGiveTwoReportsInOrder) {
    FakeDesktop desktop;
    Guard guard(desktop, nullptr, "in Pictavia2021/08/31.Form1.Test ");
    guard.step(100, [] { throw Failure("one"); });
    guard.step(102, [] {});
    guard.step(104, [] { throw Failure("two"); });
    ASSERT_EQ(desktop.messages.size(), 2);
    EXPECT_TRUE(desktop.messages[0].text.startsWith(
        "one\r\nin Pictavia2021/08/31.Form1.Test at line 100\r"));
    EXPECT_TRUE(desktop.messages[1].text.startsWith(
        "two\r\nin Pictavia2021/08/31.Form1.Test at line 104\r"));
}

// Closing passes out of the step unreported. CatchAll stops it, so the line after that step never
// runs.
TEST(Guard, ClosingUnwindsWithoutReport) {
    FakeDesktop desktop;
    Guard guard(desktop, nullptr, "in Pictavia2021/08/31.Form1.Test ");
    bool after = false;
    EXPECT_THROW(guard.step(100, [] { throw Closing{}; }), Closing);
    CatchAll([&] {
        guard.step(100, [] { throw Closing{}; });
        after = true;
    });
    EXPECT_FALSE(after);
    EXPECT_TRUE(desktop.messages.isEmpty());
}

// The callback raises the closing flag while the report box is open. The guard then leaves the
// routine instead of going on to step 102.
TEST(Guard, WindowClosedWhileReportIsOpenEndsTheRoutine) {
    FakeDesktop desktop;
    desktop.whileMessageOpen = [] { SetClosing(); };
    std::vector<int> ran;
    CatchAll([&] {
        Guard guard(desktop, nullptr, "in Pictavia2021/08/31.Form1.Test ");
        guard.step(100, [] { throw Failure("one"); });
        guard.step(102, [&] { ran.push_back(102); });
    });
    // Clears the flag so it does not carry into later tests.
    ResetClosing();
    EXPECT_EQ(desktop.messages.size(), 1);
    EXPECT_TRUE(ran.empty());
}

// Even a thrown int is reported, as "Unknown failure".
TEST(Guard, UnknownExceptionsAreReportedToo) {
    FakeDesktop desktop;
    Guard guard(desktop, nullptr, "in Pictavia2021/08/31.Form1.Test ");
    guard.step(100, [] { throw 42; });
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_TRUE(desktop.messages[0].text.startsWith("Unknown failure\r\n"));
}
