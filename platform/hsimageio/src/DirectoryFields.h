#pragma once
// Between the plug-in's image directories and the codec library's field
// lists: a format that reads tags from a file (TIFF, an EXIF block) turns
// them into a directory, and one that writes tags turns a directory into
// fields. Values keep their field types; entries of types outside 1 to 12
// and tags above 65535 (the plug-in's own settings) do not become fields.

#include "codec/ifd.h"

namespace hsimageio {

// A new directory handle (count 0) holding one entry per field.
void* directoryFromFields(const codec::FieldList& fields);
codec::FieldList fieldsOfDirectory(void* directoryHandle);

} // namespace hsimageio
