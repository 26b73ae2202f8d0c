#pragma once

#include <exception>
#include <string>

namespace velkaram {

// One subcommand of the tool: `velkaram NAME ...` calls run with argv[0] = NAME.
// run returns the exit code: 0 done, 1 the input is bad or cannot be read, 2 usage.
struct ToolCommand {
    const char* name;
    const char* summary;  // one line for `velkaram --help`
    int (*run)(int argc, char** argv);
};

// Reads a command's words one at a time, the same way for every command. An option is
// a word that begins with "-" ("-" alone is an operand: it names standard input or
// output); "--name=value" is the option "--name" with its value in the same word; "--"
// ends the options, and every word after it is an operand, even one that begins with
// "-", so that any file name can be given.
class ArgReader {
public:
    // argv[0] is the command's own name and is skipped.
    ArgReader(int argc, char** argv) : argc_(argc), argv_(argv) {}

    // Moves to the next word; false when none is left. "--" is taken here.
    bool next();
    // The word is an option, not an operand.
    bool is_option() const { return option_; }
    // The word as written: the operand, or an option for a message about it.
    const char* word() const { return argv_[index_]; }
    // The option's name, without "=value".
    const std::string& name() const { return name_; }
    // The word is the option NAME that takes no value ("--json=1" is not "--json").
    bool flag(const char* name) const { return option_ && !attached_ && name_ == name; }
    // The word is the option NAME that takes a value.
    bool option(const char* name) const { return option_ && name_ == name; }
    // The option's value: what follows "=", or else the next word (taken, whatever it
    // begins with); null when there is neither.
    const char* value();

private:
    int argc_;
    char** argv_;
    int index_ = 0;
    bool options_ended_ = false;
    bool option_ = false;
    const char* attached_ = nullptr;
    std::string name_;
};

// Reports a usage error of `velkaram COMMAND` on stderr: the problem on one line and
// where the full usage is, not the whole help, which would bury the problem. Returns
// the usage exit code 2.
int usage_error(const char* command, const std::string& problem);

// What an exception that escaped a build or load says, for a "stopped: ..." line: an
// engine error with its source name and line.
std::string escaped_message(const std::exception_ptr& e);

}  // namespace velkaram
