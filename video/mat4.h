// A 4 x 4 float matrix in the row-vector convention: a point p becomes p x M, rows 0 to 2 are the
// images of the x, y and z axes and row 3 is the translation. View space looks down -z.
#pragma once

namespace video {

struct Instance;

struct Mat4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};  // row by row

    static void identity(Mat4& matrix);
    // out = b x a: b is applied first, then a. `out` may be `a` or `b`.
    static void multiply(Mat4& out, const Mat4& a, const Mat4& b);

    // Measures of the motion between frames (scene_measures.cpp).
    // The inverse of an affine matrix (3 x 3 part inverted, translation carried back, fourth
    // column 0, 0, 0, 1); false and `out` untouched when |det| of the 3 x 3 part is at most 1e-20.
    static bool invert_affine(const Mat4& in, Mat4& out);
    // The squared distance between the point (x, y, z) carried by `matrix` and the instance's position.
    static float moved_distance2(const Mat4& matrix, float x, float y, float z, const Instance& instance);

    bool operator==(const Mat4&) const = default;
};

}  // namespace video
