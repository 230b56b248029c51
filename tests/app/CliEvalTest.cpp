/*
 * Runs the eval command in-process, either with arguments or with lines fed through std::cin, and
 * compares captured standard output and exit status. The cases show that a failing expression
 * prints its error and makes the status 1 without stopping later ones. They also show that a name
 * defined on a ':' line stays defined for the arguments or lines that follow.
 */
#include "app/cli/CliCommand.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace quillary::cli {

int runEval(std::span<char* const> args);

namespace {

struct Outcome {
    int status;
    std::string output;
};

Outcome evalArguments(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    // argv points into the strings of arguments, which outlive the call to runEval.
    for (auto& a : arguments) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    const int status = runEval(argv);
    return {status, testing::internal::GetCapturedStdout()};
}

TEST(CliEval, AnswersEachArgumentInOneTable) {
    const auto outcome = evalArguments({":r=2;0", "pi*r^2", "1/0", "-1/0", "0.1", "1e-5", "2^70", "0/0", "r"});
    EXPECT_EQ(outcome.output,
              "0\n12.566370614359173\ninf\n-inf\n0.1\n1e-05\n1.1805916207174113e+21\n"
              "error at 4: Invalid floating point operation\n2\n");
    EXPECT_EQ(outcome.status, 1);
}

TEST(CliEval, ExitStatusZeroWhenAllSucceed) {
    const auto outcome = evalArguments({"1+2*3", "$FF"});
    EXPECT_EQ(outcome.output, "7\n255\n");
    EXPECT_EQ(outcome.status, 0);
}

TEST(CliEval, ReadsLinesFromStandardInputWithoutArguments) {
    std::istringstream input("1+1\n:q=3;q\r\nq*2\n\nPI\n");
    // std::cin is pointed at the string for the run and restored afterwards.
    std::streambuf* original = std::cin.rdbuf(input.rdbuf());
    const auto outcome = evalArguments({});
    std::cin.rdbuf(original);
    EXPECT_EQ(outcome.output, "2\n3\n6\nerror at 0: Expression is empty\nerror at 3: Undefined symbol: PI\n");
    EXPECT_EQ(outcome.status, 1);
}

}  // namespace
}  // namespace quillary::cli
