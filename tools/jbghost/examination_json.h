// The --json form of an inspected document, shared by info and check.
#ifndef JBGHOST_EXAMINATION_JSON_H
#define JBGHOST_EXAMINATION_JSON_H

#include "examination.h"
#include "json_writer.h"

// The eleven header fields as an object of numbers.
void WriteHeaderJson(JsonWriter& json, const uint8_t (&header)[BIH_SIZE]);

// One document: name, accepted, pages or the refusal (step, code,
// codeName, meaning, rule, ruleText), size, header, and with `withTags`
// the page tags (number, name, type, count, values).
void WriteInspectionJson(JsonWriter& json, const Inspection& inspection, bool withTags);

#endif
