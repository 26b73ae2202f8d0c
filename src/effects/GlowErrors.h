#pragma once

#include "support/SourceLoc.h"

// Where the glow's errors say they were raised: the unit names and lines users have
// always quoted from its message boxes, whatever our own files and lines are.
namespace glow_errors {

constexpr vexcode::SourceLoc kNoDeviceContext{"GlowEffect", 254};
constexpr vexcode::SourceLoc kNoRenderingContext{"GlowEffect", 257};
constexpr vexcode::SourceLoc kNoTextureObject{"GlowEffect", 180};
constexpr vexcode::SourceLoc kNoTextureMemory{"GlowEffect", 184};
constexpr vexcode::SourceLoc kNoResourceMemory{"GlowEffectPlugin", 58};

}  // namespace glow_errors
