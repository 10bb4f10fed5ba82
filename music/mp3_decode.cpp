#include "music/mp3_decode.h"

#include <mpg123.h>

#include <cstdio>
#include <cstring>

namespace {

// The bytes libmpg123 reads through its reader handle: read and seek like a file descriptor.
struct MemoryReader {
    const uint8_t* data;
    int64_t size;
    int64_t position;
};

mpg123_ssize_t readFromMemory(void* handle, void* destination, size_t count) {
    MemoryReader* reader = static_cast<MemoryReader*>(handle);
    int64_t left = reader->size - reader->position;
    int64_t n = int64_t(count) < left ? int64_t(count) : left;
    if (n <= 0) return 0;
    memcpy(destination, reader->data + reader->position, size_t(n));
    reader->position += n;
    return mpg123_ssize_t(n);
}

off_t seekInMemory(void* handle, off_t offset, int whence) {
    MemoryReader* reader = static_cast<MemoryReader*>(handle);
    int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = reader->position;
    } else if (whence == SEEK_END) {
        base = reader->size;
    } else if (whence != SEEK_SET) {
        return -1;
    }
    // Offsets from the decoder are bounded by the stream, but refuse anything outside it.
    if (offset < -base || offset > reader->size - base) return -1;
    reader->position = base + offset;
    return off_t(reader->position);
}

// Sets up the handle for one fixed output format, gapless, with the decoder's own diagnostics
// on standard error silenced (failures are reported through the returned texts instead).
int configureDecoder(mpg123_handle* decoder) {
    int result = mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
    if (result != MPG123_OK) return result;
    result = mpg123_format_none(decoder);
    if (result != MPG123_OK) return result;
    return mpg123_format(decoder, MP3_DECODE_RATE, MPG123_STEREO, MPG123_ENC_SIGNED_16);
}

bool fail(std::string* errorText, const char* text) {
    *errorText = text;
    return false;
}

// Reads decoded blocks until the end of the stream. Returns MPG123_DONE, or the failing code
// (MPG123_ERR: the handle holds the reason).
int decodeAll(mpg123_handle* decoder, DecodedAudio* out, bool* tooLong) {
    constexpr size_t BLOCK_BYTES = 16384;
    unsigned char block[BLOCK_BYTES];
    for (;;) {
        size_t done = 0;
        int result = mpg123_read(decoder, block, BLOCK_BYTES, &done);
        if (result == MPG123_NEW_FORMAT) {
            // Only the format fixed above can be negotiated; anything else is a decoder fault.
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            int got = mpg123_getformat(decoder, &rate, &channels, &encoding);
            if (got != MPG123_OK) return got;
            if (rate != MP3_DECODE_RATE || channels != MP3_DECODE_CHANNELS ||
                encoding != MPG123_ENC_SIGNED_16) {
                return MPG123_BAD_OUTFORMAT;
            }
        } else if (result != MPG123_OK && result != MPG123_DONE) {
            return result;
        }
        // The last block may come together with MPG123_DONE; a new format may carry none.
        size_t samples = done / sizeof(int16_t);
        const int16_t* first = reinterpret_cast<const int16_t*>(block);
        out->samples.insert(out->samples.end(), first, first + samples);
        if (decodedFrameCount(*out) >= MP3_DECODE_MAX_FRAMES) {
            out->samples.resize(size_t(MP3_DECODE_MAX_FRAMES * MP3_DECODE_CHANNELS));
            *tooLong = true;
            return MPG123_DONE;
        }
        if (result == MPG123_DONE) return MPG123_DONE;
    }
}

}  // namespace

bool decodeMp3(const uint8_t* data, size_t size, DecodedAudio* out, std::string* errorText) {
    out->samples.clear();
    out->rate = MP3_DECODE_RATE;
    out->channels = MP3_DECODE_CHANNELS;
    errorText->clear();

    // Needed by libmpg123 before 1.27, harmless afterwards.
    int result = mpg123_init();
    if (result != MPG123_OK) return fail(errorText, mpg123_plain_strerror(result));
    mpg123_handle* decoder = mpg123_new(nullptr, &result);
    if (!decoder) return fail(errorText, mpg123_plain_strerror(result));

    MemoryReader reader{data, data ? int64_t(size) : 0, 0};
    bool tooLong = false;
    result = configureDecoder(decoder);
    if (result == MPG123_OK) {
        result = mpg123_replace_reader_handle(decoder, readFromMemory, seekInMemory, nullptr);
    }
    if (result == MPG123_OK) result = mpg123_open_handle(decoder, &reader);
    if (result == MPG123_OK) {
        // The stream's own length estimate sizes the buffer once; growth covers a wrong one.
        off_t expected = mpg123_length(decoder);
        if (expected > 0 && expected <= MP3_DECODE_MAX_FRAMES) {
            out->samples.reserve(size_t(expected) * MP3_DECODE_CHANNELS);
        }
        result = decodeAll(decoder, out, &tooLong);
    }

    bool ok = false;
    if (result == MPG123_ERR) {
        *errorText = mpg123_strerror(decoder);
    } else if (result != MPG123_DONE && result != MPG123_OK) {
        *errorText = mpg123_plain_strerror(result);
    } else if (tooLong) {
        *errorText = "Soundtrack longer than 20 minutes";
    } else if (out->samples.empty()) {
        // The whole input was read without finding one MPEG audio frame.
        *errorText = mpg123_plain_strerror(MPG123_RESYNC_FAIL);
    } else {
        ok = true;
    }
    mpg123_close(decoder);
    mpg123_delete(decoder);
    return ok;
}
