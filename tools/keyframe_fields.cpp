/*
 * Builds the field table and the get and set accessors by expanding the one field list macro three
 * times, so every field gets a table row, a getter case and a setter case, all in the
 * KeyframeFieldId order.
 */
#include "tools/keyframe_fields.h"

#include <limits>

// Each row takes its minimum and maximum from the numeric limits of the field's stored type,
// widened to int64_t; `smooth` is true only for fields whose use is SMOOTH.
const KeyframeField KEYFRAME_FIELDS[KEYFRAME_FIELD_COUNT] = {
#define FIELD_ROW(name, type, offset, byDefault, use)                                                            \
    {#name, int64_t(std::numeric_limits<type>::min()), int64_t(std::numeric_limits<type>::max()), int64_t(byDefault), \
     KeyframeUse::use == KeyframeUse::SMOOTH},
    KEYFRAME_FIELD_LIST(FIELD_ROW)
#undef FIELD_ROW
};

int64_t getKeyframeField(const KeyframeRecord& r, KeyframeFieldId field) {
    switch (field) {
#define GET_FIELD(name, type, offset, byDefault, use) \
    case KeyframeFieldId::name:                       \
        return r.name;
        KEYFRAME_FIELD_LIST(GET_FIELD)
#undef GET_FIELD
    }
    // Reached only for a field value that names none of the listed fields.
    return 0;
}

// The conversion to the field's own type keeps the value exact only while it lies in that field's
// range.
void setKeyframeField(KeyframeRecord& r, KeyframeFieldId field, int64_t value) {
    switch (field) {
#define SET_FIELD(name, type, offset, byDefault, use) \
    case KeyframeFieldId::name:                       \
        r.name = type(value);                         \
        break;
        KEYFRAME_FIELD_LIST(SET_FIELD)
#undef SET_FIELD
    }
}
