#include "core/ComponentState.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace Tolmer {

namespace {

uint64_t toLittleEndian(uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        return v;
    } else {
        uint64_t r = 0;
        for (int i = 0; i < 8; ++i) r |= ((v >> (8 * i)) & 0xFFu) << (8 * (7 - i));
        return r;
    }
}

// The SDK's IBStreamer reads and writes the same little-endian values but
// drops the stream's result code; these helpers check it as well as the count.
// A read may deliver fewer bytes than asked: it is asked again for the rest
// until the stream has none (it has ended) or reports an error.
bool readExactly(Steinberg::IBStream* stream, void* buffer, int32_t bytes) {
    if (!stream) return false;
    auto* at = static_cast<unsigned char*>(buffer);
    while (bytes > 0) {
        Steinberg::int32 got = 0;
        if (stream->read(at, bytes, &got) != Steinberg::kResultOk || got <= 0 || got > bytes) return false;
        at += got;
        bytes -= got;
    }
    return true;
}

bool writeExactly(Steinberg::IBStream* stream, void* buffer, int32_t bytes) {
    if (!stream) return false;
    Steinberg::int32 put = 0;
    if (stream->write(buffer, bytes, &put) != Steinberg::kResultOk) return false;
    return put == bytes;
}

}  // namespace

bool readState(Steinberg::IBStream* stream, StateValues& values) {
    unsigned char bytes[kStateSize];
    if (!readExactly(stream, bytes, kStateSize)) return false;
    for (int32_t id = kFirstStateId; id <= kLastStateId; ++id) {
        uint64_t raw = 0;
        std::memcpy(&raw, bytes + kStateReservedBytes + kStateValueBytes * (id - kFirstStateId), sizeof raw);
        values[static_cast<size_t>(id)] = stateValueForId(id, std::bit_cast<double>(toLittleEndian(raw)));
    }
    return true;
}

bool writeStateValue(Steinberg::IBStream* stream, double value) {
    uint64_t raw = toLittleEndian(std::bit_cast<uint64_t>(value));
    return writeExactly(stream, &raw, kStateValueBytes);
}

bool writeStateHeader(Steinberg::IBStream* stream) {
    unsigned char head[kStateReservedBytes] = {};
    return writeExactly(stream, head, kStateReservedBytes);
}

double stateValueForId(int32_t id, double stored) {
    const ParameterDefinition& def = parameterDefinitions[static_cast<size_t>(id)];
    if (def.notAvailable || !std::isfinite(stored)) return def.defaultValue;
    double v = stored;
    if (v < def.minValue) v = def.minValue;
    if (v > def.maxValue) v = def.maxValue;
    if (def.kind == kParamKindList) v = std::round(v);
    return v;
}

}  // namespace Tolmer
