/*
 * Implements `velkaram image`. run_image_command sorts the arguments and passes them to run_info
 * or run_convert, and both load pictures through read_picture into a PictureInfo. run_info reads
 * every file first and only then reports, either as JSON on stdout or as text lines split between
 * stdout and stderr. run_convert checks the pixel format name and the output codec before it
 * touches the input. It then converts the bitmap and writes it through an OutputFile, which is
 * committed only when the codec's write succeeded.
 */
#include "velkaram/ImageCommand.h"
#include "velkaram/ToolCommand.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image/Bitmap.h"
#include "image/BitmapCodec.h"
#include "support/FileInputStream.h"
#include "support/FileOutputStream.h"
#include "support/OutputFile.h"
#include "support/RuntimeException.h"
#include "velkaram/JsonWriter.h"

namespace velkaram {

namespace {

const char kUsage[] =
    "Usage: velkaram image info FILE... [--json]\n"
    "       velkaram image convert IN OUT [--format NAME]\n"
    "\n"
    "Reads pictures with the player's own codecs, chosen by the file name's extension\n"
    "as the image importers choose them: JPEG (.jpg, .jpeg, .jfif), PNG (.png), TGA\n"
    "(.tga) and PCX (.pcx).\n"
    "\n"
    "info     prints, for each file, the codec, the size, the pixel format of the\n"
    "         decoded picture with its bits per pixel, and whether it has a palette and\n"
    "         an alpha channel. A file the codec refuses is reported with the codec's\n"
    "         message (\"Stream read error!\", \"Bad data type!\", ...); the others are\n"
    "         still shown.\n"
    "convert  reads IN and writes OUT, which must be named .tga or .pcx. With --format\n"
    "         the picture is first converted to that pixel format: INDEXED8, GRAY8,\n"
    "         RGB555, RGB24, BGR24, RGBA32 or BGRA32. The writer then stores what its\n"
    "         format holds: TGA keeps INDEXED8, RGB555, BGR24 and BGRA32 (GRAY8 goes\n"
    "         through a gray palette, the rest through BGRA32); PCX keeps INDEXED8 and\n"
    "         RGB24 (GRAY8 through a gray palette, the rest through RGB24, so alpha is\n"
    "         dropped). OUT is written whole or not at all.\n"
    "\n"
    "Options:\n"
    "  --json         info: print JSON (format: docs/velkaram-image.md)\n"
    "  --format NAME  convert: the pixel format to convert to before writing\n"
    "  --help         show this text\n"
    "\n"
    "Exit codes: 0 every picture was read (and written), 1 one could not be, 2 usage.\n";

// Indexed by the bitmap's pixel format value, and run_convert scans it up to BGRA32, so its order
// must follow the format values with BGRA32 last.
const char* const kFormatNames[] = {"INDEXED8", "GRAY8", "RGB555", "RGB24", "BGR24", "RGBA32", "BGRA32"};
// Indexed by codec id. The empty first entry stands for "no codec", which read_picture rejects
// before any name is looked up.
const char* const kCodecNames[] = {"", "JPEG", "PNG", "TGA", "PCX"};

// Local overload that supplies the command word, so the calls below pass only the message.
int usage_error(const char* message) { return velkaram::usage_error("image", message); }

// One file's result. codec stays 0 when the name picked none, and file_size stays -1 until the
// file is opened. bitmap and the reported fields are meaningful only when ok is true; otherwise
// error holds the reason.
struct PictureInfo {
    std::string path;
    bool ok = false;
    std::string error;
    int codec = 0;
    long long file_size = -1;
    vexcode::Bitmap bitmap;
};

// Reads the picture; false with the reason in info.error.
bool read_picture(const char* path, PictureInfo& info) {
    info.path = path;
    // The codec is chosen from the extension alone, before the file is opened, so a missing file
    // with an unknown extension is reported as having no codec.
    info.codec = vexcode::codecIdForFileName(path);
    if (info.codec == vexcode::kCodecNone) {
        info.error = "no codec for this file name (jpg, jpeg, jfif, png, tga, pcx)";
        return false;
    }
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        // errno still comes from fopen here, since nothing runs between the failed call and this
        // line.
        info.error = std::strerror(errno);
        return false;
    }
    vexcode::FileInputStream in(file);
    // Taken before decoding and kept even when the decode fails, but only a picture that was read
    // reports it, and only in JSON.
    info.file_size = in.size();
    if (!vexcode::readBitmapWithCodec(info.bitmap, in, info.codec)) {
        // The codec keeps only its last message, so it is copied at once.
        info.error = vexcode::lastCodecError();
        return false;
    }
    info.ok = true;
    return true;
}

bool has_alpha(int format) { return format == vexcode::RGBA32 || format == vexcode::BGRA32; }

int run_info(const std::vector<const char*>& files, bool json) {
    std::vector<PictureInfo> infos(files.size());
    bool all_ok = true;
    // `&=` rather than `&&`, so every file is read even after one fails; any failure still makes
    // the exit code 1.
    for (size_t i = 0; i < files.size(); ++i) all_ok &= read_picture(files[i], infos[i]);

    if (json) {
        JsonWriter w;
        w.begin_object();
        w.key("format_version").integer(1);
        w.key("files").begin_array();
        for (const PictureInfo& p : infos) {
            w.begin_object(true);
            w.key("path").string(p.path);
            w.key("ok").boolean(p.ok);
            // A file whose name picked no codec gets "codec": null instead of the empty name.
            if (p.codec) {
                w.key("codec").string(kCodecNames[p.codec]);
            } else {
                w.key("codec").null();
            }
            if (p.ok) {
                w.key("file_size").integer(p.file_size);
                w.key("width").integer(p.bitmap.width());
                w.key("height").integer(p.bitmap.height());
                w.key("pixel_format").string(kFormatNames[p.bitmap.format()]);
                w.key("bits_per_pixel").integer(p.bitmap.bitsPerPixel());
                w.key("palette").boolean(p.bitmap.palette() != nullptr);
                w.key("alpha").boolean(has_alpha(p.bitmap.format()));
            } else {
                w.key("error").string(p.error);
            }
            w.end_object();
        }
        w.end_array();
        w.end_object();
        std::fputs(w.text().c_str(), stdout);
    } else {
        for (const PictureInfo& p : infos) {
            if (p.ok) {
                // For example "a.png: PNG, 64 x 32, RGBA32 (32 bits per pixel), alpha".
                std::printf("%s: %s, %d x %d, %s (%d bits per pixel)%s%s\n", p.path.c_str(), kCodecNames[p.codec],
                            p.bitmap.width(), p.bitmap.height(), kFormatNames[p.bitmap.format()],
                            p.bitmap.bitsPerPixel(), p.bitmap.palette() ? ", palette" : "",
                            has_alpha(p.bitmap.format()) ? ", alpha" : "");
            } else {
                // Failures go to stderr. The codec name and ": " are left out when the name chose
                // no codec, as in "x.bmp: no codec for this file name (...)".
                std::fprintf(stderr, "%s: %s%s%s\n", p.path.c_str(), p.codec ? kCodecNames[p.codec] : "",
                             p.codec ? ": " : "", p.error.c_str());
            }
        }
    }
    return all_ok ? 0 : 1;
}

int run_convert(const char* in_path, const char* out_path, const char* format_name) {
    // -1 keeps the decoded pixel format. The comparison ignores case, so "bgr24" selects BGR24.
    int format = -1;
    if (format_name) {
        for (int f = 0; f <= vexcode::BGRA32; ++f)
            if (!strcasecmp(format_name, kFormatNames[f])) format = f;
        if (format < 0) return usage_error((std::string("unknown pixel format \"") + format_name + "\"").c_str());
    }
    // The writer is checked before the input is read, so a bad OUT name is a usage error even when
    // IN is unreadable.
    const int out_codec = vexcode::codecIdForFileName(out_path);
    vexcode::BitmapCodec* writer = vexcode::codecForId(out_codec);
    if (!writer || !writer->canWrite()) return usage_error("OUT must be named .tga or .pcx");

    PictureInfo info;
    if (!read_picture(in_path, info)) {
        std::fprintf(stderr, "%s: %s\n", in_path, info.error.c_str());
        return 1;
    }
    if (format >= 0) {
        try {
            info.bitmap.convert(format, 1);
        } catch (const vexcode::RuntimeException& e) {
            std::fprintf(stderr, "%s: %s\n", in_path, e.message());
            return 1;
        }
    }
    // Written beside OUT first, so that a failure leaves no half-written picture.
    vexcode::OutputFile output;
    std::string why;
    if (!output.open(out_path, why) || !output.stream()) {
        // A reason from OutputFile comes first; only without one is the system's errno text used.
        std::fprintf(stderr, "%s: %s\n", out_path, why.empty() ? std::strerror(errno) : why.c_str());
        return 1;
    }
    vexcode::FileOutputStream out(output.stream());
    const bool written = writer->write(info.bitmap, out);
    // Taken right after write, before anything else can set a newer codec message.
    const std::string error = vexcode::lastCodecError();
    // The output file flushes and closes the stream when it commits.
    out.release();
    // Commit is attempted only when write succeeded. Either failure discards the side file and
    // reports the codec's message or the commit's reason.
    if (!written || !output.commit(true, why)) {
        output.discard();
        std::fprintf(stderr, "%s: %s\n", out_path, (!written ? error : why).c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int run_image_command(int argc, char** argv) {
    if (argc < 2) return usage_error("a subcommand is needed (info or convert)");
    const std::string sub = argv[1];
    // help starts true when the subcommand word itself is --help or -h.
    bool json = false, help = sub == "--help" || sub == "-h";
    const char* format = nullptr;
    std::vector<const char*> operands;
    // Help wins wherever it stands, so that it never waits behind another mistake.
    for (ArgReader args(argc - 1, argv + 1); args.next();)
        help |= args.flag("--help") || args.flag("-h");
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    for (ArgReader args(argc - 1, argv + 1); args.next();) {
        const char* a = args.word();
        // --json counts only for info and --format only for convert. Given to the other
        // subcommand, they reach is_option and are refused as unknown options.
        if (args.flag("--json") && sub == "info") {
            json = true;
        } else if (args.option("--format") && sub == "convert") {
            format = args.value();
            if (!format) return usage_error("--format needs a pixel format name");
        } else if (args.is_option()) {
            return usage_error((std::string("unknown option \"") + a + "\"").c_str());
        } else {
            operands.push_back(a);
        }
    }
    // The subcommand is checked only after the options, so an unknown option is reported before an
    // unknown subcommand.
    if (sub == "info") {
        if (operands.empty()) return usage_error("info needs at least one FILE");
        return run_info(operands, json);
    }
    if (sub == "convert") {
        if (operands.size() != 2) return usage_error("convert needs IN and OUT");
        return run_convert(operands[0], operands[1], format);
    }
    return usage_error((std::string("unknown subcommand \"") + sub + "\"").c_str());
}

}  // namespace velkaram
