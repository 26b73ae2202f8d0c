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

}  // namespace velkaram
