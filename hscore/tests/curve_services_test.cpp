// The three curve tables as other deliverables use them: every entry in its
// slot, counted handles, the solution block, and the per-thread error text,
// through the tables and through the SDK client.

#include <gtest/gtest.h>

#include "helioscribe/curve/CurveServices.h"
#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/Memory.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/Curve.h"
#include "hssdk/Exceptions.h"

#include <string>
#include <thread>
#include <vector>

using helioscribe::testing::TempFolder;
namespace sys = helioscribe::system;
namespace curve = helioscribe::curve;

namespace {

// Table entries pass handles as plain void pointers; the cast gives back the counted block so that
// a test can read the count, 0 for a handle nobody has referenced yet.
int32_t count(void* handle) { return sys::countedHandleCount(static_cast<sys::CountedRefBlock*>(handle)); }

// A handle the test owns one reference of.
struct Held {
    // Creating entries answer handles with count 0, so this addRef makes it 1 and the release in
    // the destructor gives it back. A null handle passes through both calls without effect.
    explicit Held(void* handle) : handle(handle) { curve::curveServices().addRef(handle); }
    ~Held() { curve::curveServices().release(handle); }
    // A copy would release the handle a second time without an addRef of its own.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    void* handle;
};

// What the core plug-in's init does for the SDK copy: the pointers bound to
// the registered tables.
class CurveTablesTest : public ::testing::Test {
protected:
    // Binds the SDK globals anew before each test. The lookup answers untyped pointers and
    // static_cast checks nothing, so each name has to be paired with its own table type.
    void SetUp() override {
        sys::NamingService* names = sys::NamingService::instance();
        hssdk::curveServices = static_cast<const hssdk::CurveServices*>(names->lookup("hssdk::Curve"));
        hssdk::discreteCurveServices =
            static_cast<const hssdk::DiscreteCurveServices*>(names->lookup("hssdk::DiscreteCurve"));
        hssdk::polynomialCurveServices =
            static_cast<const hssdk::PolynomialCurveServices*>(names->lookup("hssdk::PolynomialCurve"));
        // Addresses are compared, not contents: the SDK client has to reach the very tables that
        // the tests call directly through the members below.
        ASSERT_EQ(hssdk::curveServices, &curve::curveServices());
        ASSERT_EQ(hssdk::discreteCurveServices, &curve::discreteCurveServices());
        ASSERT_EQ(hssdk::polynomialCurveServices, &curve::polynomialCurveServices());
    }

    const hssdk::CurveServices& curves = curve::curveServices();
    const hssdk::DiscreteCurveServices& discrete = curve::discreteCurveServices();
    const hssdk::PolynomialCurveServices& polynomial = curve::polynomialCurveServices();
    TempFolder folder;
};

// Sizes counted in pointers catch an entry that was added or dropped, at compile time. They cannot
// see two entries trading places; the slot-order tests do that, and the numbers at their line ends
// are the slots, counted from 0.
static_assert(sizeof(hssdk::CurveServices) == 7 * sizeof(void*));
static_assert(sizeof(hssdk::DiscreteCurveServices) == 14 * sizeof(void*));
static_assert(sizeof(hssdk::PolynomialCurveServices) == 13 * sizeof(void*));

} // namespace

