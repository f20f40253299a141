/*
 * Holds the allocator and format error tables; formatErrorText uses the fallback for an unbound
 * table and for a null or empty message.
 */
#include "hssdk/Allocator.h"
#include "hssdk/FormatError.h"

namespace hssdk {

const AllocatorServices* allocatorServices = nullptr;
const FormatErrorServices* formatErrorServices = nullptr;

const char* formatErrorText(const char* fallback) {
    const char* text = formatErrorServices ? formatErrorServices->getMessage() : nullptr;
    return text && *text ? text : fallback;
}

} // namespace hssdk
