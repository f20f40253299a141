# The codec library's sources, for the Windows build and the native build of
# the fuzzing targets and the cross-check tool.
set(HSIMAGEIO_CODEC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/bmp_bit_fields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bmp_runs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exr_blocks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exr_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exr_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ifd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg_exif.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg_scan_end.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kept_blocks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lowrange.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pfm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_header.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plausible_size.cpp
  ${CMAKE_CURRENT_LIST_DIR}/radiance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tiff_compression.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tiff_pixels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tiff_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tiff_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workers.cpp
)
