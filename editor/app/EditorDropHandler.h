#pragma once
// The editor's own drop-file handler, registered by the main frame as owner
// "helioscribe.frame" with the label "Open Image" once the plug-ins are
// loaded. It wants the images among the dropped files, those whose
// extension the system property "read.all.filter" lists, and opens them in
// order. While no image window is active it also claims dropped plug-in
// DLLs, but only those whose file name a loaded plug-in already has: a
// dropped DLL is never loaded to find out what it is, and nothing is done
// with the ones claimed.
//
// The frame gives the handler what it needs to know and do through Host,
// so the handler is tested without one. GUI thread only.

#include "hssdk/DropFileHandler.h"

#include <functional>
#include <string>
#include <vector>

class EditorDropHandler : public hssdk::DropFileHandler {
public:
    struct Host {
        // A system property's text, empty when it is not set.
        std::function<std::string(const char* key)> systemProperty;
        // Whether an image window is active.
        std::function<bool()> hasActiveDocument;
        // Whether a loaded plug-in has the path's file name.
        std::function<bool(const char* path)> isPlugInLoaded;
        // Opens the image (or brings its open document forward).
        std::function<void(const std::string& path)> openImage;
    };

    static constexpr const char* kOwner = "helioscribe.frame";
    static constexpr const char* kLabel = "Open Image";

    explicit EditorDropHandler(Host host = {}) : host_(std::move(host)) {}
    void SetHost(Host host) { host_ = std::move(host); }

    // Sorts the files into images and plug-ins; true when either got one.
    bool accept(int64_t count, const char* const* files) override;
    // Opens the images accepted last, in order, and forgets them.
    void handle(int64_t count, const char* const* files) override;

    const std::vector<std::string>& Images() const { return images_; }
    const std::vector<std::string>& PlugIns() const { return plugIns_; }

    // Whether a line of the open filter lists the extension (without case).
    static bool FilterListsExtension(const std::string& filter, const std::string& extension);

private:
    Host host_;
    std::vector<std::string> images_;
    std::vector<std::string> plugIns_;
};
