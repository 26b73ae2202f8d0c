#pragma once

#include <string_view>

namespace fuzz {

// True when the text is one JSON value (RFC 8259, nothing before or after but white
// space) in well-formed UTF-8: no overlong forms, surrogates or code points above
// U+10FFFF, no raw control characters in strings, every escape complete.
bool is_valid_json(std::string_view text);

}  // namespace fuzz
