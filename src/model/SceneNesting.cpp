#include "model/SceneNesting.h"

#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/GraphicsDeviceC.h"
#include "demosystem/GraphicsViewportC.h"

namespace scene_nesting {

namespace {
int g_depth = 0;
}

int32_t wrap_time(int32_t time, int32_t length) {
    if (length <= 0) return time;
    // The same result as adding the length while negative and subtracting it while
    // beyond, without a loop whose length the document chooses.
    int64_t t = time;
    const int64_t l = length;
    if (t < 0) {
        t %= l;
        if (t < 0) t += l;
    } else if (t > l) {
        t = (t - 1) % l + 1;
    }
    return int32_t(t);
}

Guard::Guard() : entered_(g_depth < kMaxDepth) {
    if (entered_) ++g_depth;
}

Guard::~Guard() {
    if (entered_) --g_depth;
}

int Guard::depth() { return g_depth; }

bool find_device(DemoInterfaceC* demo, GraphicsDeviceC*& device, GraphicsViewportC*& viewport) {
    DeviceSetC* devices = demo ? demo->get_device_set() : nullptr;
    DeviceIfaceC* d = devices ? devices->find_by_family(family::kGraphicsDevice) : nullptr;
    DeviceIfaceC* v = d ? d->query_interface(family::kViewport) : nullptr;
    if (!v) return false;
    device = static_cast<GraphicsDeviceC*>(d);
    viewport = static_cast<GraphicsViewportC*>(v);
    return true;
}

}  // namespace scene_nesting
