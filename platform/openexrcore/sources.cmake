# The C sources of OpenEXR's core library (Debian's openexr source package,
# which scripts/setup.sh unpacks into .cache/ of the work tree), for the
# Windows build and the native build of the fuzzing targets.
set(OPENEXRCORE_VERSION 3.1.5)
get_filename_component(OPENEXRCORE_ROOT ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
set(OPENEXRCORE_SOURCE_DIR ${OPENEXRCORE_ROOT}/.cache/debian/openexr-${OPENEXRCORE_VERSION}/src/lib/OpenEXRCore
  CACHE PATH "OpenEXR's core library sources")
if(NOT EXISTS ${OPENEXRCORE_SOURCE_DIR}/openexr.h)
  message(FATAL_ERROR "OpenEXR core sources missing in ${OPENEXRCORE_SOURCE_DIR}: run scripts/setup.sh")
endif()
set(OPENEXRCORE_SOURCES)
foreach(name
    attributes base channel_list chunk coding context debug decoding encoding float_vector
    internal_b44 internal_b44_table internal_huf internal_piz internal_pxr24 internal_rle
    internal_structs internal_zip memory opaque pack parse_header part part_attr preview std_attr
    string string_vector unpack validation write_header)
  list(APPEND OPENEXRCORE_SOURCES ${OPENEXRCORE_SOURCE_DIR}/${name}.c)
endforeach()
# Built as they come, their warnings their own.
set_source_files_properties(${OPENEXRCORE_SOURCES} PROPERTIES COMPILE_OPTIONS -w)
# Ours: DWAA and DWAB decoding, in place of the library's stub that refuses
# them.
list(APPEND OPENEXRCORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/dwa.c)
# Ours: the fast Huffman decoder of PIZ and DWA. The library's own decoder
# is kept under another name for the short streams it is still chosen for.
set_source_files_properties(${OPENEXRCORE_SOURCE_DIR}/internal_huf.c PROPERTIES
  COMPILE_DEFINITIONS internal_huf_decompress=exr_plain_huf_decompress)
list(APPEND OPENEXRCORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/fasthuf.c)
# Ours: chunks that their coding does not make smaller stored, and read, as
# they are; the library's coders of ZIP, PXR24 and B44 and its B44 decoders
# are built under other names and wrapped there.
set_source_files_properties(${OPENEXRCORE_SOURCE_DIR}/internal_zip.c PROPERTIES
  COMPILE_DEFINITIONS "internal_exr_apply_zip=exr_core_apply_zip;compress2=exr_kept_compress2")
# PXR24's deflate, which the library runs at zlib's default level whatever
# the file's level, goes through stored_chunks.c at the level of ZIP below.
set_source_files_properties(${OPENEXRCORE_SOURCE_DIR}/internal_pxr24.c PROPERTIES
  COMPILE_DEFINITIONS "internal_exr_apply_pxr24=exr_core_apply_pxr24;compress=exr_pxr24_compress")
set_source_files_properties(${OPENEXRCORE_SOURCE_DIR}/internal_b44.c PROPERTIES
  COMPILE_DEFINITIONS "internal_exr_apply_b44=exr_core_apply_b44;internal_exr_apply_b44a=exr_core_apply_b44a;internal_exr_undo_b44=exr_core_undo_b44;internal_exr_undo_b44a=exr_core_undo_b44a")
list(APPEND OPENEXRCORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/stored_chunks.c)
# Ours: the deflate of those coders through a stream each thread keeps.
list(APPEND OPENEXRCORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/kept_deflate.cpp)
# Ours: the library's check of the processor for its half conversions, run
# once before any decoding pipeline chooses its routines.
set_source_files_properties(${OPENEXRCORE_SOURCE_DIR}/unpack.c PROPERTIES
  COMPILE_DEFINITIONS internal_exr_match_decode=exr_core_match_decode)
list(APPEND OPENEXRCORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/unpack_once.c)
set(OPENEXRCORE_INCLUDE_DIRS ${OPENEXRCORE_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR}/config ${CMAKE_CURRENT_LIST_DIR}/include)
