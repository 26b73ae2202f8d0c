#include "DemoAssets.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "helpers/LwoWriter.h"
#include "helpers/LwsWriter.h"
#include "image/PictureEncoders.h"

namespace demo_assets {
namespace {

struct Rgb {
    float r, g, b, a;
};

// The chord colours of the music: Am, F, C, G.
const Rgb kChordColours[4] = {
    {0.55f, 0.75f, 1.0f, 1}, {1.0f, 0.62f, 0.45f, 1}, {1.0f, 0.92f, 0.6f, 1}, {0.6f, 1.0f, 0.75f, 1}};

// An uncompressed 24-bit TGA, rows from the bottom: a checker of the chord colours.
std::string checker_tga(int side) {
    std::string t(18, '\0');
    t[2] = 2;
    t[12] = char(side & 0xFF);
    t[13] = char(side >> 8);
    t[14] = char(side & 0xFF);
    t[15] = char(side >> 8);
    t[16] = 24;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const Rgb& c = kChordColours[((x * 4 / side) + (y * 4 / side)) % 4];
            const bool dark = ((x * 8 / side) + (y * 8 / side)) % 2 == 1;
            const float k = dark ? 0.35f : 1.0f;
            t += char(int(c.b * k * 255));
            t += char(int(c.g * k * 255));
            t += char(int(c.r * k * 255));
        }
    return t;
}

// A bar of `segments` boxes along y from 0 to `height`. Two weight maps share its
// points between two bones: "base" holds the foot still, "bend" takes the top along.
// (A single bone would carry the whole bar: the weights of each point are scaled to
// add up to one across the bones.)
testing_helpers::LwoModel bar(int segments, float height, float half) {
    testing_helpers::LwoModel m;
    for (int s = 0; s <= segments; ++s) {
        const float y = height * float(s) / float(segments);
        for (int c = 0; c < 4; ++c) m.points.push_back({c & 1 ? half : -half, y, c & 2 ? half : -half});
    }
    // The four sides of each box, corners clockwise seen from outside as LightWave has them.
    const int sides[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
    for (int s = 0; s < segments; ++s)
        for (const auto& side : sides) {
            const uint32_t a = uint32_t(s * 4 + side[0]), b = uint32_t(s * 4 + side[1]);
            m.add_polygon({a, a + 4, b + 4, b});
        }
    std::vector<float> bend, base;
    for (size_t p = 0; p < m.points.size(); ++p) {
        const float t = m.points[p][1] / height;
        bend.push_back(t * t);
        base.push_back(1.0f - t * t);
    }
    m.weight_maps.push_back({"bend", bend});
    m.weight_maps.push_back({"base", base});
    m.surfaces[0].name = "Bar";
    m.surfaces[0].color[0] = 1.0f;
    m.surfaces[0].color[1] = 0.85f;
    m.surfaces[0].color[2] = 0.5f;
    m.surfaces[0].specular = 0.4f;
    m.surfaces[0].smoothing_degrees = 60.0f;
    return m;
}


uint8_t byte_of(float v) { return uint8_t(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); }

std::string as_string(const pictures::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A PNG of `channels` 1 (gray) or 3 (RGB) from a function of the pixel's place in
// [-1, 1] squared that answers the colour.
template <typename Shade>
std::string png(int side, int channels, Shade shade) {
    pictures::PngSpec spec;
    spec.width = spec.height = side;
    spec.colourType = channels == 1 ? 0 : 2;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const Rgb c = shade(2.0f * (float(x) + 0.5f) / float(side) - 1.0f, 2.0f * (float(y) + 0.5f) / float(side) - 1.0f);
            spec.rows.push_back(byte_of(c.r));
            if (channels == 3) {
                spec.rows.push_back(byte_of(c.g));
                spec.rows.push_back(byte_of(c.b));
            }
        }
    return as_string(pictures::encodePng(spec));
}

Rgb mix(const Rgb& a, const Rgb& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}

}  // namespace

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
        std::exit(1);
    }
}

