// The fields of a keyframe record by name, with their ranges and their defaults in a scene
// file, so that the JSON reader, the JSON writer and the checker speak of them alike. All of it
// comes from the one list in scene/keyframe_fields.h.
#pragma once
#include <cstdint>

#include "scene/script_format.h"

// One value per field, in the list's order (the order a decompiled keyframe shows them).
enum class KeyframeFieldId {
#define FIELD_ID(name, type, offset, byDefault, use) name,
    KEYFRAME_FIELD_LIST(FIELD_ID)
#undef FIELD_ID
};

#define COUNT_FIELD(name, type, offset, byDefault, use) +1
constexpr int KEYFRAME_FIELD_COUNT = 0 KEYFRAME_FIELD_LIST(COUNT_FIELD);
#undef COUNT_FIELD

struct KeyframeField {
    const char* name;
    int64_t minimum, maximum;  // what the record can store
    int64_t keyframeDefault;   // value taken when a keyframe leaves the field out (see below)
    bool smooth;               // interpolated between keyframes by the player
};

// Indexed by KeyframeFieldId. The default of `layer` is the object's layer and that of `next`
// is derived from the keyframe's place in its chain; both are filled in by the JSON reader,
// not from this table.
extern const KeyframeField KEYFRAME_FIELDS[KEYFRAME_FIELD_COUNT];

int64_t getKeyframeField(const KeyframeRecord& record, KeyframeFieldId field);
// `value` must lie in the field's range.
void setKeyframeField(KeyframeRecord& record, KeyframeFieldId field, int64_t value);
