#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

namespace vexcode {

class Bitmap;

// Decoded pictures kept across loads of documents in one process, keyed by the bytes
// they were decoded from, so that loading a document again (the preview's reloads)
// does not decode a picture whose file did not change. Off unless a caller turns it on:
// the player and the tool's build and render decode every time, as they always did.
//
// Every item gets a bitmap of its own (a copy of the cached one): items delete their
// picture when they go and effects may write into it, so nothing is shared between the
// document playing and the one replacing it. Safe to use from several threads.
class DecodeCache {
public:
    struct Bytes {
        const uint8_t* data;
        size_t size;
    };
    struct Counts {
        uint64_t decodes = 0;  // decodes run while the cache was on
        uint64_t hits = 0;     // pictures answered without decoding
        size_t entries = 0;
        size_t bytes = 0;      // kept: the source bytes and the pixels
        uint64_t imports = 0;  // shared objects made while the cache was on
        uint64_t reused = 0;   // shared objects answered from the cache
    };

    static void setEnabled(bool on);  // turning it off drops every entry
    static bool enabled();
    // Forgets the entries no load asked for since the last sweep: pictures the document
    // no longer names, or whose file changed.
    static void sweep();
    static Counts counts();

    // The picture `decode` makes from `parts`, a new bitmap that the caller deletes, or
    // null when `decode` fails (failures are not kept, so the reason is fresh each
    // time). `kind` names the decode (the class and codec): the same bytes decoded
    // another way are another entry. With the cache off this is `decode()`.
    static Bitmap* decode(const char* kind, std::initializer_list<Bytes> parts, const std::function<Bitmap*()>& decode);

    // Objects too costly to copy that the items of successive documents may hold
    // together (an imported engine scene): the cache only points at them, so one lives
    // exactly as long as some item holds it and is freed by that item, where its device
    // resources are. Null when none made from the same bytes is alive; then the caller
    // makes one and offers it with keepShared. Null with the cache off.
    static std::shared_ptr<void> findShared(const char* kind, std::initializer_list<Bytes> parts);
    static void keepShared(const char* kind, std::initializer_list<Bytes> parts, const std::shared_ptr<void>& object);
};

}  // namespace vexcode
