#include "examination_json.h"

#include "../../hosting/result_codes.h"
#include "console.h"
#include "tiff_names.h"

namespace {

// A tag can fail on its own inside an accepted document: its values are then null and the code
// says why, so a script should look for "code" before it reads "values".
void WriteTagJson(JsonWriter& json, const TagReading& tag) {
    json.BeginObject();
    json.Key("number").Number(tag.number);
    json.Key("name").String(TiffTagLabel(tag.number));
    json.Key("type").String(TiffTypeLabel(tag.type));
    json.Key("count").Number(tag.count);
    json.Key("values");
    if (tag.code != 0) {
        json.Null();
        json.Key("code").Number(tag.code);
        json.Key("codeName").String(CodeName(tag.code));
    } else if (tag.type == KIVT_ASCII) {
        json.String(tag.text);
    } else {
        // The three lists go into one array, one after another. A rational stays a pair, so 300/1
        // becomes [300, 1] and loses nothing to division.
        json.BeginArray();
        for (int64_t v : tag.integers) json.Number(v);
        for (const auto& [numerator, denominator] : tag.rationals) {
            json.BeginArray().Number(numerator).Number(denominator).EndArray();
        }
        for (uint8_t b : tag.bytes) json.Number(b);
        json.EndArray();
    }
    json.EndObject();
}

}  // namespace

// The rule that DecodeHeader finds is dropped here, so a header that breaks one is still written
// with the values it holds.
void WriteHeaderJson(JsonWriter& json, const uint8_t (&header)[BIH_SIZE]) {
    json.BeginObject();
    for (const HeaderField& field : HeaderFields(DecodeHeader(header).bih)) {
        json.Key(field.name).Number(field.value);
    }
    json.EndObject();
}

void WriteInspectionJson(JsonWriter& json, const Inspection& inspection, bool withTags) {
    json.BeginObject();
    json.Key("name").String(ShownName(inspection.name));
    json.Key("accepted").Bool(inspection.code == 0);
    if (inspection.code == 0) {
        json.Key("pages").Number(inspection.pages);
    } else {
        json.Key("step").String(inspection.step);
        json.Key("code").Number(inspection.code);
        json.Key("codeName").String(CodeName(inspection.code));
        json.Key("meaning").StringOrNull(ResultCodeMeaning(inspection.code));
        json.Key("rule").StringOrNull(inspection.ruleId);
        json.Key("ruleText").StringOrNull(inspection.ruleText);
        json.Key("note").StringOrNull(inspection.note);
    }
    json.Key("size").NumberOrNull(inspection.size, inspection.size >= 0);
    json.Key("header");
    if (inspection.haveHeader) {
        WriteHeaderJson(json, inspection.header);
    } else {
        json.Null();
    }
    // Set when the header's VLENGTH lets a NEWLEN marker give the page
    // another length than YD, and one did.
    json.Key("newLength").NumberOrNull(inspection.newLength.value_or(0), inspection.newLength.has_value());
    if (withTags) {
        json.Key("tags").BeginArray();
        for (const TagReading& tag : inspection.tags) WriteTagJson(json, tag);
        json.EndArray();
    }
    json.EndObject();
}

