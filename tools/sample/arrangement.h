// The sample demo's song form, shared by the soundtrack synthesizer and the scene composer so
// that pictures change on the music's beats and bars. The player turns music time into ticks of
// 14.28 ms, so the tempo is chosen as a whole number of ticks per beat: 32 ticks, 456.96 ms,
// about 131 beats per minute.
#pragma once
#include <cstdint>

constexpr int32_t SAMPLE_START_TICK = 1000;
constexpr double SAMPLE_MS_PER_TICK = 14.28;
constexpr int32_t TICKS_PER_BEAT = 32;
constexpr int32_t BEATS_PER_BAR = 4;
constexpr int32_t TICKS_PER_BAR = TICKS_PER_BEAT * BEATS_PER_BAR;
constexpr double SECONDS_PER_BEAT = TICKS_PER_BEAT * SAMPLE_MS_PER_TICK / 1000.0;

// The player stops 12700 ticks after the start; the song runs a little longer, so the piece
// ends while music still plays.
constexpr int32_t PLAY_TICKS = 12700;
constexpr int32_t SONG_BARS = 100;
constexpr double SONG_TAIL_SECONDS = 2.0;  // lets the last notes ring out
constexpr double SONG_SECONDS = SONG_BARS * BEATS_PER_BAR * SECONDS_PER_BEAT + SONG_TAIL_SECONDS;

// Sections, in bars from the start of the song.
enum SongSection { INTRO, RISE, GROOVE, BREAKDOWN, BUILD, DROP, BREAK, FINALE, OUTRO, SECTION_COUNT };
constexpr int32_t SECTION_START_BAR[SECTION_COUNT + 1] = {0, 8, 16, 32, 40, 48, 64, 72, 88, SONG_BARS};

inline int32_t sectionStartBar(SongSection s) { return SECTION_START_BAR[s]; }
inline int32_t sectionEndBar(SongSection s) { return SECTION_START_BAR[s + 1]; }
inline SongSection sectionOfBar(int32_t bar) {
    int s = 0;
    while (s + 1 < SECTION_COUNT && bar >= SECTION_START_BAR[s + 1]) ++s;
    return SongSection(s);
}

// Tick at which a bar or a beat (counted from the start of the song) begins.
inline int32_t barTick(int32_t bar) { return SAMPLE_START_TICK + bar * TICKS_PER_BAR; }
inline int32_t beatTick(int32_t beat) { return SAMPLE_START_TICK + beat * TICKS_PER_BEAT; }

// One chord a bar, as MIDI note numbers of a root-position triad. The main progression is
// A minor, F, C, G; the breakdown and the build move to F, G, E minor, A minor.
struct Chord {
    int32_t root, third, fifth;
};
inline Chord chordOfBar(int32_t bar) {
    static const Chord main[4] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
    static const Chord calm[4] = {{53, 57, 60}, {55, 59, 62}, {52, 55, 59}, {57, 60, 64}};
    const SongSection s = sectionOfBar(bar);
    return (s == BREAKDOWN || s == BUILD) ? calm[bar % 4] : main[bar % 4];
}
