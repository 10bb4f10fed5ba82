// The soundtrack: an MP3 read whole into memory, played once from its start. Its play position
// is the program's only clock.
#pragma once
#include <cstdint>

constexpr const char* MUSIC_PATH = "data/music/quimbole.mp3";

// Initialises the sound back end. Returns true when sound can play; on failure prints "Error!"
// and the reason and returns false (start-up goes on; the music then runs silently).
bool music_init();

// Reads the soundtrack file `path`, resolved case-insensitively below `demoDir` (null or "" for
// the working directory), whole into memory. Returns true when it was read; false when it cannot
// be opened ("Error!", "File Not Found" printed).
bool music_load(const char* demoDir, const char* path);

// Starts playback from the beginning. A soundtrack that cannot be decoded prints "Error!" and
// the decoder's text; the clock then stays at 0.
void music_start();

// Position of what is heard, in milliseconds since music_start: never goes backwards, never
// passes the decoded length. 0 before music_start or when nothing plays.
int32_t music_time_ms();

// Moves the play position to `ms` (limited to 0 and the decoded length): the sound goes on from
// there and the clock reports it from then on, held at `ms` until the device plays it. Nothing
// before music_start.
void music_seek_ms(int32_t ms);

// Pauses (true) or resumes (false) the sound and the clock together; resuming goes on from
// where the pause began.
void music_pause(bool pause);
bool music_paused();

// Plays silence instead of the track (true) or the track again (false); the clock is not
// affected.
void music_set_muted(bool mute);

// Length of the decoded soundtrack in whole milliseconds; 0 before music_start or when nothing
// decoded.
int32_t music_length_ms();

// Called when the stream has played to its end (data null: prints "\nSTREAM ENDED!!\n") or at a
// synch point (prints its name). Returns 1.
int8_t music_stream_callback(void* stream, void* data, int32_t length, int32_t user);

// Text of a sound error code; "Unknown error" for codes outside the table.
const char* music_error_text(uint32_t code);

// Stops playback and releases the device, the decoded track and the file data, leaving the
// module as before music_init. The players call it to read a changed soundtrack again (--watch),
// as do tools and tests that run the soundtrack more than once in one process; a run ends
// with the music playing.
void music_close();
