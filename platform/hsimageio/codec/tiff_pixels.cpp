/*
 * Converts TIFF samples between their stored bit patterns and ordinary floats, and transforms rows
 * of samples for the two predictors. The small-float conversions work on the IEEE bit pattern with
 * integer shifts, so rounding is explicit. LogLuv decoding turns a code into luminance and u'v',
 * then passes both through xyzToRgb; encoding multiplies by the matching forward matrix and
 * quantizes. Both matrices are built on first use and stay constant afterwards, and they are the
 * only state kept between calls. Each predictor comes as an apply and an undo function that
 * reverse each other in place, given the same row layout.
 */
#include "tiff_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace hsimageio::codec {

// --- Half floats --------------------------------------------------------------------

float halfToFloat(uint16_t half) {
    const uint32_t sign = uint32_t(half & 0x8000) << 16;
    const uint32_t exponent = (half >> 10) & 0x1f;
    const uint32_t mantissa = half & 0x3ff;
    uint32_t bits;
    if (exponent == 0x1f) {
        bits = sign | 0x7f800000u | mantissa << 13;
    } else if (exponent) {
        // Rebias the exponent from 15 to 127 by adding 112. For 0x3c00 the exponent is 15, which
        // becomes 127, so the result is 1.0.
        bits = sign | (exponent + 112) << 23 | mantissa << 13;
    } else if (mantissa) {
        // A denormal half is a normal float: shift the mantissa up.
        int shift = 0;
        uint32_t m = mantissa;
        while (!(m & 0x400)) {
            m <<= 1;
            ++shift;
        }
        // The shift has made the leading one explicit at bit 10, so it is masked off again. The
        // smallest half, mantissa 1, needs 10 shifts: exponent 113 - 10 = 103, which is 2^-24.
        bits = sign | uint32_t(113 - shift) << 23 | (m & 0x3ff) << 13;
    } else {
        bits = sign;
    }
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Widens without loss, since a float has more exponent and mantissa bits. Bits above the low 24
// are ignored.
float float24ToFloat(uint32_t value) {
    const uint32_t sign = (value & 0x800000u) << 8;
    int32_t exponent = int32_t((value >> 16) & 0x7f);
    uint32_t mantissa = value & 0xffff;
    uint32_t bits;
    if (exponent == 0x7f) {
        bits = sign | 0x7f800000u | (mantissa << 7);  // infinity, NaN
    } else if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {
            // A denormal is a normal float: shift the mantissa up.
            exponent = 1;
            // The exponent may go below zero here, which is why it is signed. Mantissa 1 takes 16
            // shifts and ends at -15; adding the bias difference of 64 gives 49, that is 2^-78,
            // still a normal float.
            while (!(mantissa & 0x10000)) {
                mantissa <<= 1;
                --exponent;
            }
            bits = sign | uint32_t(exponent + 64) << 23 | (mantissa & 0xffff) << 7;
        }
    } else {
        bits = sign | uint32_t(exponent + 64) << 23 | mantissa << 7;
    }
    float result;
    std::memcpy(&result, &bits, 4);
    return result;
}

// Works on the magnitude alone and puts the sign back at the end, so both signs round alike.
uint32_t floatToFloat24(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 8) & 0x800000u;
    const uint32_t magnitude = bits & 0x7fffffff;
    // The quiet bit 0x8000 is forced for a NaN because the payload bits that survive the shift
    // could all be zero, and the result would then read as infinity.
    if (magnitude >= 0x7f800000u)  // infinity, NaN (kept quiet)
        return sign | 0x7f0000u | (magnitude > 0x7f800000u ? 0x8000u | ((magnitude >> 7) & 0xffff) : 0);
    // 0x20800000 is 2^-62, the smallest normal 24-bit float.
    if (magnitude < 0x20800000u) {
        // Denormal or zero: round the shifted mantissa to nearest even.
        if (magnitude < 0x18000000u) return sign;
        // Exponents 48 to 64 reach this point, so the shift lies between 24 and 8 and stays within
        // 32 bits. At exactly 2^-79 the shift is 24, small is 0 and the rest equals halfway, so
        // the tie goes to even and gives zero. If rounding carries 0xffff to 0x10000, that is
        // already the correct pattern of the smallest normal value.
        const uint32_t exponent = magnitude >> 23;
        const uint32_t mantissa = (magnitude & 0x7fffff) | 0x800000;
        const unsigned shift = 72 - exponent;
        uint32_t small = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1);
        const uint32_t halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (small & 1))) ++small;
        return sign | small;
    }
    // Subtracting 64 << 23 rebiases the exponent while exponent and mantissa stay joined, so a
    // rounding carry out of the mantissa moves into the exponent by itself. For 1.0, 0x3f800000
    // becomes 0x1f800000, and the shift by 7 leaves 0x3f0000.
    uint32_t stored = (magnitude - 0x20000000u) >> 7;
    const uint32_t rest = magnitude & 0x7f;
    if (rest > 0x40 || (rest == 0x40 && (stored & 1))) ++stored;
    return sign | std::min<uint32_t>(stored, 0x7f0000u);  // rounds past the largest: infinity
}

