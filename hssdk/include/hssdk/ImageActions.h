#pragma once
// The core plug-in's image load and save actions as counted handles: the
// tables "hssdk::ImageLoadAction" and "hssdk::ImageSaveAction". A host
// creates an action (count 0), takes it with addRef, runs execute once on
// one thread, reads the flags, the error text and code (and for a load the
// filled document state), and gives it back with release; the release that
// takes the count to 0 deletes the action. No entry throws: every failure
// of execute ends in the flags, the text and the code.
//
// The error codes are LoadError's and SaveError's, below. The text of
// either action (getText) tells, when not empty, of an earlier save of its
// file that ended midway, leaving it torn; a save whose code is leftTorn
// tells of itself in its error message. The action keeps what these
// warnings need until the host settles them with the user's answer
// (settle); an action released unsettled leaves them, so that the next
// program that meets the file tells again. A load that finds a torn save
// of its file stops before it reads it: it ends cancelled with the text,
// so that what opens after the answer is what the file then holds.
//
// The clients ImageLoadAction and ImageSaveAction own one reference to an
// action of these tables; the tables are bound by bindImageActionServices,
// which only the editor calls (plug-ins look the tables up themselves).

#include "hssdk/Action.h"
#include "hssdk/FileStamp.h"
#include "hssdk/PlugIn.h"
#include "hssdk/TornSave.h"

#include <cstdint>

namespace hssdk {

// The error codes of a load (getErrorCode); none when it did not fail.
enum class LoadError : int64_t {
    none = 0,
    failed = 1,            // any other failure; the text says which
    noFormat = 2,          // no format for the extension; the text is the extension
    mixedChannels = 3,     // channels that differ in depth or sample format; 3 to 7 name the file
    noImageDirectory = 4,  // no "image" directory
    noMemory = 5,          // memory exhausted
    noDisplayBuffer = 6,   // no room for the display buffer
    noBuffers = 7,         // no room for the source or line buffer
};

// The error codes of a save (getErrorCode); none when it did not fail.
enum class SaveError : int64_t {
    none = 0,
    failed = 1,    // any other failure, the target kept as it was; the text says which
    refused = 2,   // the target held by another program or read-only; the text names it
    leftTorn = 3,  // the target left incomplete; the text names the files that keep the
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
    // Settles the torn saves that the text tells of with the user's answer
    // (TornSave::settle): keep tells them, putBack writes each one's old
    // copy back into the file where the file still is what the save left,
    // unanswered leaves them. Empty when that went as asked; else what
    // happened instead, for the user (a file written since, an old copy cut
    // short), the saves not settled left to be told again. The text lives
    // as long as the action.
    const char* (*settle)(void* action, TornSaveAnswer answer);
    // What the file of the torn saves the text tells of is, as last looked
    // at (when found, and by settle): torn when each can have its old copy
    // put back.
    TornFileState (*tornFileState)(void* action);
    // The file as it was right before it was read (not known for a load
    // that read nothing).
    FileStamp (*getFileStamp)(void* action);
    // Looks at the files of the torn saves the text tells of again, as
    // they are now (the host's box about them comes up later than the load
    // found them): the text and tornFileState say what they are now.
    void (*examineTorn)(void* action);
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
    // Settles the torn saves that the text and the error tell of, as the
    // load's entry does; a save's warnings offer no put back.
    const char* (*settle)(void* action, TornSaveAnswer answer);
    // The target as the save left it: once the new data took its place,
    // or torn (leftTorn); not known where the save left it as it was.
    FileStamp (*getFileStamp)(void* action);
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
    LoadError getLoadError() { return LoadError(getErrorCode()); }
    FileStamp getFileStamp();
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
    SaveError getSaveError() { return SaveError(getErrorCode()); }
    FileStamp getFileStamp();
};

} // namespace hssdk
