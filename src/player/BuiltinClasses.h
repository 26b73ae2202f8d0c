#pragma once

class ClassFactoryC;

namespace player {

// Registers the classes compiled into the player, in their fixed order, ahead of the
// plugin libraries (a built-in wins over a plugin class of the same identifier). The
// player, the inspect and render tools all start from this list.
void register_builtin_classes(ClassFactoryC& factory);

}  // namespace player
