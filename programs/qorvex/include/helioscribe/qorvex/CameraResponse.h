#pragma once
// Recovery of a channel's camera response from its transfer functions.
//
// The response f maps a level in [0, 1] to a value proportional to the light
// that reached the sensor. For every transfer point (x, y) of pair q,
// f(x) = R_q f(y), R_q the pair's exposure ratio. f is fitted as a
// polynomial with f(1) = 1 of degree 1 .. maxDegree, non-decreasing on
// [0, 1]; the lowest degree of least error wins. Each round refits f with
// the ratios of the last round and then re-measures the ratios through f,
// until f moves by no more than 0.001 near 0.
//
// Threads: single-threaded, on the caller's thread.

#include "helioscribe/qorvex/TransferFunctions.h"

#include <memory>
#include <vector>

namespace hssdk {
class Curve;
}

namespace helioscribe::qorvex {

// Per pair, x^d - R_q y^d for each of its points in order.
using TermTable = std::vector<std::vector<double>>;
using TermTables = std::vector<std::shared_ptr<const TermTable>>;

// Appends the table for power d. Throws CurveEstimatorException "not enough
// memory to allocate coefficients".
void buildResidualTerms(int d, const PointLists& points, const std::vector<double>& ratios, TermTables& terms);

// The least-squares polynomial for the given ratios, its degree the best of
// 1 .. maxDegree that is monotone on [0, 1]; empty when none is (or there
// are no points).
std::vector<double> fitResponse(int maxDegree, const PointLists& points, const std::vector<double>& ratios);

// c0 + c1 x + ... + cN x^N; 0 without coefficients.
double evaluatePolynomial(const std::vector<double>& coefficients, double x);

// Fits the response and refines ratios (one per pair, in and out) in turn;
// curve then holds the polynomial. A pair without points keeps its ratio.
// Throws CurveEstimatorException "curve can not be recovered" when no
// polynomial degree fits or the rounds do not settle in 1000.
void recoverCameraCurve(int maxDegree, const PointLists& points, hssdk::Curve& curve, std::vector<double>& ratios);

} // namespace helioscribe::qorvex
