/*
 * Joins the answers of eight service units into one, stopping at the first false.
 */
#include "services/PlugInServices.h"

// Declared by hand, so each declaration must match the definition in its unit or the link fails.
bool windowServicesRegistered();
bool controlServicesRegistered();
bool dialogServicesRegistered();
bool gdiObjectServicesRegistered();
bool controlTablesRegistered();
bool imageDocServicesRegistered();
bool gdiServicesRegistered();
bool dcServicesRegistered();

bool linkPlugInWindowServices() {
    return windowServicesRegistered() && controlServicesRegistered() && dialogServicesRegistered() &&
           gdiObjectServicesRegistered() && controlTablesRegistered() && imageDocServicesRegistered() &&
           gdiServicesRegistered() && dcServicesRegistered();
}
