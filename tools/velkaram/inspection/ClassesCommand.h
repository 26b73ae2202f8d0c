#pragma once

namespace velkaram {

// `velkaram classes [NAME] [--json] [--plugins DIR]`: the registered classes, and the
// parameter groups of every effect, so that a description can name them.
int run_classes_command(int argc, char** argv);

}  // namespace velkaram
