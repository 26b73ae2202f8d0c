// A post-process over what the layers below drew: glslViewer's form (its own main(),
// u_resolution, u_time and u_tex0, here the frame below). A vignette, a warm grade
// and a slight split of the colours at the edges, as strong as "strength" says.
#ifdef GL_ES
precision mediump float;
#endif

#include "lib/palette.glsl"

uniform vec2 u_resolution;
uniform float u_time;
uniform sampler2D u_tex0;

uniform float strength;  // range 0 1, default 1
uniform vec3 warmth;     // colour, default 1 0.86 0.7

void main() {
    vec2 uv = gl_FragCoord.xy / u_resolution;
    vec2 centred = uv - 0.5;
    float edge = dot(centred, centred);
    vec2 split = centred * edge * 0.04 * strength;
    vec3 below = vec3(texture2D(u_tex0, uv + split).r, texture2D(u_tex0, uv).g, texture2D(u_tex0, uv - split).b);
    float vignette = 1.0 - edge * 1.6 * strength;
    vec3 graded = mix(below, below * warmth * 1.15, strength) * vignette;
    // A faint shimmer of the palette across the picture.
    graded += 0.04 * strength * palette(uv.x + uv.y + u_time * 0.1);
    gl_FragColor = vec4(graded, 1.0);
}
