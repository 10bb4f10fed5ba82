/*
 * Synthesizes the whole soundtrack offline, one bar at a time, into three stereo float buses and a
 * mono delay send held in Mix, then mixes them down to interleaved 16-bit samples.
 * renderSoundtrack sizes every buffer first. composeBar then calls the voice functions, each of
 * which adds its note at the sample position of its beat, and kick also records its onset. Only
 * after every bar is composed does applyDelay turn the finished send into echoes on the music bus,
 * and duckingCurve turn the kick onsets into a gain for the ducked bus. All noise voices draw from
 * the one generator in Mix, so the output depends on the order of calls but is the same on every
 * render.
 */
#include "tools/sample/synth.h"

#include <algorithm>
#include <cmath>

#include "tools/sample/arrangement.h"

namespace {

// Held as a double so every division by the rate is done in floating point.
constexpr double SR = SOUNDTRACK_SAMPLE_RATE;
constexpr double TWO_PI = 6.283185307179586;
// Level of the summed buses before the soft clipper, which then only rounds off the loudest peaks.
constexpr double MASTER_GAIN = 0.55;

// A stereo track of the mix.
struct Bus {
    // renderSoundtrack sizes both channels to the same length; add checks only left and relies on
    // that.
    std::vector<float> left, right;
    void add(size_t i, double l, double r) {
        // Samples past the end of the buffer are dropped, so a note near the end is cut off and
        // one starting past it writes nothing.
        if (i >= left.size()) return;
        left[i] += float(l);
        right[i] += float(r);
    }
};

// Drums play straight; pads, bass and stabs duck under every kick; arpeggios and the lead also
// feed a ping-pong delay.
struct Mix {
    Bus drums, ducked, music;
    // Mono input of the ping-pong delay, one value per sample, the same length as the buses.
    std::vector<float> delaySend;
    // Sample index of each kick onset in the order composed, including onsets past the buffer;
    // duckingCurve sorts a copy.
    std::vector<size_t> kicks;
    // Fixed seed, so every render produces the same noise.
    uint32_t noiseState = 0x9E3779B9u;

