#pragma once
// The one plug-in object of hscore, which turns the DLL into the system's
// service provider. While the DLL loads, each unit registers its service
// table in hscore's own naming service. When the host binds the object, init
// copies every one of those tables into the host's naming service (a name the
// host already holds keeps the host's table), creates the system and user
// property stores and the global batch, publishes the stores as
// "hssdk::SystemProperties" and "hssdk::UserProperties", fills the system
// properties and starts the global worker pool. exit withdraws all of it,
// ends the batch and stops the pool.
//
// Ownership: the object is a static of hscore; the stores and the batch
// belong to it while it is initialised (the host's naming service holds the
// stores' handles without a reference, and AppServices::getBatch hands out
// the batch's handle without one).
//
// Threads: init and exit run on the host's plug-in thread; the pool's workers
// start last in init and are joined before exit returns.

#include "hssdk/Batch.h"
#include "hssdk/PlugIn.h"
#include "hssdk/Properties.h"

namespace helioscribe::core {

class CorePlugIn : public hssdk::ClassPlugIn {
public:
    CorePlugIn();

    // Always 1 when it returns. A failure once the tables are being
    // published undoes everything through exit and lets the exception pass.
    int32_t init() override;
    // Always 1.
    int32_t exit() override;
    const char* description() override { return "Core Implementation"; }

    // The published stores; null while the object is not initialised.
    static hssdk::Properties* systemProperties;
    static hssdk::Properties* userProperties;
    // The application's batch; null while the object is not initialised.
    static hssdk::Batch* globalBatch;
};

} // namespace helioscribe::core
