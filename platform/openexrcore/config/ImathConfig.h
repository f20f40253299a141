/* No Imath: a version before 3.1 makes the C core library use its own
   conversions between half and float. */
#ifndef INCLUDED_IMATH_CONFIG_H
#define INCLUDED_IMATH_CONFIG_H 1

#define IMATH_VERSION_MAJOR 3
#define IMATH_VERSION_MINOR 0

#endif
