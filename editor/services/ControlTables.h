#pragma once
// The editor's control tables, as they are registered under their names
// ("hssdk::Button", "hssdk::ComboBox", "hssdk::Edit", "hssdk::Slider",
// "hssdk::ScrollBar", "hssdk::TabControl", "hssdk::GridCell",
// "hssdk::GridControl") by the static initialisers of their units. Naming
// one of these functions links its unit, and with it the registration.

#include "hssdk/gui/ControlTables.h"
#include "hssdk/gui/GridTables.h"

namespace helioscribe::services {

const hssdk::ButtonServices& buttonServicesTable();
const hssdk::ComboBoxServices& comboBoxServicesTable();
const hssdk::EditServices& editServicesTable();
const hssdk::SliderServices& sliderServicesTable();
const hssdk::ScrollBarServices& scrollBarServicesTable();
const hssdk::TabControlServices& tabControlServicesTable();
const hssdk::GridCellServices& gridCellServicesTable();
const hssdk::GridControlServices& gridControlServicesTable();

} // namespace helioscribe::services