// The LightWave scene of the second half: eight seconds (frames 0 to 240 at 30 fps).
void write_lightwave(const std::filesystem::path& folder, const std::string& prefix) {
    std::filesystem::create_directories(folder);
    write_file(folder / "checker.tga", checker_tga(64));

    testing_helpers::LwoModel cube = testing_helpers::make_cube_model(1.0f);
    cube.surfaces[0].name = "Checker";
    cube.surfaces[0].color[0] = cube.surfaces[0].color[1] = cube.surfaces[0].color[2] = 1.0f;
    cube.surfaces[0].luminosity = 0.25f;
    cube.surfaces[0].color_clip = 1;
    cube.clips = {prefix + "checker.tga"};
    write_file(folder / "cube.lwo", cube.bytes());
    write_file(folder / "bar.lwo", bar(8, 4.0f, 0.3f).bytes());

    using W = testing_helpers::LwsWriter;
    W s;
    s.frames(0, 240, 30);
    s.backdrop_color[0] = 0.04f;
    s.backdrop_color[1] = 0.03f;
    s.backdrop_color[2] = 0.12f;
    s.ambient_intensity = 0.3f;
    // The cube crosses from left to right, turning, and bobs on every other beat.
    W::Item& c = s.object(prefix + "cube.lwo");
    c.key(W::kPosX, 0, -4).key(W::kPosX, 8, 4);
    c.key(W::kHeading, 0, 0).key(W::kHeading, 8, 6.2832f).key(W::kPitch, 0, 0.4f).key(W::kPitch, 8, -0.4f);
    for (int beat = 0; beat <= 8; ++beat) c.key(W::kPosY, float(beat), beat % 2 ? 1.2f : 0.6f, 0);
    // The bar stands behind, bent one way and the other by its bones with the chords.
    W::Item& b = s.object(prefix + "bar.lwo").at(0, -2.5f, 2.5f);
    // Bones deform the object they belong to: their parent. The base bone stands
    // still; the other leans.
    W::Item& base = s.bone("Base").parent_to(b);
    base.rest_length = 4.0f;
    base.weight_map = "base";
    base.rest_direction_degrees[0] = 90.0f;
    base.rest_direction_degrees[1] = -90.0f;
    base.rotate_degrees(90, -90, 0);
    W::Item& bone = s.bone("Bend").parent_to(b);
    bone.rest_length = 4.0f;
    bone.weight_map = "bend";
    // Pointing up the bar (heading 90, pitch -90); a pitch 30 degrees either side of
    // that leans it left or right.
    bone.rest_direction_degrees[0] = 90.0f;
    bone.rest_direction_degrees[1] = -90.0f;
    bone.rotate_degrees(90, -90, 0);
    for (int chord = 0; chord <= 4; ++chord)
        bone.key(W::kPitch, float(chord) * 2, W::radians(chord % 2 ? -60.0f : -120.0f), 0);
    W::Item& sun = s.light("Sun").rotate_degrees(30, 35, 0);
    sun.light_type = 0;
    sun.intensity = 1.1f;
    W::Item& camera = s.camera("Camera").at(0, 1.5f, -9).rotate_degrees(0, 8, 0);
    camera.width = 640;
    camera.height = 480;
    write_file(folder / "sample.lws", s.str());
}


// Three screens for pictures: quads whose surfaces take their texture from the
// player's "Textures" parameters 0, 1 and 2 (the TEXID option), so the demo decides
// what they show. "blank.tga" is only what they show without one.
void write_screens(const std::filesystem::path& folder, const std::string& prefix) {
    std::filesystem::create_directories(folder);
    write_file(folder / "blank.tga", checker_tga(8));
    using W = testing_helpers::LwsWriter;
    W s;
    s.frames(0, 240, 30);
    s.backdrop_color[0] = 0.04f;
    s.backdrop_color[1] = 0.03f;
    s.backdrop_color[2] = 0.12f;
    s.ambient_intensity = 1.0f;
    for (int i = 0; i < 3; ++i) {
        testing_helpers::LwoModel quad = testing_helpers::make_quad_model(1.0f);
        quad.surfaces[0].name = "Screen" + std::to_string(i);
        quad.surfaces[0].comment = "TEXID=" + std::to_string(i);
        quad.surfaces[0].color[0] = quad.surfaces[0].color[1] = quad.surfaces[0].color[2] = 1.0f;
        quad.surfaces[0].luminosity = 1.0f;
        quad.surfaces[0].diffuse = 0.0f;
        quad.surfaces[0].double_sided = true;
        quad.surfaces[0].color_clip = 1;
        quad.clips = {prefix + "blank.tga"};
        const std::string name = "screen" + std::to_string(i) + ".lwo";
        write_file(folder / name, quad.bytes());
        // Each screen swings in from below on its own beat, turns once and settles.
        const float x = (float(i) - 1.0f) * 2.3f;
        W::Item& item = s.object(prefix + name);
        item.key(W::kPosX, 0, x).key(W::kPosY, 0, -4.0f).key(W::kPosY, 0.5f * float(i + 1), 0.0f);
        item.key(W::kPosY, 7.5f, 0.0f).key(W::kPosY, 8.0f, 4.0f);
        item.key(W::kHeading, 0, 0).key(W::kHeading, 2.0f + float(i), 6.2832f).key(W::kHeading, 8.0f, 6.2832f);
        item.key(W::kBank, 0, 0.3f * (float(i) - 1.0f)).key(W::kBank, 4.0f, 0.0f);
    }
    W::Item& camera = s.camera("Camera").at(0, 0, -6);
    camera.width = 640;
    camera.height = 480;
    camera.key(W::kPosZ, 0, -10).key(W::kPosZ, 8, -8);
    write_file(folder / "screens.lws", s.str());
}