// Each entry in slot order, so two entries of one signature cannot trade places.
TEST_F(CurveTablesTest, DiscreteEntriesInSlotOrder) {
    const std::string file = folder.file("d.crv");
    // Polynomial coefficients start with the constant, so green is x * x. It serves below as the
    // source for sampling and inversion.
    folder.write("d.crv", "discrete red = 0, 1;\npolynomial green = 0, 0, 1;\n");
    Held curve(discrete.create());
    // Null means success here; a failure answers with the error text instead.
    EXPECT_EQ(discrete.load(curve.handle, file.c_str(), "red"), nullptr);                // 0
    EXPECT_STREQ(discrete.getTypeName(curve.handle), "discrete");                       // 1
    EXPECT_EQ(discrete.getSize(curve.handle), 2u);                                       // 5
    discrete.clear(curve.handle);                                                        // 2
    EXPECT_EQ(discrete.getSize(curve.handle), 0u);
    discrete.append(curve.handle, 0.0);                                                  // 3
    discrete.append(curve.handle, 4.0);
    // Halfway into the half interval before the end: 0 + 0.25 * (4 - 0) = 1. From x = 0.5 on, two
    // samples answer the last one, so a larger x would not show interpolation.
    EXPECT_DOUBLE_EQ(discrete.evaluate(curve.handle, 0.25), 1.0);                       // 4
    EXPECT_EQ(discrete.getData(curve.handle)[1], 4.0);                                  // 6
    discrete.setValue(curve.handle, 0, 2.0);                                             // 8
    EXPECT_EQ(discrete.getValue(curve.handle, 0), 2.0);                                  // 7
    EXPECT_EQ(discrete.save(curve.handle, folder.file("out.crv").c_str(), "red", "w"), nullptr);  // 9
    // Mode "w" writes text with \r\n line ends. Values are separated by commas and the last one is
    // closed by a semicolon.
    EXPECT_EQ(folder.read("out.crv"), "\r\ndiscrete red =\r\n  2,\r\n  4;\r\n\r\n");

    const double values[] = {0.0, 0.5, 2.0};
    Held copy(discrete.createFromValues(values, 3));                                     // 11
    EXPECT_EQ(discrete.getSize(copy.handle), 3u);
    Held square(curves.load(file.c_str(), "green"));
    // Three samples lie at x = 0, 0.5 and 1, so entry 1 is 0.5 * 0.5 = 0.25.
    Held sampled(discrete.createSampled(square.handle, 3));                              // 12
    EXPECT_EQ(discrete.getValue(sampled.handle, 1), 0.25);
    // The source of an inverse may be any curve, a polynomial here.
    Held inverse(discrete.createInverse(square.handle, 5));                              // 13
    // At x = 0, 0.25, 0.5, 0.75 and 1, four times x * x is 0, 0.25, 1, 2.25 and 4, which falls
    // into entries 0, 0, 1, 2 and 4. The second x replaces the first in entry 0, and entry 3,
    // which is never hit, keeps the 0.75 before it.
    const double expected[] = {0.25, 0.5, 0.75, 0.75, 1.0};
    for (uint64_t i = 0; i < 5; ++i) EXPECT_EQ(discrete.getValue(inverse.handle, i), expected[i]) << i;
    Held empty(discrete.createFromValues(nullptr, 0));
    EXPECT_EQ(discrete.getSize(empty.handle), 0u);
}

TEST_F(CurveTablesTest, PolynomialEntriesInSlotOrder) {
    const std::string file = folder.file("p.crv");
    folder.write("p.crv", "polynomial blue = 6 -5 1;");
    Held curve(polynomial.create());                                                     // 10
    // The degree is the number of coefficients less one, hence -1 for a curve without any.
    EXPECT_EQ(polynomial.getDegree(curve.handle), -1);
    EXPECT_EQ(polynomial.load(curve.handle, file.c_str(), "blue"), nullptr);             // 0
    EXPECT_STREQ(polynomial.getTypeName(curve.handle), "polynomial");                   // 1
    EXPECT_EQ(polynomial.getDegree(curve.handle), 2);                                    // 6
    // 6 - 5 * 4 + 1 * 16 = 2.
    EXPECT_EQ(polynomial.evaluate(curve.handle, 4.0), 2.0);                             // 4

    // 6 - 5x + x * x is (x - 2)(x - 3), so asking for the value 0 has to give 2 and 3, in rising
    // order.
    double** solutions = polynomial.solve(curve.handle, 0.0, 1e-9);                      // 5
    ASSERT_NE(solutions, nullptr);
    // Two pointers, the null, then the solutions they point to.
    auto* slots = reinterpret_cast<void**>(solutions);
    // Pointers and solutions share one block, and a double takes as much room as a pointer: slots
    // 0 and 1 point at slots 3 and 4, with the null in slot 2.
    EXPECT_EQ(slots[0], &slots[3]);
    EXPECT_EQ(slots[1], &slots[4]);
    EXPECT_EQ(slots[2], nullptr);
    EXPECT_EQ(*solutions[0], 2.0);
    EXPECT_EQ(*solutions[1], 3.0);
    // One call frees pointers and solutions together, so it has to come after the last read
    // through them. The caller owns the block.
    sys::alignedFree(solutions);

    polynomial.setCoefficient(curve.handle, 2, 3.0);                                     // 8
    EXPECT_EQ(polynomial.getCoefficient(curve.handle, 2), 3.0);                          // 7
    // The curve is now 6 - 5x + 3x * x, and its derivative -5 + 6x: degree 1, with 2 * 3 = 6 as
    // the last coefficient.
    Held slope(polynomial.createDerivative(curve.handle));                               // 11
    EXPECT_EQ(polynomial.getDegree(slope.handle), 1);
    EXPECT_EQ(polynomial.getCoefficient(slope.handle, 1), 6.0);
    polynomial.clear(curve.handle);                                                      // 2
    polynomial.append(curve.handle, 1.5);                                                // 3
    // Mode "wb" keeps the bare \n line ends that mode "w" turns into \r\n.
    EXPECT_EQ(polynomial.save(curve.handle, folder.file("out.crv").c_str(), "c", "wb"), nullptr);  // 9
    EXPECT_EQ(folder.read("out.crv"), "\npolynomial c =\n  1.5;\n\n");

    const double seven[] = {1, 2, 3, 4, 5, 6, 7};
    Held series(polynomial.createFromCoefficients(seven, 7));                            // 12
    EXPECT_EQ(polynomial.getDegree(series.handle), 6);
}

