// kivtiffn.dll: tag sets and tags behind checked handles, and the C
// interface of their operations.
//
// Sets and tags live in two handle tables (handle_table.h), so that a stale
// or made-up handle is refused instead of followed; tag data is held in its
// TIFF field type (field_types.h). One lock guards everything
// (library_lock.h); every operation takes it for its whole run.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "../../include/kivtiffn.h"
#include "fault_points.h"
#include "field_types.h"
#include "handle_table.h"
#include "library_lock.h"

namespace {

// Beyond this the data of one tag is refused as a memory failure; it also
// keeps every byte count within 32 bits.
constexpr uint64_t MOST_DATA_BYTES = 1u << 30;

// ---- Objects -----------------------------------------------------------

struct Tag {
    uint32_t number = 0;
    uint32_t type = 0;      // the type it was made with
    uint32_t dataType = 0;  // element type of data: type, or ASCII after a text was stored
    uint32_t info = 0;      // information word
    KivtSet set = 0;        // the set that owns it; 0 while free-standing
    std::vector<uint8_t> data;

    uint32_t Count() const { return static_cast<uint32_t>(data.size() / Type(dataType).size); }
};

struct Set {
    std::vector<KivtTag> tags;  // in the order of adding
};

HandleTable<Set> sets(HANDLE_SET_BIT);
HandleTable<Tag> tags(0);

}  // namespace

// ---- Sets --------------------------------------------------------------

extern "C" int32_t KIVAPI KivtTagSetNew(KivtSet* set) {
    Guard guard;
    if (int32_t code = Injected(Op::TagSetNew)) return code;
    if (set == nullptr) return KIVT_ERR_ARGUMENT;
    std::unique_ptr<Set> object(new (std::nothrow) Set);
    if (!object) return KIVT_ERR_MEMORY;
    KivtSet handle = sets.Insert(std::move(object));
    if (handle == 0) return KIVT_ERR_MEMORY;
    *set = handle;
    return 0;
}

extern "C" int32_t KIVAPI KivtTagSetFree(KivtSet set) {
    Guard guard;
    if (int32_t code = Injected(Op::TagSetFree)) return code;
    Set* object = sets.Find(set);
    if (object == nullptr) return KIVT_ERR_HANDLE;
    for (KivtTag tag : object->tags) tags.Remove(tag);
    sets.Remove(set);
    return 0;
}

extern "C" int32_t KIVAPI KivtTagSetAdd(KivtSet set, KivtTag tag) {
    Guard guard;
    int32_t code = Injected(Op::TagSetAdd);
    Tag* object = tags.Find(tag);
    if (object == nullptr) return code != 0 ? code : KIVT_ERR_HANDLE;
    // A tag of another set stays where it is; a free-standing one is
    // consumed whatever happens, so that a caller who adds a new tag
    // without looking at the result leaks nothing.
    if (object->set != 0) return code != 0 ? code : KIVT_ERR_ARGUMENT;
    Set* owner = sets.Find(set);
    if (code == 0 && owner == nullptr) code = KIVT_ERR_HANDLE;
    if (code == 0) {
        try {
            owner->tags.push_back(tag);
        } catch (const std::bad_alloc&) {
            code = KIVT_ERR_MEMORY;
        }
    }
    if (code != 0) {
        tags.Remove(tag);
        return code;
    }
    object->set = set;
    return 0;
}

extern "C" KivtTag KIVAPI KivtTagSetFind(KivtSet set, uint32_t number) {
    Guard guard;
    if (Injected(Op::TagSetFind) != 0) return 0;
    Set* object = sets.Find(set);
    if (object == nullptr) return 0;
    for (KivtTag tag : object->tags) {
        if (tags.Find(tag)->number == number) return tag;
    }
    return 0;
}

extern "C" int32_t KIVAPI KivtTagSetCount(KivtSet set, uint32_t* count) {
    Guard guard;
    if (int32_t code = Injected(Op::TagSetCount)) return code;
    Set* object = sets.Find(set);
    if (object == nullptr) return KIVT_ERR_HANDLE;
    if (count == nullptr) return KIVT_ERR_ARGUMENT;
    *count = static_cast<uint32_t>(object->tags.size());
    return 0;
}

