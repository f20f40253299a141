/*
 * Gives callers one shared format registry, built on first use.
 */
#include "helioscribe/qorvex/FileTypes.h"

namespace helioscribe::qorvex {

hssdk::ImageFormatRegistry& formatRegistry() {
    static hssdk::ImageFormatRegistry registry;
    return registry;
}

} // namespace helioscribe::qorvex
