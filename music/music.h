// The soundtrack: an MP3 read whole into memory, played once from its start. Its play position
// is the program's only clock.
#pragma once
#include <cstdint>

constexpr const char* MUSIC_PATH = "data/music/quimbole.mp3";

// Initialises the sound back end. Returns a non-zero value on success; on failure prints
// "Error!" and the reason, and returns 1 all the same (start-up goes on).
int32_t music_init();

// Reads the soundtrack file whole into memory. Returns 0 when it was read; 1 when it cannot be
// opened ("Error!", "File Not Found" printed).
int32_t music_load(const char* path);

// Starts playback from the beginning. A soundtrack that cannot be decoded prints "Error!" and
// the decoder's text; the clock then stays at 0.
void music_start();

// Position of what is heard, in milliseconds since music_start: never goes backwards, never
// passes the decoded length. 0 before music_start or when nothing plays.
int32_t music_time_ms();

// Called when the stream has played to its end (data null: prints "\nSTREAM ENDED!!\n") or at a
// synch point (prints its name). Returns 1.
int8_t music_stream_callback(void* stream, void* data, int32_t length, int32_t user);

// Text of a sound error code; "Unknown error" for codes outside the table.
const char* music_error_text(uint32_t code);

// Stops playback and releases the device, the decoded track and the file data, leaving the
// module as before music_init. The demo never calls it (the process ends with the music
// playing); tools and tests that run the soundtrack more than once in one process do.
void music_close();
