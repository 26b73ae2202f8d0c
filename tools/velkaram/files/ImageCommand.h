#pragma once

namespace velkaram {

// `velkaram image info FILE... [--json]` and `velkaram image convert IN OUT [--format
// NAME]`: pictures read (and written) through the player's own codecs. Exit code 0
// when every picture was read (and written), 1 when one could not be, 2 for a usage
// error.
int run_image_command(int argc, char** argv);

}  // namespace velkaram
