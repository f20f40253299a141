/*
 * Fills a property store with what the process finds at start-up: environment, folders, processor
 * features, locale, processor count and temporary folder. The environment is copied first because
 * the user folders and the fallback for the temporary folder are read from those copies.
 * initUserConfigLocation comes later still, as it needs the user folders. Processor features and
 * count are also written back to the environment for child processes. Trouble with folders or the
 * locale brings a message box, and start-up goes on.
 */
#include "helioscribe/core/SystemProperties.h"

#include "hssdk/NumberText.h"
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/MessageBox.h"
#include "helioscribe/system/NumberEntry.h"
#include "helioscribe/system/Paths.h"

#include <windows.h>
#include <cpuid.h>

#include <clocale>
#include <string>

namespace helioscribe::core {

namespace system = helioscribe::system;

namespace {

const char* const caption = "Helioscribe";

void copyEnvironment(PropertyStore& properties) {
    for (const std::string& entry : system::listEnvironment()) {
        size_t equals = entry.find('=');
        // A variable with an empty value is left out, so later code sees it as absent.
        if (equals == std::string::npos || equals + 1 == entry.size()) continue;
        std::string name = entry.substr(0, equals);
        // Cutting between characters keeps the value valid UTF-8, which a store with the file rule
        // insists on.
        std::string value = cutUtf8(entry.substr(equals + 1), maxEnvironmentValueBytes);
        // Names that are no property keys ("ProgramFiles(x86)", "=C:") and
        // values with line breaks are refused by the store and not copied.
        properties.setString(name, value);
    }
}

// A failure stops at that step: the folders set before it stay, the later ones are missing, and
// the user is warned.
void setFolders(PropertyStore& properties) {
    try {
        properties.setString("working.dir", system::currentDirectory());
        std::string processDir = system::directory(system::moduleFileName());
        properties.setString("process.dir", processDir);
        properties.setString("licenses.dir", processDir + "/licenses");
        properties.setString("plug-ins.dir", processDir + "/plug-ins");
    } catch (const system::IoException& e) {
        showWarning(e.what());
    }
}

// HELIO_USER_DIR wins over USERPROFILE, and HOME serves only when USERPROFILE is not in the store.
// A property is set only when a folder was found, so later code can test for its absence.
void setUserFolders(PropertyStore& properties) {
    std::string home = properties.getString("HELIO_USER_DIR", std::string());
    if (home.empty()) {
        home = properties.contains("USERPROFILE") ? properties.getString("USERPROFILE", std::string())
                                                  : properties.getString("HOME", std::string());
    }
    if (!home.empty()) properties.setString("user.home", home);
    std::string appData = properties.getString("APPDATA", std::string());
    if (!appData.empty()) properties.setString("user.appdata", appData);
}

void setProcessorFeatures(PropertyStore& properties) {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_NT) return;
#pragma GCC diagnostic pop
    // __get_cpuid leaves these untouched when the leaf is not supported, and zeros then read as no
    // features. In leaf 1, bit 25 of edx stands for SSE and bit 26 for SSE2.
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __get_cpuid(1, &eax, &ebx, &ecx, &edx);
    // A feature the environment turned off before the start (the editor's
    // "-nosse", and the programs it starts inherit it) stays off.
    bool sse = ((edx >> 25) & 1) && system::getEnvironment("helio.sse.support") != "0";
    bool sse2 = ((edx >> 26) & 1) && system::getEnvironment("helio.sse2.support") != "0";
    properties.setString("sse.support", sse ? "1" : "0");
    // Passes the outcome on to programs started from here, whose own check then honours a feature
    // switched off.
    system::putEnvironment(sse ? "helio.sse.support=1" : "helio.sse.support=0");
    properties.setString("sse2.support", sse2 ? "1" : "0");
    system::putEnvironment(sse2 ? "helio.sse2.support=1" : "helio.sse2.support=0");
    if (sse2) {
        // The function is looked up at run time, so a runtime without it is simply left alone.
        if (HMODULE runtime = LoadLibraryA("msvcrt.dll")) {
            using SetSse2 = int(__cdecl*)(int);
            if (auto setSse2 = reinterpret_cast<SetSse2>(
                    reinterpret_cast<void*>(GetProcAddress(runtime, "_set_SSE2_enable")))) setSse2(1);
            FreeLibrary(runtime);
        }
    }
}

void setLocale(PropertyStore& properties) {
    // The empty name asks for the user's own locale; "English" is the second try.
    const char* name = std::setlocale(LC_ALL, "");
    if (!name) name = std::setlocale(LC_ALL, "English");
    if (!name) {
        system::showMessageBox("can't set locale", caption, MB_ICONERROR);
        return;
    }
    // A later setlocale call may overwrite the returned text, so it is copied now.
    std::string localeName = name;
    properties.setString("locale.decimal_point", std::string(1, system::localeDecimalSeparator()));
    // Starts zeroed, so a failed query leaves an empty string to store.
    char language[40] = {};
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, language, sizeof language);
    properties.setString("locale.ISO639", language);
    properties.setString("locale.language", localeName);
}

