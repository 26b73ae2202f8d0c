#pragma once

#include <cstdint>

namespace vexcode {

class Bitmap;
class InputStream;
class OutputStream;

// A picture file format. The four codecs are single stateless objects that live for
// the whole run, hence no virtual destructor. The virtual order is binding.
//
// read and write never throw: any error inside ends them with false. A successful
// read leaves the target created anew (alignment 1) with the picture's top row first.
class BitmapCodec {
public:
    virtual int extensionCount() = 0;
    // Lower case, without the dot.
    virtual const char* extension(int index) = 0;
    virtual bool canRead() = 0;
    virtual bool canWrite() = 0;
    virtual bool read(Bitmap& target, InputStream& in) = 0;
    virtual bool write(const Bitmap& source, OutputStream& out) = 0;

protected:
    ~BitmapCodec() = default;
};

// Codec numbers of the table; 0 is no codec.
enum CodecId : int { kCodecNone = 0, kCodecJpg = 1, kCodecPng = 2, kCodecTga = 3, kCodecPcx = 4 };

// The codec with that number, or null.
BitmapCodec* codecForId(int id);
// The number of the codec whose extension matches the text after the name's last
// "." (letter case ignored); 0 when none does or the name has no ".".
int codecIdForFileName(const char* fileName);
bool readBitmapWithCodec(Bitmap& target, InputStream& in, int codecId);

// The message of the last failed read or write on this thread ("" after a success).
// Codecs drop their messages; the tools show them.
const char* lastCodecError();

}  // namespace vexcode
