// The "hssdk::ImageLoadAction" and "hssdk::ImageSaveAction" tables: actions
// as counted handles {action, deleter, count} whose last release deletes
// the action and frees the handle, decided by one atomic decrement. No
// exception leaves an entry.

#include "helioscribe/file/ImageActions.h"

#include "helioscribe/curve/Curve.h"
#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/NamingService.h"

#include <new>

namespace helioscribe::file {

namespace {

using system::CountedRefBlock;

// The handle carries no type, so Action must be the class it was created with: a load handle given
// to an entry of the save table would be read as the wrong class.
template <typename Action>
Action* actionOf(void* handle) {
    return static_cast<Action*>(static_cast<CountedRefBlock*>(handle)->object);
}

// A new handle with count 0 for the action; null (the action deleted) when
// either cannot be had.
template <typename Action, typename... Args>
void* newActionHandle(Args... args) {
    try {
        Action* action = new Action(args...);
        // One deleter, for hssdk::ImageAction, serves both kinds of action, so each has to be
        // deletable through that type.
        void* handle = system::createCountedHandle(action, &system::deleteObject<hssdk::ImageAction>);
        // Without a handle nothing else would ever delete the action.
        if (!handle) delete action;
        return handle;
    } catch (...) {
        return nullptr;
    }
}

// execute of either table. The actions end their own failures in their
// fields; this catches what nothing inside could.
template <typename Action>
void executeEntry(void* handle) {
    try {
        actionOf<Action>(handle)->execute();
    } catch (...) {
    }
}

template <typename Action>
int32_t isCancelledEntry(void* handle) {
    return actionOf<Action>(handle)->isCancelled() ? 1 : 0;
}
// A load that ends in an exception cancels its progress object and then copies that object's
// state, so this and isCancelled can both give 1. Ask this one first to tell a failure from a
// plain cancel.
template <typename Action>
int32_t isFailedEntry(void* handle) {
    return actionOf<Action>(handle)->isFailed() ? 1 : 0;
}
template <typename Action>
const char* getTextEntry(void* handle) {
    return actionOf<Action>(handle)->getText();
}
template <typename Action>
const char* getErrorMessageEntry(void* handle) {
    return actionOf<Action>(handle)->getErrorMessage();
}
template <typename Action>
uint64_t getErrorCodeEntry(void* handle) {
    return uint64_t(actionOf<Action>(handle)->getErrorCode());
}
template <typename Action>
const char* getFileNameEntry(void* handle) {
    // c_str() makes no copy: the pointer lives no longer than the string behind it, so a caller
    // that needs the name after its last release must copy it first.
    return actionOf<Action>(handle)->fileName().c_str();
}
template <typename Action>
void* getContextEntry(void* handle) {
    return actionOf<Action>(handle)->context();
}

template <typename Action>
const char* settleEntry(void* handle, hssdk::TornSaveAnswer answer) {
    try {
        return actionOf<Action>(handle)->settle(answer).c_str();
    } catch (...) {
        return "";
    }
}

// A load that meets a save ended midway sets cancelled_ and returns before reading the picture, so
// this is of use on a cancelled load.
hssdk::TornFileState tornFileState(void* handle) { return actionOf<ImageLoadAction>(handle)->tornFileState(); }

void examineTorn(void* handle) {
    try {
        actionOf<ImageLoadAction>(handle)->examineTorn();
    } catch (...) {
        // Told as it was found.
    }
}

template <typename Action>
hssdk::FileStamp getFileStampEntry(void* handle) {
    return actionOf<Action>(handle)->fileStamp();
}

void* addRefEntry(void* handle) { return system::addRefCountedHandle(handle); }
void releaseEntry(void* handle) { system::releaseCountedHandle(handle); }

// The constructor only stores these and takes a null file name as an empty one; the file is first
// touched by execute().
void* createLoad(const char* fileName, void* context, void* progress) {
    return newActionHandle<ImageLoadAction>(fileName, context, progress);
}

void* getDocState(void* handle) { return actionOf<ImageLoadAction>(handle)->docState().handle; }

// The image, file, options, both contexts and progress are all void*, so two of them swapped here
// would still compile. The order has to match the constructor's.
void* createSave(void* image, void* const* curves, void* file, const char* fileName, const char* fileType,
                 void* options, void* context, void* context2, void* progress, const char* software) {
    return newActionHandle<ImageSaveAction>(image, curves, file, fileName, fileType, options, context, context2,
                                            progress, software);
}

const char* getFileType(void* handle) { return actionOf<ImageSaveAction>(handle)->fileType().c_str(); }
void* getContext2(void* handle) { return actionOf<ImageSaveAction>(handle)->context2(); }

// Entries are placed by position, and neighbours such as isCancelled and isFailed share a
// signature, so a swap would compile and misreport. The order must follow the members of the
// struct.
const hssdk::ImageLoadActionServices loadTable = {
    createLoad,
    executeEntry<ImageLoadAction>,
    isCancelledEntry<ImageLoadAction>,
    isFailedEntry<ImageLoadAction>,
    getTextEntry<ImageLoadAction>,
    getErrorMessageEntry<ImageLoadAction>,
    getErrorCodeEntry<ImageLoadAction>,
    getDocState,
    getFileNameEntry<ImageLoadAction>,
    getContextEntry<ImageLoadAction>,
    addRefEntry,
    releaseEntry,
    settleEntry<ImageLoadAction>,
    tornFileState,
    getFileStampEntry<ImageLoadAction>,
    examineTorn,
};

// The slots differ from the load table's after getErrorCode: the file type and second context come
// in, and there is no document state or torn-file entry.
const hssdk::ImageSaveActionServices saveTable = {
    createSave,
    executeEntry<ImageSaveAction>,
    isCancelledEntry<ImageSaveAction>,
    isFailedEntry<ImageSaveAction>,
    getTextEntry<ImageSaveAction>,
    getErrorMessageEntry<ImageSaveAction>,
    getErrorCodeEntry<ImageSaveAction>,
    getFileNameEntry<ImageSaveAction>,
    getFileType,
    getContextEntry<ImageSaveAction>,
    getContext2,
    addRefEntry,
    releaseEntry,
    settleEntry<ImageSaveAction>,
    getFileStampEntry<ImageSaveAction>,
};

// The curves the actions hold come from the curve-factory registry, which
// must outlive them.
curve::CurveRegistryUser curveRegistryUser;

// Static objects of one file are destroyed in reverse order, so both registrations go before
// curveRegistryUser above. The const_cast only fits the parameter type: the table is a const
// object and must not be written through it.
system::ServiceRegistration loadRegistration("hssdk::ImageLoadAction",
                                             const_cast<hssdk::ImageLoadActionServices*>(&loadTable));
system::ServiceRegistration saveRegistration("hssdk::ImageSaveAction",
                                             const_cast<hssdk::ImageSaveActionServices*>(&saveTable));

} // namespace

const hssdk::ImageLoadActionServices& imageLoadActionServices() { return loadTable; }
const hssdk::ImageSaveActionServices& imageSaveActionServices() { return saveTable; }

} // namespace helioscribe::file
