# One fuzzing target per reader: NAME reads fuzz/NAME_fuzz.cpp. A new reader
# adds its name here.
set(HSIMAGEIO_FUZZ_TARGETS
  tiff
  pfm
  radiance
  exr
  jpeg_exif
  picture_header
)
