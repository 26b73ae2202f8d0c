#!/usr/bin/env python3
"""Writes halcyrne.json, the sample demo's description for `velkaram build`.

The description is plain JSON and may be edited by hand; this script is how its many
keys (rings on every beat, colours on every chord) were laid out. It cuts to the
music (music/compose.py): 64 seconds at 120 beats per minute, a chord every two
seconds, a new section every eight.

  0 s   the zoom falls through the JPEG sequence between two breathing frames
  8 s   three screens swing in: the title picture, the glass (RGB+A) and a picture
        of the nested scene
  16 s  rings orbit, pulse on the beat and take the chord's colour
  32 s  the LightWave scene: a checkered cube and a bar bent by its bones
  24 s  the rings over the music's spectrum (a "Shader" effect on the music channel),
        graded by a post-process shader over everything below it
  48 s  the nested scene, shown four times, one more on every beat; the zoom behind
  56 s  the screens again with the title picture over them and the info overlay in
        the corner; everything fades to black in the last four seconds
A glow over everything brightens on each beat.
"""
import json
import math
import sys

TPS = 2048            # ticks per second: tempo 120, beat division 4
BEAT = TPS // 2
CHORD = 4 * BEAT      # two seconds
SECTION = 8 * TPS
LENGTH = 64 * TPS
W, H = 640, 480
COLOURS = [[0.55, 0.75, 1.0, 1.0], [1.0, 0.62, 0.45, 1.0], [1.0, 0.92, 0.6, 1.0], [0.6, 1.0, 0.75, 1.0]]

# File numbers (their order in "files" below).
(PICTURES, TITLE, GLASS, MASK, ZOOM, SCENES, CHECKER, BLANK, LW_SAMPLE, LW_SCREENS, INNER, INNER_PICTURE, WHITE,
 SHADERS, SPECTRUM, GRADE) = range(16)


def seconds(s):
    return int(round(s * TPS))


def param(name, static=None, keys=None, after=None, before=None):
    p = {"name": name}
    if static is not None:
        p["static_value"] = static
    if keys is not None:
        c = {"keys": keys}
        if after:
            c["after_mode"] = after
        if before:
            c["before_mode"] = before
        p["controller"] = c
    return p


def key(t, value, *flags):
    k = {"time": int(t), "value": value}
    if flags:
        k["flags"] = list(flags)
    return k


def effect(class_name, name, on, transform=(), attributes=(), extra=()):
    groups = []
    if transform:
        groups.append({"name": "Transform", "params": list(transform)})
    if attributes:
        groups.append({"name": "Attributes", "params": list(attributes)})
    groups.extend(extra)
    e = {"class_name": class_name, "name": name, "segment": {"keys": list(on)}}
    if groups:
        e["groups"] = groups
    return e


def layer(name, on, effects, offset=0):
    seg = {"keys": list(on)}
    if offset:
        seg["offset"] = offset
    return {"name": name, "segment": seg, "effects": effects}


def chord_colours(start, count, flags=("hold",)):
    return [key(start + c * CHORD, COLOURS[c % 4], *flags) for c in range(count)]


