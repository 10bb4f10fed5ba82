// JSON scene -> ScriptData, with a message naming the line and the field for every mistake.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>

#include "tools/keyframe_fields.h"
#include "tools/scene_json.h"

using nlohmann::json;

namespace {

// Widened to 64 bits so that the range checks in `integer` compare without overflow and so that
// U32_MAX fits as a signed maximum.
constexpr int64_t I32_MIN = INT32_MIN;
constexpr int64_t I32_MAX = INT32_MAX;
constexpr int64_t U32_MAX = UINT32_MAX;

// The only top-level names `checkKeys` accepts. Any other name is reported, with a suggestion if
// it is close. Each name here is read somewhere in `read`.
const std::vector<std::string> ROOT_KEYS = {"comment", "startTick", "endTick", "currentTick", "length",
                                             "markStart", "markEnd", "images", "objects", "unusedImageSlots",
                                             "unusedObjects", "reserved", "trailingBytes"};
// Names allowed in an image slot written as an object. `unusedSlots` adds "slot" to these.
const std::vector<std::string> IMAGE_KEYS = {"file", "fileBytes", "nameTail", "storedWidth", "storedHeight",
                                              "storedPixels"};
const std::vector<std::string> OBJECT_KEYS = {"name", "layer", "keyframes", "storedFirstKeyframe", "storedState"};
// An unused object carries only its index and the stored values the player ignores, never
// keyframes.
const std::vector<std::string> UNUSED_OBJECT_KEYS = {"object", "storedFirstKeyframe", "storedState"};

// Case-insensitive Levenshtein distance kept in a single row of b.size()+1 cells. `diagonal` holds
// the previous row's value at j-1 before that cell is overwritten. For example, "StartTik" against
// "startTick" costs 1 (one inserted "c"), because case is ignored.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const bool same = std::tolower(a[i - 1]) == std::tolower(b[j - 1]);
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The bytes of a name as written (a char of 0x80 and above is such a byte, not a negative value).
std::vector<uint8_t> bytesOf(const std::string& text) {
    // Read through uint8_t so that a byte such as 0xE9 comes out as 233 and not as a negative
    // char.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
    return std::vector<uint8_t>(bytes, bytes + text.size());
}

// The allowed keyframe names are built from KEYFRAME_FIELDS on each call, so the field table is
// the single list of them.
std::vector<std::string> keyframeKeys() {
    std::vector<std::string> keys;
    for (const KeyframeField& field : KEYFRAME_FIELDS) keys.push_back(field.name);
    return keys;
}

// Collects diagnostics without stopping, so one pass reports every mistake. It appends to the
// caller's `errors` and takes line numbers from `lines` by path.
struct Reader {
    const JsonLines& lines;
    std::vector<Diagnostic>& errors;

    void fail(const std::string& path, const std::string& text) {
        // The empty path stands for the document's root, which gets no "path: " prefix.
        errors.push_back({lineOf(lines, path), (path.empty() ? std::string() : path + ": ") + text});
    }

    // Reports every member of `object` whose name is not in `known`, suggesting the nearest name.
    void checkKeys(const json& object, const std::string& path, const std::vector<std::string>& known) {
        // Only names within two edits are suggested (distance below 3). A tie keeps the name that
        // comes first in `known`, because the comparison is strict. For example, "layr" gets "did
        // you mean \"layer\"?".
        for (const auto& item : object.items()) {
            if (std::find(known.begin(), known.end(), item.key()) != known.end()) continue;
            std::string best;
            size_t bestDistance = 3;
            for (const std::string& name : known) {
                const size_t d = editDistance(item.key(), name);
                if (d < bestDistance) bestDistance = d, best = name;
            }
            std::string text = "unknown field";
            if (!best.empty()) text += " (did you mean \"" + best + "\"?)";
            fail(childPath(path, item.key()), text);
        }
    }

