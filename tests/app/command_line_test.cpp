/*
 * Runs readCommandLine on a table of argument lists and checks its answer: whether to go on, the
 * exit status, the text for each stream and the platform. Each row becomes a test of its own,
 * which builds an argv as main would get it. Expected texts are looked for as parts of the output,
 * so a row may give just the start of a message. A last test searches the help text for what it
 * must and must not name.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvenor {
namespace {

struct Row {
    const char* name;
    std::vector<std::string> arguments; // after the program's name
    bool run;
    int exitStatus;
    std::string stdoutHas; // empty: nothing on stdout
    std::string stderrHas; // empty: nothing on stderr
    // Rows that leave this out expect an answer with an empty platform.
    std::string platform = {};
};

// Must stand before the rows: they build their texts from it, and a file's dynamic initialization
// runs from top to bottom.
const std::string tryHelp = "Try 'talvenor --help' for more information.\n";

const Row rows[] = {
    {"none", {}, true, 0, "", ""},
    {"help", {"--help"}, false, 0, "Usage: talvenor [options]\n", ""},
    {"h", {"-h"}, false, 0, "Usage: talvenor [options]\n", ""},
    {"version", {"--version"}, false, 0, "talvenor 1.00\n", ""},
    {"v", {"-v"}, false, 0, "talvenor 1.00\n", ""},
    {"bogus", {"--bogus"}, false, 2, "", "talvenor: Unknown option 'bogus'.\n" + tryHelp},
    {"argument",
     {"some-file"},
     false,
     2,
     "",
     "talvenor: unexpected argument 'some-file': the program takes no file or number\n" + tryHelp},
    // Bytes that are not UTF-8 come back as the user typed them.
    {"non_utf8_argument",
     {"caf\xe9"},
     false,
     2,
     "",
     "talvenor: unexpected argument 'caf\xe9': the program takes no file or number\n"},
    {"non_utf8_option", {"--\xff"}, false, 2, "", "talvenor: Unknown option '"},
    {"platform", {"-platform", "offscreen"}, true, 0, "", "", "offscreen"},
    {"platform_long", {"--platform", "offscreen"}, true, 0, "", "", "offscreen"},
    {"platform_missing_value", {"-platform"}, false, 2, "", "talvenor: Missing value after"},
    {"style", {"-style", "Fusion"}, true, 0, "", ""},
    {"qt_flags", {"-reverse", "-nograb", "-sync", "-widgetcount"}, true, 0, "", ""},
    {"qt_values",
     {"-qwindowgeometry", "100x100+0+0", "-qwindowtitle", "x", "-display", ":1", "-session", "s"},
     true,
     0,
     "",
     ""},
    {"qt_option_then_help", {"-platform", "offscreen", "--help"}, false, 0, "Usage: talvenor", ""},
    {"version_then_argument", {"--version", "x"}, false, 0, "talvenor 1.00\n", ""},
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class CommandLine : public ::testing::TestWithParam<Row> {};

TEST_P(CommandLine, AnswersAsTheUserExpects) {
    const Row& row = GetParam();
    std::vector<const char*> argv{"talvenor"};
    for (const std::string& argument : row.arguments) {
        // These pointers stay good through the call because the strings belong to the static
        // table.
        argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);
    // The count leaves out the closing null: for --help argv has three entries and 2 is passed.
    const CommandLineAnswer answer =
        readCommandLine(static_cast<int>(argv.size()) - 1, argv.data());
    EXPECT_EQ(answer.run, row.run);
    EXPECT_EQ(answer.exitStatus, row.exitStatus);
    // An empty text is found in any string, so the search below proves nothing for a row that
    // expects silence; comparing emptiness does.
    EXPECT_EQ(answer.toStdout.empty(), row.stdoutHas.empty()) << answer.toStdout;
    EXPECT_NE(answer.toStdout.find(row.stdoutHas), std::string::npos) << answer.toStdout;
    EXPECT_EQ(answer.toStderr.empty(), row.stderrHas.empty()) << answer.toStderr;
    EXPECT_NE(answer.toStderr.find(row.stderrHas), std::string::npos) << answer.toStderr;
    EXPECT_EQ(answer.platform, row.platform);
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLine, ::testing::ValuesIn(rows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineHelp, ListsOurOptionsAndNotQtsOwn) {
    const char* argv[] = {"talvenor", "--help", nullptr};
    const std::string help = readCommandLine(2, argv).toStdout;
    for (const char* shown : {"-h, --help", "-v, --version", "Prime.txt"}) {
        EXPECT_NE(help.find(shown), std::string::npos) << shown << " in\n" << help;
    }
    // Any occurrence fails, also inside a longer word.
    for (const char* hidden : {"platform", "style", "reverse"}) {
        EXPECT_EQ(help.find(hidden), std::string::npos) << hidden << " in\n" << help;
    }
}

} // namespace
} // namespace talvenor