def rings(count, radius, centre, start, end, size):
    """Rings on a circle, one revolution per eight seconds, each larger on the beat."""
    out = []
    for r in range(count):
        phase = 2 * math.pi * r / count
        position = []
        for b in range(17):
            a = phase + 2 * math.pi * b / 16
            rr = radius * (1.0 + 0.2 * math.sin(a * 2 + r))
            position.append(key(b * BEAT, [round(centre[0] + rr * math.cos(a), 2), round(centre[1] + rr * math.sin(a), 2)]))
        out.append(effect(
            "Box effect", "ring %d" % (r + 1), [start + r * BEAT // 2, end],
            transform=[param("Position", keys=position, after="repeat")],
            attributes=[
                param("Size", keys=[key(0, [size, size]), key(BEAT // 2, [size * 0.6, size * 0.6]), key(BEAT, [size, size])],
                      after="repeat"),
                param("Colour", keys=chord_colours(0, 4) + [key(4 * CHORD, COLOURS[0], "hold")], after="repeat"),
                param("Style", 2),
            ]))
    return out


def frames():
    out = []
    for f in range(2):
        big, small = (1.25, 0.55) if f == 0 else (0.55, 1.25)
        out.append(effect(
            "Box effect", "frame %d" % (f + 1), [0, LENGTH],
            transform=[param("Position", [W / 2, H / 2]),
                       param("Scale", keys=[key(0, [small, small]), key(CHORD, [big, big]), key(2 * CHORD, [small, small])],
                             after="repeat")],
            attributes=[
                param("Size", [400.0, 300.0]),
                param("Style", 1 - f),
                param("Colour", keys=[key(0, [0.3, 0.25, 0.6, 1.0]), key(LENGTH - 2 * SECTION, [0.5, 0.4, 0.9, 1.0]),
                                      key(LENGTH, [0.05, 0.04, 0.1, 1.0])]),
            ]))
    return out


def lightwave_player(name, scene_file, on, scale, textures=None):
    extra = []
    if textures:
        extra.append({"name": "Textures", "params": [param("ID=%d" % i, {"file": f}) for i, f in enumerate(textures)]})
    return effect(
        "LW 3D Player", name, on,
        transform=[param("Position", [W / 2, H / 2]), param("Scale", [scale, scale])],
        # Only depth is cleared: what was drawn before shows around the scene.
        attributes=[param("Clear", 1), param("Scene", {"file": scene_file})],
        extra=extra)


def zoom(on, start):
    return effect(
        "Image-zoom effect", "zoom", on,
        transform=[param("Position", [W / 2, H / 2]), param("Scale", [1.8, 1.8])],
        attributes=[
            param("File", {"file": ZOOM}),
            param("Mode", 1),
            # One picture per beat, a turn every chord.
            param("Zoom", keys=[key(start, 0.0, "linear"), key(start + SECTION, 16.0, "linear")]),
            param("Rotate", keys=[key(start, 0.0, "linear"), key(start + SECTION, 360.0, "linear")]),
            param("Color", keys=[key(start, [0, 0, 0, 1.0]), key(start + CHORD, [1, 1, 1, 1.0])]),
        ])


def inner_scene():
    """A small scene of its own: circles chasing round a crossed box, four seconds long.

    A nested scene's clock wraps into (0, length]: at every whole multiple of the length
    the child is at its length itself, not at 0. Its layers and effects therefore run
    one tick past the length (segments are half-open), or those frames would be blank.
    """
    inner_end = 2 * CHORD + 1
    effects = rings(3, 70, (160, 120), 0, inner_end, 40)
    effects.append(effect(
        "Box effect", "core", [0, inner_end],
        transform=[param("Position", [160.0, 120.0])],
        attributes=[param("Style", 1),
                    param("Size", keys=[key(0, [90.0, 90.0]), key(BEAT, [50.0, 50.0]), key(2 * BEAT, [90.0, 90.0])],
                          after="repeat"),
                    param("Colour", [1.0, 0.9, 0.7, 1.0])]))
    return {"name": "Inner", "length": 2 * CHORD, "width": 320, "height": 240,
            "background": [0.08, 0.16, 0.2, 1.0],
            "layers": [layer("circles", [0, inner_end], effects)]}


def nested(start):
    out = []
    places = [(160, 120), (480, 120), (480, 360), (160, 360)]
    for i, (x, y) in enumerate(places):
        out.append(effect(
            "Scene Effect", "inner %d" % (i + 1), [start + i * BEAT, start + SECTION],
            transform=[param("Position", [float(x), float(y)]),
                       param("Scale", keys=[key(start + i * BEAT, [0.2, 0.2]), key(start + i * BEAT + BEAT // 2, [0.9, 0.9])])],
            attributes=[param("Scene", {"file": INNER, "time_offset": i * BEAT})]))
    return out


def glow():
    return effect(
        "Glow effect", "glow", [0, LENGTH],
        transform=[param("Position", [W / 2, H / 2]), param("Scale", [W / 100, H / 100])],
        attributes=[
            param("Threshold", 0.7),
            param("Kernel", 6),
            param("Size", 1.5),
            param("Density", keys=[key(0, 0.8, "linear"), key(BEAT // 2, 0.2, "linear"), key(BEAT, 0.8, "linear")],
                  after="repeat"),
        ])


def picture(name, on, file, position, attributes=(), transform=()):
    """The picture plugin's "Picture" effect."""
    return effect("Picture", name, on, transform=[param("Position", position)] + list(transform),
                  attributes=[param("Picture", {"file": file})] + list(attributes))


def shader(name, on, file, channels=(), uniforms=()):
    """The shader plugin's "Shader" effect over the whole layout."""
    extra = []
    if channels:
        extra.append({"name": "Channels", "params": list(channels)})
    if uniforms:
        extra.append({"name": "Uniforms", "params": list(uniforms)})
    return effect("Shader", name, on, attributes=[param("Shader", {"file": file})], extra=extra)


def spectrum(start, end):
    """The music's spectrum and waveform behind the rings, tinted with the chords."""
    return shader("spectrum", [start, end], SPECTRUM, channels=[param("Channel 0", "Music")],
                  uniforms=[param("tint", keys=chord_colours(start, (end - start) // CHORD)),
                            param("glow", keys=[key(0, 1.4, "linear"), key(BEAT // 2, 0.6, "linear"),
                                                key(BEAT, 1.4, "linear")], after="repeat")])


def grade(start, end):
    """A post-process over everything below it, fading in over a chord and out again."""
    return shader("grade", [start, end], GRADE, channels=[param("Channel 0", "Frame below")],
                  uniforms=[param("strength", keys=[key(start, 0.0, "linear"), key(start + CHORD, 1.0, "linear"),
                                                    key(end - CHORD, 1.0, "linear"), key(end, 0.0, "linear")])])


def title(start):
    """The title picture above the screens in the last section: it turns in, fading up,
    on the first chord."""
    return picture(
        "title", [start, LENGTH], TITLE, [W / 2, H - 72],
        transform=[param("Scale", keys=[key(start, [0.1, 0.1]), key(start + CHORD, [0.45, 0.45])]),
                   param("Rotation", keys=[key(start, -90.0), key(start + CHORD, 0.0)])],
        attributes=[param("Opacity", keys=[key(start, 0.0, "linear"), key(start + CHORD, 0.9, "linear")])])


def fade_out(start):
    """Black over the whole layout, from clear to opaque: the demo's end."""
    return picture(
        "fade", [start, LENGTH], WHITE, [W / 2, H / 2],
        attributes=[param("Size", [float(W), float(H)]), param("Colour", [0.0, 0.0, 0.0, 1.0]),
                    param("Opacity", keys=[key(start, 0.0, "linear"), key(LENGTH, 1.0, "linear")])])


def description():
    s = SECTION
    # The first layer is drawn last, over all the others.
    layers = [
        layer("Fade", [LENGTH - 2 * CHORD, LENGTH], [fade_out(LENGTH - 2 * CHORD)]),
        # The overlay's box is 150 x 42 around its position: in the lower left corner,
        # all on screen (text whose start lies off screen is not drawn at all).
        layer("Info", [7 * s, LENGTH], [effect("Info", "info", [7 * s, LENGTH], transform=[param("Position", [87.0, 29.0])])]),
        layer("Title", [7 * s, LENGTH], [title(7 * s)]),
        layer("Glow", [0, LENGTH], [glow()]),
        layer("Grade", [3 * s, 4 * s], [grade(3 * s, 4 * s)]),
        layer("Rings", [2 * s, 6 * s, 7 * s, LENGTH], rings(8, 150, (W / 2, H / 2), 2 * s, LENGTH, 72)),
        layer("Spectrum", [3 * s, 4 * s], [spectrum(3 * s, 4 * s)]),
        layer("Nested", [6 * s, 7 * s], nested(6 * s)),
        # The layer's own time starts at 32 s: the scene's frame 0 plays there.
        layer("LightWave", [0, 2 * s], [lightwave_player("cube and bar", LW_SAMPLE, [0, 2 * s], 0.6)], offset=4 * s),
        layer("Screens", [0, s, 6 * s, 7 * s],
              [lightwave_player("screens", LW_SCREENS, [0, 7 * s], 1.0, [TITLE, GLASS, INNER_PICTURE])], offset=s),
        layer("Zoom", [0, s, 6 * s, 7 * s], [zoom([0, s], 0), zoom([6 * s, 7 * s], 6 * s)]),
        layer("Frame", [0, LENGTH], frames()),
    ]
    return {
        "format_version": 1,
        "files": [
            {"folder": True, "name": "pictures"},
            {"parent": PICTURES, "item": {"class_name": "Image", "file": "pics/title.png"}},
            {"parent": PICTURES, "item": {"class_name": "RGB+A image", "file": "pics/glass.png",
                                          "alpha_map": "pics/glass_alpha.png"}},
            {"parent": PICTURES, "item": {"class_name": "Gray RAM image", "file": "pics/mask.png"}},
            {"parent": PICTURES, "item": {"class_name": "Image-zoom", "file": "pics/zoom0001.jpg"}},
            {"folder": True, "name": "scenes"},
            # The scenes' own pictures come first: importing a scene then finds them in
            # the list instead of adding them itself.
            {"parent": SCENES, "item": {"class_name": "Image", "file": "lightwave/checker.tga"}},
            {"parent": SCENES, "item": {"class_name": "Image", "file": "lightwave/blank.tga"}},
            {"parent": SCENES, "item": {"class_name": "LW 3D Scene", "file": "lightwave/sample.lws"}},
            {"parent": SCENES, "item": {"class_name": "LW 3D Scene", "file": "lightwave/screens.lws"}},
            {"parent": SCENES, "item": {"class_name": "Scene", "name": "Inner", "scene": inner_scene()}},
            {"parent": SCENES, "item": {"class_name": "Scene to Image", "name": "Inner picture", "scene_file": INNER}},
            {"parent": PICTURES, "item": {"class_name": "Image", "file": "pics/white.png"}},
            {"folder": True, "name": "shaders"},
            {"parent": SHADERS, "item": {"class_name": "GLSL shader", "file": "fx/spectrum.frag"}},
            {"parent": SHADERS, "item": {"class_name": "GLSL shader", "file": "fx/grade.frag"}},
        ],
        "scene": {
            "name": "Halcyrne",
            "length": LENGTH,
            "width": W, "height": H,
            "tempo": 120, "beat_division": 4,
            "background": [0.04, 0.03, 0.12, 1.0],
            # Where each part starts (the table at the top).
            "markers": [{"time": t * s, "name": n} for t, n in
                        [(0, "zoom"), (1, "screens"), (2, "rings"), (3, "shaders"), (4, "lightwave"), (6, "nested"),
                         (7, "outro")]],
            "layers": layers,
        },
        "music": "music/halcyrne.ogg",
        "devices": [{"class_name": "OpenGL Device Driver"}],
    }


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "halcyrne.json"
    with open(out, "w") as f:
        json.dump(description(), f, indent=1)
        f.write("\n")
