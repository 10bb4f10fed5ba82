// Row converters from 0x00RRGGBB into the eight surface layouts. Where SSE2 is available the
// 32-bit blue-high, 24-bit and 16-bit converters handle a block of pixels per step; the pixels
// that do not fill a block go through the scalar formula, which every block step reproduces
// bit for bit.
#include "display/convert.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Each takes one 8-bit channel from a 0x00RRGGBB pixel, ignoring the top byte.
uint32_t red8(uint32_t pixel) { return (pixel >> 16) & 0xFFu; }
uint32_t green8(uint32_t pixel) { return (pixel >> 8) & 0xFFu; }
uint32_t blue8(uint32_t pixel) { return pixel & 0xFFu; }

// Writes low byte first, one byte at a time, so the destination needs no alignment and the host's
// byte order does not matter; store32 does the same for four bytes.
void store16(uint8_t* destination, uint32_t value) {
    destination[0] = static_cast<uint8_t>(value);
    destination[1] = static_cast<uint8_t>(value >> 8);
}

void store32(uint8_t* destination, uint32_t value) {
    destination[0] = static_cast<uint8_t>(value);
    destination[1] = static_cast<uint8_t>(value >> 8);
    destination[2] = static_cast<uint8_t>(value >> 16);
    destination[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t bgr32Pixel(uint32_t p) { return red8(p) | (green8(p) << 8) | (blue8(p) << 16); }
// The 5-6-5 and 5-5-5 formulas keep each channel's top bits. For 0x00FF8040: 0xFF>>3 = 31, 0x80>>2
// = 32, 0x40>>3 = 8, so rgb565 gives 0xF800|0x0400|0x0008 = 0xFC08.
uint32_t rgb565Pixel(uint32_t p) { return ((red8(p) >> 3) << 11) | ((green8(p) >> 2) << 5) | (blue8(p) >> 3); }
uint32_t bgr565Pixel(uint32_t p) { return ((blue8(p) >> 3) << 11) | ((green8(p) >> 2) << 5) | (red8(p) >> 3); }
// Bit 15 stays zero in both 5-5-5 layouts, so their lanes pack without sign extension.
uint32_t rgb555Pixel(uint32_t p) { return ((red8(p) >> 3) << 10) | ((green8(p) >> 3) << 5) | (blue8(p) >> 3); }
uint32_t bgr555Pixel(uint32_t p) { return ((blue8(p) >> 3) << 10) | ((green8(p) >> 3) << 5) | (red8(p) >> 3); }

// Scalar tails: convert pixels [first, count).
template <uint32_t (*Pixel)(uint32_t)>
void convertTail16(const uint32_t* source, uint8_t* destination, int32_t first, int32_t count) {
    for (int32_t i = first; i < count; ++i) store16(destination + 2 * i, Pixel(source[i]));
}

#if defined(__SSE2__)

__m128i load4(const uint32_t* source) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(source)); }
__m128i lanes32(uint32_t value) { return _mm_set1_epi32(static_cast<int>(value)); }

// The 16-bit layouts, eight pixels per step: each 32-bit lane is turned into its 16-bit value
// with shifts and masks, then two registers are packed into eight words. The signed pack needs
// values in the signed range, so 5-6-5 lanes (which use bit 15) are sign-extended from 16 bits
// first; that keeps their low 16 bits exact.
__m128i lanesRgb565(__m128i p) {
    // Each shift lands a channel's top bits on its field and the mask drops the rest: red 23..19
    // right by 8 to 15..11, green 15..10 right by 5 to 10..5, blue 7..3 right by 3 to 4..0.
    __m128i r = _mm_and_si128(_mm_srli_epi32(p, 8), lanes32(0xF800));
    __m128i g = _mm_and_si128(_mm_srli_epi32(p, 5), lanes32(0x07E0));
    __m128i b = _mm_and_si128(_mm_srli_epi32(p, 3), lanes32(0x001F));
    return _mm_or_si128(_mm_or_si128(r, g), b);
}
__m128i lanesBgr565(__m128i p) {
    // Blue moves up here: bits 7..3 shifted left by 8 reach 15..11, while red bits 23..19 shifted
    // right by 19 reach 4..0.
    __m128i b = _mm_and_si128(_mm_slli_epi32(p, 8), lanes32(0xF800));
    __m128i g = _mm_and_si128(_mm_srli_epi32(p, 5), lanes32(0x07E0));
    __m128i r = _mm_and_si128(_mm_srli_epi32(p, 19), lanes32(0x001F));
    return _mm_or_si128(_mm_or_si128(b, g), r);
}
__m128i lanesRgb555(__m128i p) {
    // As in 5-6-5 but one bit lower: red bits 23..19 right by 9 to 14..10, green bits 15..11 right
    // by 6 to 9..5.
    __m128i r = _mm_and_si128(_mm_srli_epi32(p, 9), lanes32(0x7C00));
    __m128i g = _mm_and_si128(_mm_srli_epi32(p, 6), lanes32(0x03E0));
    __m128i b = _mm_and_si128(_mm_srli_epi32(p, 3), lanes32(0x001F));
    return _mm_or_si128(_mm_or_si128(r, g), b);
}
__m128i lanesBgr555(__m128i p) {
    // Blue bits 7..3 shifted left by 7 reach 14..10; red bits 23..19 right by 19 reach 4..0.
    __m128i b = _mm_and_si128(_mm_slli_epi32(p, 7), lanes32(0x7C00));
    __m128i g = _mm_and_si128(_mm_srli_epi32(p, 6), lanes32(0x03E0));
    __m128i r = _mm_and_si128(_mm_srli_epi32(p, 19), lanes32(0x001F));
    return _mm_or_si128(_mm_or_si128(b, g), r);
}
// Copies bit 15 into each lane's upper half: 0x0000F800 becomes 0xFFFFF800, which the signed pack
// keeps as 0xF800 instead of saturating it to 0x7FFF.
__m128i signExtend16(__m128i lanes) { return _mm_srai_epi32(_mm_slli_epi32(lanes, 16), 16); }

