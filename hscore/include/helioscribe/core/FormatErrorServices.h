#pragma once
// The core's "hssdk::FormatError" table: one format error text per thread,
// set by the image-format plug-in when one of its entries fails and read by
// the caller on the same thread right after. The core plug-in publishes it
// in place of any table of that name the host held.

#include "hssdk/FormatError.h"

namespace helioscribe::core {

extern const hssdk::FormatErrorServices formatErrorServiceTable;

} // namespace helioscribe::core