    // Accepts only JSON integers, so 1.0 or "1" is reported. An unsigned value is compared as
    // uint64_t against the maximum first, so one above INT64_MAX is reported rather than cast to
    // int64_t.
    bool integer(const json& value, const std::string& path, int64_t minimum, int64_t maximum, int64_t& out) {
        if (!value.is_number_integer()) {
            fail(path, "expected a whole number, found " + value.dump());
            return false;
        }
        if (value.is_number_unsigned()) {
            const uint64_t u = value.get<uint64_t>();
            // The minimum matters for positive lower bounds. With three images in use, a "slot" of
            // 2 is refused because the minimum is 3.
            if (u > uint64_t(maximum) || int64_t(u) < minimum) {
                fail(path, value.dump() + " is outside " + std::to_string(minimum) + ".." + std::to_string(maximum));
                return false;
            }
            out = int64_t(u);
            return true;
        }
        out = value.get<int64_t>();
        if (out < minimum || out > maximum) {
            fail(path, value.dump() + " is outside " + std::to_string(minimum) + ".." + std::to_string(maximum));
            return false;
        }
        return true;
    }

    // An optional member: keeps `out` when it is absent or invalid.
    template <typename T>
    void member(const json& object, const std::string& path, const char* key, int64_t minimum, int64_t maximum, T& out) {
        const auto found = object.find(key);
        if (found == object.end()) return;
        int64_t value = 0;
        if (integer(*found, childPath(path, key), minimum, maximum, value)) out = T(value);
    }

    // Spaces are dropped first, so "00 ff" and "00ff" read the same. An odd digit count, a non-hex
    // character or more than `maxBytes` decoded bytes is reported. `out` is replaced only on
    // success.
    bool hex(const json& value, const std::string& path, size_t maxBytes, std::vector<uint8_t>& out) {
        if (!value.is_string()) {
            fail(path, "expected a string of hexadecimal digits, found " + value.dump());
            return false;
        }
        std::string digits;
        for (char c : value.get<std::string>()) {
            if (c != ' ') digits += c;
        }
        if (digits.size() % 2 != 0 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            fail(path, "expected pairs of hexadecimal digits (\"00ff\"), found " + value.dump());
            return false;
        }
        if (digits.size() / 2 > maxBytes) {
            fail(path, std::to_string(digits.size() / 2) + " bytes given, at most " + std::to_string(maxBytes) + " fit");
            return false;
        }
        out.clear();
        // Each pair is read as base 16. The digits were already checked, so stoi always sees two
        // hex digits.
        for (size_t i = 0; i < digits.size(); i += 2) out.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
        return true;
    }

    // Returns nullptr both when the key is absent (silently) and when it is not a list (reported).
    // Callers that need to tell these apart also ask `contains`, as `read` does for "images".
    const json* array(const json& object, const std::string& path, const char* key) {
        const auto found = object.find(key);
        if (found == object.end()) return nullptr;
        if (!found->is_array()) {
            fail(childPath(path, key), "expected a list [...], found " + found->dump());
            return nullptr;
        }
        return &*found;
    }

    // `what` names the expected thing in the message, e.g. "expected a keyframe {...}, found 3".
    bool isObject(const json& value, const std::string& path, const std::string& what) {
        if (value.is_object()) return true;
        fail(path, "expected " + what + " {...}, found " + value.dump());
        return false;
    }

    // Keyframe fields of `object` into `record`, over the defaults the caller put there.
    void keyframeFields(const json& object, const std::string& path, KeyframeRecord& record) {
        for (int f = 0; f < KEYFRAME_FIELD_COUNT; ++f) {
            const KeyframeField& field = KEYFRAME_FIELDS[f];
            int64_t value = getKeyframeField(record, KeyframeFieldId(f));
            member(object, path, field.name, field.minimum, field.maximum, value);
            setKeyframeField(record, KeyframeFieldId(f), value);
        }
    }

