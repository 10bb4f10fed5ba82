#include "app/png_deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>

namespace {

constexpr int32_t LITERAL_CODES = 286;  // literal bytes, end of block, lengths 257..285
constexpr int32_t END_OF_BLOCK = 256;
constexpr int32_t MAX_MATCH = 258;
constexpr int32_t MATCH_DISTANCE = 3;  // one RGB pixel back
constexpr uint32_t MATCH = 0x10000u;

// Bits written least significant first, as deflate reads them.
struct BitWriter {
    uint8_t* out;
    uint64_t bits = 0;
    int32_t count = 0;
    void put(uint32_t value, int32_t n) {  // n <= 32
        bits |= uint64_t(value) << count;
        count += n;
        if (count >= 32) {
            const uint32_t low = uint32_t(bits);
            memcpy(out, &low, 4);
            out += 4;
            bits >>= 32;
            count -= 32;
        }
    }
    void flush() {
        for (; count > 0; count -= 8) {
            *out++ = uint8_t(bits);
            bits >>= 8;
        }
        count = 0;
        bits = 0;
    }
};

// The length symbols of deflate with their extra bits, for every match length 3..258.
struct LengthCode {
    uint16_t symbol;
    uint8_t extraBits;
    uint16_t extra;
};

struct LengthTable {
    LengthCode code[MAX_MATCH + 1];
    LengthTable() {
        static const uint16_t BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const uint8_t EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        code[0] = code[1] = code[2] = {0, 0, 0};
        for (int32_t length = 3; length <= MAX_MATCH; ++length) {
            int32_t i = length == MAX_MATCH ? 28 : 27;
            while (BASE[i] > length) --i;
            code[length] = {uint16_t(257 + i), EXTRA[i], uint16_t(length - BASE[i])};
        }
    }
};
const LengthTable LENGTHS;

// Canonical codes for the lengths, bit-reversed for the least-significant-first writer.
void canonicalCodes(const uint8_t* lengths, int32_t count, uint16_t* codes) {
    int32_t perLength[16] = {0};
    for (int32_t s = 0; s < count; ++s) ++perLength[lengths[s]];
    perLength[0] = 0;
    int32_t next[16] = {0};
    int32_t code = 0;
    for (int32_t length = 1; length < 16; ++length) {
        code = (code + perLength[length - 1]) << 1;
        next[length] = code;
    }
    for (int32_t s = 0; s < count; ++s) {
        const int32_t length = lengths[s];
        int32_t c = length ? next[length]++ : 0, reversed = 0;
        for (int32_t i = 0; i < length; ++i, c >>= 1) reversed = reversed << 1 | (c & 1);
        codes[s] = uint16_t(reversed);
    }
}

// The length of the run of bytes from data[i] on that repeat the bytes MATCH_DISTANCE before
// them, at most `limit`.
size_t runLength(const uint8_t* data, size_t i, size_t limit) {
    size_t run = 0;
    while (run + 8 <= limit) {
        uint64_t a, b;
        memcpy(&a, data + i + run, 8);
        memcpy(&b, data + i + run - MATCH_DISTANCE, 8);
        if (a != b) return run + size_t(__builtin_ctzll(a ^ b) >> 3);
        run += 8;
    }
    while (run < limit && data[i + run] == data[i + run - MATCH_DISTANCE]) ++run;
    return run;
}

}  // namespace

void huffmanCodeLengths(const uint32_t* frequencies, int32_t count, int32_t limit, uint8_t* lengths) {
    std::vector<uint64_t> weight(frequencies, frequencies + count);
    struct Node {
        int32_t left, right;  // children, or -1 and the symbol for a leaf
    };
    for (;;) {
        std::vector<Node> nodes;
        using Item = std::pair<uint64_t, int32_t>;  // weight, node
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
        std::fill(lengths, lengths + count, uint8_t(0));
        for (int32_t s = 0; s < count; ++s) {
            if (weight[size_t(s)] == 0) continue;
            nodes.push_back({-1, s});
            queue.push({weight[size_t(s)], int32_t(nodes.size()) - 1});
        }
        if (nodes.empty()) return;
        if (nodes.size() == 1) {
            lengths[nodes[0].right] = 1;
            return;
        }
        while (queue.size() > 1) {
            const Item a = queue.top();
            queue.pop();
            const Item b = queue.top();
            queue.pop();
            nodes.push_back({a.second, b.second});
            queue.push({a.first + b.first, int32_t(nodes.size()) - 1});
        }
        // Children come before their parent: depths flow from the root, the last node.
        std::vector<int32_t> depth(nodes.size(), 0);
        int32_t deepest = 0;
        for (size_t i = nodes.size(); i-- > 0;) {
            if (nodes[i].left >= 0) {
                depth[size_t(nodes[i].left)] = depth[size_t(nodes[i].right)] = depth[i] + 1;
            } else {
                lengths[nodes[i].right] = uint8_t(depth[i]);
                deepest = std::max(deepest, depth[i]);
            }
        }
        if (deepest <= limit) return;
        // Too deep: flatten the rare symbols' weights and build again.
        for (uint64_t& w : weight)
            if (w) w = (w + 1) / 2;
    }
}

