/*
 * Keeps sampled output curves for one to three channels from three sources (a transfer function, a
 * curve file and the document's own curves) and hands out the tables of the source that a curve
 * mode selects. A change resamples the curves first and then refreshes the tables, which are just
 * pointers and sizes into those samples. A loaded file is parked in file_ until useLoadedFile puts
 * it into use.
 */
#include "helioscribe/quendrik/OutputCurves.h"

#include "hssdk/ImageUtil.h"

#include <algorithm>

namespace helioscribe::quendrik {

namespace {

constexpr const char* channelCurveNames[3] = {"red", "green", "blue"};

} // namespace

OutputCurves::OutputCurves(int channels, std::vector<hssdk::Curve> documentCurves)
    : count_(std::clamp(channels, 1, 3)), documentCurves_(std::move(documentCurves)) {
    // derive reads one source per channel, so a set with too few curves, such as one curve for
    // three channels, is dropped and counts as no document curves.
    if (documentCurves_.size() < size_t(count_)) documentCurves_.clear();
    for (int i = 0; i < count_; ++i) transfer_.emplace_back(std::vector<double>{0.0, 1.0});
    transferTables_ = tablesOf(transfer_);
    rebuildDerived();
}

std::array<CurveTable, 3> OutputCurves::tablesOf(const std::vector<hssdk::DiscreteCurve>& curves) {
    std::array<CurveTable, 3> tables{};
    // The tables borrow the curves' samples and must be taken again whenever the curves are
    // replaced; entries past the last curve stay empty.
    for (size_t i = 0; i < curves.size() && i < 3; ++i) tables[i] = {curves[i].getData(), curves[i].getSize()};
    return tables;
}

void OutputCurves::setTransfer(bool rec709, double gamma) {
    const std::vector<hssdk::Curve> curves(transfer_.begin(), transfer_.end());
    if (rec709)
        hssdk::ImageUtil::makeRec709Curves(curves, gamma, int64_t(sampleCount));
    else
        hssdk::ImageUtil::makeGammaCurves(curves, gamma, int64_t(sampleCount));
    transferTables_ = tablesOf(transfer_);
}

void OutputCurves::loadFile(const std::string& path) {
    std::vector<hssdk::Curve> loaded;
    // Built in a local list, so an exception in any channel leaves file_ as it was.
    for (int i = 0; i < count_; ++i) loaded.emplace_back(path.c_str(), channelCurveNames[i]);
    file_ = std::move(loaded);
}

void OutputCurves::useLoadedFile() {
    if (file_.empty()) return;
    userCurveLoaded_ = true;
    rebuildDerived();
}

void OutputCurves::setInvert(bool invert) {
    invert_ = invert;
    rebuildDerived();
}

void OutputCurves::rebuildDerived() {
    const auto derive = [this](const std::vector<hssdk::Curve>& sources) {
        std::vector<hssdk::DiscreteCurve> tables;
        for (int i = 0; i < count_; ++i)
            tables.push_back(invert_ ? hssdk::DiscreteCurve(hssdk::inverse, sources[size_t(i)], sampleCount)
                                     : hssdk::DiscreteCurve(hssdk::sampled, sources[size_t(i)], sampleCount));
        return tables;
    };
    if (userCurveLoaded_) {
        user_ = derive(file_);
        userTables_ = tablesOf(user_);
    }
    if (!documentCurves_.empty()) {
        computed_ = derive(documentCurves_);
        computedTables_ = tablesOf(computed_);
    }
}

const CurveTable* OutputCurves::selected(int32_t mode) const {
    switch (mode) {
    case curveModeGamma:
        return transferTables_.data();
    case curveModeUser:
        // Until a file is in use, user mode falls back to the transfer curves.
        return userCurveLoaded_ ? userTables_.data() : transferTables_.data();
    case curveModeComputed:
        return documentCurves_.empty() ? nullptr : computedTables_.data();
    default:
        return nullptr;
    }
}

int32_t curveFileHookAnswer(int32_t code, const std::string& path, OutputCurves& curves,
                            void (*showError)(void* data, const char* message), void* data) {
    if (code != 3) return 0;
    try {
        curves.loadFile(path);
    } catch (const hssdk::CurveException&) {
        showError(data, invalidCurveFormat);
        return 2;
    }
    return 0;
}

} // namespace helioscribe::quendrik
