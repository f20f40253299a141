/*
 * Lists the addresses of ten service tables in a volatile array so that the linker has to bring in
 * the object files defining them. From a static library, an object file that nothing refers to is
 * left out, and its static registration objects would never run.
 */
#include "helioscribe/system/ServiceTables.h"

#include "helioscribe/system/ActionServices.h"
#include "helioscribe/system/AllocatorServices.h"
#include "helioscribe/system/Batch.h"
#include "helioscribe/system/FileServices.h"
#include "helioscribe/system/MemoryFileHelperServices.h"
#include "helioscribe/system/ThreadServices.h"

namespace helioscribe::system {

void linkSystemServiceTables() {
    // Volatile reads keep the references the linker has to resolve.
    const void* volatile tables[] = {allocatorServiceTable,      fileServiceTable,
                                     stringHelperServiceTable,   &mutexServices(),
                                     &conditionVariableServices(), &threadBaseServices(),
                                     &actionQueueServices(),     &actionPipelineServices(),
                                     &batchServices(),           memoryFileHelperServiceTable};
    (void)tables;
}

} // namespace helioscribe::system
