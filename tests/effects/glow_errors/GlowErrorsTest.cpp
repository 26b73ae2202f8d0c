#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "../../gldevice/GLTestSupport.h"
#include "demosystem/DemoInterfaceC.h"
#include "demosystem/DeviceSetC.h"
#include "demosystem/FileRefListC.h"
#include "demosystem/FrameTimeC.h"
#include "effects/GlowEffectC.h"
#include "effects/GlowResourcesC.h"
#include "model/ParamGroupBaseC.h"
#include "model/Vector2ParamC.h"
#include "platform/GLContext.h"
#include "platform/GLHeaders.h"
#include "platform/GLWindow.h"
#include "support/RuntimeException.h"

// Every place the glow reports a failure from, each brought about for real: a lost
// context, a context that is not the device's, a driver that gives no texture name,
// and memory that runs out for the copy texture or for the shared resources. Each
// error names the unit and line users know from its box, not our sources.
//
// This program has an allocator and a texture-name call of its own, to make those
// fail on request; the effects' code is linked into it, so it calls them.

namespace {

std::atomic<size_t> g_fail_throwing_new{0};  // the next `new` of this many bytes throws
std::atomic<size_t> g_fail_nothrow_new{0};   // the next nothrow `new` of this many bytes fails
std::atomic<bool> g_no_texture_names{false};  // glGenTextures called from this program gives 0

bool take(std::atomic<size_t>& armed, size_t size) {
    size_t expected = size;
    return size != 0 && armed.compare_exchange_strong(expected, 0);
}

}  // namespace

void* operator new(std::size_t size) {
    if (take(g_fail_throwing_new, size)) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (take(g_fail_nothrow_new, size)) return nullptr;
    return std::malloc(size ? size : 1);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

// The libraries (the p-buffer's texture among them) always get their names; only the
// calls made from this program's own code, the glow's, fail when asked.
extern "C" void glGenTextures(GLsizei count, GLuint* names) {
    using Real = void (*)(GLsizei, GLuint*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glGenTextures"));
    Dl_info caller{}, self{};
    const bool from_here = dladdr(__builtin_return_address(0), &caller) && dladdr(reinterpret_cast<const void*>(&take), &self) &&
                           caller.dli_fbase == self.dli_fbase;
    if (from_here && g_no_texture_names) {
        for (GLsizei i = 0; i < count; ++i) names[i] = 0;
        return;
    }
    real(count, names);
}

namespace {

struct Release {
    void operator()(BaseObjC* o) const {
        if (o) o->release();
    }
};
using GlowPtr = std::unique_ptr<GlowEffectC, Release>;

class GlowErrors : public ::testing::Test {
protected:
    void SetUp() override {
        gltest::DevicePtr d = gltest::open_windowed(64, 64);
        if (!d) GTEST_SKIP() << "no display";
        device = d.release();
        devices.add_device(device);
        demo = std::make_unique<DemoInterfaceC>(&devices, &time_base, &files, nullptr);
    }

    GlowPtr glow() {
        GlowPtr g(new GlowEffectC());
        static_cast<Vector2ParamC*>(g->group_at(0)->param_at(0))->set_value(0, Vec2C{32, 32});
        return g;
    }

    GLDeviceC* device = nullptr;  // owned by the set
    DeviceSetC devices;
    FileRefListC files;
    FrameTimeC time_base{120, 4, 2};
    std::unique_ptr<DemoInterfaceC> demo;
};

}  // namespace

TEST_F(GlowErrors, EachFailureNamesItsOwnSourceAndLine) {
    struct Case {
        const char* what;
        const char* source;
        int line;
        const char* message;
        bool when_drawing;  // else when initialising, as the shared resources are made
        std::function<void()> cause, undo;
    };
    SDL_GLContext foreign = nullptr;
    const Case cases[] = {
        {"no current context", "GlowEffect", 254, "Current OpenGL device context is NULL.", true,
         [] { platform::GLContext::make_none_current(); }, [] {}},
        {"a context that is not the device's", "GlowEffect", 257, "Current OpenGL rendering context is NULL.", true,
         [&] { foreign = SDL_GL_CreateContext(device->get_window()->sdl_window()); },
         [&] {
             platform::GLContext::make_none_current();
             SDL_GL_DeleteContext(foreign);
         }},
        {"no texture name", "GlowEffect", 180, "Unable to create OpenGL texture object.", false,
         [] { g_no_texture_names = true; }, [] { g_no_texture_names = false; }},
        {"no memory for the copy texture", "GlowEffect", 184, "Out of memory!", false,
         [] { g_fail_throwing_new = size_t(GlowResourcesC::kCopySize) * GlowResourcesC::kCopySize * 4; },
         [] { g_fail_throwing_new = 0; }},
        {"no memory for the shared resources", "GlowEffectPlugin", 58, "Out of memory!", false,
         [] { g_fail_nothrow_new = sizeof(GlowResourcesC); }, [] { g_fail_nothrow_new = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(GlowResourcesC::reference_count(), 0);
        GlowPtr g = glow();
        device->activate();
        if (c.when_drawing) {
            g->initialise(1, demo.get());
            ASSERT_NE(g->resources(), nullptr);
        }
        c.cause();
        std::string source = "<nothing thrown>", message;
        int line = 0;
        try {
            if (c.when_drawing)
                g->draw(0);
            else
                g->initialise(1, demo.get());
        } catch (const vexcode::RuntimeException& e) {
            source = e.source_file();
            line = e.line();
            message = e.message();
        }
        c.undo();
        device->activate();
        EXPECT_EQ(source, c.source);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(message, c.message);
        if (!c.when_drawing) {
            EXPECT_EQ(g->resources(), nullptr);
        }
        g.reset();
        EXPECT_EQ(GlowResourcesC::reference_count(), 0);
    }
}