// A count of 0 means that the system is asked.
void setCpuCount(PropertyStore& properties, uint32_t processorCount) {
    if (processorCount == 0) {
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        processorCount = info.dwNumberOfProcessors;
    }
    // Compared as unsigned before the conversion, so a huge count is capped at maxCpuCount instead
    // of turning negative.
    int count = processorCount > uint32_t(maxCpuCount) ? maxCpuCount : int(processorCount);
    properties.setInt("cpu.count", count);
    system::putEnvironment(("helio.cpu.count=" + hssdk::formatInt(count)).c_str());
}

// Which temporary folder cannot be had, and why: a folder too long for the
// system even by its short name, or the system's reason.
std::string unusableTempFolder(uint32_t code) {
    std::string folder;
    try {
        // If even the setting cannot be read, the message shows an empty folder name but still
        // gives the reason.
        folder = system::tempPathSetting();
    } catch (const std::exception&) {
    }
    const std::string reason = code == ERROR_FILENAME_EXCED_RANGE
                                   ? "its path is too long, even in its short form.\n\nSet TMP and TEMP to a folder "
                                     "with a shorter path."
                                   : system::errorReason(code);
    return "The temporary folder '" + folder + "' cannot be used: " + reason;
}

void setTempFolder(PropertyStore& properties) {
    try {
        std::string temp = system::tempPath();
        if (system::fileExists(temp)) {
            properties.setString("user.temp", temp);
        } else if (const char* tmp = properties.getString("TMP")) {
            properties.setString("user.temp", std::string(tmp));
        }
        // Looks once more at what is now in the store, because TMP was taken over unchecked. The
        // warning does not remove the value.
        const char* found = properties.getString("user.temp");
        if (!found || !system::fileExists(found)) {
            system::showMessageBox("no temporary path found!", caption, MB_ICONWARNING);
        }
    } catch (const system::IoException& e) {
        showWarning(unusableTempFolder(e.code).c_str());
        // Keeps the property set for its readers although no folder was found.
        properties.setString("user.temp", "/tmp");
    }
}

} // namespace

// Keeps at most maxBytes bytes without splitting a character. With the bytes 61 C3 A9 and a limit
// of 2, the byte at index 2 is a continuation, so the cut moves back to 1 and "a" remains.
std::string cutUtf8(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t end = maxBytes;
    // Back off over the continuation bytes of the character that straddles the cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// A guess from the surroundings: at least three signs are needed, so the three Unix-style
// variables suffice, or one of them together with both missing driver files. The drivers are
// looked for only when winsysdir is not set.
bool isRunningUnderWine() {
    int signs = 0;
    for (const char* name : {"DISPLAY", "XAUTHORITY", "SHELL"}) {
        if (system::hasEnvironment(name)) ++signs;
    }
    if (system::hasEnvironment("winsysdir")) {
        ++signs;
    } else if (system::hasEnvironment("windir")) {
        std::string drivers = system::getEnvironment("windir") + "/system32/drivers/";
        if (!system::fileExists(drivers + "pciide.sys")) ++signs;
        if (!system::fileExists(drivers + "atapi.sys")) ++signs;
    }
    return signs > 2;
}

void showWarning(const char* text) {
    system::showMessageBox(text, caption, MB_ICONWARNING);
}

// The order matters: setUserFolders and setTempFolder read variables that copyEnvironment has put
// into the store.
void initSystemProperties(PropertyStore& properties, uint32_t processorCount) {
    copyEnvironment(properties);
    setFolders(properties);
    setUserFolders(properties);
    if (isRunningUnderWine()) properties.setString("helio.running.under.wine", "1");
    setProcessorFeatures(properties);
    setLocale(properties);
    setCpuCount(properties, processorCount);
    setTempFolder(properties);
    properties.setString("plug-in.version", "1.0");
}

// Expects setUserFolders to have run. A folder "D:/data" from user.appdata gives
// "D:/data/Helioscribe/user.conf". Without it, a home of "/home/u" gives
// "/home/u/.helioscribe/user.conf", and user.appdata is set to the home folder as well. With
// neither, both config properties stay unset and loadUserProperties answers 0.
void initUserConfigLocation(PropertyStore& properties) {
    std::string name = "Helioscribe";
    std::string folder = properties.getString("user.appdata", std::string());
    if (folder.empty()) {
        name = ".helioscribe";
        folder = properties.getString("user.home", std::string());
        if (!folder.empty()) properties.setString("user.appdata", folder);
    }
    if (folder.empty()) return;
    std::string path = folder + "/" + name;
    properties.setString("user.config.path", path);
    properties.setString("user.config", path + "/user.conf");
}

} // namespace helioscribe::core