    double noise() {
        // 32-bit xorshift with shifts 13, 17 and 5.
        noiseState ^= noiseState << 13;
        noiseState ^= noiseState >> 17;
        noiseState ^= noiseState << 5;
        // Keeps the top 24 bits and scales by 2^23: 0 maps to -1.0 and 16777215 to just under 1.0.
        return double(noiseState >> 8) / 8388608.0 - 1.0;
    }
};

// Rounded to the nearest sample rather than truncated; beats are fractional for off-beats and
// sixteenths.
size_t sampleAt(double beat) { return size_t(std::llround(beat * SECONDS_PER_BEAT * SR)); }
// Truncates toward zero: 0.25 s gives 11025 samples at 44100 Hz.
size_t samplesFor(double seconds) { return size_t(seconds * SR); }
// Equal temperament around MIDI note 69 at 440 Hz: note 81 gives 880 Hz, and fractional notes give
// the detuned and vibrato pitches.
double noteHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// Band-limited sawtooth: the step of a naive ramp smoothed by a polynomial where it wraps.
struct Saw {
    // Position in the current cycle, in [0, 1).
    double phase = 0.0;
    double next(double hz) {
        // Phase advance per sample; the wrap below subtracts 1 only once, so this assumes dt < 1.
        const double dt = hz / SR;
        double value = 2.0 * phase - 1.0;
        // Within one step after the wrap the correction lifts the start of the ramp: with dt =
        // 0.01 and phase 0.005, t = 0.5, the correction is -0.25 and the output -0.99 becomes
        // -0.74.
        if (phase < dt) {
            const double t = phase / dt;
            value -= t + t - t * t - 1.0;
        } else if (phase > 1.0 - dt) {
            // The mirror case within one step before the wrap, with t running from -1 to 0, lowers
            // the end of the ramp.
            const double t = (phase - 1.0) / dt;
            value -= t * t + t + t + 1.0;
        }
        phase += dt;
        if (phase >= 1.0) phase -= 1.0;
        return value;
    }
};

// State-variable filter (low-pass and band-pass outputs); stable below about a sixth of the rate.
// A moving cutoff is recomputed every CUTOFF_STEP samples, which the ear cannot tell from
// every sample and saves most of the synthesis time.
constexpr size_t CUTOFF_STEP = 32;
// Each run advances one sample and leaves the outputs in low and band, which carry state between
// calls, so every note owns its own Filter.
struct Filter {
    double low = 0.0, band = 0.0, f = 0.0;
    // Cutoffs are clamped to 6000 Hz, where f is about 0.83.
    void tune(double hz) { f = 2.0 * std::sin(M_PI * std::min(hz, 6000.0) / SR); }
    void run(double in, double damping) {
        // low is updated from the previous band before high is formed, and band is then updated
        // from that high.
        low += f * band;
        // damping sets the resonance: the voices use 0.3 for the ringing riser up to 1.0 for the
        // smooth pads.
        const double high = in - low - damping * band;
        band += f * high;
    }
};

// Attack, then hold until `length`, then release; all in seconds.
double envelope(double t, double attack, double length, double release) {
    // Linear attack: with attack 0.003, t = 0.0015 gives 0.5.
    if (t < attack) return t / attack;
    if (t < length) return 1.0;
    // Linear release clamped at 0: with length 1 and release 0.02, t = 1.01 gives 0.5 and t of
    // 1.02 or more gives 0.
    return std::max(0.0, 1.0 - (t - length) / release);
}

void kick(Mix& mix, double beat, double gain) {
    const size_t start = sampleAt(beat);
    // Recorded even when the onset lies past the buffer; duckingCurve then writes nothing for it.
    mix.kicks.push_back(start);
    double phase = 0.0;
    for (size_t i = 0; i < samplesFor(0.45); ++i) {
        const double t = double(i) / SR;
        // Pitch falls from 162 Hz towards 42 Hz with a time constant of 1/28 s; the phase is
        // accumulated per sample because the frequency keeps changing.
        phase += TWO_PI * (42.0 + 120.0 * std::exp(-t * 28.0)) / SR;
        // The last factor ramps in over the first 0.5 ms so the onset does not click.
        double v = std::sin(phase) * std::exp(-t * 6.5) * std::min(1.0, t * 2000.0);
        // A burst of noise over the first 4 ms, fading linearly, gives the attack.
        if (t < 0.004) v += mix.noise() * 0.3 * (1.0 - t / 0.004);
        mix.drums.add(start + i, v * gain, v * gain);
    }
}

void snare(Mix& mix, double beat, double gain) {
    const size_t start = sampleAt(beat);
    double previous = 0.0;
    for (size_t i = 0; i < samplesFor(0.28); ++i) {
        const double t = double(i) / SR;
        const double n = mix.noise();
        // Differencing consecutive noise samples thins out the low end of the rattle; the tones at
        // 190 and 330 Hz, decaying at different rates, give the body.
        const double v = (n - previous) * 0.45 * std::exp(-t * 15.0) + std::sin(TWO_PI * 190.0 * t) * std::exp(-t * 25.0) * 0.5 +
                         std::sin(TWO_PI * 330.0 * t) * std::exp(-t * 32.0) * 0.25;
        previous = n;
        mix.drums.add(start + i, v * gain, v * gain);
    }
}

void hat(Mix& mix, double beat, double gain, bool open) {
    const size_t start = sampleAt(beat);
    double previous = 0.0;
    for (size_t i = 0; i < samplesFor(open ? 0.35 : 0.06); ++i) {
        const double t = double(i) / SR;
        const double n = mix.noise();
        // Open hats last 0.35 s with a slow decay, closed ones 0.06 s with a fast one.
        const double v = (n - previous) * std::exp(-t * (open ? 9.0 : 70.0)) * gain;
        previous = n;
        // Left at three quarters of right places the hats a little to the right.
        mix.drums.add(start + i, v * 0.75, v);
    }
}

void crash(Mix& mix, double beat, double gain) {
    const size_t start = sampleAt(beat);
    double previousL = 0.0, previousR = 0.0;
    for (size_t i = 0; i < samplesFor(2.5); ++i) {
        const double t = double(i) / SR;
        // Separate noise per channel makes the crash wide.
        const double l = mix.noise(), r = mix.noise();
        const double amp = std::exp(-t * 1.8) * gain;
        mix.drums.add(start + i, (l - previousL) * amp, (r - previousR) * amp);
        previousL = l;
        previousR = r;
    }
}

// The clock tick of the intro and the breaks: a short high blip.
void tick(Mix& mix, double beat, double gain) {
    const size_t start = sampleAt(beat);
    for (size_t i = 0; i < samplesFor(0.03); ++i) {
        const double t = double(i) / SR;
        const double v = std::sin(TWO_PI * 2100.0 * t) * std::exp(-t * 160.0) * gain;
        mix.drums.add(start + i, v, v * 0.8);
    }
}

void bass(Mix& mix, double beat, double beats, double midi, double gain, double brightness) {
    const size_t start = sampleAt(beat);
    // Shortened by 0.02 s so the 0.02 s release ends on the note's slot; the loop covers exactly
    // beats * SECONDS_PER_BEAT.
    const double length = beats * SECONDS_PER_BEAT - 0.02;
    const double hz = noteHz(midi);
    Saw saw, sub;
    Filter filter;
    for (size_t i = 0; i < samplesFor(length + 0.02); ++i) {
        const double t = double(i) / SR;
        // The sign of a second saw an octave down adds a square sub-octave.
        const double raw = saw.next(hz) * 0.6 + (sub.next(hz * 0.5) > 0.0 ? 0.4 : -0.4);
        // The cutoff falls from 160 + 1500 * brightness Hz towards 160 Hz: brightness 0.6 starts
        // it at 1060 Hz.
        if (i % CUTOFF_STEP == 0) filter.tune(160.0 + brightness * 1500.0 * std::exp(-t * 9.0));
        filter.run(raw, 0.7);
        const double v = filter.low * envelope(t, 0.003, length, 0.02) * gain;
        // Into the ducked bus, so the bass dips under each kick.
        mix.ducked.add(start + i, v, v);
    }
}

void pad(Mix& mix, double beat, double beats, const Chord& chord, double gain, double brightness) {
    const size_t start = sampleAt(beat);
    const double length = beats * SECONDS_PER_BEAT;
    const double notes[4] = {double(chord.root) - 12.0, double(chord.root), double(chord.third), double(chord.fifth)};
    // Each note is two sawtooths detuned by 7 cents, one to each side.
    double hzLeft[4], hzRight[4];
    // The left copy sits 0.07 semitones flat and the right one 0.07 sharp.
    for (int n = 0; n < 4; ++n) hzLeft[n] = noteHz(notes[n] - 0.07), hzRight[n] = noteHz(notes[n] + 0.07);
    Saw left[4], right[4];
    Filter filterL, filterR;
    // Runs 0.5 s past the note for the release.
    for (size_t i = 0; i < samplesFor(length + 0.5); ++i) {
        const double t = double(i) / SR;
        double l = 0.0, r = 0.0;
        for (int n = 0; n < 4; ++n) {
            l += left[n].next(hzLeft[n]);
            r += right[n].next(hzRight[n]);
        }
        if (i % CUTOFF_STEP == 0) {
            // Sweeps ±250 Hz at 0.25 Hz around 450 + 1800 * brightness, so brightness 0.5 centres
            // it on 1350 Hz; t restarts with each pad, and the sweep with it.
            const double cutoff = 450.0 + brightness * 1800.0 + 250.0 * std::sin(TWO_PI * 0.25 * t);
            filterL.tune(cutoff);
            filterR.tune(cutoff);
        }
        filterL.run(l, 1.0);
        filterR.run(r, 1.0);
        // The 0.25 scales down the sum of four sawtooths per side.
        const double amp = envelope(t, 0.25, length, 0.5) * gain * 0.25;
        mix.ducked.add(start + i, filterL.low * amp, filterR.low * amp);
    }
}

void stab(Mix& mix, double beat, const Chord& chord, double gain) {
    const size_t start = sampleAt(beat);
    // The triad one octave above the chord.
    const double hz[3] = {noteHz(chord.root + 12.0), noteHz(chord.third + 12.0), noteHz(chord.fifth + 12.0)};
    Saw saws[3];
    Filter filter;
    for (size_t i = 0; i < samplesFor(0.25); ++i) {
        const double t = double(i) / SR;
        double v = 0.0;
        for (int n = 0; n < 3; ++n) v += saws[n].next(hz[n]);
        // A fast-falling cutoff from 3500 Hz towards 300 Hz gives the pluck.
        if (i % CUTOFF_STEP == 0) filter.tune(300.0 + 3200.0 * std::exp(-t * 14.0));
        filter.run(v, 0.9);
        const double out = filter.low * std::exp(-t * 9.0) * gain * 0.33;
        mix.ducked.add(start + i, out * 0.9, out);
        // Stabs also feed the delay at 0.3 of their level; the bounds check keeps the write inside
        // the send buffer.
        if (start + i < mix.delaySend.size()) mix.delaySend[start + i] += float(out * 0.3);
    }
}

void arp(Mix& mix, double beat, double midi, double gain, double pan) {
    const size_t start = sampleAt(beat);
    // The difference of two sawtooths a quarter period apart is a pulse of 25 % duty.
    const double hz = noteHz(midi);
    Saw a, b;
    // The quarter-period offset that makes the 25 % pulse.
    b.phase = 0.25;
    Filter filter;
    filter.tune(2600.0);
    for (size_t i = 0; i < samplesFor(0.16); ++i) {
        const double t = double(i) / SR;
        const double pulse = 0.5 * (a.next(hz) - b.next(hz));
        filter.run(pulse, 0.8);
        // A 2 ms linear attack, then an exponential decay.
        const double v = filter.low * std::exp(-t * 14.0) * std::min(1.0, t * 500.0) * gain;
        // pan runs from -1 (left) to 1 (right): -0.4 gives 1.4 on the left and 0.6 on the right.
        mix.music.add(start + i, v * (1.0 - pan), v * (1.0 + pan));
        if (start + i < mix.delaySend.size()) mix.delaySend[start + i] += float(v * 0.5);
    }
}

void lead(Mix& mix, double beat, double beats, double midi, double gain) {
    const size_t start = sampleAt(beat);
    // Shortened by 0.03 s; the 0.08 s release then reaches 0.05 s into the next slot.
    const double length = beats * SECONDS_PER_BEAT - 0.03;
    Saw saw;
    Filter filter;
    filter.tune(2800.0);
    double squarePhase = 0.0;
    for (size_t i = 0; i < samplesFor(length + 0.08); ++i) {
        const double t = double(i) / SR;
        // No vibrato for the first 0.15 s, then ±0.25 semitone at 5.5 Hz, faded in over 0.25 s.
        const double vibrato = t > 0.15 ? 0.25 * std::sin(TWO_PI * 5.5 * t) * std::min(1.0, (t - 0.15) * 4.0) : 0.0;
        const double hz = noteHz(midi + vibrato);
        // The square keeps its own phase, wrapped with floor, because the pitch moves with the
        // vibrato.
        squarePhase += hz / SR;
        squarePhase -= std::floor(squarePhase);
        const double raw = saw.next(hz) * 0.6 + (squarePhase < 0.5 ? 0.35 : -0.35);
        filter.run(raw, 0.9);
        const double v = filter.low * envelope(t, 0.01, length, 0.08) * gain;
        mix.music.add(start + i, v, v);
        if (start + i < mix.delaySend.size()) mix.delaySend[start + i] += float(v * 0.35);
    }
}

// Filtered noise whose pitch and loudness climb towards the next section.
void riser(Mix& mix, double beat, double beats, double gain) {
    const size_t start = sampleAt(beat);
    const double length = beats * SECONDS_PER_BEAT;
    Filter left, right;
    for (size_t i = 0; i < samplesFor(length); ++i) {
        // Progress through the riser, from 0 to just below 1.
        const double p = double(i) / SR / length;
        if (i % CUTOFF_STEP == 0) {
            // Exponential sweep from 300 Hz to 5000 Hz: halfway it is about 1225 Hz.
            left.tune(300.0 * std::pow(5000.0 / 300.0, p));
            // Both channels share one cutoff; only their noise differs.
            right.f = left.f;
        }
        left.run(mix.noise(), 0.3);
        right.run(mix.noise(), 0.3);
        // Loudness grows with p squared: a quarter of full at halfway.
        const double amp = p * p * gain * 0.25;
        // Takes the band-pass output, which damping 0.3 makes resonant.
        mix.music.add(start + i, left.band * amp, right.band * amp);
    }
}

// The lead's four-bar tune over A minor, F, C, G: (start, length) in eighth notes, MIDI note.
struct LeadNote {
    int32_t start, length, midi;
};
// Sorted by start; start / 8 is the bar of the phrase and start % 8 the eighth within it. The last
// note ends at eighth 32, the end of the fourth bar.
const LeadNote LEAD_TUNE[] = {{0, 2, 76},  {2, 1, 74},  {3, 3, 72},  {6, 2, 69},  {8, 2, 72},  {10, 2, 69},
                              {12, 2, 72}, {14, 2, 74}, {16, 3, 76}, {19, 1, 74}, {20, 2, 72}, {22, 2, 67},
                              {24, 2, 71}, {26, 2, 74}, {28, 4, 79}};

bool drumsPlay(SongSection s, int32_t bar) {
    // In the outro the drums stop at absolute bar 96.
    return s == GROOVE || s == DROP || s == BREAK || s == FINALE || (s == OUTRO && bar < 96);
}

void composeBar(Mix& mix, int32_t bar) {
    const SongSection s = sectionOfBar(bar);
    const Chord chord = chordOfBar(bar);
    // The loops below place four beats per bar from here.
    const double beat0 = double(bar * BEATS_PER_BAR);
    // Bars counted from the start of the section, 0 on its first bar.
    const int32_t inSection = bar - sectionStartBar(s);

    // Pads everywhere but the break: opening up through the intro, fading over the outro.
    if (s != BREAK) {
        double gain = 1.0, brightness = 0.5;
        // The intro pad grows by 0.075 per bar from 0.4 and reaches 1.0 on its ninth bar; at
        // inSection 4 the gain is 0.7 and the brightness 0.2.
        if (s == INTRO) gain = 0.4 + 0.6 * inSection / 8.0, brightness = 0.05 * inSection;
        if (s == BREAKDOWN || s == BUILD) brightness = 0.8;
        // The outro loses 0.07 of gain per bar down to a floor of 0.15, reached at inSection 13,
        // and its brightness reaches 0 at inSection 10.
        if (s == OUTRO) gain = std::max(0.15, 1.0 - 0.07 * inSection), brightness = std::max(0.0, 0.5 - 0.05 * inSection);
        // The pad of the song's last bar holds for 6 beats instead of 4.
        pad(mix, beat0, bar + 1 == SONG_BARS ? 6.0 : 4.0, chord, gain, brightness);
    }
    if (s == INTRO && inSection >= 4) {
        // Ticks start at the intro's fifth bar and grow 0.03 per bar: 0.24 at inSection 4.
        for (int b = 0; b < 4; ++b) tick(mix, beat0 + b, 0.12 + 0.03 * inSection);
    }
    if (s == BREAKDOWN || s == BREAK || (s == OUTRO && bar >= 96)) {
        for (int b = 0; b < 4; ++b) tick(mix, beat0 + b, 0.12);
    }

    // Drums.
    if (drumsPlay(s, bar) || (s == BUILD && inSection >= 4)) {
        for (int b = 0; b < 4; ++b) {
            // The last beat of the bar before sectionEndBar(BUILD) has no kick, leaving a gap
            // before the next section.
            if (!(s == BUILD && bar == sectionEndBar(BUILD) - 1 && b == 3)) kick(mix, beat0 + b, 1.1);
        }
    }
    // Backbeat on beats two and four, ending at bar 92 while the kicks go on.
    if (drumsPlay(s, bar) && bar < 92) {
        snare(mix, beat0 + 1, 0.55);
        snare(mix, beat0 + 3, 0.55);
    }
    if (s == BUILD) {
        // The build's snare roll quickens: one hit per beat for its first four bars, two for the
        // next two, then four. With one per beat only odd n play, giving beats two and four.
        const int32_t perBeat = inSection < 4 ? 1 : inSection < 6 ? 2 : 4;
        for (int32_t n = 0; n < 4 * perBeat; ++n) {
            const double at = beat0 + double(n) / perBeat;
            // Matches the missing kick: nothing on the last beat of the build's last bar.
            if (bar == sectionEndBar(BUILD) - 1 && at >= beat0 + 3) break;
            if (perBeat > 1 || n % 2 == 1) snare(mix, at, 0.2 + 0.05 * inSection);
        }
        // One riser over the whole eight-bar build, started on its first bar.
        if (inSection == 0) riser(mix, beat0, 8 * BEATS_PER_BAR, 0.9);
    }
    if (s == RISE && inSection == 6) riser(mix, beat0, 2 * BEATS_PER_BAR, 0.6);
    const bool sixteenths = s == GROOVE || s == DROP || s == BREAK || s == FINALE;
    if (sixteenths || s == RISE || (s == OUTRO && bar < 92) || (s == BUILD && inSection >= 4)) {
        for (int n = 0; n < 16; ++n) {
            // n counts sixteenths; n % 4 == 2 is the eighth between two beats, the only hat played
            // outside the sixteenth sections.
            const bool offbeat = n % 4 == 2;
            if (!sixteenths && !offbeat) continue;
            // The last off-beat of every odd bar is open.
            const bool open = offbeat && n == 14 && bar % 2 == 1;
            hat(mix, beat0 + n / 4.0, offbeat ? 0.28 : 0.12, open);
        }
    }
    if ((s == GROOVE || s == DROP || s == BREAK || s == FINALE || s == OUTRO) && inSection == 0) crash(mix, beat0, 0.35);
    // A second crash on the finale's ninth bar.
    if (s == FINALE && inSection == 8) crash(mix, beat0, 0.35);

    // Bass: eighths bouncing between the root and its octave; long notes in the calm parts.
    const double root = double(chord.root) - 12.0;
    // The bass sits an octave below the chord root; the breakdown holds one soft note for the
    // whole bar.
    if (s == BREAKDOWN) bass(mix, beat0, 4.0, root, 0.5, 0.2);
    if (s == RISE || s == GROOVE || s == DROP || s == BREAK || s == FINALE || (s == OUTRO && bar < 92) ||
        (s == BUILD && inSection >= 4)) {
        // Octave jumps on the third, sixth and eighth eighths of the bar.
        static const int OCTAVE_PATTERN[8] = {0, 0, 12, 0, 0, 12, 0, 12};
        for (int n = 0; n < 8; ++n) {
            // Softer in the rise, brighter in the break.
            bass(mix, beat0 + n * 0.5, 0.5, root + OCTAVE_PATTERN[n], s == RISE ? 0.35 : 0.55, s == BREAK ? 0.9 : 0.6);
        }
    }

    // Chord stabs on the off-beats of two and four.
    if (s == GROOVE || s == FINALE) {
        stab(mix, beat0 + 1.5, chord, 0.5);
        stab(mix, beat0 + 3.5, chord, 0.5);
    }

    // Arpeggio of sixteenths through the chord, two octaves up and down.
    if (s == BREAKDOWN || s == BUILD || s == DROP || s == FINALE) {
        // Up through root, third, fifth, octave and fifth above, then back down; n % 8 plays it
        // twice per bar an octave higher, panning alternate notes left and right.
        const int32_t tones[8] = {chord.root, chord.third, chord.fifth, chord.root + 12,
                                  chord.fifth + 12, chord.root + 12, chord.fifth, chord.third};
        for (int n = 0; n < 16; ++n) {
            arp(mix, beat0 + n / 4.0, double(tones[n % 8]) + 12.0, 0.16, n % 2 == 0 ? -0.4 : 0.4);
        }
    }

    // The lead tune in the second half of the drop and through the finale.
    if ((s == DROP && inSection >= 8) || s == FINALE) {
        // The tune is four bars long and follows the absolute bar number, so each phrase starts on
        // a bar divisible by four.
        const int32_t phraseBar = bar % 4;
        for (const LeadNote& note : LEAD_TUNE) {
            if (note.start / 8 != phraseBar) continue;
            // Eighths become half beats, both for the offset and for the length.
            lead(mix, beat0 + (note.start % 8) * 0.5, note.length * 0.5, note.midi, 0.22);
        }
    }
}

// Ping-pong echo of a dotted eighth, darkened on every repeat.
void applyDelay(Mix& mix) {
    // Three quarters of a beat, a dotted eighth.
    const size_t delay = sampleAt(0.75);
    const size_t n = mix.delaySend.size();
    // lineL holds what comes out on the left one delay later, lineR what comes out on the right.
    std::vector<float> lineL(n, 0.0f), lineR(n, 0.0f);
    double damp = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double fromLeft = i >= delay ? lineL[i - delay] : 0.0;
        const double fromRight = i >= delay ? lineR[i - delay] : 0.0;
        // A one-pole low-pass on the right-to-left feedback darkens each round trip, which also
        // scales the level by 0.45 twice, to about 0.2.
        damp += 0.35 * (fromRight - damp);
        lineL[i] = float(mix.delaySend[i] + 0.45 * damp);
        lineR[i] = float(0.45 * fromLeft);
        // Echoes go to the music bus, so they are not ducked. This must run after all bars are
        // composed, because it reads the finished send.
        mix.music.add(i, fromLeft * 0.5, fromRight * 0.5);
    }
}

