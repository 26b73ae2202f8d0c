#pragma once

namespace vexcode {

// Process-wide rendering switches, written by the settings dialog before anything
// draws. Two bytes in this order: the 3D scene plugins hand the record to the engine
// as its scene options.
struct RenderSettings {
    bool use_display_lists = true;         // meshes compile display lists
    bool use_texture_compression = false;  // image importers upload compressed textures
};

extern RenderSettings g_render_settings;

}  // namespace vexcode
