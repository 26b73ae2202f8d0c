#pragma once

namespace vexcode {

class Bitmap;
class InputStream;

// The importers' decoding. The codec is chosen by the file name's extension; each
// answers a new bitmap (the caller deletes it) or null on any failure.

// RGBA32, alignment 1, bottom row first (as OpenGL takes it).
Bitmap* decodePicture(InputStream& in, const char* fileName);
// GRAY8, alignment 1, bottom row first.
Bitmap* decodeGrayPicture(InputStream& in, const char* fileName);
// The colour picture as RGBA32 with alpha = 255 - the alpha map's gray at the same
// pixel (white transparent, black opaque). The two pictures must have the same size;
// null otherwise (with the reason in lastDecodeError).
Bitmap* decodeCombinedPicture(InputStream& colour, const char* colourName, InputStream& alpha, const char* alphaName);

// Why the last decode on this thread failed ("" after a success).
const char* lastDecodeError();
// Forgets the reason, so that a failure without a decode (a file that cannot be
// opened) is not given an earlier decode's reason.
void clearDecodeError();

}  // namespace vexcode
