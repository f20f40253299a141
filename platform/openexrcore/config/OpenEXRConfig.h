/* What the C core library of OpenEXR asks of its configure step, for the
   static build of this project: the version of the sources and no symbol
   decoration. */
#ifndef INCLUDED_OPENEXR_CONFIG_H
#define INCLUDED_OPENEXR_CONFIG_H 1

#define OPENEXR_VERSION_STRING "3.1.5"
#define OPENEXR_PACKAGE_STRING "OpenEXR 3.1.5"
#define OPENEXR_VERSION_MAJOR 3
#define OPENEXR_VERSION_MINOR 1
#define OPENEXR_VERSION_PATCH 5
#define OPENEXR_VERSION_RELEASE_TYPE ""
#define OPENEXR_VERSION_EXTRA ""
#define OPENEXR_LIB_VERSION_STRING "30.5.1"

#define OPENEXR_EXPORT

#endif