    // Present only for stored states the player ignores. They use the keyframe field names and are
    // read over whatever `state` already holds.
    void storedState(const json& object, const std::string& path, KeyframeRecord& state) {
        const auto found = object.find("storedState");
        if (found == object.end()) return;
        const std::string statePath = childPath(path, "storedState");
        if (!isObject(*found, statePath, "the stored state's fields")) return;
        checkKeys(*found, statePath, keyframeKeys());
        keyframeFields(*found, statePath, state);
    }

    // A slot is either a bare file name or an object with "file" or "fileBytes", plus an optional
    // "nameTail" (bytes after the name's terminating zero) and stored values. The stored width,
    // height and pixels are set as they are read. `fileName` is written only after every check
    // below passes.
    void imageSlot(const json& value, const std::string& path, ImageRecord& record) {
        std::vector<uint8_t> name;
        std::vector<uint8_t> tail;
        if (value.is_string()) {
            const std::string file = value.get<std::string>();
            name = bytesOf(file);
        } else if (value.is_object()) {
            const auto file = value.find("file");
            const auto fileBytes = value.find("fileBytes");
            // Both keys given is reported, and reading goes on with "file" because the branch
            // below prefers it.
            if (file != value.end() && fileBytes != value.end()) fail(path, "give either \"file\" or \"fileBytes\", not both");
            if (file != value.end()) {
                if (!file->is_string()) {
                    fail(childPath(path, "file"), "expected a file name in quotes, found " + file->dump());
                } else {
                    const std::string text = file->get<std::string>();
                    name = bytesOf(text);
                }
            } else if (fileBytes != value.end()) {
                hex(*fileBytes, childPath(path, "fileBytes"), SCRIPT_IMAGE_NAME_SIZE, name);
            }
            if (value.contains("nameTail")) hex(value["nameTail"], childPath(path, "nameTail"), SCRIPT_IMAGE_NAME_SIZE, tail);
            member(value, path, "storedWidth", I32_MIN, I32_MAX, record.width);
            member(value, path, "storedHeight", I32_MIN, I32_MAX, record.height);
            member(value, path, "storedPixels", 0, U32_MAX, record.pixels);
        } else {
            fail(path, "expected a file name in quotes or {\"file\": ...}, found " + value.dump());
            return;
        }
        // Name errors point at the key the name came from. A bare string points at the slot
        // itself.
        const std::string namePath = value.is_object() && value.contains("fileBytes") ? childPath(path, "fileBytes")
                                     : value.is_object()                              ? childPath(path, "file")
                                                                                      : path;
        // Checked before the length. For example, fileBytes "41004200" is refused here, because
        // bytes after a terminator belong in "nameTail".
        if (std::find(name.begin(), name.end(), 0) != name.end()) {
            fail(namePath, "the file name contains a zero byte, which would end it");
            return;
        }
        // A hand-written name must leave room for its terminating zero; only "fileBytes" may fill
        // all 100 bytes, to carry an unterminated name from an old file.
        const bool full = value.is_object() && value.contains("fileBytes") && name.size() == size_t(SCRIPT_IMAGE_NAME_SIZE);
        if (!full && name.size() > size_t(SCRIPT_IMAGE_NAME_SIZE - 1)) {
            fail(namePath, "the file name is " + std::to_string(name.size()) + " bytes long; at most " +
                               std::to_string(SCRIPT_IMAGE_NAME_SIZE - 1) + " fit");
            return;
        }
        // The tail starts after the terminator. For example, name "A.PCX" (5 bytes) with a 2-byte
        // tail gives a zero at byte 5 and the tail at bytes 6..7. The fit check is 6 + 2 <= 100.
        const size_t tailStart = full ? name.size() : name.size() + 1;
        if (tailStart + tail.size() > size_t(SCRIPT_IMAGE_NAME_SIZE)) {
            fail(childPath(path, "nameTail"), "the name and its tail do not fit in " +
                                                  std::to_string(SCRIPT_IMAGE_NAME_SIZE) + " bytes");
            return;
        }
        // Bytes, not characters: memcpy keeps bytes of 0x80 and above as they are.
        memset(record.fileName, 0, sizeof record.fileName);
        if (!name.empty()) memcpy(record.fileName, name.data(), name.size());
        if (!tail.empty()) memcpy(record.fileName + tailStart, tail.data(), tail.size());
    }