// Follows the same steps as floatToFloat24 with the half's field widths, but tests for overflow
// before it rounds.
uint16_t floatToHalf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000);
    const uint32_t magnitude = bits & 0x7fffffff;
    if (magnitude >= 0x7f800000u)  // infinity, NaN (kept quiet)
        return uint16_t(sign | 0x7c00 | (magnitude > 0x7f800000u ? 0x200 | ((magnitude >> 13) & 0x3ff) : 0));
    // 0x477ff000 is 65520, midway between the largest half, 65504, and 65536. The tie goes to the
    // even neighbour, which is infinity. Everything below it fits, so the normal path needs no
    // clamp.
    if (magnitude >= 0x477ff000u) return uint16_t(sign | 0x7c00);  // rounds past the largest half
    if (magnitude < 0x38800000u) {
        // Denormal or zero: round the shifted mantissa to nearest even.
        if (magnitude < 0x33000000u) return sign;
        // The exponent is 102 to 112 here, so the shift is 24 to 14. A carry to 0x400 gives the
        // smallest normal half.
        const uint32_t exponent = magnitude >> 23;
        const uint32_t mantissa = (magnitude & 0x7fffff) | 0x800000;
        const unsigned shift = 126 - exponent;
        uint32_t half = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1);
        const uint32_t halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (half & 1))) ++half;
        return uint16_t(sign | half);
    }
    // Rebiases with exponent and mantissa joined: 1.0 is 0x3f800000, less 0x38000000 is
    // 0x07800000, and shifted by 13 is 0x3c00.
    uint32_t half = (magnitude - 0x38000000u) >> 13;
    const uint32_t rest = magnitude & 0x1fff;
    if (rest > 0x1000 || (rest == 0x1000 && (half & 1))) ++half;
    return uint16_t(sign | half);
}

// --- LogLuv -------------------------------------------------------------------------

