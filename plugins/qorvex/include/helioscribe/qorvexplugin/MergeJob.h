#pragma once
// One merge job of the HDR-merge plug-in: the exposure series and the
// options the merge dialog collects (QorvexJob, ExposureEntry), and the
// temporary files a started job owns (JobFiles).
//
// The dialog and the job share the entries through SharedRef; the job is a
// local of one run on the GUI thread.

#include "hssdk/SharedRef.h"

#include <cstdint>
#include <string>
#include <vector>

namespace helioscribe::qorvexplugin {

// Index of the "Curve:" combo box.
enum CurveMode : int32_t {
    Linear = 0,         // linear input files, no curve estimation
    Compute = 1,        // the program recovers the camera curve
    StandardCurve = 2,  // the program's default camera curve
    UserDefined = 3,    // a curve file the user names
};

// Index of the "Weighting:" combo box.
enum Weighting : int32_t {
    Standard = 0,
    MidEmphasis = 1,
};

// One image of the series.
struct ExposureEntry {
    std::string path;       // full UTF-8 path of the image file
    float fNumber = 1.0f;   // aperture
    float exposureTime = 1.0f;  // seconds
    float bias = 0.0f;      // EV
    float exposure = 0.0f;  // relativeExposure of the three, set at OK
};

struct QorvexJob {
    std::vector<hssdk::SharedRef<ExposureEntry>> images;  // in the dialog's order at OK
    int32_t exposureCorrection = 1;
    int32_t alignment = 0;
    int32_t colorBalancing = 0;
    int32_t ghostRemoval = 0;
    int32_t curveMode = Compute;
    std::string userCurve;  // the curve field's text, used with UserDefined
    int32_t weighting = Standard;
};

// The temporary files of one started job (UTF-8 paths). curveFile is empty
// when the job writes no curve file. runStart is the system time (FILETIME
// units) taken before the program was queued: a result last written before
// it is not this job's.
struct JobFiles {
    std::string commandFile;
    std::string resultImage;
    std::string curveFile;
    int64_t runStart = 0;
};

} // namespace helioscribe::qorvexplugin
