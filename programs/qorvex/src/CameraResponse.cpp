// Response recovery: each candidate degree N solves the normal equations of
// the residuals c0 s0 + ... + cN sN with cN = 1 - (c0 + ... + cN-1), s_d the
// residual terms x^d - R y^d of every point, by Gauss-Jordan elimination with
// partial pivoting.

#include "helioscribe/qorvex/CameraResponse.h"

#include "helioscribe/qorvex/Exceptions.h"
#include "hssdk/CurveClients.h"

#include <cmath>
#include <limits>
#include <new>

namespace helioscribe::qorvex {

namespace {

// Caps the alternation of curve fit and ratio update in recoverCameraCurve; a run that has not
// settled by then ends in its exception.
constexpr int kMaxRounds = 1000;

// Compares neighbouring samples at steps of 0.01 over [0, 1]; equal neighbours pass, so flat
// stretches are accepted. Comparisons with NaN are false, so a candidate made of NaNs passes too
// and is turned down only by the error comparison in fitResponse.
bool isMonotone(const std::vector<double>& c) {
    double x = 0.0;
    for (int i = 0; i < 100; ++i) {
        if (evaluatePolynomial(c, x + 0.01) < evaluatePolynomial(c, x)) return false;
        x += 0.01;
    }
    return true;
}

// Samples x = 1/100, 1/200 and so on to 1/10000, that is from 0.01 downwards. An empty previous
// polynomial evaluates to 0, so the first round is measured against the zero function.
bool settled(const std::vector<double>& current, const std::vector<double>& previous) {
    for (int k = 100; k <= 10000; k += 100) {
        const double x = 1.0 / k;
        if (std::fabs(evaluatePolynomial(current, x) - evaluatePolynomial(previous, x)) > 0.001) return false;
    }
    return true;
}

// Solves the N x (N + 1) system in place; the solution is the last column.
void gaussJordan(std::vector<double>& m, int n) {
    const int stride = n + 1;
    auto at = [&](int r, int k) -> double& { return m[static_cast<size_t>(r) * stride + k]; };
    for (int j = 0; j < n; ++j) {
        int pivot = j;
        for (int r = j + 1; r < n; ++r)
            if (std::fabs(at(r, j)) > std::fabs(at(pivot, j))) pivot = r;
        if (pivot != j)
            for (int k = 0; k <= n; ++k) std::swap(at(pivot, k), at(j, k));
        // Copied first, because the division below overwrites at(j, j) at k = j. A zero pivot
        // makes the solution infinite or NaN; the error in fitResponse is then not below bestError
        // and that degree drops out.
        const double p = at(j, j);
        for (int k = j; k <= n; ++k) at(j, k) /= p;
        // Clearing the column above the pivot as well as below it makes back substitution
        // unnecessary.
        for (int l = 0; l < n; ++l) {
            if (l == j) continue;
            const double f = at(l, j);
            for (int k = j; k <= n; ++k) at(l, k) -= f * at(j, k);
        }
    }
}

} // namespace

// The constant term comes first: {0, 0.5, 0.5} at x = 0.5 gives 0.25 + 0.125 = 0.375.
double evaluatePolynomial(const std::vector<double>& coefficients, double x) {
    double value = 0.0, power = 1.0;
    for (double c : coefficients) {
        value += c * power;
        power *= x;
    }
    return value;
}

// Appends at the next free index, so callers must pass d = 0, 1, 2, ... without gaps for terms[d]
// to hold degree d. With ratio 0.5 and the point (0.4, 0.6), d = 2 gives 0.16 - 0.5 x 0.36 =
// -0.02.
void buildResidualTerms(int d, const PointLists& points, const std::vector<double>& ratios, TermTables& terms) {
    try {
        auto table = std::make_shared<TermTable>();
        table->reserve(points.size());
        for (size_t q = 0; q < points.size(); ++q) {
            const double ratio = ratios[q];
            // A pair without points still gets its empty row, which keeps q in step with the point
            // lists; its NaN ratio never enters a term.
            std::vector<double>& row = table->emplace_back();
            row.reserve(points[q].size());
            for (const TransferPoint& p : points[q]) {
                double xd = 1.0, yd = 1.0;
                for (int i = 0; i < d; ++i) {
                    xd *= p.first;
                    yd *= p.second;
                }
                row.push_back(xd - ratio * yd);
            }
        }
        terms.push_back(std::move(table));
    } catch (const std::bad_alloc&) {
        throw CurveEstimatorException("not enough memory to allocate coefficients");
    }
}

// Returns the monotone candidate with the smallest mean squared residual, or an empty vector when
// no degree qualifies, which recoverCameraCurve must test for.
std::vector<double> fitResponse(int maxDegree, const PointLists& points, const std::vector<double>& ratios) {
    TermTables terms;
    buildResidualTerms(0, points, ratios, terms);
    std::vector<double> best;
    double bestError = std::numeric_limits<double>::infinity();
    for (int n = 1; n <= maxDegree; ++n) {
        buildResidualTerms(n, points, ratios, terms);
        std::vector<double> matrix;
        try {
            matrix.assign(static_cast<size_t>(n) * (n + 1), 0.0);
        } catch (const std::bad_alloc&) {
            throw CurveEstimatorException("not enough memory to allocate matrices");
        }
        size_t count = 0;
        for (size_t q = 0; q < points.size(); ++q) {
            for (size_t i = 0; i < points[q].size(); ++i) {
                const double sn = (*terms[n])[q][i];
                for (int r = 0; r < n; ++r) {
                    // With cN replaced, the residual is sN plus the sum of ck (sk - sN); setting
                    // its squared sum's derivative by cr to zero gives row r, with sN moved to the
                    // right side, hence the minus below. Coefficients summing to 1 fix the
                    // response at 1 for x = 1 and rule out the all-zero solution.
                    const double sr = (*terms[r])[q][i] - sn;
                    for (int k = 0; k < n; ++k) matrix[r * (n + 1) + k] += ((*terms[k])[q][i] - sn) * sr;
                    matrix[r * (n + 1) + n] -= sn * sr;
                }
                ++count;
            }
        }
        gaussJordan(matrix, n);

        std::vector<double> candidate(n + 1, 0.0);
        candidate[n] = 1.0;
        for (int k = 0; k < n; ++k) {
            candidate[k] = matrix[k * (n + 1) + n];
            candidate[n] -= candidate[k];
        }
        if (!isMonotone(candidate)) continue;

        // Without points the error stays NaN, compares false below and leaves best empty.
        double error = std::numeric_limits<double>::quiet_NaN();
        if (count > 0) {
            double sum = 0.0;
            for (size_t q = 0; q < points.size(); ++q) {
                for (size_t i = 0; i < points[q].size(); ++i) {
                    double residual = 0.0;
                    for (int d = 0; d <= n; ++d) residual += candidate[d] * (*terms[d])[q][i];
                    sum += residual * residual;
                }
            }
            error = sum / static_cast<double>(count);
        }
        // Strictly less, so on equal errors the lower degree stays.
        if (error < bestError) {
            best = std::move(candidate);
            bestError = error;
        }
    }
    return best;
}

// Alternates two steps: fit a curve to the current ratios, then derive new ratios from that curve.
// On entry ratios must hold one starting value per point list; on return it holds the values
// computed from the returned curve.
void recoverCameraCurve(int maxDegree, const PointLists& points, hssdk::Curve& curve, std::vector<double>& ratios) {
    std::vector<double> previous;
    for (int round = 0; round < kMaxRounds; ++round) {
        const std::vector<double> best = fitResponse(maxDegree, points, ratios);
        // An empty polynomial is no response: it would give 0/0 ratios and
        // an image of infinities.
        if (best.empty()) throw CurveEstimatorException("curve can not be recovered");
        curve = hssdk::PolynomialCurve(best);

        // estimateExposureRatios appends, so the list is emptied first; the copy restores the
        // incoming ratio of pairs without points, which would otherwise become NaN.
        const std::vector<double> kept = ratios;
        ratios.clear();
        estimateExposureRatios(points, [&](double x) { return evaluatePolynomial(best, x); }, ratios);
        for (size_t q = 0; q < ratios.size() && q < kept.size(); ++q)
            if (points[q].empty()) ratios[q] = kept[q];

        if (settled(best, previous)) return;
        previous = best;
    }
    throw CurveEstimatorException("curve can not be recovered");
}

} // namespace helioscribe::qorvex
