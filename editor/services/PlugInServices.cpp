#include "services/PlugInServices.h"

bool windowServicesRegistered();
bool controlServicesRegistered();
bool dialogServicesRegistered();
bool gdiObjectServicesRegistered();
bool controlTablesRegistered();

bool linkPlugInWindowServices() {
    return windowServicesRegistered() && controlServicesRegistered() && dialogServicesRegistered() &&
           gdiObjectServicesRegistered() && controlTablesRegistered();
}
