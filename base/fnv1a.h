// 64-bit FNV-1a: the fingerprint two builds compare frames and tables by (player_capture
// --hashes, the browser build's check mode, the table digests). Bytes go in as they would be
// stored little-endian, so the value is the same on every platform.
#pragma once
#include <cstddef>
#include <cstdint>

struct Fnv1a {
    uint64_t hash = 0xCBF29CE484222325ull;

    void addByte(uint8_t byte) {
        hash ^= byte;
        hash *= 0x100000001B3ull;
    }
    void addBytes(const void* data, size_t count) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < count; ++i) addByte(bytes[i]);
    }
    // An unsigned integer's bytes, lowest first.
    template <typename Unsigned>
    void addLittleEndian(Unsigned value) {
        for (size_t byte = 0; byte < sizeof(Unsigned); ++byte) addByte(uint8_t(value >> (8 * byte)));
    }
};