namespace {

constexpr double uvScale = 410.0;
// RGB is sRGB's (Rec. 709 primaries, D65 white), as the editor's colours
// are and as other programs' LogLuv files (OpenCV's, pfstools') convert.
constexpr double primaryX[3] = {0.64, 0.30, 0.15}, primaryY[3] = {0.33, 0.60, 0.06};
constexpr double whiteX = 0.3127, whiteY = 0.3290;
// u' v' of the white: the chromaticity of every grey.
constexpr double neutralU = 4.0 * whiteX / (-2.0 * whiteX + 12.0 * whiteY + 3.0);
constexpr double neutralV = 9.0 * whiteY / (-2.0 * whiteX + 12.0 * whiteY + 3.0);

struct Matrix {
    double m[3][3];
};

// Divides the transposed cofactors by the determinant. Taking rows and columns cyclically (modulo
// 3) builds in the alternating signs, so no separate sign is applied. The matrix must not be
// singular, as the determinant is not checked.
Matrix inverse(const Matrix& a) {
    Matrix r{};
    const auto& m = a.m;
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            r.m[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
        }
    return r;
}

// RGB to XYZ from the primaries' and the white point's chromaticities.
Matrix rgbToXyzMatrix() {
    // XYZ of the white point scaled to Y = 1. The loop below does the same for each primary, one
    // per column.
    const double white[3] = {whiteX / whiteY, 1.0, (1.0 - whiteX - whiteY) / whiteY};  // X, Y, Z
    Matrix primaries{};
    for (int c = 0; c < 3; ++c) {
        primaries.m[0][c] = primaryX[c] / primaryY[c];
        primaries.m[1][c] = 1.0;
        primaries.m[2][c] = (1.0 - primaryX[c] - primaryY[c]) / primaryY[c];
    }
    const Matrix inv = inverse(primaries);
    Matrix result{};
    for (int c = 0; c < 3; ++c) {
        // How much of each primary is needed for RGB (1, 1, 1) to add up to exactly this white, so
        // equal R, G and B come out neutral with a luminance equal to their common value.
        const double scale = inv.m[c][0] * white[0] + inv.m[c][1] * white[1] + inv.m[c][2] * white[2];
        for (int r = 0; r < 3; ++r) result.m[r][c] = primaries.m[r][c] * scale;
    }
    return result;
}

// A function-local static is initialized once even when several threads arrive together, so
// conversions can run in parallel.
const Matrix& toXyz() {
    static const Matrix matrix = rgbToXyzMatrix();
    return matrix;
}

const Matrix& toRgb() {
    static const Matrix matrix = inverse(toXyz());
    return matrix;
}

// Turns u'v' into xy chromaticity, scales it to the luminance and applies the matrix. The result
// is not clamped: colours outside the sRGB gamut give negative components. v must not be zero,
// since y is a divisor; the callers pass cell or step centres, which are above zero.
void xyzToRgb(double luminance, double u, double v, float rgb[3]) {
    if (luminance == 0) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    const double s = 1.0 / (6.0 * u - 16.0 * v + 12.0);
    const double x = 9.0 * u * s, y = 4.0 * v * s;
    const double xyz[3] = {x / y * luminance, luminance, (1.0 - x - y) / y * luminance};
    const Matrix& m = toRgb();
    for (int c = 0; c < 3; ++c) rgb[c] = float(m.m[c][0] * xyz[0] + m.m[c][1] * xyz[1] + m.m[c][2] * xyz[2]);
}

// The u'v' cells of the 24-bit encoding: rows of constant v' from
// cellVStart in steps of cellSize, each with the u' where it starts, its
// number of cells and the index of its first cell.
constexpr double cellSize = 0.0035;
constexpr double cellVStart = 0.016940;
// The rows must stay sorted by `first`, because logLuv24ToRgb searches them by halving. Each
// `first` is the sum of the cell counts before it: 4, then 4 + 6 = 10.
struct CellRow {
    double uStart;
    int cells;
    int first;
};
constexpr CellRow cellRows[] = {
    {0.247663, 4, 0}, {0.243779, 6, 4}, {0.241684, 7, 10}, {0.237874, 9, 17},
    {0.235906, 10, 26}, {0.232153, 12, 36}, {0.228352, 14, 48}, {0.226259, 15, 62},
    {0.222371, 17, 77}, {0.220410, 18, 94}, {0.214710, 21, 112}, {0.212714, 22, 133},
    {0.210721, 23, 155}, {0.204976, 26, 178}, {0.202986, 27, 204}, {0.199245, 29, 231},
    {0.195525, 31, 260}, {0.193560, 32, 291}, {0.189878, 34, 323}, {0.186216, 36, 357},
    {0.186216, 36, 393}, {0.182592, 38, 429}, {0.179003, 40, 467}, {0.175466, 42, 507},
    {0.172001, 44, 549}, {0.172001, 44, 593}, {0.168612, 46, 637}, {0.168612, 46, 683},
    {0.163575, 49, 729}, {0.158642, 52, 778}, {0.158642, 52, 830}, {0.158642, 52, 882},
    {0.153815, 55, 934}, {0.153815, 55, 989}, {0.149097, 58, 1044}, {0.149097, 58, 1102},
    {0.142746, 62, 1160}, {0.142746, 62, 1222}, {0.142746, 62, 1284}, {0.138270, 65, 1346},
    {0.138270, 65, 1411}, {0.138270, 65, 1476}, {0.132166, 69, 1541}, {0.132166, 69, 1610},
    {0.126204, 73, 1679}, {0.126204, 73, 1752}, {0.126204, 73, 1825}, {0.120381, 77, 1898},
    {0.120381, 77, 1975}, {0.120381, 77, 2052}, {0.120381, 77, 2129}, {0.112962, 82, 2206},
    {0.112962, 82, 2288}, {0.112962, 82, 2370}, {0.107450, 86, 2452}, {0.107450, 86, 2538},
    {0.107450, 86, 2624}, {0.107450, 86, 2710}, {0.100343, 91, 2796}, {0.100343, 91, 2887},
    {0.100343, 91, 2978}, {0.095126, 95, 3069}, {0.095126, 95, 3164}, {0.095126, 95, 3259},
    {0.095126, 95, 3354}, {0.088276, 100, 3449}, {0.088276, 100, 3549}, {0.088276, 100, 3649},
    {0.088276, 100, 3749}, {0.081523, 105, 3849}, {0.081523, 105, 3954}, {0.081523, 105, 4059},
    {0.081523, 105, 4164}, {0.074861, 110, 4269}, {0.074861, 110, 4379}, {0.074861, 110, 4489},
    {0.074861, 110, 4599}, {0.068290, 115, 4709}, {0.068290, 115, 4824}, {0.068290, 115, 4939},
    {0.068290, 115, 5054}, {0.063573, 119, 5169}, {0.063573, 119, 5288}, {0.063573, 119, 5407},
    {0.063573, 119, 5526}, {0.057219, 124, 5645}, {0.057219, 124, 5769}, {0.057219, 124, 5893},
    {0.057219, 124, 6017}, {0.050985, 129, 6141}, {0.050985, 129, 6270}, {0.050985, 129, 6399},
    {0.050985, 129, 6528}, {0.050985, 129, 6657}, {0.044859, 134, 6786}, {0.044859, 134, 6920},
    {0.044859, 134, 7054}, {0.044859, 134, 7188}, {0.040571, 138, 7322}, {0.040571, 138, 7460},
    {0.040571, 138, 7598}, {0.040571, 138, 7736}, {0.036339, 142, 7874}, {0.036339, 142, 8016},
    {0.036339, 142, 8158}, {0.036339, 142, 8300}, {0.032139, 146, 8442}, {0.032139, 146, 8588},
    {0.032139, 146, 8734}, {0.032139, 146, 8880}, {0.027947, 150, 9026}, {0.027947, 150, 9176},
    {0.027947, 150, 9326}, {0.023739, 154, 9476}, {0.023739, 154, 9630}, {0.023739, 154, 9784},
    {0.023739, 154, 9938}, {0.019504, 158, 10092}, {0.019504, 158, 10250}, {0.019504, 158, 10408},
    {0.016976, 161, 10566}, {0.016976, 161, 10727}, {0.016976, 161, 10888}, {0.016976, 161, 11049},
    {0.012639, 165, 11210}, {0.012639, 165, 11375}, {0.012639, 165, 11540}, {0.009991, 168, 11705},
    {0.009991, 168, 11873}, {0.009991, 168, 12041}, {0.009016, 170, 12209}, {0.009016, 170, 12379},
    {0.009016, 170, 12549}, {0.006217, 173, 12719}, {0.006217, 173, 12892}, {0.005097, 175, 13065},
    {0.005097, 175, 13240}, {0.005097, 175, 13415}, {0.003909, 177, 13590}, {0.003909, 177, 13767},
    {0.002340, 177, 13944}, {0.002389, 170, 14121}, {0.001068, 164, 14291}, {0.001653, 157, 14455},
    {0.000717, 150, 14612}, {0.001614, 143, 14762}, {0.000270, 136, 14905}, {0.000484, 129, 15041},
    {0.001103, 123, 15170}, {0.001242, 115, 15293}, {0.001188, 109, 15408}, {0.001011, 103, 15517},
    {0.000709, 97, 15620}, {0.000301, 89, 15717}, {0.002416, 82, 15806}, {0.003251, 76, 15888},
    {0.003246, 69, 15964}, {0.004141, 62, 16033}, {0.005963, 55, 16095}, {0.008839, 47, 16150},
    {0.010490, 40, 16197}, {0.016994, 31, 16237}, {0.023659, 21, 16268},
};
// The last row's first index plus its cells: 16268 + 21.
constexpr int cellCount = 16289;

} // namespace