extern "C" KivtTag KIVAPI KivtTagSetItem(KivtSet set, uint32_t index) {
    Guard guard;
    if (Injected(Op::TagSetItem) != 0) return 0;
    Set* object = sets.Find(set);
    if (object == nullptr || index >= object->tags.size()) return 0;
    return object->tags[index];
}

// ---- Tags --------------------------------------------------------------

extern "C" KivtTag KIVAPI KivtTagNew(uint32_t number, uint32_t type, uint32_t reserved) {
    Guard guard;
    if (Injected(Op::TagNew) != 0) return 0;
    if (!KnownType(type) || reserved != 0) return 0;
    std::unique_ptr<Tag> object(new (std::nothrow) Tag);
    if (!object) return 0;
    object->number = number;
    object->type = type;
    object->dataType = type;
    return tags.Insert(std::move(object));
}

namespace {

// One word of a tag's record, for the three getters that hand one out.
int32_t GetTagWord(Op op, KivtTag tag, uint32_t* out, uint32_t Tag::*word) {
    Guard guard;
    if (int32_t code = Injected(op)) return code;
    Tag* object = tags.Find(tag);
    if (object == nullptr) return KIVT_ERR_HANDLE;
    if (out == nullptr) return KIVT_ERR_ARGUMENT;
    *out = object->*word;
    return 0;
}

}  // namespace

extern "C" int32_t KIVAPI KivtTagGetNumber(KivtTag tag, uint32_t* number) {
    return GetTagWord(Op::TagGetNumber, tag, number, &Tag::number);
}

extern "C" int32_t KIVAPI KivtTagGetType(KivtTag tag, uint32_t* type) {
    return GetTagWord(Op::TagGetType, tag, type, &Tag::type);
}

extern "C" int32_t KIVAPI KivtTagGetInfo(KivtTag tag, uint32_t* info) {
    return GetTagWord(Op::TagGetInfo, tag, info, &Tag::info);
}

extern "C" int32_t KIVAPI KivtTagSetInfo(KivtTag tag, uint32_t bits, uint32_t on) {
    Guard guard;
    if (int32_t code = Injected(Op::TagSetInfo)) return code;
    Tag* object = tags.Find(tag);
    if (object == nullptr) return KIVT_ERR_HANDLE;
    // The text bit follows the stored text; only the hidden bit is the caller's.
    if ((bits & ~static_cast<uint32_t>(KIVT_INFO_HIDDEN)) != 0) return KIVT_ERR_ARGUMENT;
    if (on != 0) {
        object->info |= bits;
    } else {
        object->info &= ~bits;
    }
    return 0;
}

// ---- Values ------------------------------------------------------------

extern "C" int32_t KIVAPI KivtTagPutValue(KivtTag tag, uint32_t value) {
    Guard guard;
    if (int32_t code = Injected(Op::TagPutValue)) return code;
    Tag* object = tags.Find(tag);
    if (object == nullptr) return KIVT_ERR_HANDLE;
    const TypeInfo& type = Type(object->type);
    uint8_t element[8] = {};
    int32_t asSigned = static_cast<int32_t>(value);
    switch (type.kind) {
    case Kind::Integer:
        WriteInteger(object->type, element, value);
        break;
    case Kind::Rational: {
        uint32_t pair[2] = {value, 1};
        std::memcpy(element, pair, sizeof pair);
        break;
    }
    case Kind::Float: {
        float f = static_cast<float>(asSigned);
        std::memcpy(element, &f, sizeof f);
        break;
    }
    case Kind::Double: {
        double d = static_cast<double>(asSigned);
        std::memcpy(element, &d, sizeof d);
        break;
    }
    default:
        return KIVT_ERR_TYPE;
    }
    try {
        object->data.assign(element, element + type.size);
    } catch (const std::bad_alloc&) {
        return KIVT_ERR_MEMORY;
    }
    object->dataType = object->type;
    object->info &= ~static_cast<uint32_t>(KIVT_INFO_UTF16);
    return 0;
}

