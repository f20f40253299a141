#pragma once
// The finished loads the main frame hands to the documents it makes: one
// process-wide map from a file path (exact bytes) to a finished load action,
// not owned. The main frame puts the action in just before the template
// makes the document, whose open takes it out; the action is destroyed when
// its completion returns, so the frame drops what the document did not take
// before that, and no later open of the path can receive it.
//
// Any thread (the map is locked).

#include <string>

namespace hssdk {
class ImageLoadAction;
}

class PendingLoads {
public:
    // Inserts, or replaces the action an earlier load left for the path.
    static void Put(const std::string& path, hssdk::ImageLoadAction* load);
    // The action for the path, removed from the map; null when none.
    static hssdk::ImageLoadAction* Take(const std::string& path);
    // Removes the path's entry when it still names this action.
    static void Drop(const std::string& path, const hssdk::ImageLoadAction* load);
};
