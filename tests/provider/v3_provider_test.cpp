// A provider whose table is of version 3 takes narrow names: the whole name,
// prefix included, reaches it in the ANSI code page (1252 here), and so does
// the base location of an open; create's base location passes as it came.
#include "provider_fixture.h"

namespace {

using namespace provtest;

TEST(Version3Provider, ReceivesNarrowNamesWithTheirPrefix) {
    ASSERT_NE(nullptr, ResolveProvider(nullptr, L"mem:load"));
    ASSERT_EQ(3, MemEntry().functions->version);
    ProviderDouble provider = ProviderDouble::Loaded();
    provider.Reset();
    const void* createBase = reinterpret_cast<const void*>(uintptr_t{0x4321});

    // U+20AC is byte 0x80 in code page 1252; widened byte for byte it reads
    // U+0080, which no UTF-16 name would show.
    int32_t created = StreamCreateW(L"mem:\u20ac v3.jbg", 0x120000, 1, createBase, 0);
    int32_t opened = StreamOpenW(L"mem:\u20ac v3.jbg", 0x120000, 2, L"C:\\d\u20ac", 0x13);
    int32_t openedNoBase = StreamOpenW(L"mem:plain", 0x120000, 3, nullptr, 0);
    int32_t deleted = StreamDeleteW(L"mem:\u20ac v3.jbg", 9);

    ASSERT_EQ("Create Open Open Delete", provider.Slots());
    std::vector<ProviderCall> calls = provider.Calls();
    struct Case {
        const char* id;
        const ProviderCall& call;
        const wchar_t* name;
    } cases[] = {{"create", calls[0], L"mem:\x0080 v3.jbg"},
                 {"open", calls[1], L"mem:\x0080 v3.jbg"},
                 {"open-without-base", calls[2], L"mem:plain"},
                 {"delete", calls[3], L"mem:\x0080 v3.jbg"}};
    for (const Case& c : cases) {
        EXPECT_EQ(1, c.call.narrow) << c.id;
        EXPECT_EQ(std::wstring(c.name), c.call.name) << c.id;
    }
    EXPECT_EQ(0x4321u, calls[0].baseWord);
    EXPECT_EQ(0, calls[1].baseNull);
    EXPECT_EQ(std::wstring(L"C:\\d\x0080"), calls[1].base);
    EXPECT_EQ(0x13, calls[1].flags);
    EXPECT_EQ(1, calls[2].baseNull);
    EXPECT_EQ(9, calls[3].flags);
    EXPECT_EQ(0, deleted);

    // The stream keeps the UTF-16 name it was given.
    struct Stream {
        int32_t handle;
        const wchar_t* name;
    } streams[] = {{created, L"mem:\u20ac v3.jbg"}, {opened, L"mem:\u20ac v3.jbg"}, {openedNoBase, L"mem:plain"}};
    for (const Stream& s : streams) {
        ASSERT_GT(s.handle, 0);
        EXPECT_EQ(&MemEntry(), StreamOfHandle(s.handle)->provider);
        EXPECT_EQ(std::wstring(s.name), StreamOfHandle(s.handle)->name);
        EXPECT_EQ(0, StreamClose(s.handle));
    }
}

}  // namespace
