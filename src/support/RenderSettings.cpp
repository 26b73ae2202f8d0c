#include "support/RenderSettings.h"

namespace vexcode {

RenderSettings g_render_settings;

}  // namespace vexcode