float logL16ToY(uint16_t value) {
    const int le = value & 0x7fff;
    if (!le) return 0.0f;
    // The half step decodes to the middle of the interval that yToLogL16 truncates, so the error
    // is spread to both sides. Code 16384, written for 1.0, reads back as 2^(0.5/256), about
    // 1.00135.
    const double y = std::exp2((le + 0.5) / 256.0 - 64.0);
    return float(value & 0x8000 ? -y : y);
}

// NaN and magnitudes too small to represent become 0, the code for black. Magnitudes too large
// saturate at the top code with their sign, which also keeps the conversion to int in range.
uint16_t yToLogL16(float y) {
    if (!(y == y)) return 0;
    const double magnitude = std::fabs(double(y));
    if (magnitude >= 1.8371976e19) return y > 0 ? 0x7fff : 0xffff;
    if (magnitude <= 5.4136769e-20) return 0;
    const int le = int(256.0 * (std::log2(magnitude) + 64.0));
    return uint16_t((y < 0 ? 0x8000 : 0) | (le & 0x7fff));
}

void logLuv32ToRgb(uint32_t value, float rgb[3]) {
    const double luminance = logL16ToY(uint16_t(value >> 16));
    const double u = ((value >> 8 & 0xff) + 0.5) / uvScale;
    const double v = ((value & 0xff) + 0.5) / uvScale;
    xyzToRgb(luminance, u, v, rgb);
}

