#pragma once
// The one exception of the codec library: a file that cannot be read or an
// image that cannot be written, with a text that says why ("tif : ..."
// prefixes are added by the format that publishes the codec).

#include <stdexcept>
#include <string>

namespace hsimageio::codec {

class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace hsimageio::codec
