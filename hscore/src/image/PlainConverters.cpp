// The plain set of the ten float families, the registration that stores
// them, and the choice of the SSE2 set.
#include "FamilyTable.h"

#include "helioscribe/system/Environment.h"

namespace helioscribe::image::detail {

namespace {

// The plain rows, as FamilyConverters wants them.
struct PlainRows {
    template <class S, int SC, int DC>
    static void toFloat(const S* s, float* d, int32_t w) { toFloatRow<S, SC, DC>(s, d, w); }
    template <class D, int SC, int DC>
    static void quantise(const float* s, D* d, int32_t w, const QuantiseKernel& k) {
        quantiseRow<D, SC, DC>(s, d, w, k);
    }
    template <int SC, class Kernel>
    static void floatDisplay(const float* s, uint8_t* d, int32_t w, const Kernel& k) {
        floatDisplayRow<SC>(s, d, w, k);
    }
};

// Overwrites whatever converter each pair had; the previous one that setPixelConverter returns is
// dropped.
void storeFamilySet(const FamilyEntries& f) {
    for (int i = 0; i < f.count; ++i) setPixelConverter(f.entries[i].source, f.entries[i].destination, f.entries[i].converter);
}

} // namespace

const FamilyEntries& plainFamily(FloatFamily family) { return FamilyConverters<PlainRows>::table[family]; }

} // namespace helioscribe::image::detail

namespace helioscribe::image {

PixelConverter floatFamilyConverter(ConverterSet set, FloatFamily family, PixelFormatCode source,
                                    PixelFormatCode destination) {
    if (family >= floatFamilyCount) return nullptr;
    // Every set other than sse2 selects the plain rows. The search runs over the family's own
    // entries, so the answer does not depend on what the converter table holds at present.
    const detail::FamilyEntries& f = set == ConverterSet::sse2 ? detail::sse2Family(family) : detail::plainFamily(family);
    for (int i = 0; i < f.count; ++i)
        if (f.entries[i].source == source && f.entries[i].destination == destination) return f.entries[i].converter;
    return nullptr;
}

int32_t registerPixelConverters() {
    using namespace detail;
    // Order matters, as a later store replaces an earlier one for the same pair: the plain set
    // goes in first as the base, and the SSE2 set, when chosen, goes in last.
    for (uint32_t f = 0; f < floatFamilyCount; ++f) storeFamilySet(plainFamily(FloatFamily(f)));
    storeIntegerDisplayConverters();

    // Only the exact text 1 enables the SSE2 rows; with other values, such as true or 01, the
    // plain ones stay.
    if (system::getEnvironment("helio.sse2.support") == "1") {
        for (uint32_t f = 0; f < floatFamilyCount; ++f) storeFamilySet(sse2Family(FloatFamily(f)));
    }
    return 1;
}

} // namespace helioscribe::image