// Chromaticity is only computed when the stored luminance is nonzero and the divisor positive;
// otherwise the white's is used. Black therefore encodes as 0x000051c0, with u' code 81 and v'
// code 192.
uint32_t rgbToLogLuv32(const float rgb[3]) {
    const Matrix& m = toXyz();
    double xyz[3];
    for (int r = 0; r < 3; ++r) xyz[r] = m.m[r][0] * rgb[0] + m.m[r][1] * rgb[1] + m.m[r][2] * rgb[2];
    const uint16_t le = yToLogL16(float(xyz[1]));
    const double s = xyz[0] + 15.0 * xyz[1] + 3.0 * xyz[2];
    double u = neutralU, v = neutralV;
    if ((le & 0x7fff) && s > 0) {
        u = 4.0 * xyz[0] / s;
        v = 9.0 * xyz[1] / s;
    }
    auto code = [](double c) -> uint32_t {
        // Written as a negated comparison so that NaN also gives 0, like negative values.
        // Truncation here matches the half step added by logLuv32ToRgb.
        if (!(c > 0)) return 0;
        const double scaled = uvScale * c;
        return scaled >= 255.0 ? 255u : uint32_t(scaled);
    };
    return uint32_t(le) << 16 | code(u) << 8 | code(v);
}

// Bits above the low 24 are ignored. Luminance code 0 is black, and a cell index past the table
// keeps the white's chromaticity, so it decodes to a grey of the stored luminance.
void logLuv24ToRgb(uint32_t value, float rgb[3]) {
    const unsigned le = value >> 14 & 0x3ff;
    const double luminance = le ? std::exp2((le + 0.5) / 64.0 - 12.0) : 0.0;
    const int cell = int(value & 0x3fff);
    double u = neutralU, v = neutralV;
    if (cell < cellCount) {
        int low = 0, high = int(sizeof cellRows / sizeof cellRows[0]) - 1;
        while (low < high) {  // the last row whose first cell is at or before this one
            // Rounding the middle up guarantees progress: with high = low + 1, rounding down would
            // pick low again and the loop would not end.
            const int middle = (low + high + 1) / 2;
            if (cellRows[middle].first <= cell) low = middle; else high = middle - 1;
        }
        // The centre of the cell. Cell 5 lies in row 1, which starts at 4, so u' = 0.243779 + 1.5
        // * 0.0035 = 0.249029 and v' = 0.016940 + 1.5 * 0.0035 = 0.02219.
        u = cellRows[low].uStart + (cell - cellRows[low].first + 0.5) * cellSize;
        v = cellVStart + (low + 0.5) * cellSize;
    }
    xyzToRgb(luminance, u, v, rgb);
}

// --- Predictors ---------------------------------------------------------------------

