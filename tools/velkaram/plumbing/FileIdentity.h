#pragma once

#include <string>

namespace velkaram {

// True when both paths name one existing file (the same device and inode), however
// they are spelled: through links, `..` or another name of a hard link. An output
// that is one of its command's inputs would be destroyed by writing it.
bool same_file(const std::string& a, const std::string& b);

}  // namespace velkaram
