// ScriptData -> JSON scene: values that differ from their defaults, laid out one keyframe a line.
#include <nlohmann/json.hpp>

#include "tools/keyframe_fields.h"
#include "tools/scene_json.h"

using nlohmann::ordered_json;

namespace {

// Lowercase, two digits per byte, no spaces: the form `hex` in the reader accepts.
std::string toHex(const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Length of `bytes` without its trailing zeros.
size_t trimmedLength(const uint8_t* bytes, size_t count) {
    while (count > 0 && bytes[count - 1] == 0) --count;
    // For example, the bytes 41 00 07 00 00 give 3, so an inner zero is kept.
    return count;
}

// Unused slots with nothing stored are not written. The reader leaves such slots as ScriptData()
// sets them.
bool isZeroImage(const ImageRecord& record) {
    const uint8_t* name = reinterpret_cast<const uint8_t*>(record.fileName);
    return trimmedLength(name, sizeof record.fileName) == 0 && record.width == 0 && record.height == 0 && record.pixels == 0;
}

// A plain file name when nothing else is stored in the slot, else an object with the extras.
ordered_json imageToJson(const ImageRecord& record, int32_t slot) {
    // The name runs to the first zero or to the end of the 100 bytes. It is written as "file" only
    // if a terminator exists and every byte is 0x20..0x7E, and otherwise as "fileBytes" hex. For
    // example, "A.PCX", 00, 00, 07 gives file "A.PCX" and nameTail "0007", which the reader puts
    // back at byte 6.
    const uint8_t* name = reinterpret_cast<const uint8_t*>(record.fileName);
    size_t nameLength = 0;
    while (nameLength < sizeof record.fileName && name[nameLength] != 0) ++nameLength;
    bool printable = nameLength < sizeof record.fileName;
    for (size_t i = 0; i < nameLength; ++i) printable = printable && name[i] >= 0x20 && name[i] < 0x7F;
    const size_t tailStart = nameLength < sizeof record.fileName ? nameLength + 1 : nameLength;
    const size_t tailLength = trimmedLength(name + tailStart, sizeof record.fileName - tailStart);

    const std::string file(record.fileName, nameLength);
    // Slots in use (slot -1) with nothing extra become a bare string. Unused slots always become
    // objects, because they must carry "slot".
    if (slot < 0 && printable && tailLength == 0 && record.width == 0 && record.height == 0 && record.pixels == 0) {
        return file;
    }
    ordered_json out = ordered_json::object();
    if (slot >= 0) out["slot"] = slot;
    if (printable) {
        out["file"] = file;
    } else {
        out["fileBytes"] = toHex(name, nameLength);
    }
    if (tailLength > 0) out["nameTail"] = toHex(name + tailStart, tailLength);
    if (record.width != 0) out["storedWidth"] = record.width;
    if (record.height != 0) out["storedHeight"] = record.height;
    if (record.pixels != 0) out["storedPixels"] = record.pixels;
    return out;
}

// Only non-zero fields are written. All zeros gives an empty object, which `sceneToJson` leaves
// out.
ordered_json storedStateToJson(const KeyframeRecord& state) {
    ordered_json out = ordered_json::object();
    for (int f = 0; f < KEYFRAME_FIELD_COUNT; ++f) {
        const int64_t value = getKeyframeField(state, KeyframeFieldId(f));
        if (value != 0) out[KEYFRAME_FIELDS[f].name] = value;
    }
    return out;
}

// A field is left out when it equals what the reader derives: the table default, the object's
// layer, or `next` 1 (0 for the last keyframe). "time" is always written, because the reader
// requires it.
ordered_json keyframeToJson(const KeyframeRecord& record, int32_t objectLayer, bool last) {
    ordered_json out = ordered_json::object();
    for (int f = 0; f < KEYFRAME_FIELD_COUNT; ++f) {
        const KeyframeFieldId id = KeyframeFieldId(f);
        const int64_t value = getKeyframeField(record, id);
        int64_t fallback = KEYFRAME_FIELDS[f].keyframeDefault;
        if (id == KeyframeFieldId::layer) fallback = objectLayer;
        if (id == KeyframeFieldId::next) fallback = last ? 0 : 1;
        if (id == KeyframeFieldId::time || value != fallback) out[KEYFRAME_FIELDS[f].name] = value;
    }
    return out;
}

bool isScalar(const ordered_json& value) { return !value.is_object() && !value.is_array(); }

// Containers of scalars only go on one line (arrays only while short); everything else is
// spread over lines with two spaces of indentation per level.
void print(const ordered_json& value, const std::string& indent, std::string& out) {
    // A container is flat when all its items are scalars. Such an object (a keyframe, say) goes on
    // one line whatever its length, while such an array goes on one line only while its dump is at
    // most 100 characters.
    bool flat = isScalar(value) || value.empty();
    if (!flat) {
        flat = true;
        for (const auto& item : value) flat = flat && isScalar(item);
        if (flat && value.is_array() && value.dump().size() > 100) flat = false;
    }
    const bool isObject = value.is_object();
    if (flat && !isScalar(value)) {
        out += isObject ? "{" : "[";
        bool first = true;
        for (const auto& item : value.items()) {
            if (!first) out += ", ";
            first = false;
            // The key is dumped as a JSON string, so quotes and escapes are kept.
            if (isObject) out += ordered_json(item.key()).dump() + ": ";
            out += item.value().dump();
        }
        out += isObject ? "}" : "]";
        return;
    }
    if (flat) {
        out += value.dump();
        return;
    }
    // Each level adds two spaces, and the closing bracket goes back to the parent's indent.
    const std::string inner = indent + "  ";
    out += isObject ? "{\n" : "[\n";
    bool first = true;
    for (const auto& item : value.items()) {
        if (!first) out += ",\n";
        first = false;
        out += inner;
        if (isObject) out += ordered_json(item.key()).dump() + ": ";
        print(item.value(), inner, out);
    }
    out += "\n" + indent + (isObject ? "}" : "]");
}

}  // namespace

// `sceneToJson` indexes the fixed-size image and object tables up to these counts, so they must be
// within 0..SCRIPT_CAPACITY first.
std::string whyNotJson(const ScriptData& script) {
    if (script.imageCount < 0 || script.imageCount > SCRIPT_CAPACITY) {
        return "the script says it has " + std::to_string(script.imageCount) + " image slots; only 0.." +
               std::to_string(SCRIPT_CAPACITY) + " can be written as a scene";
    }
    if (script.objectCount < 0 || script.objectCount > SCRIPT_CAPACITY) {
        return "the script says it has " + std::to_string(script.objectCount) + " objects; only 0.." +
               std::to_string(SCRIPT_CAPACITY) + " can be written as a scene";
    }
    return std::string();
}

// startTick and endTick are always written. The other header values are written only when they
// differ from the reader's derived defaults, using the same formulas.
std::string sceneToJson(const ScriptData& script, const std::string& comment, const std::vector<std::string>& objectNames) {
    ordered_json root = ordered_json::object();
    if (!comment.empty()) root["comment"] = comment;
    root["startTick"] = script.startTick;
    root["endTick"] = script.endTick;
    if (script.currentTick != script.startTick) root["currentTick"] = script.currentTick;
    // The same uint32_t formula as the reader. For example, 1000..14000 with length 13001 is left
    // out.
    if (script.length != int32_t(uint32_t(script.endTick) - uint32_t(script.startTick) + 1u)) root["length"] = script.length;
    if (script.markStart != script.startTick) root["markStart"] = script.markStart;
    if (script.markEnd != script.startTick) root["markEnd"] = script.markEnd;

    ordered_json images = ordered_json::array();
    for (int32_t k = 0; k < script.imageCount; ++k) images.push_back(imageToJson(script.images[size_t(k)], -1));
    root["images"] = images;

    ordered_json objects = ordered_json::array();
    for (size_t i = 0; i < script.objects.size(); ++i) {
        const std::vector<KeyframeRecord>& chain = script.objects[i];
        // The object's layer is taken from its first keyframe, or from its index when there are no
        // keyframes, which matches the reader's default.
        const int32_t layer = chain.empty() ? int32_t(i) : chain.front().layer;
        ordered_json object = ordered_json::object();
        if (i < objectNames.size()) object["name"] = objectNames[i];
        object["layer"] = layer;
        if (script.firstKeyframes[i] != 0) object["storedFirstKeyframe"] = script.firstKeyframes[i];
        const ordered_json state = storedStateToJson(script.states[i]);
        if (!state.empty()) object["storedState"] = state;
        ordered_json keyframes = ordered_json::array();
        // Later keyframes are compared with the first keyframe's layer, so one on another layer
        // gets its own "layer".
        for (size_t k = 0; k < chain.size(); ++k) keyframes.push_back(keyframeToJson(chain[k], layer, k + 1 == chain.size()));
        object["keyframes"] = keyframes;
        objects.push_back(object);
    }
    root["objects"] = objects;

    ordered_json unusedSlots = ordered_json::array();
    // Only slots beyond imageCount are listed, each with its slot number, because the reader
    // refuses slots in use.
    for (int32_t k = script.imageCount; k < SCRIPT_CAPACITY; ++k) {
        if (!isZeroImage(script.images[size_t(k)])) unusedSlots.push_back(imageToJson(script.images[size_t(k)], k));
    }
    if (!unusedSlots.empty()) root["unusedImageSlots"] = unusedSlots;

    ordered_json unusedObjects = ordered_json::array();
    for (int32_t i = script.objectCount; i < SCRIPT_CAPACITY; ++i) {
        const ordered_json state = storedStateToJson(script.states[size_t(i)]);
        // An unused object is written only if it has something stored.
        if (script.firstKeyframes[size_t(i)] == 0 && state.empty()) continue;
        ordered_json entry = ordered_json::object();
        entry["object"] = i;
        if (script.firstKeyframes[size_t(i)] != 0) entry["storedFirstKeyframe"] = script.firstKeyframes[size_t(i)];
        if (!state.empty()) entry["storedState"] = state;
        unusedObjects.push_back(entry);
    }
    if (!unusedObjects.empty()) root["unusedObjects"] = unusedObjects;

    // Trailing zeros are trimmed. The reader copies the given bytes to the front and leaves the
    // rest as ScriptData() sets them.
    const size_t reservedLength = trimmedLength(script.reserved.data(), script.reserved.size());
    if (reservedLength > 0) root["reserved"] = toHex(script.reserved.data(), reservedLength);
    if (!script.trailing.empty()) root["trailingBytes"] = toHex(script.trailing.data(), script.trailing.size());

    std::string out;
    print(root, "", out);
    // The text ends with a newline.
    return out + "\n";
}
