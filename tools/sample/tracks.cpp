/*
 * Keeps each track's points sorted by tick and evaluates them with integer linear interpolation.
 * An object's tracks are sampled into a chain of keyframe records at the union of their point
 * ticks.
 */
#include "tools/sample/tracks.h"

#include <algorithm>
#include <set>

void key(Track& track, int32_t tick, int32_t value) {
    // upper_bound puts a new point after any already at its tick, keeping their order.
    const auto at = std::upper_bound(track.points.begin(), track.points.end(), tick,
                                     [](int32_t t, const std::pair<int32_t, int32_t>& p) { return t < p.first; });
    track.points.insert(at, {tick, value});
}

int32_t valueAt(const Track& track, int32_t tick, int32_t fallback) {
    const auto& p = track.points;
    if (p.empty()) return fallback;
    // Before the first point, that point's value holds.
    if (tick < p.front().first) return p.front().second;
    // The last point at or before `tick` (after a jump, its second value).
    const size_t i = size_t(std::upper_bound(p.begin(), p.end(), tick,
                                             [](int32_t t, const std::pair<int32_t, int32_t>& q) { return t < q.first; }) -
                            p.begin()) - 1;
    // Exact hits, ticks past the last point and stepped tracks take the point's value; at a jump
    // the later of the two points is the one found.
    if (p[i].first == tick || i + 1 == p.size() || track.stepped) return p[i].second;
    const int64_t from = p[i].second, to = p[i + 1].second;
    const int64_t span = int64_t(p[i + 1].first) - p[i].first;
    // 64-bit product, then truncating division: 0 to 10 over 4 ticks gives 2 one tick in.
    return int32_t(from + (to - from) * (int64_t(tick) - p[i].first) / span);
}

std::vector<KeyframeRecord> keyframesOf(const ComposedObject& object, int32_t startTick) {
    std::set<int32_t> times = {startTick};
    for (const Track& track : object.tracks) {
        for (size_t i = 0; i < track.points.size(); ++i) {
            times.insert(track.points[i].first);
            if (!track.stepped && i > 0 && track.points[i - 1].first == track.points[i].first) {
                // A smooth track is also sampled a tick before its jump, so interpolation reaches
                // the pre-jump value there.
                times.insert(track.points[i].first - 1);
            }
        }
    }
    std::vector<KeyframeRecord> keyframes;
    for (int32_t time : times) {
        if (time < startTick) continue;
        KeyframeRecord record{};
        for (int f = 0; f < KEYFRAME_FIELD_COUNT; ++f) {
            const KeyframeFieldId id = KeyframeFieldId(f);
            setKeyframeField(record, id, valueAt(object.tracks[f], time, int32_t(KEYFRAME_FIELDS[f].keyframeDefault)));
        }
        record.time = time;
        record.layer = object.layer;
        record.next = 1;
        keyframes.push_back(record);
    }
    // startTick is always in the set, so the chain has at least one record; its last one ends it
    // with next 0.
    keyframes.back().next = 0;
    return keyframes;
}
