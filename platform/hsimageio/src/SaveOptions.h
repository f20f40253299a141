#pragma once
// The plug-in's save options, the object behind an "hssdk::ImageSaveOptions"
// handle: the open mode the format's file is opened with ("w" until set),
// the chosen file name ("" until set) and named directories, each held with
// a reference of the options' own. Formats read these when they save.
//
// Threads: one options object is used by one thread at a time.

#include <map>
#include <string>

namespace hsimageio {

struct SaveOptions {
    SaveOptions() = default;
    // Gives back the references to the directories.
    ~SaveOptions();
    SaveOptions(const SaveOptions&) = delete;
    SaveOptions& operator=(const SaveOptions&) = delete;

    std::string mode = "w";
    std::string fileName;
    std::map<std::string, void*> directories;
};

SaveOptions& saveOptionsOf(void* handle);

} // namespace hsimageio
