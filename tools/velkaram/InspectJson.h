#pragma once

#include <string>

#include "velkaram/InspectReport.h"

namespace velkaram {

// The report as the JSON document that docs/velkaram-inspect.md describes.
std::string inspect_json(const InspectReport& report);

}  // namespace velkaram
