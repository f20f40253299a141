#pragma once
// Finding the HDRShop plug-in executables installed for the editor and
// reading their help texts: the two folder patterns, in the order their
// listings are joined, the command line of a help run, the runs on a batch
// with a time limit, the records of the usable executables and the menu
// records that point into them.
//
// The pure functions take any thread. readHelpTexts runs on the caller's
// thread and waits for each run; the batch calls its listeners on its own
// threads.

#include "helioscribe/pelora/PlugInDescription.h"
#include "hssdk/Batch.h"
#include "hssdk/CommandClass.h"

#include <cstdint>
#include <string>
#include <vector>

namespace helioscribe::pelora {

// The longest a help run may take before it is cancelled and its
// executable dropped: long enough for a program that starts slowly on a
// busy machine (two editors starting together under load took over ten
// seconds for one run), short enough that a program that never ends only
// delays the start.
inline constexpr uint32_t helpRunTimeLimitMs = 30000;

// "<plugInsDir>/hdrshop/*.exe", then "<plugInsDir>/hdrshop/plugins/*.exe":
// the listings in this order, each as the system gives it, are the order of
// the records and of the menu.
std::vector<std::string> discoveryPatterns(const std::string& plugInsDir);

// Both listings joined in discovery order (hssdk::File::list: the core's
// table must be bound). A missing folder lists nothing; another failure of a
// listing throws hssdk::IoException.
std::vector<std::string> listExecutables(const std::string& plugInsDir);

// The executable quoted by the system's argument rules, then " --help".
std::string helpCommandLine(const std::string& executable);

// One help text per executable, in the same order: standard and error
// output of its help run, one line after the other, each ending in '\n'.
// The runs go one after the other on the batch; a run still going after
// timeLimitMs is cancelled and its text left empty, as is the text of a run
// that could not be started (its failure text goes to hssdk::App::print).
// The limit counts from queuing and the cancel clears the whole batch, so
// call it while the batch is idle (the plug-in's init).
std::vector<std::string> readHelpTexts(hssdk::Batch& batch, const std::vector<std::string>& executables,
                                       uint32_t timeLimitMs = helpRunTimeLimitMs);

// The records of the executables whose help texts fit the grammar, in the
// executables' order (helpTexts[i] belongs to executables[i]).
std::vector<PlugInDescription> describePlugIns(const std::vector<std::string>& executables,
                                               const std::vector<std::string>& helpTexts);

// The menu: root "HDR Shop" ("HDR Shop Filter") whose sub-items chain one
// record per plug-in (key its description, menu text its name, status text
// its summary), or none when plugIns is empty. The records point into
// plugIns and into items: neither may move or change while they are used.
void buildMenu(const std::vector<PlugInDescription>& plugIns, std::vector<hssdk::PlugInMenuItem>& items,
               hssdk::PlugInMenuItem& root);

} // namespace helioscribe::pelora
