/*
 * Names, writes and reads the files that hold one operator's settings, and words the questions and
 * errors around them. Saving takes the current descriptor values, while loading changes only the
 * stored values, so a loaded file does not reach the descriptors here. The save dialog's hook and
 * the actual save both complete the name through settingsFileName, so the file asked about is the
 * one written. Successful saves and loads remember their path in the user properties.
 */
#include "helioscribe/quendrik/TonemapSettings.h"

#include "hssdk/NumberText.h"
#include "hssdk/File.h"

#include <cctype>
#include <cmath>

namespace helioscribe::quendrik {

namespace {

constexpr const char* lastSaveKey = "tonemap.last.save.settings.file.path";
constexpr const char* lastOpenKey = "tonemap.last.open.settings.file.path";

std::string lowered(std::string text) {
    // The cast matters: tolower is undefined for negative char values, which bytes above 127 can
    // be.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string uppered(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// The start text must bring the opening bracket: "Settings (" and "alpha" give "Settings (ALPHA)
// *.alpha".
std::string settingsFilter(const std::string& start, const std::string& group) {
    return start + uppered(group) + ") *." + group;
}

std::string lowerExtension(const std::string& path) { return lowered(hssdk::File::getExtension(path)); }

std::string settingsFileName(const std::string& path, int filterIndex, const std::string& group) {
    // With group "alpha", "look.txt" becomes "look.txt.alpha" and "look.ALPHA" stays. The group
    // itself must be lower case to match.
    if (filterIndex == 1 && lowerExtension(path) != group) return path + "." + group;
    return path;
}

std::string replaceQuestion(const std::string& format, const std::string& path) {
    std::string question = format;
    const size_t slot = question.find("%s");
    // Plain replacement rather than printf formatting, so percent signs in the path stay as they
    // are.
    if (slot != std::string::npos) question.replace(slot, 2, path);
    if (question.size() >= replaceQuestionBytes) {
        // Leaves room for a terminating zero, then steps back over UTF-8 continuation bytes so
        // that a character is dropped whole, not split.
        size_t end = replaceQuestionBytes - 1;
        while (end > 0 && (static_cast<unsigned char>(question[end]) & 0xC0) == 0x80) --end;
        question.resize(end);
    }
    return question;
}

std::string settingsWriteError(const std::string& path) {
    return "The settings could not be saved to '" + path + "'.";
}

int32_t saveSettingsHookAnswer(int32_t code, const std::string& path, int filterIndex, const std::string& group,
                               int32_t (*ask)(void* data, const char* question), void* data) {
    if (code != 3) return 0;
    const std::string name = settingsFileName(path, filterIndex, group);
    if (!hssdk::File::exists(name)) return 0;
    // Only an answer of 2 is passed on; other answers count as 0, like a file that does not exist
    // yet.
    return ask(data, replaceQuestion(replaceQuestionFormat, name).c_str()) == 2 ? 2 : 0;
}

bool writeSettingsFile(const TonemapOperator& op, const std::string& path) {
    hssdk::Properties file;
    for (const TonemapSetting& setting : op.settings) {
        const char* key = setting.propertyKey.c_str();
        if (setting.descriptor->type == hssdk::tonemapParameterDouble)
            file.setDouble(key, readValue(*setting.descriptor));
        else if (setting.descriptor->type == hssdk::tonemapParameterInteger)
            file.setInt(key, int32_t(readValue(*setting.descriptor)));
    }
    return file.save(path.c_str());
}

bool saveSettingsFile(const TonemapOperator& op, const std::string& chosenPath, int filterIndex,
                      hssdk::Properties& userProperties) {
    if (!writeSettingsFile(op, settingsFileName(chosenPath, filterIndex, op.group))) return false;
    // Remembers the path as chosen, without the extension that may have been added, and only after
    // a successful write.
    userProperties.setString(lastSaveKey, chosenPath.c_str());
    return true;
}

bool loadSettingsFile(TonemapOperator& op, const std::string& path, hssdk::Properties& userProperties) {
    hssdk::Properties file;
    if (!file.load(path.c_str())) return false;
    for (TonemapSetting& setting : op.settings) {
        const char* key = setting.propertyKey.c_str();
        // A value that is no finite number keeps the stored one.
        bool isNumber = false;
        if (!file.contains(key) || !std::isfinite(hssdk::parseDouble(file.getString(key), &isNumber)) || !isNumber)
            continue;
        if (setting.descriptor->type == hssdk::tonemapParameterInteger)
            setting.storedValue = double(file.getInt(key));
        else if (setting.descriptor->type == hssdk::tonemapParameterDouble)
            setting.storedValue = file.getDouble(key);
    }
    userProperties.setString(lastOpenKey, path.c_str());
    return true;
}

} // namespace helioscribe::quendrik