TEST_F(CurveTablesTest, CurveEntriesAndCountedHandles) {
    folder.write("c.crv", "discrete red = 0 1;");
    // Kept as a raw handle instead of a Held, because the test follows the count from 0 and has to
    // make each addRef and release itself.
    void* handle = curves.load(folder.file("c.crv").c_str(), "red");                    // 3
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(count(handle), 0) << "a new handle is nobody's yet";
    // addRef answers the handle it was given, so it can be wrapped around a creating call.
    EXPECT_EQ(curves.addRef(handle), handle);                                           // 5
    EXPECT_EQ(curves.addRef(handle), handle);
    EXPECT_EQ(count(handle), 2);
    EXPECT_STREQ(curves.getTypeName(handle), "discrete");                               // 0
    EXPECT_EQ(curves.evaluate(handle, 0.25), 0.25);                                     // 1
    EXPECT_EQ(curves.save(handle, folder.file("copy.crv").c_str(), "red", "w"), nullptr);  // 2
    // The two releases pair with the two addRefs. After the second one no reference is left, so
    // the handle is not looked at again.
    curves.release(handle);                                                             // 6
    EXPECT_EQ(count(handle), 1);
    curves.release(handle);
    EXPECT_EQ(curves.addRef(nullptr), nullptr);
    curves.release(nullptr);
    // Holds while no curve call has failed on this thread, since later successes leave an old text
    // in place.
    EXPECT_STREQ(curves.lastError(), "");                                               // 4
}

TEST_F(CurveTablesTest, ErrorTextIsPerThreadAndOutlivesLaterSuccess) {
    // Three outcomes from one file: green loads, blue is not there, and red is there with a type
    // that no registered factory answers to.
    folder.write("c.crv", "display red = 0 1;\ndiscrete green = 0 1;");
    const std::string file = folder.file("c.crv");
    EXPECT_EQ(curves.load(file.c_str(), "blue"), nullptr);
    EXPECT_STREQ(curves.lastError(), "curve name not in file");
    std::string elsewhere = "unset";
    // The text is copied inside the thread it belongs to, and the join comes before the read. The
    // starting value "unset" tells an empty text from a lambda that never ran.
    std::thread([&] { elsewhere = curves.lastError(); }).join();
    EXPECT_EQ(elsewhere, "") << "another thread has its own text";

    Held green(curves.load(file.c_str(), "green"));
    EXPECT_EQ(curves.save(green.handle, folder.file("ok.crv").c_str(), "green", "w"), nullptr);
    // Callers therefore have to judge a call by its answer; a text in lastError alone does not
    // mean that the latest call failed.
    EXPECT_STREQ(curves.lastError(), "curve name not in file") << "success does not clear the text";

    EXPECT_EQ(curves.load(file.c_str(), "red"), nullptr);
    EXPECT_STREQ(curves.lastError(), "curve type not found");
}

