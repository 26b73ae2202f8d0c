#pragma once

class ClassFactoryC;

// Registers the demo system's own scene classes ("Scene Effect", "Scene", "Scene to
// Image", "Shared Buffer", in this order) with the factory, each unless it is there
// already. They come after the plugin libraries, so that a plugin class with the same
// identifier wins.
void register_scene_classes(ClassFactoryC& factory);
