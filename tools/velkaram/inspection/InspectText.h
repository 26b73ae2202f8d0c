#pragma once

#include <string>

#include "velkaram/InspectReport.h"

namespace velkaram {

// A document's text made safe for a terminal: control characters (but line ends when
// asked) and bytes that are not UTF-8 show as \xNN. A name in a document must not
// drive the terminal.
std::string printable_text(const std::string& s, bool keep_line_ends);

// The report as aligned text for people.
std::string inspect_text(const InspectReport& report);

// A group's parameters as the report's tables show them (with labels and filters),
// indented by six spaces.
std::string params_text(const GroupReport& group);

}  // namespace velkaram
