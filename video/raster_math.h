// Small float helpers of the rasteriser's inner loops, inlined where the library calls would
// not be (the baseline x86-64 target has no rounding instruction, and fminf and fmaxf stay
// calls for their NaN rules).
#pragma once

namespace video::raster_math {

// The smaller and the greater of two floats; a when b is NaN.
inline float lesser(float a, float b) { return b < a ? b : a; }
inline float greater(float a, float b) { return b > a ? b : a; }

// floorf for every float: beyond 2^23 floats are whole, NaN and infinities come back as they
// are, so the conversion to int is only made where it is defined.
inline float floor(float x) {
    if (!(x > -8388608.0f && x < 8388608.0f)) return x;
    const float t = float(int(x));
    return t > x ? t - 1 : t;
}
inline float ceil(float x) { return -floor(-x); }

}  // namespace video::raster_math
