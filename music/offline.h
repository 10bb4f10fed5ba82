// The offline music clock used by the capture program: the soundtrack is decoded whole, nothing
// is played, and the position is set by the capture before each frame.
#pragma once
#include <cstdint>

#include "music/mp3_decode.h"

// The decoded soundtrack, or null when it is missing or could not be decoded.
const DecodedAudio* offlineSoundtrack();

// Sets the position music_time_ms reports (held at the soundtrack's end); 0 at start.
void offlineSetTimeMs(int32_t ms);

// Length of the decoded soundtrack in whole milliseconds; 0 when there is none.
int32_t offlineSoundtrackMs();
