#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "ToolRun.h"
#include "helpers/TempDir.h"

// The tool's own options: what --help lists exists, `help COMMAND`, --version and the
// usage errors of the dispatcher.

using testing_helpers::TempDir;

namespace {

// The first words of the lines under "Commands:" in `velkaram --help`.
std::vector<std::string> listed_commands(const std::string& help) {
    std::vector<std::string> names;
    std::istringstream lines(help);
    std::string line;
    bool in_commands = false;
    while (std::getline(lines, line)) {
        if (line == "Commands:") {
            in_commands = true;
        } else if (in_commands) {
            if (line.empty()) break;
            std::istringstream words(line);
            std::string name;
            words >> name;
            names.push_back(name);
        }
    }
    return names;
}

}  // namespace

// Every command the help lists answers its own --help, and `velkaram help NAME` prints
// the same text.
TEST(Tool, EveryListedCommandExistsAndHelpNameShowsItsHelp) {
    TempDir dir;
    ToolRun help = velkaram(dir, "--help");
    ASSERT_EQ(help.exit_code, 0);
    const std::vector<std::string> names = listed_commands(help.out);
    ASSERT_GE(names.size(), 4u) << help.out;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        if (name == "help") continue;
        ToolRun own = velkaram(dir, name + " --help");
        EXPECT_EQ(own.exit_code, 0) << own.err;
        EXPECT_NE(own.out.find("Usage: velkaram " + name), std::string::npos) << own.out;
        ToolRun via_help = velkaram(dir, "help " + name);
        EXPECT_EQ(via_help.exit_code, 0);
        EXPECT_EQ(via_help.out, own.out);
    }
    EXPECT_EQ(velkaram(dir, "help").out, help.out);
    // A subcommand's help the same way.
    ToolRun pack = velkaram(dir, "help archive pack");
    EXPECT_EQ(pack.exit_code, 0) << pack.err;
    EXPECT_EQ(pack.out, velkaram(dir, "archive pack --help").out);
}

TEST(Tool, VersionAndUsageErrors) {
    TempDir dir;
    ToolRun version = velkaram(dir, "--version");
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, std::string("velkaram ") + VELKARAM_VERSION + "\n");

    struct Case {
        const char* args;
        const char* first_line;
    } cases[] = {
        {"", "velkaram: which command?"},
        {"frobnicate", "velkaram: unknown command \"frobnicate\""},
        {"help frobnicate", "velkaram: unknown command \"frobnicate\""},
        {"help archive --json", "velkaram help: \"--json\" is not a command"},
        {"chunks --xml", "velkaram chunks: unknown option \"--xml\""},
        // Commands with subcommands answer the same way, at either level.
        {"archive", "velkaram archive: which command? (list, extract, pack or append)"},
        {"archive frobnicate", "velkaram archive: unknown command \"frobnicate\""},
        {"archive pack", "velkaram archive pack: which archive to write?"},
        {"help archive frobnicate", "velkaram archive: unknown command \"frobnicate\""},
        {"image", "velkaram image: a subcommand is needed (info or convert)"},
        {"image info", "velkaram image: info needs at least one FILE"},
        {"lwo", "velkaram lwo: no FILE given"},
        {"lws a b", "velkaram lws: more than one FILE given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = velkaram(dir, c.args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        // One line of problem and one of where the help is.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line);
        EXPECT_NE(r.err.find("Try 'velkaram "), std::string::npos) << r.err;
    }
}
