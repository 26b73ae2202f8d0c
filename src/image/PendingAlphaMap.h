#pragma once

namespace vexcode {

// The alpha-map file name that the next import with the "RGB+A image" importer uses.
// Plugins set it right before they import; every load of that importer reads it and
// empties it. At most 256 characters are kept. Each thread has its own name.
void set_pending_alpha_map(const char* name);
const char* pending_alpha_map();
void clear_pending_alpha_map();

}  // namespace vexcode
