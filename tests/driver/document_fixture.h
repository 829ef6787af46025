// Shared by the document tests: headers built by hand, tag reading, and an
// instance whose stream functions are the recording table.
#ifndef TESTS_DRIVER_DOCUMENT_FIXTURE_H
#define TESTS_DRIVER_DOCUMENT_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../../driver/entry_points.h"
#include "../../hosting/result_codes.h"
#include "../support/live_counts.h"
#include "../../hosting/recording_io.h"

namespace doctest {

// A header in file order, fields as the header table names them.
struct HeaderFields {
    uint8_t dl = 0, d = 0, p = 1, fill = 0;
    uint32_t xd = 1728, yd = 2200, l0 = 128;
    uint8_t mx = 8, my = 0, order = 3, options = 0x1C;
};

inline std::vector<uint8_t> HeaderBytes(const HeaderFields& h) {
    auto be = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    };
    std::vector<uint8_t> bytes = {h.dl, h.d, h.p, h.fill};
    for (uint32_t v : {h.xd, h.yd, h.l0}) {
        std::vector<uint8_t> field = be(v);
        bytes.insert(bytes.end(), field.begin(), field.end());
    }
    bytes.insert(bytes.end(), {h.mx, h.my, h.order, h.options});
    return bytes;
}

// A document: the header followed by `dataBytes` bytes of a counting pattern.
inline std::vector<uint8_t> Document(const HeaderFields& h, size_t dataBytes) {
    std::vector<uint8_t> bytes = HeaderBytes(h);
    for (size_t i = 0; i < dataBytes; ++i) bytes.push_back(uint8_t(i * 7 + 3));
    return bytes;
}

// The value of a tag of a set, or `missing` when it has none.
inline int64_t TagValue(KivtSet set, uint32_t number, int64_t missing = -1) {
    uint32_t value = 0;
    if (KivtTagGetValue(KivtTagSetFind(set, number), &value) != 0) return missing;
    return value;
}

// A RATIONAL tag's numerator and denominator, or {-1, -1}.
inline std::pair<int64_t, int64_t> TagRational(KivtSet set, uint32_t number) {
    uint32_t r[2] = {0, 0};
    if (KivtTagGetData(KivtTagSetFind(set, number), 0, KIVT_RATIONAL, 1, r) != 0) return {-1, -1};
    return {r[0], r[1]};
}

// ZorAZUZPageTags is ZorAZUZDocTags given a page: one routine serves both,
// and the export table gives it the page's name.
inline KivtSet PageTags(JBIGPage* page) {
    return ZorAZUZDocTags(reinterpret_cast<JBIGInstance*>(page));
}

inline void PutDocumentValue(JBIGInstance* instance, uint32_t number, uint32_t value) {
    ASSERT_EQ(0, KivtTagPutValue(KivtTagSetFind(ZorAZUZDocTags(instance), number), value));
}

inline void PutFileName(JBIGInstance* instance, const char* name) {
    ASSERT_EQ(0, KivtTagPutText(KivtTagSetFind(ZorAZUZDocTags(instance), TAG_FILE_NAME), name));
}

// An instance from ZorAZUZNew named "doc.jbg", served by the recording
// table; the served file starts as `file` (set it before Open()).
class RecordedDocument : public ::testing::Test {
protected:
    recio::RecordingIO& io = recio::RecordingIO::Get();
    JBIGInstance* instance = nullptr;

    void SetUp() override {
        io.Reset();
        io.file.clear();
        io.exists = true;
        io.position = 0;
        io.openStreams = 0;
        ASSERT_EQ(0, ZorAZUZNew(&instance));
        PutFileName(instance, "doc.jbg");
        IOFuncs table = io.Table();
        ASSERT_EQ(0, ZorAZUZSetIOFns(instance, &table));
    }

    void TearDown() override {
        if (instance != nullptr) ZorAZUZFree(instance);
        instance = nullptr;
    }

    // A fresh instance and log, for the next case of a table.
    void Renew() {
        TearDown();
        SetUp();
    }

    // Opens the served file as an existing document and forgets the calls.
    void OpenExisting(const std::vector<uint8_t>& file) {
        io.file = file;
        io.exists = true;
        ASSERT_EQ(0, ZorAZUZDocOpen(instance));
        io.Reset();
    }

    // Creates a new document (the served file does not exist yet).
    void OpenCreated() {
        io.file.clear();
        io.exists = false;
        ASSERT_EQ(0, ZorAZUZDocOpen(instance));
        ASSERT_EQ(1, instance->creating);
        io.Reset();
    }

    JBIGPage* OpenPage(uint32_t mode = 0) {
        JBIGPage* page = nullptr;
        EXPECT_EQ(0, ZorAZUZPageOpen(instance, &page, 0, mode));
        return page;
    }

    // The log as "Seek(4,0) Write(4) Read(20)": the arguments that matter.
    std::string Calls() const {
        std::string out;
        for (const recio::Record& r : io.log) {
            if (!out.empty()) out += ' ';
            out += recio::CallName(r.call);
            if (r.call == recio::Call::Seek) {
                out += '(';
                out += std::to_string(r.count);
                out += ',';
                out += std::to_string(r.method);
                out += ')';
            } else if (r.call == recio::Call::Read || r.call == recio::Call::Write) {
                out += '(';
                out += std::to_string(r.count);
                out += ')';
            }
        }
        return out;
    }
};

}  // namespace doctest

#endif
