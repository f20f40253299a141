#pragma once
// A "hssdk::FormatError" table for test hosts that load the image-format
// plug-in without the core: one text per thread, readable directly by the
// tests as formatMessage. Register hostFormatError under "hssdk::FormatError"
// in the host's naming service before the plug-in binds.

#include "hssdk/FormatError.h"

#include <string>

namespace helioscribe::testing {

inline thread_local std::string formatMessage;

inline const hssdk::FormatErrorServices hostFormatError = {
    [](const char* text) {
        if (text) formatMessage = text;
    },
    []() { return formatMessage.c_str(); },
};

} // namespace helioscribe::testing
