#version 450
// A background quad: the darkening under the fog or the fog layer, with the spotlight's
// ellipse tinting it. Clears both translucent planes where it lies.

layout(std140, set = 3, binding = 0) uniform type_Fog {
    vec4 colour;
    vec4 spot;     // rgb; w > 0 adds the ellipse
    vec4 ellipse;  // spot x, y, w, h in screen pixels
    vec4 map;      // gx, xscale, yscale, 0
};

layout(location = 0) out vec4 base;
layout(location = 1) out vec4 translucent1;
layout(location = 2) out vec4 translucent2;

void main() {
    vec3 rgb = colour.rgb;
    if (spot.w > 0.0) {
        const float a = ((gl_FragCoord.x - map.x) / map.y - ellipse.x) / ellipse.z;
        const float b = (gl_FragCoord.y / map.z - ellipse.y) / ellipse.w;
        const float e = 1.0 - (a * a + b * b);
        rgb += spot.rgb * (e > 0.0 ? e : 0.0);  // a spot of no size (NaN) adds nothing
    }
    base = vec4(rgb, colour.a);
    translucent1 = vec4(0.0);
    translucent2 = vec4(0.0);
}
