// Intentionally empty: a library that only carries the soname of one of the core
// libraries, for the player that holds the core itself (CoreForPlugins.h).
