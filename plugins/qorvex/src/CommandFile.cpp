/*
 * Names the numbered files of a merge job and writes the text file that tells the qorvex program
 * what to do. claimJobFiles comes first, since the command line and the option text are built from
 * the names it fills in. commandFileText only builds the text in memory, and writeCommandFile puts
 * it on disk.
 */
#include "helioscribe/qorvexplugin/CommandFile.h"

#include "helioscribe/system/ScratchFiles.h"
#include "helioscribe/system/TextFile.h"
#include "helioscribe/system/Utf.h"

#include <windows.h>

#include <charconv>
#include <cstdio>
#include <vector>

namespace helioscribe::qorvexplugin {

namespace {

std::string numberedName(const std::string& tempFolder, int32_t n, const char* suffix) {
    return tempFolder + "\\#" + std::to_string(n) + suffix;
}

} // namespace

JobFiles jobFiles(const std::string& tempFolder, int32_t n, int32_t curveMode) {
    JobFiles files;
    files.commandFile = numberedName(tempFolder, n, "helio.txt");
    files.resultImage = numberedName(tempFolder, n, "helio.tif");
    // Stays empty in the other modes, and removing a job's files skips an empty name. The same two
    // modes write the -co: line in commandFileText, so the two conditions must change together.
    if (curveMode == Compute || curveMode == StandardCurve) files.curveFile = numberedName(tempFolder, n, "helio.crv");
    return files;
}

bool claimJobFiles(const std::string& tempFolder, int32_t& n, int32_t curveMode, JobFiles& files) {
    // The command file marks the number; a result or curve of another job's,
    // or one an earlier session left, keeps it from being taken.
    const bool claimed = system::claimNumberedFiles(n, [&](int32_t candidate) {
        const JobFiles named = jobFiles(tempFolder, candidate, curveMode);
        return std::vector<std::string>{named.commandFile, named.resultImage, named.curveFile};
    });
    // Filled in after a failed claim too, so that the caller can still name the command file in
    // its message.
    files = jobFiles(tempFolder, n, curveMode);
    return claimed;
}

std::string commandLine(const std::string& processDir, const std::string& commandFile) {
    return "\"" + processDir + "/qorvex\" \"-cmdf:" + commandFile + "\"";
}

std::string formatNumber(double value) {
    // to_chars with a precision formats as printf does in the C locale, so
    // neither the process locale nor the runtime's exponent width matters.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

std::string commandFileText(const QorvexJob& job, const JobFiles& files) {
    std::string text = "-f32\n-nbio\n-logo\n";
    switch (job.curveMode) {
    case Linear: text += "-linear\n"; break;
    case StandardCurve: text += "-defcurve\n"; break;
    case UserDefined: text += "-ci:" + job.userCurve + "\n"; break;
    default: break;
    }
    // Written when the field is zero, the reverse of the three switches below.
    if (job.exposureCorrection == 0) text += "-ec\n";
    if (job.alignment != 0) text += "-a\n";
    if (job.colorBalancing != 0) text += "-cb\n";
    if (job.ghostRemoval != 0) text += "-gr\n";
    if (job.weighting == Standard) text += "-wf:d\n";
    else if (job.weighting == MidEmphasis) text += "-wf:dh1\n";
    if (job.curveMode == Compute || job.curveMode == StandardCurve) text += "-co:" + files.curveFile + "\n";
    text += "-out:" + files.resultImage + "\n";
    // One line for each image: path, F-number, time and bias, such as a.tif,8,0.004,0. Commas part
    // the fields, so a decimal comma would split a number in two.
    for (const auto& image : job.images) {
        text += image->path;
        for (const float number : {image->fNumber, image->exposureTime, image->bias}) {
            text += ',';
            text += formatNumber(number);
        }
        text += '\n';
    }
    return text;
}

bool writeCommandFile(const std::string& path, const std::string& text) {
    FILE* file = system::openFile(path, "wb");
    if (!file) return false;
    bool written = std::fputc(0xEF, file) != EOF && std::fputc(0xBB, file) != EOF && std::fputc(0xBF, file) != EOF;
    written = written && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Closing flushes the buffer and can fail by itself, so its result counts. It stands first in
    // the expression so that the file is closed after a failed write too.
    written = std::fclose(file) == 0 && written;
    if (!written) _wremove(system::utf8ToWide(path).c_str());
    return written;
}

} // namespace helioscribe::qorvexplugin
