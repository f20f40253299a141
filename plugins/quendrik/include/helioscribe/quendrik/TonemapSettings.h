#pragma once
// The tone-mapping dialog's settings files, apart from its file dialogs.
//
// A settings file is a property file of the core's property service
// ("key=value" lines), one line per setting of one operator: type-4 values
// as doubles, type-0 values as integers, under the settings' keys
// ("tonemap." + group + "." + name, and the operator's gamma and rec709).
// Its extension is the operator's group. The file dialogs offer two
// entries, "All formats" (index 0) and "Parameter" (index 1, the initial
// one); with "Parameter" a name whose extension is not the group gets "." +
// group appended, and the replace question and the save use that same name.
//
// Failures: a file that cannot be written answers false and the last save
// path is left as it was; a file that cannot be read answers false and
// nothing is replaced. The property service counts a missing file as read.
// A value that is no finite number is passed over.
//
// Threads: the GUI thread; the core's property and file tables must be
// bound.

#include "helioscribe/quendrik/TonemapOperators.h"

#include <cstdint>
#include <string>

namespace helioscribe::quendrik {

// String 32913 of the plug-in: the start of the settings filter.
inline constexpr const char* settingsFilterStart = "All_formats *.*\nParameter_(*.";
// String 32914: the replace question, with the path for "%s".
inline constexpr const char* replaceQuestionFormat = "The file '%s' already exists. Replace existing file?";
// The most bytes the replace question takes, its end included.
inline constexpr size_t replaceQuestionBytes = 1024;

// The filter text of the file dialogs for the group:
// start + GROUP + ") *." + group.
std::string settingsFilter(const std::string& start, const std::string& group);
// The text after the last '.' of the file name, in lower case.
std::string lowerExtension(const std::string& path);
// The name the settings are written to: the path, with "." + group appended
// when filter index 1 is chosen and its extension is not the group.
std::string settingsFileName(const std::string& path, int filterIndex, const std::string& group);
// The format with its first "%s" replaced by the path, cut to fewer than
// replaceQuestionBytes bytes at a character boundary.
std::string replaceQuestion(const std::string& format, const std::string& path);
// The message shown when a settings file cannot be written.
std::string settingsWriteError(const std::string& path);

// The answer of the save dialog's hook: on code 3 (a name was confirmed),
// when the file settingsFileName writes exists, the replace question is
// asked (ask answers 1 for OK, 2 for Cancel); Cancel answers 2, which keeps
// the dialog open with the name. Every other case answers 0.
int32_t saveSettingsHookAnswer(int32_t code, const std::string& path, int filterIndex, const std::string& group,
                               int32_t (*ask)(void* data, const char* question), void* data);

// Writes the operator's settings into a new file at the path.
bool writeSettingsFile(const TonemapOperator& op, const std::string& path);
// The save of the chosen path and filter index: writes settingsFileName and,
// when that succeeded, stores the chosen path as
// "tonemap.last.save.settings.file.path".
bool saveSettingsFile(const TonemapOperator& op, const std::string& chosenPath, int filterIndex,
                      hssdk::Properties& userProperties);
// Reads the file: the stored value of each type-0 and type-4 setting whose
// key it holds with a finite number is replaced, and the path is stored as
// "tonemap.last.open.settings.file.path". The dialog then runs "Previous".
bool loadSettingsFile(TonemapOperator& op, const std::string& path, hssdk::Properties& userProperties);

} // namespace helioscribe::quendrik
