#pragma once
// The core plug-in's image load and save actions as counted handles: the
// tables "hssdk::ImageLoadAction" and "hssdk::ImageSaveAction". A host
// creates an action (count 0), takes it with addRef, runs execute once on
// one thread, reads the flags, the error text and code (and for a load the
// filled document state), and gives it back with release; the release that
// takes the count to 0 deletes the action. No entry throws: every failure
// of execute ends in the flags, the text and the code.
//
// The error codes are ImageActionError's, below. The text of either
// action (getText) tells,
// when not empty, of an earlier save of its file that ended midway (or, at
// code 3, of this one): the action keeps what that warning needs until the
// host calls told, once the user has seen and answered it; an action released
// untold leaves it, so that the next program that meets the file tells again.
//
// The clients ImageLoadAction and ImageSaveAction own one reference to an
// action of these tables; the tables are bound by bindImageActionServices,
// which only the editor calls (plug-ins look the tables up themselves).

#include "hssdk/Action.h"
#include "hssdk/PlugIn.h"

#include <cstdint>

namespace hssdk {

// The error codes of the load and the save (getErrorCode); 0 when the action
// did not fail. Each action has codes of its own above 1.
enum ImageActionError : int64_t {
    actionFailed = 1,          // any other failure; the text says which
    loadNoFormat = 2,          // no format for the extension; the text is the extension
    loadMixedChannels = 3,     // channels that differ in depth or sample format; 3 to 7 name the file
    loadNoImageDirectory = 4,  // no "image" directory
    loadNoMemory = 5,          // memory exhausted
    loadNoDisplayBuffer = 6,   // no room for the display buffer
    loadNoBuffers = 7,         // no room for the source or line buffer
    saveRefused = 2,           // the target held by another program or read-only; the text names it
    saveLeftTorn = 3,          // the target left incomplete; the text names the files that keep the
                               // new picture and the old one
};

// "hssdk::ImageLoadAction", in slot order.
struct ImageLoadActionServices {
    // progress: a handle of "hssdk::AppProgress" or null. Null when memory
    // is exhausted.
    void* (*create)(const char* fileName, void* context, void* progress);
    void (*execute)(void* action);
    int32_t (*isCancelled)(void* action);
    int32_t (*isFailed)(void* action);
    const char* (*getText)(void* action);
    const char* (*getErrorMessage)(void* action);
    uint64_t (*getErrorCode)(void* action);
    // The "hssdk::ImageDocState" handle, borrowed: take a reference to keep it.
    void* (*getDocState)(void* action);
    const char* (*getFileName)(void* action);
    void* (*getContext)(void* action);
    void* (*addRef)(void* action);
    void (*release)(void* action);
    // The text (and the error) has been shown and answered.
    void (*told)(void* action);
    // The text was answered with the choice to put back what the file held
    // before each save it tells of: the old copies written back into the
    // file, byte for byte, and those saves told. Empty when all were put
    // back; else what failed, for the user, those saves left untold. The
    // text lives as long as the action.
    const char* (*putBack)(void* action);
};

// "hssdk::ImageSaveAction", in slot order.
struct ImageSaveActionServices {
    // curves: three "hssdk::Curve" handles (red, green, blue; each may be
    // null) or null for no side file. file: a file object of the format or
    // null; the action destroys it once execute made it its own. software:
    // the Software text or null.
    void* (*create)(void* image, void* const* curves, void* file, const char* fileName, const char* fileType,
                    void* options, void* context, void* context2, void* progress, const char* software);
    void (*execute)(void* action);
    int32_t (*isCancelled)(void* action);
    int32_t (*isFailed)(void* action);
    const char* (*getText)(void* action);
    const char* (*getErrorMessage)(void* action);
    uint64_t (*getErrorCode)(void* action);
    const char* (*getFileName)(void* action);
    const char* (*getFileType)(void* action);
    void* (*getContext)(void* action);
    void* (*getContext2)(void* action);
    void* (*addRef)(void* action);
    void (*release)(void* action);
    // The text and the error have been shown and answered.
    void (*told)(void* action);
};

// Bound by bindImageActionServices; null while unbound or unregistered.
extern const ImageLoadActionServices* imageLoadActionServices;
extern const ImageSaveActionServices* imageSaveActionServices;

// Looks "hssdk::ImageLoadAction" and "hssdk::ImageSaveAction" up again.
void bindImageActionServices();

class Curve;
class Image;
class ImageDocState;
class ImageSaveOptions;

// An image action whose result is a document state.
class ImageDocAction : public ImageAction {
public:
    virtual ImageDocState getDocState() = 0;
    virtual const char* getName() = 0;
    virtual const char* getUndoName() = 0;
};

// One reference to an action of the table, released with the client; the
// entries both tables share (slots 1 to 6) forwarded on it. One thread uses
// an action at a time; execute runs the whole load or save on it and throws
// nothing. Every entry throws ServiceException when the table is not bound.
template <typename Base, typename Table>
class ActionClient : public Base, public Object {
public:
    ~ActionClient() override;
    ActionClient(const ActionClient&) = delete;
    ActionClient& operator=(const ActionClient&) = delete;

    void execute() override;
    bool isCancelled() override;
    bool isFailed() override;
    const char* getText() override;
    const char* getErrorMessage() override;
    int64_t getErrorCode() override;

protected:
    // Takes the first reference of a new action; std::bad_alloc for null.
    explicit ActionClient(void* created);
    static const Table& table();
};

extern template class ActionClient<ImageDocAction, ImageLoadActionServices>;
extern template class ActionClient<ImageAction, ImageSaveActionServices>;

// The constructors throw ServiceException when the table is not bound and
// std::bad_alloc when the core cannot make the action.
class ImageLoadAction : public ActionClient<ImageDocAction, ImageLoadActionServices> {
public:
    // progress: a "hssdk::AppProgress" handle or null.
    ImageLoadAction(const char* fileName, void* context, void* progress);

    // The loaded state, with a reference of its own.
    ImageDocState getDocState() override;
    // "image load action"; the undo name is empty.
    const char* getName() override;
    const char* getUndoName() override;
};

class ImageSaveAction : public ActionClient<ImageAction, ImageSaveActionServices> {
public:
    // curves: red, green and blue, or null for no side file. file: a file
    // object the format's factory made, or null.
    ImageSaveAction(const Image& image, const Curve* curves, void* file, const char* fileName, const char* fileType,
                    const ImageSaveOptions& options, void* context, void* context2, void* progress,
                    const char* software);
};

} // namespace hssdk
