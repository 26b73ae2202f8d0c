#pragma once

#include <string>

#include "velkaram/InspectReport.h"

namespace velkaram {

// The report as the JSON document that docs/velkaram-inspect.md describes.
std::string inspect_json(const InspectReport& report);

class JsonWriter;
// One parameter as the report's "params" entries show it; `index` is its place in
// its group. Other reports that describe parameters use the same object.
void param_json(JsonWriter& j, const ParamReport& p, size_t index);
// A class or family identifier as two hex words.
void ident_json(JsonWriter& j, const IdentPair& id);

}  // namespace velkaram
