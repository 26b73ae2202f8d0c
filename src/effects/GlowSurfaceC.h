#pragma once

#include <cstdint>

// The small picture the glow shrinks the bright parts into: a texture drawn through a
// framebuffer object of the window's own context. A context of its own would cost
// every launch a second set of driver state, threads and shader variants; instead the
// bright pass saves the window's state, draws into the framebuffer from the state a
// fresh context starts with (as far as the pass can see it) and gives the window its
// state back, so that what it draws and what the window keeps are as before.
class GlowSurfaceC {
public:
    GlowSurfaceC() = default;
    // Deletes the framebuffer and the texture when their context is current.
    ~GlowSurfaceC();
    GlowSurfaceC(const GlowSurfaceC&) = delete;
    GlowSurfaceC& operator=(const GlowSurfaceC&) = delete;

    // Whether the current context offers framebuffer objects.
    static bool supported();

    // Makes the texture and its framebuffer in the current context, `size` pixels a
    // side. Throws RuntimeException with the reason.
    void create(int size);
    void release();
    bool created() const { return framebuffer_ != 0; }
    // True when the window it was made on is gone (the device opened a new one): it
    // must be made again.
    bool lost() const;

    // Saves the window's state, binds the framebuffer and sets the state the bright
    // pass starts from. Calls nest with end_drawing only.
    void begin_drawing();
    // Draws into what the window drew into again for a moment (its framebuffer, or an
    // offscreen buffer's), keeping the pass's state; resume() goes back to the surface.
    void pause();
    void resume();
    // Binds what the window drew into again and gives the window its state back.
    void end_drawing();

    int size() const { return size_; }
    uint32_t texture() const { return texture_; }

private:
    void* context_ = nullptr;  // the context the names belong to
    uint32_t window_id_ = 0;   // and its window
    int units_ = 0;            // texture units whose matrices are saved
    uint32_t framebuffer_ = 0;  // the window context's
    uint32_t bound_ = 0;        // the framebuffer of the pass being drawn
    uint32_t target_ = 0;       // and the ones the window draws into
    uint32_t source_ = 0;       // and reads from
    uint32_t texture_ = 0;
    int size_ = 0;
    int saved_program_ = 0;
    bool drawing_ = false;
};
