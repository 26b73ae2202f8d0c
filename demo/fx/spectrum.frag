// The music as light: Shadertoy's form, with the music in iChannel0 (row 0 of the
// 512 x 2 texture is the spectrum, row 1 the waveform). Bars rise with the spectrum's
// low half, the waveform runs across as a bright line, and the tint follows the
// chords (keyed in the description).
#include "lib/palette.glsl"

uniform vec3 tint;   // colour, default 0.55 0.75 1
uniform int bars;    // range 8 128, default 48
uniform float glow;  // range 0 2, default 1

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    float column = floor(uv.x * float(bars)) / float(bars);
    // The lower half of the spectrum holds everything the music plays, most of it in
    // its first bins: the columns spread them out.
    float level = texture(iChannel0, vec2(column * column * 0.5 + 0.5 / 512.0, 0.25)).x;
    float bar = step(uv.y, level * 0.9) * smoothstep(0.0, 0.02, fract(uv.x * float(bars)));
    float wave = texture(iChannel0, vec2(uv.x, 0.75)).x;
    float line = smoothstep(0.012, 0.0, abs(uv.y - wave));
    vec3 colour = bar * mix(tint, palette(column + iTime * 0.05), 0.4) * (0.35 + 0.65 * uv.y);
    colour += line * glow * vec3(1.0, 0.95, 0.8);
    fragColor = vec4(colour, 1.0);
}