TEST_F(CurveTablesTest, FailuresAnswerWithTheErrorText) {
    folder.write("c.crv", "discrete red = 0 1;");
    const std::string file = folder.file("c.crv");
    const double samples[] = {0.25, 0.75};
    Held curve(discrete.createFromValues(samples, 2));

    const char* answer = discrete.load(curve.handle, file.c_str(), "green");
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, "curve name not in file");
    // The same pointer, not just equal text: the answer is the thread's own error text, so copy it
    // if it must outlast another failure.
    EXPECT_EQ(answer, curves.lastError());
    EXPECT_EQ(discrete.getSize(curve.handle), 2u) << "a failed load leaves the curve as it was";
    EXPECT_EQ(discrete.getValue(curve.handle, 0), 0.25);

    const std::string missing = folder.file("no such folder\\c.crv");
    // A handle made by the discrete table is saved through the general one. The message carries
    // the path exactly as it was passed.
    EXPECT_STREQ(curves.save(curve.handle, missing.c_str(), "red", "w"), ("can't open curve file " + missing).c_str());

    // A last coefficient of 0 cannot be solved: null and the reason, no exception.
    const double flat[] = {1.0, 2.0, 0.0};
    Held line(polynomial.createFromCoefficients(flat, 3));
    EXPECT_EQ(polynomial.solve(line.handle, 0.0, 1e-9), nullptr);
    EXPECT_STREQ(curves.lastError(), "coefficient 1 should not be zero");

    Held none(polynomial.create());
    // Null is kept for failure. A curve without coefficients is solved without error and still
    // answers a block, which the caller has to free.
    double** solutions = polynomial.solve(none.handle, 1.0, 1e-9);
    ASSERT_NE(solutions, nullptr);
    EXPECT_EQ(solutions[0], nullptr) << "no solution: the block holds only the null";
    sys::alignedFree(solutions);
}

// The SDK client over the real tables.
TEST_F(CurveTablesTest, SdkClientLoadsSavesAndShares) {
    folder.write("c.crv", "polynomial red = 1 1 1;");
    {
        hssdk::Curve red(folder.file("c.crv").c_str(), "red");
        EXPECT_EQ(red.getTypeName(), "polynomial");
        // 1 + 2 + 4 = 7.
        EXPECT_EQ(red.evaluate(2.0), 7.0);
        EXPECT_EQ(count(red.handle), 1);
        hssdk::Curve copy(red);
        EXPECT_EQ(copy.handle, red.handle);
        // Copying a client object shares the handle and adds a reference; the curve itself is not
        // duplicated.
        EXPECT_EQ(count(red.handle), 2);
        // Self-assignment must neither gain nor lose a reference.
        copy = copy;
        EXPECT_EQ(count(red.handle), 2);
        red.save(folder.file("out.crv").c_str(), "red", "w");
        EXPECT_EQ(folder.read("out.crv"), "\r\npolynomial red =\r\n  1,\r\n  1,\r\n  1;\r\n\r\n");
        try {
            // The client turns the error text that the table answers into an exception. The line
            // after the call is reached only if nothing was thrown.
            red.save(folder.file("none\\out.crv").c_str(), "red", "w");
            ADD_FAILURE() << "no exception";
        } catch (const hssdk::CurveException& e) {
            EXPECT_EQ(std::string(e.what()), "can't open curve file " + folder.file("none\\out.crv"));
        }
    }
    try {
        hssdk::Curve missing(folder.file("c.crv").c_str(), "green");
        ADD_FAILURE() << "no exception";
    } catch (const hssdk::CurveException& e) {
        EXPECT_STREQ(e.what(), "curve name not in file");
        // The exception does not use up the text; it can still be read through the client's static
        // lastError.
        EXPECT_STREQ(hssdk::Curve::lastError(), "curve name not in file");
    }
}