// Converts whole blocks of eight only and returns the pixels done, a multiple of eight, where the
// scalar tail starts: a count of 13 gives 8 here and 5 in the tail.
template <__m128i (*Lanes)(__m128i), bool UsesBit15>
int32_t convertBlocks16Sse2(const uint32_t* source, uint8_t* destination, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i low = Lanes(load4(source + i));
        __m128i high = Lanes(load4(source + i + 4));
        if (UsesBit15) {
            low = signExtend16(low);
            high = signExtend16(high);
        }
        // The low register's four values fill the first four words and the high register's the
        // last four, each word stored low byte first as store16 writes it.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 2 * i), _mm_packs_epi32(low, high));
    }
    return i;
}
int32_t blocksRgb565(const uint32_t* s, uint8_t* d, int32_t n) { return convertBlocks16Sse2<lanesRgb565, true>(s, d, n); }
int32_t blocksBgr565(const uint32_t* s, uint8_t* d, int32_t n) { return convertBlocks16Sse2<lanesBgr565, true>(s, d, n); }
int32_t blocksRgb555(const uint32_t* s, uint8_t* d, int32_t n) { return convertBlocks16Sse2<lanesRgb555, false>(s, d, n); }
int32_t blocksBgr555(const uint32_t* s, uint8_t* d, int32_t n) { return convertBlocks16Sse2<lanesBgr555, false>(s, d, n); }

// 24-bit: four pixels (16 bytes) become 12 bytes. Each 64-bit half holding two masked 24-bit
// pixels is closed up to 6 bytes, then the upper half is moved down next to the lower one.
int32_t convertBlocksRgb24(const uint32_t* source, uint8_t* destination, int32_t count) {
    // evenLanes keeps lanes 0 and 2 (the arguments run from lane 3 down); lowHalf keeps bytes
    // 0..7.
    const __m128i pixelMask = lanes32(0x00FFFFFF);
    const __m128i evenLanes = _mm_set_epi32(0, -1, 0, -1);
    const __m128i lowHalf = _mm_set_epi32(0, 0, -1, -1);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i p = _mm_and_si128(load4(source + i), pixelMask);
        // Each odd lane's pixel, at bits 32..55 of its 64-bit half, shifts right 8 bits to bytes
        // 3..5, beside the even pixel's bytes 0..2; bytes 6 and 7 stay zero.
        __m128i pairs = _mm_or_si128(_mm_and_si128(p, evenLanes), _mm_srli_epi64(_mm_andnot_si128(evenLanes, p), 8));
        // The upper half's six bytes at 8..13 move down two bytes to 6..11, leaving twelve
        // contiguous bytes, blue, green, red per pixel, as the scalar tail writes them.
        __m128i packed = _mm_or_si128(_mm_and_si128(pairs, lowHalf), _mm_srli_si128(_mm_andnot_si128(lowHalf, pairs), 2));
        uint8_t* out = destination + 3 * i;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
        // Bytes 8..11 go out as one 4-byte copy, so each step writes exactly 12 bytes and never
        // past pixel i+3's last byte.
        uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8)));
        std::memcpy(out + 8, &last, 4);
    }
    return i;
}

// 32-bit blue-high: red and blue bytes exchange places, four pixels per step.
int32_t convertBlocksBgr32(const uint32_t* source, uint8_t* destination, int32_t count) {
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i p = load4(source + i);
        // Red moves down to bits 7..0 and blue up to 23..16; the top byte is dropped, as
        // bgr32Pixel drops it.
        __m128i red = _mm_and_si128(_mm_srli_epi32(p, 16), lanes32(0xFF));
        __m128i green = _mm_and_si128(p, lanes32(0xFF00));
        __m128i blue = _mm_slli_epi32(_mm_and_si128(p, lanes32(0xFF)), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * i), _mm_or_si128(_mm_or_si128(red, green), blue));
    }
    return i;
}