    // The object's layer defaults to its index and is put into every keyframe before the
    // keyframe's own fields are read, so a keyframe's "layer" overrides it. The stored values are
    // read into `script` at the same index.
    void object(const json& value, const std::string& path, size_t index, ScriptData& script) {
        if (!isObject(value, path, "an object")) return;
        checkKeys(value, path, OBJECT_KEYS);
        if (value.contains("name") && !value["name"].is_string()) fail(childPath(path, "name"), "expected a name in quotes");
        int64_t layer = int64_t(index);
        member(value, path, "layer", I32_MIN, I32_MAX, layer);
        member(value, path, "storedFirstKeyframe", 0, U32_MAX, script.firstKeyframes[index]);
        storedState(value, path, script.states[index]);

        std::vector<KeyframeRecord> chain;
        const json* keyframes = array(value, path, "keyframes");
        // A missing list and an empty list get the same error, but on different paths. The chain
        // stays empty.
        if (keyframes == nullptr || keyframes->empty()) {
            fail(keyframes == nullptr ? path : childPath(path, "keyframes"),
                 "the object has no keyframes; every object needs at least one");
        } else {
            for (size_t k = 0; k < keyframes->size(); ++k) {
                const json& item = (*keyframes)[k];
                const std::string itemPath = indexPath(childPath(path, "keyframes"), k);
                // A non-object entry is skipped, so the chain can be shorter than the list. Later
                // diagnostics still use the JSON index.
                if (!isObject(item, itemPath, "a keyframe")) continue;
                checkKeys(item, itemPath, keyframeKeys());
                if (!item.contains("time")) fail(itemPath, "the keyframe has no \"time\"");
                const bool last = k + 1 == keyframes->size();
                KeyframeRecord record{};
                // Defaults come from the field table, then `layer` and `next` are derived. For
                // example, three keyframes get next 1, 1 and 0.
                for (int f = 0; f < KEYFRAME_FIELD_COUNT; ++f) setKeyframeField(record, KeyframeFieldId(f), KEYFRAME_FIELDS[f].keyframeDefault);
                record.layer = int32_t(layer);
                record.next = last ? 0 : 1;
                keyframeFields(item, itemPath, record);
                // Only the distinction between zero and non-zero is enforced. A given "next" of,
                // say, 5 on a middle keyframe is kept as written.
                if (item.contains("next") && last && record.next != 0) {
                    fail(childPath(itemPath, "next"), "the last keyframe must have \"next\" 0 (leave it out: it is derived)");
                } else if (item.contains("next") && !last && record.next == 0) {
                    fail(childPath(itemPath, "next"), "\"next\" 0 would end the object here, but keyframes follow (leave it out: it is derived)");
                }
                chain.push_back(record);
            }
        }
        // Replaces whatever chain the slot held, even when it is empty after errors.
        script.objects[index] = std::move(chain);
    }

    // Relies on `read` having set imageCount already, since the slot range starts there. A
    // duplicate slot is reported but still applied, so the later entry overwrites the earlier one.
    void unusedSlots(const json& root, ScriptData& script) {
        const json* list = array(root, "", "unusedImageSlots");
        if (list == nullptr) return;
        std::set<int64_t> seen;
        for (size_t i = 0; i < list->size(); ++i) {
            const std::string path = indexPath("unusedImageSlots", i);
            const json& item = (*list)[i];
            if (!isObject(item, path, "an unused image slot")) continue;
            std::vector<std::string> keys = IMAGE_KEYS;
            keys.push_back("slot");
            checkKeys(item, path, keys);
            // Stays -1 when "slot" is absent or invalid, and the entry is then skipped after its
            // error.
            int64_t slot = -1;
            if (!item.contains("slot")) fail(path, "the entry has no \"slot\"");
            // A slot in use cannot be listed. With three images, slot 2 is refused and slot 3 is
            // accepted.
            member(item, path, "slot", int64_t(script.imageCount), int64_t(SCRIPT_CAPACITY - 1), slot);
            if (slot < 0) continue;
            if (!seen.insert(slot).second) fail(childPath(path, "slot"), "slot " + std::to_string(slot) + " is listed twice");
            imageSlot(item, path, script.images[size_t(slot)]);
        }
    }

