#pragma once

#include <cstdint>

class DemoSceneC;
class GraphicsDeviceC;
class GraphicsViewportC;
class DemoInterfaceC;

// What the nested-scene classes share: the clock of a child scene, the guard that
// keeps a scene that shows itself (directly or through others) from recursing
// without end, and the document's graphics device.
namespace scene_nesting {

// How many scenes may be open inside one another while a frame is drawn. A scene
// that contains itself is drawn this deep and no deeper.
constexpr int kMaxDepth = 8;

// A child time brought into the scene's length: -10 in 100 is 90, 250 is 50, and the
// length itself stays. A scene without a positive length keeps the time as it is.
int32_t wrap_time(int32_t time, int32_t length);

// Counts one level of nesting while it lives; entered() is false when the limit is
// reached, and the caller then draws nothing.
class Guard {
public:
    Guard();
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    bool entered() const { return entered_; }
    // The levels open now (0 outside any nested drawing).
    static int depth();

private:
    bool entered_;
};

// The graphics device of the interface's device set and its viewport; false when
// either is missing.
bool find_device(DemoInterfaceC* demo, GraphicsDeviceC*& device, GraphicsViewportC*& viewport);

}  // namespace scene_nesting
