#pragma once
// The framework's shared-ownership pointer is the system library's
// CountedRef<T>, from the one header the console programs use as well: a
// separately allocated block {object, deleter, count} shared by every copy;
// the deleter chosen when the first reference was made runs once, at the
// last release. Counting is not synchronised: the framework copies and
// releases references to one object on its GUI thread only. A reference made
// from a bare pointer deletes the object through T's destructor (std::free
// for untyped storage); pass a deleter for anything else.

#include "helioscribe/system/CountedRef.h"

namespace tyx {

using helioscribe::system::CountedRef;
using helioscribe::system::CountedRefDeleter;
using helioscribe::system::deleteArray;
using helioscribe::system::deleteObject;
using helioscribe::system::freeStorage;

} // namespace tyx