void RunDeflater::compress(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    // Tokens and symbol frequencies in one pass.
    tokens_.resize(size + 1);
    uint32_t* token = tokens_.data();
    uint32_t frequency[LITERAL_CODES] = {0};
    size_t i = 0;
    while (i < size) {
        // Most positions fail on their first byte: checked here before the run is measured.
        const bool repeats = i >= MATCH_DISTANCE && i + 3 <= size && data[i] == data[i - MATCH_DISTANCE] &&
                             data[i + 1] == data[i + 1 - MATCH_DISTANCE] && data[i + 2] == data[i + 2 - MATCH_DISTANCE];
        const size_t run = repeats ? 3 + runLength(data, i + 3, std::min<size_t>(MAX_MATCH, size - i) - 3) : 0;
        if (run >= 3) {
            *token++ = MATCH | uint32_t(run);
            ++frequency[LENGTHS.code[run].symbol];
            i += run;
        } else {
            *token++ = data[i];
            ++frequency[data[i]];
            ++i;
        }
    }
    frequency[END_OF_BLOCK] = 1;

    uint8_t literalLengths[LITERAL_CODES];
    uint16_t literalCodes[LITERAL_CODES];
    huffmanCodeLengths(frequency, LITERAL_CODES, 15, literalLengths);
    canonicalCodes(literalLengths, LITERAL_CODES, literalCodes);
    // Distance codes 0 and 2 (distances 1 and 3) make a complete one-bit code; only 3 is used,
    // and its code is the bit 1.
    const uint8_t distanceLengths[3] = {1, 0, 1};
    const uint32_t distanceBit = 1;
    // The code lengths themselves are written with a Huffman code over the lengths 0..15 (the
    // run-length symbols 16..18 are not needed).
    uint32_t lengthFrequency[19] = {0};
    for (uint8_t length : literalLengths) ++lengthFrequency[length];
    for (uint8_t length : distanceLengths) ++lengthFrequency[length];
    uint8_t lengthLengths[19];
    uint16_t lengthCodes[19];
    huffmanCodeLengths(lengthFrequency, 19, 7, lengthLengths);
    canonicalCodes(lengthLengths, 19, lengthCodes);
    static const uint8_t LENGTH_ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int32_t lengthCount = 19;
    while (lengthCount > 4 && lengthLengths[LENGTH_ORDER[lengthCount - 1]] == 0) --lengthCount;

    // At most 15 + 5 + 1 bits a token, with the header and the checksum.
    const size_t at = out->size();
    out->resize(at + 2 + (size_t(token - tokens_.data()) + 1) * 3 + 400 + 4 + 8);
    uint8_t* start = out->data() + at;
    start[0] = 0x78;  // deflate, 32 KiB window
    start[1] = 0x01;  // no dictionary, the check bits for 0x78
    BitWriter bits{start + 2};
    bits.put(1, 1);  // the final block
    bits.put(2, 2);  // with its own Huffman codes
    bits.put(LITERAL_CODES - 257, 5);
    bits.put(3 - 1, 5);
    bits.put(uint32_t(lengthCount - 4), 4);
    for (int32_t k = 0; k < lengthCount; ++k) bits.put(lengthLengths[LENGTH_ORDER[k]], 3);
    for (uint8_t length : literalLengths) bits.put(lengthCodes[length], lengthLengths[length]);
    for (uint8_t length : distanceLengths) bits.put(lengthCodes[length], lengthLengths[length]);
    for (const uint32_t* t = tokens_.data(); t < token; ++t) {
        if (*t < MATCH) {
            bits.put(literalCodes[*t], literalLengths[*t]);
        } else {
            const LengthCode& length = LENGTHS.code[*t & 0xFFFF];
            bits.put(literalCodes[length.symbol], literalLengths[length.symbol]);
            if (length.extraBits) bits.put(length.extra, length.extraBits);
            bits.put(distanceBit, 1);
        }
    }
    bits.put(literalCodes[END_OF_BLOCK], literalLengths[END_OF_BLOCK]);
    bits.flush();
    const uint32_t adler = libdeflate_adler32(1, data, size);
    for (int32_t k = 0; k < 4; ++k) *bits.out++ = uint8_t(adler >> (24 - 8 * k));
    out->resize(size_t(bits.out - out->data()));
}
