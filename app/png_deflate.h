// A deflate encoder for the capture's pictures, several times faster than a general one on
// them: it looks for one kind of match only, bytes repeating the pixel before them (distance 3
// in RGB rows). Enlarged pixels repeat across a row, and after the PNG Up filter a repeated row
// is all zeros, so these runs carry almost all the redundancy; the literals between them (the
// filtered colour differences) get a Huffman code made for each picture. The output is an
// ordinary zlib stream that any inflater reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class RunDeflater {
public:
    // Appends the zlib stream (header, one dynamic-Huffman deflate block, Adler-32) of
    // data[0, size) to *out.
    void compress(const uint8_t* data, size_t size, std::vector<uint8_t>* out);

private:
    std::vector<uint32_t> tokens_;  // a literal byte, or 0x10000 | length of a match
};

// Lengths of a Huffman code for `count` symbols with the given frequencies, none longer than
// `limit` bits; 0 for the symbols that do not occur. A single symbol gets length 1.
void huffmanCodeLengths(const uint32_t* frequencies, int32_t count, int32_t limit, uint8_t* lengths);
