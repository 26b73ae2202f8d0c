/*
 * Runs the velkaram tool through ToolRun.h's velkaram helper inside a temporary folder, then
 * checks each run's exit code and standard error. The first test runs every case twice, once
 * joined and once spaced. It holds the joined run to its expected code and message, then requires
 * the spaced run to give the same code and the very same error text. The second test gives an
 * operand starting with "-" after "--" and expects a read failure that names it, not an option
 * error.
 */
#include <gtest/gtest.h>

#include <string>

#include "ToolRun.h"
#include "helpers/TempDir.h"

// Every command reads its words the same way: "--name=value" is "--name value", and
// "--" ends the options, so that a file whose name begins with "-" can be given.

using testing_helpers::TempDir;

TEST(ToolOptions, NameEqualsValueIsTheOptionWithItsValueInEveryCommand) {
    TempDir dir;
    struct Case {
        std::string joined, spaced;
        int exit_code;
        std::string message;
    };
    // Each --plugins value names a folder that does not exist, so the run stops with exit code 2
    // and this message; the message shows the option got "/no/such" as its value in both forms.
    const std::string not_a_folder = "--plugins /no/such: not a folder";
    const Case cases[] = {
        {"classes --plugins=/no/such", "classes --plugins /no/such", 2, not_a_folder},
        {"inspect x.dmo --plugins=/no/such", "inspect x.dmo --plugins /no/such", 2, not_a_folder},
        {"build x.json -o y.dmo --plugins=/no/such", "build x.json -o y.dmo --plugins /no/such", 2, not_a_folder},
        {"decompile x.dmo --output=y.json --plugins=/no/such", "decompile x.dmo --output y.json --plugins /no/such", 2,
         not_a_folder},
        {"plot x --timeline --out=t.svg --plugins=/no/such", "plot x --timeline --out t.svg --plugins /no/such", 2,
         not_a_folder},
        {"preview x --plugins=/no/such", "preview x --plugins /no/such", 2, not_a_folder},
        {"render x --out=o --fps=1 --plugins=/no/such", "render x --out o --fps 1 --plugins /no/such", 2, not_a_folder},
        {"lwo x --trace=3", "lwo x --trace 3", 2, "--trace takes 1 or 2"},
        {"archive pack --version=3 out f", "archive pack --version 3 out f", 2, "--version takes 0, 1 or 2"},
        {"archive pack --as=n out", "archive pack --as n out", 2, "--as takes NAME=FILE"},
        {"video join a.mp4 --music=m.ogg", "video join a.mp4 --music m.ogg", 2, "-o OUT is required"},
        {"image convert --format=NOPE in out", "image convert --format NOPE in out", 2, "unknown pixel format \"NOPE\""},
        // A flag takes no value: "--json=1" is no "--json".
        {"chunks x --json=1", "chunks x --json=1", 2, "unknown option \"--json=1\""},
    };
    for (const Case& c : cases) {
        // Tags every failure below with the joined arguments, so a failing case can be told apart
        // from the others.
        SCOPED_TRACE(c.joined);
        const ToolRun joined = velkaram(dir, c.joined);
        EXPECT_EQ(joined.exit_code, c.exit_code) << joined.err;
        EXPECT_NE(joined.err.find(c.message), std::string::npos) << joined.err;
        const ToolRun spaced = velkaram(dir, c.spaced);
        // The spaced run is checked only against the joined one: the same exit code and the same
        // stderr, byte for byte, so any difference in how the two forms parse fails here.
        EXPECT_EQ(spaced.exit_code, joined.exit_code);
        EXPECT_EQ(spaced.err, joined.err);
    }
}

TEST(ToolOptions, DoubleDashEndsTheOptionsInEveryCommand) {
    TempDir dir;
    // Some messages check only the "-x: " prefix and leave the text after it unchecked.
    struct Case {
        std::string args;
        std::string message;  // names the operand "-x..." that is not there
    };
    const Case cases[] = {
        {"chunks -- -x", "-x: cannot read the file"},
        {"classes -- -x", "no class is named \"-x\""},
        {"inspect -- -x", "-x: cannot read the file"},
        {"build -o y.dmo -- -x", "-x: cannot read the file"},
        {"decompile -o y.json -- -x", "-x: cannot read the file"},
        {"lwo -- -x", "-x: cannot read the file"},
        {"lws -- -x", "-x: cannot read the file"},
        {"plot --timeline -o t.svg -- -x", "cannot read \"-x\""},
        {"preview -- -x", "-x: cannot read the file"},
        {"render --out o --fps 1 -- -x", "cannot read \"-x\""},
        {"archive list -- -x", "-x: "},
        {"archive extract -- -x", "-x: "},
        {"archive pack out.316 -- -x", "cannot read \"-x\""},
        {"archive append -o o -- -x -y", "cannot read \"-x\""},
        {"video join -o o.mp4 -- -x.mp4", "cannot read \"-x.mp4\""},
        {"image info -- -x.png", "-x.png: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Run from the empty folder, so that "-x" names nothing there.
        const ToolRun r = velkaram(dir, c.args, dir.path());
        // Exit code 1 is a failure on the operand; misreading "-x" as an option would give the
        // usage code 2, as the chunks case of the first test shows.
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // No "unknown option" text shows that "-x" after "--" was taken as an operand in each
        // case.
        EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << r.err;
    }
}
