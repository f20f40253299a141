#pragma once
// The tone-mapping dialog's output curves, one per colour channel (the
// first min(channels, 3) of each set are made and used):
//
//   transfer   gamma y = x^(1/gamma), or the Rec. 709 transfer, sampled
//   file       "red", "green" and "blue" of a curve file, of any curve type
//   user       the file curves sampled, or inverted, as tables
//   document   the document's own curves (its camera response), if any
//   computed   the document curves sampled, or inverted, as tables
//
// Every table has sampleCount entries over [0, 1]. The selection by curve
// mode: 0 none, 1 the transfer tables, 2 the user tables once a file was
// loaded (the transfer tables before), 3 the computed tables when the
// document has curves (else none). Inversion starts on.
//
// Failures: a file without one of the three curves throws CurveException
// from loadFile and leaves every set as it was.
// Threads: the GUI thread, while the pipeline that reads the tables is
// stopped; the core's curve tables must be bound.

#include "helioscribe/quendrik/CurvesAndLevels.h"
#include "hssdk/Curve.h"
#include "hssdk/CurveClients.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace helioscribe::quendrik {

// String 32908: the message of a curve file without the three curves.
inline constexpr const char* invalidCurveFormat = "Invalid curve format";
// String 32911: the filter of the curve file dialog.
inline constexpr const char* curveFileFilter = "All_formats *.*\nQORVEX-Curve_(*.CRV) *.crv";

enum CurveMode : int32_t { curveModeNone = 0, curveModeGamma = 1, curveModeUser = 2, curveModeComputed = 3 };

class OutputCurves {
public:
    static constexpr uint64_t sampleCount = 16384;

    // documentCurves: the document's curves (empty when it has none).
    OutputCurves(int channels, std::vector<hssdk::Curve> documentCurves);

    // The transfer tables for gamma, Rec. 709 or plain.
    void setTransfer(bool rec709, double gamma);
    // Reads "red", "green" and "blue" from the file into the file curves;
    // CurveException (nothing changed) when one is missing or unreadable.
    void loadFile(const std::string& path);
    // The loaded file curves become the user curves.
    void useLoadedFile();
    // Inverted (the start) or sampled user and computed tables.
    void setInvert(bool invert);

    bool userCurveLoaded() const { return userCurveLoaded_; }
    bool hasDocumentCurves() const { return !documentCurves_.empty(); }
    bool inverted() const { return invert_; }
    // The three tables of the mode, or null for none; valid until the next
    // change of this object.
    const CurveTable* selected(int32_t mode) const;

private:
    void rebuildDerived();
    static std::array<CurveTable, 3> tablesOf(const std::vector<hssdk::DiscreteCurve>& curves);

    int count_;
    bool invert_ = true;
    bool userCurveLoaded_ = false;
    std::vector<hssdk::DiscreteCurve> transfer_;
    std::vector<hssdk::Curve> file_;
    std::vector<hssdk::DiscreteCurve> user_;
    std::vector<hssdk::Curve> documentCurves_;
    std::vector<hssdk::DiscreteCurve> computed_;
    std::array<CurveTable, 3> transferTables_{}, userTables_{}, computedTables_{};
};

// The answer of the curve file dialog's hook: on code 3 (a name was
// confirmed) the file is loaded; when that fails the message is shown
// (through the caller's message box) and the answer is 2, keeping the
// dialog open. Every other code is answered 0.
int32_t curveFileHookAnswer(int32_t code, const std::string& path, OutputCurves& curves,
                            void (*showError)(void* data, const char* message), void* data);

} // namespace helioscribe::quendrik
