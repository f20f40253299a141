// The program's one registry of image formats, apart from the program's
// entry so that parts using it do not pull the entry and its tables in.

#include "app/Program.h"

#include "hssdk/ImageFormatRegistry.h"

hssdk::ImageFormatRegistry& imageFormats() {
    static hssdk::ImageFormatRegistry formats;
    return formats;
}