extern "C" int32_t KIVAPI KivtTagGetValue(KivtTag tag, uint32_t* value) {
    Guard guard;
    if (int32_t code = Injected(Op::TagGetValue)) return code;
    Tag* object = tags.Find(tag);
    if (object == nullptr) return KIVT_ERR_HANDLE;
    if (value == nullptr) return KIVT_ERR_ARGUMENT;
    const TypeInfo& type = Type(object->dataType);
    if (type.kind == Kind::Bytes) return KIVT_ERR_TYPE;
    if (object->data.empty()) return KIVT_ERR_NO_VALUE;
    const uint8_t* p = object->data.data();
    int64_t result = 0;
    switch (type.kind) {
    case Kind::Integer:
        result = ReadInteger(object->dataType, p);
        break;
    case Kind::Rational: {
        uint32_t pair[2];
        std::memcpy(pair, p, sizeof pair);
        if (pair[1] == 0) return KIVT_ERR_RANGE;
        result = type.isSigned ? static_cast<int64_t>(static_cast<int32_t>(pair[0])) /
                                     static_cast<int32_t>(pair[1])
                               : pair[0] / pair[1];
        break;
    }
    default: {
        double d = 0;
        if (type.kind == Kind::Float) {
            float f;
            std::memcpy(&f, p, sizeof f);
            d = f;
        } else {
            std::memcpy(&d, p, sizeof d);
        }
        // Written this way round so that NaN is refused too.
        if (!(d > -2147483649.0 && d < 4294967296.0)) return KIVT_ERR_RANGE;
        result = static_cast<int64_t>(std::trunc(d));
        break;
    }
    }
    *value = static_cast<uint32_t>(result);
    return 0;
}

// ---- Data --------------------------------------------------------------

extern "C" int32_t KIVAPI KivtTagPutData(KivtTag tag, uint32_t index, uint32_t type, uint32_t count,
                                         const void* values) {
    Guard guard;
    if (int32_t code = Injected(Op::TagPutData)) return code;
    Tag* object = tags.Find(tag);
    if (object == nullptr) return KIVT_ERR_HANDLE;
    if (!KnownType(type) || !Convertible(type, object->type)) return KIVT_ERR_TYPE;
    if (count != 0 && values == nullptr) return KIVT_ERR_ARGUMENT;
    // Text stored in a tag of another type is not extended by data of the
    // tag's own type: the data starts afresh.
    bool keep = object->dataType == object->type;
    uint32_t current = keep ? object->Count() : 0;
    if (index > current) return KIVT_ERR_RANGE;
    if (count == 0) return 0;
    uint32_t size = Type(object->type).size;
    uint64_t end = static_cast<uint64_t>(index) + count;
    if (end * size > MOST_DATA_BYTES) return KIVT_ERR_MEMORY;
    size_t bytes = static_cast<size_t>(end > current ? end : current) * size;
    try {
        if (keep) {
            object->data.resize(bytes);
        } else {
            std::vector<uint8_t> fresh(bytes);
            object->data.swap(fresh);
        }
    } catch (const std::bad_alloc&) {
        return KIVT_ERR_MEMORY;
    }
    Convert(type, static_cast<const uint8_t*>(values), object->type,
            object->data.data() + static_cast<size_t>(index) * size, count);
    object->dataType = object->type;
    // Raw data may break the text apart; the library no longer vouches for it.
    object->info &= ~static_cast<uint32_t>(KIVT_INFO_UTF16);
    return 0;
}

