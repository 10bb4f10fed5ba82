// samplemusic: synthesizes the sample demo's soundtrack and encodes it as MP3.
#include <lame/lame.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/file_io.h"
#include "tools/sample/synth.h"

namespace {

constexpr int BITRATE_KBPS = 160;
// LAME's speed/quality trade-off, 0 best to 9 fastest; 7 keeps the build step quick and still
// sounds clean for synthesized material.
constexpr int ENCODER_QUALITY = 7;

bool encodeMp3(const std::vector<int16_t>& interleaved, std::vector<unsigned char>& mp3) {
    lame_global_flags* lame = lame_init();
    if (lame == nullptr) return false;
    lame_set_in_samplerate(lame, SOUNDTRACK_SAMPLE_RATE);
    lame_set_out_samplerate(lame, SOUNDTRACK_SAMPLE_RATE);
    lame_set_num_channels(lame, 2);
    lame_set_brate(lame, BITRATE_KBPS);
    lame_set_quality(lame, ENCODER_QUALITY);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return false;
    }
    const int chunkFrames = 8192;
    std::vector<unsigned char> buffer(size_t(1.25 * chunkFrames + 7200));
    const size_t frames = interleaved.size() / 2;
    bool ok = true;
    for (size_t at = 0; at < frames && ok; at += chunkFrames) {
        const int count = int(std::min(frames - at, size_t(chunkFrames)));
        // LAME's interface takes non-const sample pointers but only reads them.
        short* samples = const_cast<short*>(reinterpret_cast<const short*>(interleaved.data() + 2 * at));
        const int written = lame_encode_buffer_interleaved(lame, samples, count, buffer.data(), int(buffer.size()));
        ok = written >= 0;
        if (ok) mp3.insert(mp3.end(), buffer.begin(), buffer.begin() + written);
    }
    const int flushed = ok ? lame_encode_flush(lame, buffer.data(), int(buffer.size())) : -1;
    ok = flushed >= 0;
    if (ok) mp3.insert(mp3.end(), buffer.begin(), buffer.begin() + flushed);
    // The stream starts with a placeholder frame for the encoder's tag; fill it in now that the
    // length is known, so decoders can drop the encoder delay and padding (gapless playback
    // keeps the music on the beat grid the scene was composed on).
    const size_t tagSize = ok ? lame_get_lametag_frame(lame, buffer.data(), buffer.size()) : 0;
    if (tagSize > 0 && tagSize <= mp3.size()) std::copy(buffer.begin(), buffer.begin() + std::ptrdiff_t(tagSize), mp3.begin());
    lame_close(lame);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || std::string(argv[1]) == "--help") {
        fprintf(stderr, "usage: samplemusic OUT.mp3 [SECONDS]\n"
                        "Synthesizes the sample demo's soundtrack (the whole song unless SECONDS is given)\n"
                        "and writes it as a stereo MP3.\n");
        return argc == 2 ? 0 : 2;
    }
    const double seconds = argc == 3 ? std::atof(argv[2]) : 0.0;
    std::vector<unsigned char> mp3;
    if (!encodeMp3(renderSoundtrack(seconds), mp3)) {
        fprintf(stderr, "samplemusic: the MP3 encoder failed\n");
        return 1;
    }
    const std::filesystem::path path(argv[1]);
    std::error_code ignored;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    std::string why;
    if (!writeFileBytes(argv[1], std::vector<uint8_t>(mp3.begin(), mp3.end()), &why)) {
        fprintf(stderr, "samplemusic: cannot write %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    return 0;
}
