#include "app/Program.h"

#include "app/AppServices.h"
#include "app/HelioscribeApp.h"
#include "services/AppProgressServices.h"
#include "services/PlugInServices.h"
#include "views/DockButtonUI.h"

#include "helioscribe/plugin/PlugInException.h"
#include "helioscribe/plugin/ProgramBootstrap.h"
#include "helioscribe/plugin/Registry.h"
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/MessageBox.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/ScratchFile.h"
#include "helioscribe/system/ScratchFiles.h"
#include "helioscribe/system/Utf.h"
#include "hssdk/ImageActions.h"
#include "hssdk/ServiceBinding.h"
#include "tyx/MessageBox.h"
#include "tyx/Trace.h"
#include "tyx/Utility.h"
#include "tyx/UxTheme.h"
#include "tyx/WinResources.h"

#include <commctrl.h>
#include <ole2.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace plugin = helioscribe::plugin;
namespace hs = helioscribe::system;

namespace {

const char* const kProduct = "Helioscribe";
const char* const kInternalError = "Helioscribe internal error";

void errorBox(const char* text, const char* caption, UINT flags) {
    tyx::showMessageBox(nullptr, hs::utf8ToWide(text ? text : "").c_str(), hs::utf8ToWide(caption).c_str(),
                        flags | MB_ICONERROR | MB_OK);
}

hssdk::AppServices* lookupAppServices() {
    return static_cast<hssdk::AppServices*>(hs::NamingService::instance()->lookup("hssdk::App"));
}

std::wstring wideText(const char* text) {
    try {
        return hs::utf8ToWide(text ? text : "");
    } catch (const std::exception&) {
        return std::wstring();
    }
}

// The core's own boxes (those of its start among them, before the main
// window exists) go the editor's way: owner-less, through the framework's
// box, which tests replace.
int coreBox(const char* text, const char* caption, unsigned flags) {
    return tyx::showMessageBox(nullptr, wideText(text).c_str(), wideText(caption).c_str(), flags);
}
const hs::MessageBoxTable coreBoxes{&coreBox};

void requireObject(const char* name) {
    if (!hs::NamingService::instance()->lookupObject(name))
        throw plugin::PlugInException(std::string("plugin error : no object '") + name + "' published");
}

// Steps up to the user properties: the plug-ins without which nothing
// works, the merged application table and the SDK bound to it.
void loadEarlyPlugIns(plugin::Registry& registry) {
    hs::NamingService* names = hs::NamingService::instance();
    names->add(hs::messageBoxTableName, const_cast<hs::MessageBoxTable*>(&coreBoxes), nullptr);
    // The progress table registers itself with its unit; this links it in.
    [[maybe_unused]] const void* volatile progressTable = &editorAppProgressServices;
    hssdk::AppServices* editor = lookupAppServices();
    if (!editor) throw plugin::PlugInException("plugin error : no service table 'hssdk::App' of the editor");
    // The first table of a name stays: make room for the core's.
    names->remove("hssdk::App");
    names->remove("hssdk::ImageUtil");
    plugin::loadProgramPlugIns("hsimageio*", "1.0", registry, nullptr, nullptr);
    plugin::loadProgramPlugIns("hscore*", "1.0", registry, nullptr, nullptr);
    hssdk::AppServices* core = lookupAppServices();
    if (!core || core == editor)
        throw plugin::PlugInException("plugin error : no service table 'hssdk::App' of the core plug-in");
    requireObject("hssdk::SystemProperties");
    requireObject("hssdk::UserProperties");
    mergeAppServices(*editor, *core);
    hssdk::bindServices();
    hssdk::bindThreadServices();
    hssdk::bindImageActionServices();
    core->loadUserProperties(core->getUserProperties());
}

void initCommonControls() {
    if (tyx::UxTheme::Instance().GetComCtlMajorVersion() > 4) {
        INITCOMMONCONTROLSEX controls{8, ICC_COOL_CLASSES | ICC_USEREX_CLASSES | ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
    } else {
        InitCommonControls();
    }
}

// This run's scratch files (the core's "user.temp", the merge and filter
// jobs' files, undo backups, image spill files, the scratch saves of child
// programs) go to a folder of the run's own in the temporary folder: TMP and
// TEMP, which they all read, name it while the run lasts. A killed or
// crashed run leaves its folder, which the next start removes, after the
// folders of other runs that have ended; a running editor's folder and
// everything else in the temporary folder stay. Without a folder of its own
// the run uses the temporary folder as it is.
class ScratchSession {
public:
    ScratchSession() {
        try {
            root_ = hs::tempPath();
            const std::string& root = root_;
            // Saves that ended left notes in the temporary folder (or in
            // their program's session folder): what one that had not touched
            // its file left goes; a torn file is told once the main window
            // is up, and kept until its box was answered.
            for (hs::TornSave& torn : hs::takeInterruptedSaves(root)) HelioscribeApp::AddStartNotice(std::move(torn));
            hs::removeEndedSessions(root);
            folder_ = hs::SessionFolder::create(root);
            if (!folder_) return;
            const std::wstring path = hs::utf8ToWide(folder_->path());
            for (const wchar_t* name : {L"TMP", L"TEMP"}) {
                saved_.push_back(variable(name));
                SetEnvironmentVariableW(name, path.c_str());
            }
        } catch (const std::exception&) {
            // The temporary folder as it is.
        }
    }
    // After everything the run started has ended (the plug-ins are gone).
    ~ScratchSession() {
        const wchar_t* names[] = {L"TMP", L"TEMP"};
        for (size_t i = 0; i < saved_.size(); ++i)
            SetEnvironmentVariableW(names[i], saved_[i].set ? saved_[i].value.c_str() : nullptr);
        folder_.reset();
        // What saves of the run's child programs that were stopped before
        // they touched their files left beside the folder goes now, as it
        // would at the next start; a torn file stays to be told then.
        if (!root_.empty()) {
            try {
                hs::takeInterruptedSaves(root_);
            } catch (const std::exception&) {
            }
        }
    }

    ScratchSession(const ScratchSession&) = delete;
    ScratchSession& operator=(const ScratchSession&) = delete;

private:
    struct Variable {
        bool set;
        std::wstring value;
    };
    static Variable variable(const wchar_t* name) {
        const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
        if (size == 0) return {false, {}};
        std::wstring value(size, L'\0');
        value.resize(GetEnvironmentVariableW(name, value.data(), size));
        return {true, value};
    }

    std::string root_;
    std::unique_ptr<hs::SessionFolder> folder_;
    std::vector<Variable> saved_;
};

} // namespace

StartupArguments readStartupArguments(int argc, const char* const* argv) {
    StartupArguments arguments;
    for (int i = 1; i < argc; ++i) {
        if (i == 1 && std::strcmp(argv[i], "-nosse") == 0)
            arguments.noSse = true;
        else
            arguments.files.emplace_back(argv[i]);
    }
    return arguments;
}

RunOutcome runGuarded(const std::function<int()>& run) {
    try {
        return {run(), true};
    } catch (const std::exception& e) {
        errorBox(e.what(), kInternalError, 0);
        return {-1, false};
    }
}

int helioscribeMain(int argc, char** argv) {
    linkPlugInWindowServices();
    tyx::setTraceEnabled(1);
    tyx::trace("enter main\n");
    const StartupArguments arguments = readStartupArguments(argc, argv);
    if (arguments.noSse) {
        // Before the core starts, which keeps a feature turned off here off.
        hs::putEnvironment("helio.sse.support=0");
        hs::putEnvironment("helio.sse2.support=0");
    }
    // Before the core reads the temporary folder; gone after the plug-ins.
    const ScratchSession scratchSession;
    plugin::Registry registry;
    try {
        loadEarlyPlugIns(registry);
    } catch (const plugin::PlugInException& e) {
        errorBox(e.what(), kProduct, 0);
        return 1;
    }
    imageFormats().scan();

    auto* app = new HelioscribeApp();
    tyx::Module resources("hsres.dll", true);
    tyx::WinResourceContainer resourceContainer(resources.GetInstance());
    app->GetResourceRegistry().AddContainer(&resourceContainer);
    registerDockButtonUI();
    OleInitialize(nullptr);

    if (arguments.noSse) {
        app->SetSystemProperty("sse.support", "0");
        hs::putEnvironment("helio.sse.support=0");
        app->SetSystemProperty("sse2.support", "0");
        hs::putEnvironment("helio.sse2.support=0");
    }
    for (const std::string& file : arguments.files) HelioscribeApp::AddCommandLineFile(file.c_str());

    const RunOutcome run = runGuarded([app] { return app->Run(); });
    if (run.completed) {
        try {
            const std::string path = app->GetSystemProperty("user.config", std::string());
            if (!path.empty()) app->GetUserProperties().save(path.c_str());
            delete app;
        } catch (const std::exception& e) {
            errorBox(e.what(), kInternalError, 0);
        }
    }
    OleUninitialize();
    tyx::trace("leave main\n");
    return run.exitCode;
}

int helioscribeWinMain(HINSTANCE instance, const wchar_t* commandLine, int show) {
    static std::unique_ptr<tyx::Module> programModule;
    if (!currentModule()) {
        programModule = std::make_unique<tyx::Module>(nullptr, instance, false);
        setCurrentModule(programModule.get());
    }
    const std::string line = hs::wideToUtf8(commandLine ? commandLine : L"");
    tyx::Application::SetStartupParameters(instance, line.c_str(), show);
    char** argv = nullptr;
    char** environment = nullptr;
    int argc = 0;
    int result = 0;
    try {
        initCommonControls();
        tyx::splitCommandLine(line.c_str(), &argv, &argc);
        tyx::getMainEnvironment(&environment);
        result = helioscribeMain(argc, argv);
    } catch (const tyx::XBase& e) {
        tyx::showMessageBox(nullptr, hs::utf8ToWide(e.Text() ? e.Text() : "").c_str(), L"Exception",
                            MB_TASKMODAL | MB_ICONERROR | MB_OK);
        result = -1;
    }
    std::free(argv);
    std::free(environment);
    return result;
}