    // Same scheme as `unusedSlots`, with the lower bound taken from objectCount, which `read` sets
    // first. Duplicates are reported and the later entry overwrites.
    void unusedObjects(const json& root, ScriptData& script) {
        const json* list = array(root, "", "unusedObjects");
        if (list == nullptr) return;
        std::set<int64_t> seen;
        for (size_t i = 0; i < list->size(); ++i) {
            const std::string path = indexPath("unusedObjects", i);
            const json& item = (*list)[i];
            if (!isObject(item, path, "an unused object entry")) continue;
            checkKeys(item, path, UNUSED_OBJECT_KEYS);
            int64_t index = -1;
            if (!item.contains("object")) fail(path, "the entry has no \"object\"");
            member(item, path, "object", int64_t(script.objectCount), int64_t(SCRIPT_CAPACITY - 1), index);
            if (index < 0) continue;
            if (!seen.insert(index).second) fail(childPath(path, "object"), "object " + std::to_string(index) + " is listed twice");
            member(item, path, "storedFirstKeyframe", 0, U32_MAX, script.firstKeyframes[size_t(index)]);
            storedState(item, path, script.states[size_t(index)]);
        }
    }

    // The order is needed. Each header default is derived from values read before it, and the
    // unused entries need the counts set by "images" and "objects". For example, startTick 1000
    // with nothing else gives endTick 14000, currentTick 1000, length 13001, and both marks 1000.
    void read(const json& root, ScriptData& script) {
        if (!root.is_object()) {
            fail("", "a scene file holds one JSON object {...}");
            return;
        }
        checkKeys(root, "", ROOT_KEYS);
        if (root.contains("comment") && !root["comment"].is_string()) fail("comment", "expected text in quotes");
        script.startTick = DEFAULT_START_TICK;
        member(root, "", "startTick", I32_MIN, I32_MAX, script.startTick);
        // Done in uint32_t, so a startTick near INT32_MAX wraps instead of overflowing int32_t.
        script.endTick = int32_t(uint32_t(script.startTick) + uint32_t(DEFAULT_END_TICK_AFTER_START));
        member(root, "", "endTick", I32_MIN, I32_MAX, script.endTick);
        script.currentTick = script.startTick;
        member(root, "", "currentTick", I32_MIN, I32_MAX, script.currentTick);
        // Uses the endTick as read, so a given endTick of 2000 with startTick 1000 makes the
        // default length 1001.
        script.length = int32_t(uint32_t(script.endTick) - uint32_t(script.startTick) + 1u);
        member(root, "", "length", I32_MIN, I32_MAX, script.length);
        script.markStart = script.startTick;
        script.markEnd = script.startTick;
        member(root, "", "markStart", I32_MIN, I32_MAX, script.markStart);
        member(root, "", "markEnd", I32_MIN, I32_MAX, script.markEnd);

        // An absent "images" means one fallback slot. A present but non-list "images" was already
        // reported and gets no fallback.
        const json* images = array(root, "", "images");
        const json fallback = json::array({DEFAULT_FALLBACK_IMAGE});
        if (images == nullptr && !root.contains("images")) images = &fallback;
        if (images != nullptr) {
            // Too many slots are reported and none is read, so imageCount keeps its ScriptData()
            // value.
            if (images->size() > size_t(SCRIPT_CAPACITY)) {
                fail("images", std::to_string(images->size()) + " image slots; a script holds at most " +
                                   std::to_string(SCRIPT_CAPACITY));
            } else {
                script.imageCount = int32_t(images->size());
                for (size_t k = 0; k < images->size(); ++k) {
                    const std::string path = indexPath("images", k);
                    // Only the object form has keys to check. `imageSlot` reports any other
                    // non-string value.
                    if ((*images)[k].is_object()) checkKeys((*images)[k], path, IMAGE_KEYS);
                    imageSlot((*images)[k], path, script.images[k]);
                }
            }
        }

        const json* objects = array(root, "", "objects");
        // As with images, an oversized list is reported whole and no object is read.
        if (objects != nullptr && objects->size() > size_t(SCRIPT_CAPACITY)) {
            fail("objects", std::to_string(objects->size()) + " objects; a script holds at most " +
                                std::to_string(SCRIPT_CAPACITY));
        } else if (objects != nullptr) {
            script.objectCount = int32_t(objects->size());
            script.objects.resize(objects->size());
            for (size_t i = 0; i < objects->size(); ++i) object((*objects)[i], indexPath("objects", i), i, script);
        }

        // These must follow "images" and "objects", because their index ranges start at imageCount
        // and objectCount.
        unusedSlots(root, script);
        unusedObjects(root, script);
        // At most SCRIPT_RESERVED_SIZE bytes are copied to the front. The rest keep their
        // ScriptData() values.
        if (root.contains("reserved")) {
            std::vector<uint8_t> bytes;
            if (hex(root["reserved"], "reserved", size_t(SCRIPT_RESERVED_SIZE), bytes)) {
                std::copy(bytes.begin(), bytes.end(), script.reserved.begin());
            }
        }
        // SIZE_MAX leaves the trailing bytes unlimited.
        if (root.contains("trailingBytes")) hex(root["trailingBytes"], "trailingBytes", SIZE_MAX, script.trailing);
    }
};

// Builds the document as json::parse does, and keeps what an error needs: the path of the value
// being read (the containers' keys and indices on a stack, the full path only made on error).
class DocumentBuilder {
public:
    // `false` turns off the DOM builder's exceptions, so a parse error comes back through
    // sax_parse's result and `parse_error` below.
    explicit DocumentBuilder(json& root) : dom_(root, false) {}

