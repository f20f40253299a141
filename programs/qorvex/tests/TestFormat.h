#pragma once
// A small image format for the loading and alignment tests, published in the
// host's naming service under "helioscribe::format::" names with the key and
// extension "qts", the way the image-format plug-in publishes its formats.
//
// A .qts file is one text line:
//   QTS width height channels bits sampleFormat [t=seconds] [N=fnumber] [iso] [shift=dx,dy]
// The "image" directory gets ImageWidth, ImageLength, BitsPerSample and
// SampleFormat; t, N and iso add ExposureTime, FNumber and ISOSpeedRatings to
// an "exif" directory (absent without them). Rows are made from the sample
// function below, moved by the shift, so a series of files shows one scene.
//
// The image-format plug-in must be loaded (its directory tables are used).

#include <cstdint>
#include <string>
#include <vector>

namespace helioscribe::testing {

// Publishes the format (once per process; the tables live with it).
void publishTestFormat();
// The open modes the format was asked for, in order.
std::vector<std::string>& testFormatModes();

// The scene of the files: a grey level from 10 to 250 for any (x, y), with
// shapes at every scale and no repeating pattern.
uint8_t testScene(int x, int y);

} // namespace helioscribe::testing
