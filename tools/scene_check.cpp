/*
 * Validates a loaded scene script and returns every problem found, each with the path of the
 * offending value and a message, without stopping at the first. checkScene runs the count,
 * image-name, keyframe and layer checks in that order, all appending to one list. Problems
 * therefore come out grouped by check and, within one, by object and keyframe. The keyframe check
 * covers each chain's start tick, ordering, layer, image index and value ranges, with extra limits
 * for the camera object, and whether the player's 32-bit interpolation can overflow between
 * neighbours. The layer check requires the objects' layers to form a permutation of 0 to count -
 * 1.
 */
#include "tools/scene_check.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "assets/path.h"
#include "tools/json_lines.h"
#include "tools/keyframe_fields.h"
#include "tools/scene_json.h"

namespace {

// The object whose state drives the camera and the two whole-frame passes.
constexpr size_t CAMERA_OBJECT = 6;
// Inclusive upper limit for the camera object's radial blur and bump light amounts.
constexpr int32_t STRENGTH_MAX = 63;

std::string str(int64_t value) { return std::to_string(value); }

std::string keyframeName(size_t object, size_t keyframe) {
    return "object " + str(int64_t(object)) + " keyframe " + str(int64_t(keyframe));
}

void checkCounts(const ScriptData& script, std::vector<Problem>& problems) {
    if (script.objectCount < 0) problems.push_back({"objects", "the object count is " + str(script.objectCount) + ", below 0"});
    if (script.objectCount > SCRIPT_CAPACITY) {
        problems.push_back({"objects", str(script.objectCount) + " objects, more than the " + str(SCRIPT_CAPACITY) +
                                           " a scene can hold"});
    }
    if (script.imageCount < 1) {
        problems.push_back({"images", "the image count is " + str(script.imageCount) +
                                          ": the table must at least hold slot 0, the fallback picture"});
    }
    if (script.imageCount > SCRIPT_CAPACITY) {
        problems.push_back({"images", str(script.imageCount) + " image slots, more than the " + str(SCRIPT_CAPACITY) +
                                          " a scene can hold"});
    }
}

// Slot 0's name is never opened (the player always shows its fallback picture there).
void checkImageNames(const ScriptData& script, std::vector<Problem>& problems) {
    // Clamped to the capacity so the loop stays inside the table even when the count check has
    // already failed; slot 0 is skipped.
    const int32_t slots = std::min(script.imageCount, SCRIPT_CAPACITY);
    for (int32_t k = 1; k < slots; ++k) {
        const ImageRecord& record = script.images[size_t(k)];
        const std::string path = indexPath("images", size_t(k));
        const size_t length = strnlen(record.fileName, sizeof record.fileName);
        // strnlen returns the buffer size only when no terminator is found; the later branches
        // build strings from the name and are reached only when it is terminated.
        if (length == sizeof record.fileName) {
            problems.push_back({path, "image slot " + str(k) + ": the file name is not zero-terminated within " +
                                          str(SCRIPT_IMAGE_NAME_SIZE) + " bytes"});
        } else if (length == 0) {
            problems.push_back({path, "image slot " + str(k) + " has no file name"});
        } else if (record.fileName[0] == '/') {
            problems.push_back({path, "image slot " + str(k) + ": the file name " + std::string(record.fileName) +
                                          " is absolute; the player refuses pictures outside the demo directory"});
        } else if (!staysBelow(record.fileName)) {
            problems.push_back({path, "image slot " + str(k) + ": the file name " + std::string(record.fileName) +
                                          " climbs out of the demo directory with \"..\"; the player refuses it"});
        }
    }
}

// The player interpolates from + ((to - from) * elapsed) / span in 32 bits; a product beyond
// that range wraps and the value jumps about between the two keyframes.
void checkInterpolationRange(const std::vector<KeyframeRecord>& chain, size_t object, std::vector<Problem>& problems) {
    for (size_t k = 0; k + 1 < chain.size(); ++k) {
        const int64_t span = int64_t(chain[k + 1].time) - int64_t(chain[k].time);
        // Between keyframes one tick apart the elapsed time can only be 0, so no overflowing
        // product is formed.
        if (span <= 1) continue;
        for (int f = 0; f < KEYFRAME_FIELD_COUNT; ++f) {
            // Stepped fields are not interpolated.
            if (!KEYFRAME_FIELDS[f].smooth) continue;
            const int64_t from = getKeyframeField(chain[k], KeyframeFieldId(f));
            const int64_t to = getKeyframeField(chain[k + 1], KeyframeFieldId(f));
            const int64_t change = std::llabs(to - from);
            // Tests change * (span - 1) ≤ INT32_MAX by division, so the test itself cannot
            // overflow: a change of 100000 over 30000 ticks fails, since 29999 exceeds 2147483647
            // / 100000 = 21474.
            if (change == 0 || (change <= INT32_MAX && span - 1 <= INT32_MAX / change)) continue;
            // Reported at the later keyframe of the pair.
            problems.push_back({keyframePath(object, k + 1, KEYFRAME_FIELDS[f].name),
                                "object " + str(int64_t(object)) + " keyframes " + str(int64_t(k)) + " to " +
                                    str(int64_t(k + 1)) + ": " + KEYFRAME_FIELDS[f].name + " goes from " + str(from) +
                                    " to " + str(to) + " over " + str(span) +
                                    " ticks, too far for the player's 32-bit interpolation, which wraps around "
                                    "in between; add keyframes between them"});
        }
    }
}

void checkRange(int64_t value, int64_t low, int64_t high, const std::string& what, const std::string& path,
                std::vector<Problem>& problems) {
    // Both bounds are inclusive.
    if (value >= low && value <= high) return;
    problems.push_back({path, what + " is outside " + str(low) + ".." + str(high)});
}

void checkKeyframes(const ScriptData& script, std::vector<Problem>& problems) {
    // Camera limits apply only when the script has an object at index CAMERA_OBJECT.
    const bool hasCamera = script.objects.size() > CAMERA_OBJECT;
    for (size_t i = 0; i < script.objects.size(); ++i) {
        const std::vector<KeyframeRecord>& chain = script.objects[i];
        // An empty chain has nothing to check here; checkLayers still counts it.
        if (chain.empty()) continue;
        const int32_t layer = chain.front().layer;
        // Every chain must begin exactly at the script's start tick.
        if (chain.front().time != script.startTick) {
            problems.push_back({keyframePath(i, 0, "time"), "first keyframe of object " + str(int64_t(i)) + " is at " +
                                                               str(chain.front().time) + ", not at the start tick " +
                                                               str(script.startTick)});
        }
        for (size_t k = 0; k < chain.size(); ++k) {
            const KeyframeRecord& key = chain[k];
            const std::string name = keyframeName(i, k);
            // Times must rise strictly; a repeated tick is reported too.
            if (k > 0 && key.time <= chain[k - 1].time) {
                problems.push_back({keyframePath(i, k, "time"), name + ": time " + str(key.time) + " is not after " +
                                                                    str(chain[k - 1].time)});
            }
            if (key.layer != layer) {
                problems.push_back({keyframePath(i, k, "layer"), name + ": layer " + str(key.layer) +
                                                                     " differs from the object's layer " + str(layer) +
                                                                     " (the player uses only the first keyframe's)"});
            }
            if (key.imageIndex < 0) {
                problems.push_back({keyframePath(i, k, "imageIndex"), name + ": image index " + str(key.imageIndex) + " is below 0"});
            } else if (key.imageIndex >= script.imageCount) {
                problems.push_back({keyframePath(i, k, "imageIndex"), name + ": image index " + str(key.imageIndex) +
                                                                          " but only " + str(script.imageCount) + " slots"});
            }
            checkRange(key.opacity, 0, OPACITY_FULL, name + ": opacity " + str(key.opacity), keyframePath(i, k, "opacity"), problems);
            if (hasCamera && i == CAMERA_OBJECT) {
                checkRange(key.radialBlurAmount, 0, STRENGTH_MAX, name + ": radialBlurAmount " + str(key.radialBlurAmount),
                           keyframePath(i, k, "radialBlurAmount"), problems);
                checkRange(key.bumpLightAmount, 0, STRENGTH_MAX, name + ": bumpLightAmount " + str(key.bumpLightAmount),
                           keyframePath(i, k, "bumpLightAmount"), problems);
                if (key.cameraScale <= 0) {
                    problems.push_back({keyframePath(i, k, "cameraScale"),
                                        name + ": cameraScale " + str(key.cameraScale) + " must be above 0 (" +
                                            str(CAMERA_SCALE_ONE_TO_ONE) + " shows the scene 1:1)"});
                }
            }
        }
        // Also runs when times are out of order; spans of zero or below are skipped there.
        checkInterpolationRange(chain, i, problems);
    }
}

void checkLayers(const ScriptData& script, std::vector<Problem>& problems) {
    const int64_t count = int64_t(script.objects.size());
    if (count == 0) return;
    const std::string range = "0.." + str(count - 1);
    // The objects using each valid layer, in index order.
    std::map<int64_t, std::vector<size_t>> users;
    for (size_t i = 0; i < script.objects.size(); ++i) {
        // Empty chains have no layer but are still counted in count, so any empty chain leaves at
        // least one layer unused and reported.
        if (script.objects[i].empty()) continue;
        const int32_t layer = script.objects[i].front().layer;
        // Out-of-range layers are reported here and left out of the permutation test.
        if (layer < 0 || layer >= count) {
            problems.push_back({keyframePath(i, 0, "layer"), "object " + str(int64_t(i)) + ": layer " + str(layer) +
                                                                 " is outside " + range});
        } else {
            users[layer].push_back(i);
        }
    }
    // Each layer from 0 to count - 1 must have exactly one user.
    for (int64_t layer = 0; layer < count; ++layer) {
        const auto found = users.find(layer);
        if (found == users.end()) {
            problems.push_back({"objects", "layers " + range + " are not a permutation: layer " + str(layer) +
                                               " is used by no object"});
        } else if (found->second.size() > 1) {
            std::string list;
            for (size_t i = 0; i < found->second.size(); ++i) {
                // Joins the indexes as "1, 4 and 6".
                list += (i == 0 ? "" : i + 1 == found->second.size() ? " and " : ", ") + str(int64_t(found->second[i]));
            }
            const size_t times = found->second.size();
            // Anchored at the second object using the layer.
            problems.push_back({keyframePath(found->second[1], 0, "layer"),
                                "layers " + range + " are not a permutation: layer " + str(layer) + " is used " +
                                    (times == 2 ? std::string("twice") : str(int64_t(times)) + " times") + " (objects " +
                                    list + ")"});
        }
    }
}

}  // namespace

std::vector<Problem> checkScene(const ScriptData& script) {
    std::vector<Problem> problems;
    checkCounts(script, problems);
    checkImageNames(script, problems);
    checkKeyframes(script, problems);
    checkLayers(script, problems);
    return problems;
}