namespace {

// Each sample is paired with the same channel of the pixel before it, `samples` positions back, so
// the first pixel stays as it is. T must be unsigned: differences wrap, and the wrap cancels on
// undoing. The bytes 10, 12, 11 become 10, 2, 255 and return to 10, 12, 11. Values pass through
// memcpy because the byte row need not be aligned for T.
template <typename T>
void horizontal(uint8_t* row, size_t pixels, unsigned samples, bool undo) {
    const size_t count = pixels * samples;
    if (undo) {
        // Runs forwards, since each sum needs its left neighbour already restored.
        for (size_t i = samples; i < count; ++i) {
            T a, b;
            std::memcpy(&a, row + (i - samples) * sizeof(T), sizeof(T));
            std::memcpy(&b, row + i * sizeof(T), sizeof(T));
            b = T(b + a);
            std::memcpy(row + i * sizeof(T), &b, sizeof(T));
        }
    } else {
        // Runs backwards, so that the left neighbour still holds its original value when it is
        // subtracted.
        for (size_t i = count; i-- > samples;) {
            T a, b;
            std::memcpy(&a, row + (i - samples) * sizeof(T), sizeof(T));
            std::memcpy(&b, row + i * sizeof(T), sizeof(T));
            b = T(b - a);
            std::memcpy(row + i * sizeof(T), &b, sizeof(T));
        }
    }
}

// Sizes other than 1, 2 and 4 are treated as 8 bytes, so callers must pass only these four sizes;
// a 3-byte sample would run past the row.
void horizontalAny(uint8_t* row, size_t pixels, unsigned samples, unsigned bytes, bool undo) {
    switch (bytes) {
    case 1: horizontal<uint8_t>(row, pixels, samples, undo); break;
    case 2: horizontal<uint16_t>(row, pixels, samples, undo); break;
    case 4: horizontal<uint32_t>(row, pixels, samples, undo); break;
    default: horizontal<uint64_t>(row, pixels, samples, undo); break;
    }
}

} // namespace

void undoHorizontal(uint8_t* row, size_t pixels, unsigned samples, unsigned bytesPerSample) {
    horizontalAny(row, pixels, samples, bytesPerSample, true);
}

void applyHorizontal(uint8_t* row, size_t pixels, unsigned samples, unsigned bytesPerSample) {
    horizontalAny(row, pixels, samples, bytesPerSample, false);
}

// Reverses applyFloatingPoint in the opposite order: sums first, then the planes are gathered back
// into samples. The sample size is free, so 3-byte floats work too.
void undoFloatingPoint(uint8_t* row, size_t pixels, unsigned samples, unsigned bytesPerSample) {
    const size_t count = pixels * samples;
    const size_t total = count * bytesPerSample;
    // Byte differences between neighbouring samples, over the whole row.
    for (size_t i = samples; i < total; ++i) row[i] = uint8_t(row[i] + row[i - samples]);
    // The planes need a copy, as writing samples into the row would overwrite plane bytes not yet
    // read. Plane 0 holds the most significant bytes and goes to the highest address of each
    // sample, which is a little-endian host's order.
    std::vector<uint8_t> planes(row, row + total);
    for (size_t i = 0; i < count; ++i)
        for (unsigned b = 0; b < bytesPerSample; ++b)
            row[i * bytesPerSample + (bytesPerSample - 1 - b)] = planes[b * count + i];
}

// Splitting into planes puts the slowly changing sign and exponent bytes side by side, which makes
// the differences small. For one channel holding 1.0f and 2.0f the planes are 3f 40, 80 00, 00 00,
// 00 00, and the stored bytes become 3f 01 40 80 00 00 00 00.
void applyFloatingPoint(uint8_t* row, size_t pixels, unsigned samples, unsigned bytesPerSample) {
    const size_t count = pixels * samples;
    const size_t total = count * bytesPerSample;
    std::vector<uint8_t> planes(total);
    for (size_t i = 0; i < count; ++i)
        for (unsigned b = 0; b < bytesPerSample; ++b)
            planes[b * count + i] = row[i * bytesPerSample + (bytesPerSample - 1 - b)];
    // Backwards for the same reason as in the horizontal predictor. The differences continue
    // across plane boundaries, and undoFloatingPoint sums across them in the same way.
    for (size_t i = total; i-- > samples;) planes[i] = uint8_t(planes[i] - planes[i - samples]);
    std::memcpy(row, planes.data(), total);
}

} // namespace hsimageio::codec
