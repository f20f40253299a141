#pragma once
// The one exception of the codec library: a file the codec cannot read or a
// picture it cannot write, with a text "format : fault".

#include <stdexcept>

namespace hsimageio::codec {

class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace hsimageio::codec