extern "C" int32_t KIVAPI KivtTagGetData(KivtTag tag, uint32_t index, uint32_t type, uint32_t count,
                                         void* buffer) {
    Guard guard;
    if (int32_t code = Injected(Op::TagGetData)) return code;
    Tag* object = tags.Find(tag);
    if (object == nullptr) return KIVT_ERR_HANDLE;
    if (!KnownType(type) || !Convertible(object->dataType, type)) return KIVT_ERR_TYPE;
    if (count != 0 && buffer == nullptr) return KIVT_ERR_ARGUMENT;
    // UTF-16 text read as UNDEFINED is counted in UTF-16 units.
    bool units = (object->info & KIVT_INFO_UTF16) != 0 && type == KIVT_UNDEFINED;
    uint32_t size = units ? 2 : Type(object->dataType).size;
    uint32_t elements = static_cast<uint32_t>(object->data.size() / size);
    if (count != 0 && elements == 0) return KIVT_ERR_NO_VALUE;
    if (static_cast<uint64_t>(index) + count > elements) return KIVT_ERR_RANGE;
    if (count == 0) return 0;
    const uint8_t* source = object->data.data() + static_cast<size_t>(index) * size;
    if (units) {
        std::memcpy(buffer, source, static_cast<size_t>(count) * 2);
    } else {
        Convert(object->dataType, source, type, static_cast<uint8_t*>(buffer), count);
    }
    return 0;
}

extern "C" int32_t KIVAPI KivtTagGetCount(KivtTag tag, uint32_t* count) {
    Guard guard;
    if (int32_t code = Injected(Op::TagGetCount)) return code;
    Tag* object = tags.Find(tag);
    if (object == nullptr) return KIVT_ERR_HANDLE;
    if (count == nullptr) return KIVT_ERR_ARGUMENT;
    *count = object->Count();
    return 0;
}

// ---- Text --------------------------------------------------------------

namespace {

int32_t PutText(Op op, KivtTag tag, const void* text, size_t bytes, bool utf16) {
    Guard guard;
    if (int32_t code = Injected(op)) return code;
    Tag* object = tags.Find(tag);
    if (object == nullptr) return KIVT_ERR_HANDLE;
    if (text == nullptr) return KIVT_ERR_ARGUMENT;
    if (bytes > MOST_DATA_BYTES) return KIVT_ERR_MEMORY;
    const uint8_t* first = static_cast<const uint8_t*>(text);
    try {
        object->data.assign(first, first + bytes);
    } catch (const std::bad_alloc&) {
        return KIVT_ERR_MEMORY;
    }
    object->dataType = KIVT_ASCII;
    if (utf16) {
        object->info |= KIVT_INFO_UTF16;
    } else {
        object->info &= ~static_cast<uint32_t>(KIVT_INFO_UTF16);
    }
    return 0;
}

}  // namespace

extern "C" int32_t KIVAPI KivtTagPutText(KivtTag tag, const char* text) {
    size_t bytes = text != nullptr ? std::strlen(text) + 1 : 0;
    return PutText(Op::TagPutText, tag, text, bytes, false);
}

extern "C" int32_t KIVAPI KivtTagPutTextW(KivtTag tag, const wchar_t* text) {
    static_assert(sizeof(wchar_t) == 2, "wide text is UTF-16");
    size_t bytes = text != nullptr ? (wcslen(text) + 1) * sizeof(wchar_t) : 0;
    return PutText(Op::TagPutTextW, tag, text, bytes, true);
}

extern "C" int32_t KIVAPI KivtTagUnicodeGetCount(KivtTag tag, uint32_t* count) {
    Guard guard;
    if (int32_t code = Injected(Op::TagUnicodeGetCount)) return code;
    Tag* object = tags.Find(tag);
    if (object == nullptr) return KIVT_ERR_HANDLE;
    if (count == nullptr) return KIVT_ERR_ARGUMENT;
    if (object->dataType != KIVT_ASCII) return KIVT_ERR_TYPE;
    size_t bytes = object->data.size();
    *count = static_cast<uint32_t>((object->info & KIVT_INFO_UTF16) != 0 ? bytes / 2 : bytes);
    return 0;
}

// ---- Live objects ------------------------------------------------------

extern "C" int32_t KIVAPI KivtLiveCounts(uint32_t* setCount, uint32_t* tagCount) {
    Guard guard;
    if (setCount != nullptr) *setCount = sets.Live();
    if (tagCount != nullptr) *tagCount = tags.Live();
    return 0;
}