    // Each scalar is forwarded to the DOM builder, then counted by `value` so that the enclosing
    // array's index advances.
    bool null() { return value(dom_.null()); }
    bool boolean(bool v) { return value(dom_.boolean(v)); }
    bool number_integer(json::number_integer_t v) { return value(dom_.number_integer(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return value(dom_.number_unsigned(v)); }
    bool number_float(json::number_float_t v, const json::string_t& text) { return value(dom_.number_float(v, text)); }
    bool string(json::string_t& v) { return value(dom_.string(v)); }
    bool binary(json::binary_t& v) { return value(dom_.binary(v)); }
    // A new level for the object. Its key is filled by `key` before each member's value.
    bool start_object(std::size_t n) {
        levels_.push_back({false, 0, std::string()});
        return dom_.start_object(n);
    }
    // Overwritten for each member, so the path always names the member being read.
    bool key(json::string_t& k) {
        levels_.back().key = k;
        return dom_.key(k);
    }
    // Popped before `value`, so the completed object counts as one element of the enclosing array.
    bool end_object() {
        levels_.pop_back();
        return value(dom_.end_object());
    }
    bool start_array(std::size_t n) {
        levels_.push_back({true, 0, std::string()});
        return dom_.start_array(n);
    }
    bool end_array() {
        levels_.pop_back();
        return value(dom_.end_array());
    }
    // Records where and in what the error came, for `sceneFromJson`'s message. Id 406 is
    // nlohmann's out_of_range error for a number the parser cannot hold.
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) {
        errorByte = position;
        errorPath = pathHere();
        errorText = e.what();
        errorIsRange = e.id == 406;
        return dom_.parse_error(position, token, e);
    }

    std::size_t errorByte = 0;
    std::string errorPath;  // the value being read when the error came
    std::string errorText;
    bool errorIsRange = false;  // a number too large for a double

private:
    struct Level {
        bool array;
        size_t index;     // of the next value in an array
        std::string key;  // of the value being read in an object
    };

    // A value is complete: the next one in an array has the next index.
    bool value(bool keepGoing) {
        if (!levels_.empty() && levels_.back().array) ++levels_.back().index;
        return keepGoing;
    }

    // Built from the outermost level inward, e.g. "objects", then "objects[3]", then
    // "objects[3].keyframes", then "objects[3].keyframes[5]", then "objects[3].keyframes[5].time".
    std::string pathHere() const {
        std::string path;
        for (const Level& level : levels_) path = level.array ? indexPath(path, level.index) : childPath(path, level.key);
        return path;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::vector<Level> levels_;
};

// The line is 1 plus the newlines before `byte`. A byte past the end is clamped to the text's
// length.
int lineOfByte(const std::string& text, size_t byte) {
    const size_t end = std::min(byte, text.size());
    return 1 + int(std::count(text.begin(), text.begin() + std::ptrdiff_t(end), '\n'));
}

}  // namespace

// The steps are: depth check, SAX parse, line table, then field reading. After a depth or syntax
// error, `script` and `lines` are left as they were. Success is judged by the whole `errors` list,
// so the list should come in empty.
bool sceneFromJson(const std::string& text, ScriptData& script, std::vector<Diagnostic>& errors, JsonLines& lines) {
    // The parser itself keeps its own stack, but the document's copies and printing recurse:
    // deeper nesting than any scene needs is refused before parsing.
    const int tooDeep = lineBeyondDepth(text, MAX_JSON_DEPTH);
    if (tooDeep > 0) {
        errors.push_back({tooDeep, "lists and objects nested more than " + std::to_string(MAX_JSON_DEPTH) + " deep"});
        return false;
    }
    json root;
    DocumentBuilder builder(root);
    if (!json::sax_parse(text, &builder)) {
        if (builder.errorIsRange) {
            // A number beyond the range of a double (1e400): the line and the field it is in.
            const size_t open = builder.errorText.find('\'');
            const size_t close = builder.errorText.rfind('\'');
            const std::string number =
                open != std::string::npos && close > open ? builder.errorText.substr(open + 1, close - open - 1) : "";
            // Steps back one byte from the parser's position, so a newline just consumed is not
            // counted and the error stays on its own line.
            errors.push_back({lineOfByte(text, builder.errorByte == 0 ? 0 : builder.errorByte - 1),
                              (builder.errorPath.empty() ? std::string() : builder.errorPath + ": ") + "the number " +
                                  number + " is out of range (beyond a double)"});
            return false;
        }
        // Report the parser's position and its words without the prefix.
        const std::string& what = builder.errorText;
        // Drops the exception's id and the parser's own line and column, keeping the part from
        // "syntax error" on. If that phrase is absent, the whole message is kept.
        const size_t cut = what.find("syntax error");
        errors.push_back({lineOfByte(text, builder.errorByte == 0 ? 0 : builder.errorByte - 1),
                          "not valid JSON: " + (cut == std::string::npos ? what : what.substr(cut))});
        return false;
    }
    lines = findJsonLines(text);
    // Reset so that nothing from an earlier scene survives into fields the JSON leaves out.
    script = ScriptData();
    Reader reader{lines, errors};
    reader.read(root, script);
    return errors.empty();
}

// Built with the same `indexPath` and `childPath` as the reader's messages, so check results find
// the same lines.
std::string keyframePath(size_t object, size_t keyframe, const std::string& field) {
    const std::string path = indexPath(childPath(indexPath("objects", object), "keyframes"), keyframe);
    return field.empty() ? path : childPath(path, field);
}