#else

// Without SSE2 every pixel goes through the scalar formula.
int32_t blocksRgb565(const uint32_t*, uint8_t*, int32_t) { return 0; }
int32_t blocksBgr565(const uint32_t*, uint8_t*, int32_t) { return 0; }
int32_t blocksRgb555(const uint32_t*, uint8_t*, int32_t) { return 0; }
int32_t blocksBgr555(const uint32_t*, uint8_t*, int32_t) { return 0; }
int32_t convertBlocksRgb24(const uint32_t*, uint8_t*, int32_t) { return 0; }
int32_t convertBlocksBgr32(const uint32_t*, uint8_t*, int32_t) { return 0; }

#endif

}  // namespace

void convertRowRgb32(const uint32_t* source, uint8_t* destination, int32_t count) {
    // A straight copy: the source already has this layout, and its top byte is copied as it
    // stands. A count of zero or less writes nothing.
    if (count > 0) std::memcpy(destination, source, static_cast<size_t>(count) * 4);
}

void convertRowBgr32(const uint32_t* source, uint8_t* destination, int32_t count) {
    for (int32_t i = convertBlocksBgr32(source, destination, count); i < count; ++i)
        store32(destination + 4 * i, bgr32Pixel(source[i]));
}

void convertRowRgb24(const uint32_t* source, uint8_t* destination, int32_t count) {
    for (int32_t i = convertBlocksRgb24(source, destination, count); i < count; ++i) {
        uint32_t p = source[i];
        destination[3 * i] = static_cast<uint8_t>(blue8(p));
        destination[3 * i + 1] = static_cast<uint8_t>(green8(p));
        destination[3 * i + 2] = static_cast<uint8_t>(red8(p));
    }
}

void convertRowBgr24(const uint32_t* source, uint8_t* destination, int32_t count) {
    // This layout has no block step, so each pixel goes through the scalar formula.
    for (int32_t i = 0; i < count; ++i) {
        uint32_t p = source[i];
        destination[3 * i] = static_cast<uint8_t>(red8(p));
        destination[3 * i + 1] = static_cast<uint8_t>(green8(p));
        destination[3 * i + 2] = static_cast<uint8_t>(blue8(p));
    }
}

void convertRowRgb565(const uint32_t* source, uint8_t* destination, int32_t count) {
    // The block step's return, 0 for a row shorter than eight, is where the scalar tail starts.
    convertTail16<rgb565Pixel>(source, destination, blocksRgb565(source, destination, count), count);
}

void convertRowBgr565(const uint32_t* source, uint8_t* destination, int32_t count) {
    convertTail16<bgr565Pixel>(source, destination, blocksBgr565(source, destination, count), count);
}

void convertRowRgb555(const uint32_t* source, uint8_t* destination, int32_t count) {
    convertTail16<rgb555Pixel>(source, destination, blocksRgb555(source, destination, count), count);
}

void convertRowBgr555(const uint32_t* source, uint8_t* destination, int32_t count) {
    convertTail16<bgr555Pixel>(source, destination, blocksBgr555(source, destination, count), count);
}

namespace {

// One display layout: bits per pixel and the exact channel masks it must report.
struct ConverterRow {
    uint32_t bitCount, redMask, greenMask, blueMask;
    RowConverter converter;
};

// Searched in order; the first row whose four values all match wins.
const ConverterRow converterTable[] = {
    {32, 0x00FF0000, 0x0000FF00, 0x000000FF, convertRowRgb32},
    {32, 0x000000FF, 0x0000FF00, 0x00FF0000, convertRowBgr32},
    {24, 0x00FF0000, 0x0000FF00, 0x000000FF, convertRowRgb24},
    {24, 0x000000FF, 0x0000FF00, 0x00FF0000, convertRowBgr24},
    {16, 0xF800, 0x07E0, 0x001F, convertRowRgb565},
    {16, 0x001F, 0x07E0, 0xF800, convertRowBgr565},
    {16, 0x7C00, 0x03E0, 0x001F, convertRowRgb555},
    {16, 0x001F, 0x03E0, 0x7C00, convertRowBgr555},
};

}  // namespace

// Returns nullptr when no row matches, which includes every bit count other than 16, 24 or 32 and
// any mask set not listed.
RowConverter selectRowConverter(uint32_t bitCount, uint32_t redMask, uint32_t greenMask, uint32_t blueMask) {
    for (const ConverterRow& row : converterTable) {
        if (row.bitCount == bitCount && row.redMask == redMask && row.greenMask == greenMask && row.blueMask == blueMask)
            return row.converter;
    }
    return nullptr;
}