// The gain of the ducked bus: it dips at every kick and recovers within a beat.
std::vector<float> duckingCurve(const Mix& mix, size_t n) {
    std::vector<float> gain(n, 1.0f);
    std::vector<size_t> kicks = mix.kicks;
    // Sorted so that each dip can end at the following onset.
    std::sort(kicks.begin(), kicks.end());
    for (size_t k = 0; k < kicks.size(); ++k) {
        // Each dip lasts until the next kick or the end; a duplicate onset gives an empty range
        // and the later copy draws the dip, and onsets at or past n draw nothing.
        const size_t end = k + 1 < kicks.size() ? std::min(kicks[k + 1], n) : n;
        // The gain is 0.45 at the onset and recovers as 1 - 0.55 * exp(-9 t), about 0.78 after 0.1
        // s; samples before the first kick stay at 1.
        for (size_t i = kicks[k]; i < end; ++i) gain[i] = float(1.0 - 0.55 * std::exp(-double(i - kicks[k]) / SR * 9.0));
    }
    return gain;
}

}  // namespace

std::vector<int16_t> renderSoundtrack(double seconds) {
    // A length of 0 or below renders the whole song.
    const size_t n = samplesFor(seconds > 0.0 ? seconds : SONG_SECONDS);
    Mix mix;
    for (Bus* bus : {&mix.drums, &mix.ducked, &mix.music}) {
        bus->left.assign(n, 0.0f);
        bus->right.assign(n, 0.0f);
    }
    mix.delaySend.assign(n, 0.0f);
    // Bars whose first sample lies beyond the buffer are not composed, so short test renders stop
    // early.
    for (int32_t bar = 0; bar < SONG_BARS && sampleAt(double(bar * BEATS_PER_BAR)) < n; ++bar) composeBar(mix, bar);
    applyDelay(mix);
    const std::vector<float> duck = duckingCurve(mix, n);

    std::vector<int16_t> out(n * 2);
    // The last second fades out linearly; a render shorter than a second fades from its first
    // sample.
    const size_t fade = samplesFor(1.0);
    for (size_t i = 0; i < n; ++i) {
        // 1 until the final second, then (n - i) / fade, down to 1/44100 on the last sample.
        const double edge = std::min(1.0, double(n - i) / double(fade));
        const double l = MASTER_GAIN * (mix.drums.left[i] + mix.ducked.left[i] * duck[i] + mix.music.left[i]);
        const double r = MASTER_GAIN * (mix.drums.right[i] + mix.ducked.right[i] * duck[i] + mix.music.right[i]);
        // tanh keeps the sum within ±1, so 30000 stays inside the int16 range: a bus sum of 1.0
        // becomes 0.55 before tanh and 15016 after scaling. Left goes to even indexes, right to
        // odd ones.
        out[2 * i] = int16_t(std::lrint(std::tanh(l) * edge * 30000.0));
        out[2 * i + 1] = int16_t(std::lrint(std::tanh(r) * edge * 30000.0));
    }
    return out;
}