void write_pictures(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    // The title card: a sun of the chord colours setting behind bands.
    write_file(folder / "title.png", png(256, 3, [](float x, float y) {
        const float r = std::sqrt(x * x + y * y);
        const Rgb sky = mix(kChordColours[0], kChordColours[1], (y + 1) / 2);
        const Rgb sun = mix(kChordColours[2], Rgb{1, 1, 1, 1}, std::fmax(0.0f, 1 - r * 2));
        const bool band = y > 0.1f && int((y + 1) * 12) % 2 == 0;
        Rgb c = r < 0.45f && !band ? sun : sky;
        const float vignette = 1.0f - 0.5f * r * r;
        return Rgb{c.r * vignette, c.g * vignette, c.b * vignette, 1};
    }));
    // Glass: stripes behind a round window; the alpha map (white transparent, black
    // opaque) makes the window clear towards its middle.
    write_file(folder / "glass.png", png(128, 3, [](float x, float y) {
        return kChordColours[int((x + y + 2) * 3) % 4];
    }));
    write_file(folder / "glass_alpha.png", png(128, 1, [](float x, float y) {
        const float r = std::sqrt(x * x + y * y);
        const float a = r > 0.95f ? 1.0f : r * r;
        return Rgb{a, a, a, 1};
    }));
    // Plain white, which a tint makes any colour: the fade at the end is it in black.
    write_file(folder / "white.png", png(4, 3, [](float, float) { return Rgb{1, 1, 1, 1}; }));
    // A gray mask: soft concentric rings.
    write_file(folder / "mask.png", png(128, 1, [](float x, float y) {
        const float r = std::sqrt(x * x + y * y);
        const float v = r > 1 ? 0.0f : 0.5f + 0.5f * std::cos(r * 18.0f);
        return Rgb{v, v, v, 1};
    }));
    // The zoom sequence: a spiral turning a little further in each picture.
    for (int frame = 0; frame < kZoomFrames; ++frame) {
        const int side = 256;
        pictures::Bytes rgb;
        rgb.reserve(size_t(side) * side * 3);
        const float turn = float(frame) / kZoomFrames * 6.2831853f / 6;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const float fx = 2.0f * float(x) / side - 1, fy = 2.0f * float(y) / side - 1;
                const float r = std::sqrt(fx * fx + fy * fy) + 1e-4f;
                const float a = std::atan2(fy, fx);
                const float arms = 0.5f + 0.5f * std::sin(6 * (a + turn) + 10 * std::log(r));
                const Rgb c = mix(kChordColours[frame * 4 / kZoomFrames], kChordColours[(frame * 4 / kZoomFrames + 1) % 4], arms);
                const float k = 0.25f + 0.75f * arms;
                rgb.push_back(byte_of(c.r * k));
                rgb.push_back(byte_of(c.g * k));
                rgb.push_back(byte_of(c.b * k));
            }
        char name[32];
        std::snprintf(name, sizeof name, "zoom%04d.jpg", frame + 1);
        write_file(folder / name, as_string(pictures::encodeJpeg(side, side, 3, rgb, 90)));
    }
}

}  // namespace demo_assets
