// The built-in stream functions with a provider that serves: which names it
// claims, how it is loaded, and what reaches it from create, open, delete
// and the operations on its streams. Runs beside the recording provider.
#include "provider_fixture.h"

#include <string>

namespace {

using namespace provtest;

using GetTableFn = const IOFuncs*(KIVAPI*)();

// Runs first: the load is process-wide and happens once.
TEST(RecordingProvider, FirstNameLoadsTheLibraryUnderTheErrorMode) {
    // The attach count checked at the end must be 1 for this load alone, so whatever an earlier
    // run logged goes first.
    RemoveAttachLog();
    // The test needs an unloaded provider: with the library already in the process, the resolve
    // below would load nothing and the error-mode checks would prove nothing.
    ASSERT_EQ(nullptr, LoadedProvider());
    ASSERT_EQ(nullptr, MemEntry().library);
    // A mode of the host's own, which the load must replace on the loading
    // thread and then restore; the process's mode is not touched.
    UINT hostMode = SEM_FAILCRITICALERRORS;
    // Process and thread get the same known mode, so either one left changed by the load shows in
    // the comparisons after it.
    UINT before = SetErrorMode(hostMode);
    DWORD threadBefore = 0;
    ASSERT_TRUE(SetThreadErrorMode(hostMode, &threadBefore));

    // A null object is allowed here: the entry comes back as the result and there is no stream to
    // record it in.
    ProviderEntry* entry = ResolveProvider(nullptr, L"mem:first.jbg");

    // Both modes are compared before they are put back, and put back before the next ASSERT, which
    // would leave the test with the host's mode still set.
    EXPECT_EQ(hostMode, GetThreadErrorMode());
    EXPECT_EQ(hostMode, GetErrorMode());
    (void)SetThreadErrorMode(threadBefore, nullptr);
    SetErrorMode(before);
    ASSERT_EQ(&MemEntry(), entry);
    HMODULE module = LoadedProvider();
    ASSERT_NE(nullptr, module);
    EXPECT_EQ(module, entry->library);
    EXPECT_EQ(0, entry->loadFailed);
    // Equality shows that the load replaces the host's mode and does not add to it:
    // SEM_FAILCRITICALERRORS (1) combined with SEM_NOOPENFILEERRORBOX (0x8000) would read 0x8001
    // and fail.
    EXPECT_EQ(static_cast<uint32_t>(SEM_NOOPENFILEERRORBOX), ProviderDouble::Loaded().AttachErrorMode());
    // The UTF-16 lookup wins over the narrow one, which hands out another table.
    auto wide = ProcAddress<GetTableFn>(module, "RIOGetIOFuncsW");
    auto narrow = ProcAddress<GetTableFn>(module, "RIOGetIOFuncs");
    ASSERT_TRUE(wide && narrow);
    // The two tables must differ, or the next check would pass whichever lookup had been used.
    ASSERT_NE(wide(), narrow());
    EXPECT_EQ(wide(), entry->functions);

    // Later names use the loaded library.
    EXPECT_EQ(entry, ResolveProvider(nullptr, L"mem:second.jbg"));
    EXPECT_EQ(module, entry->library);
    // Two names resolved, one attach: the second resolve reused the module.
    EXPECT_EQ(1, AttachCount());
}

TEST(RecordingProvider, OnlyTheExactPrefixIsClaimed) {
    // Each name is tried twice, by the bare lookup and by the resolve that also records the
    // provider in a stream object. A match is case-sensitive, starts at the first character and
    // runs through the colon; what follows may be empty.
    struct Case {
        const char* id;
        const wchar_t* name;
        bool claimed;
    } cases[] = {
        {"prefix-and-name", L"mem:doc.jbg", true},
        {"prefix-alone", L"mem:", true},
        {"prefix-twice", L"mem:mem:x", true},
        {"capitals", L"MEM:x", false},
        {"one-capital", L"Mem:x", false},
        {"first-letters", L"me", false},
        {"no-colon", L"mem", false},
        {"other-separator", L"mem;x", false},
        {"empty", L"", false},
        {"prefix-inside", L"xmem:y", false},
        {"leading-space", L" mem:x", false},
        {"local-path", L"C:\\mem:x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.claimed ? &MemEntry() : nullptr, FindProvider(c.name)) << c.id;
        // A new object for each name keeps a provider recorded for a claimed name from showing up
        // under the next one.
        StreamObject* object = NewStreamObject();
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(c.claimed ? &MemEntry() : nullptr, ResolveProvider(object, c.name)) << c.id;
        EXPECT_EQ(c.claimed ? &MemEntry() : nullptr, object->provider) << c.id;
        ReleaseStream(object);
    }
}

TEST(RecordingProvider, NamesWithCapitalsOrPartOfThePrefixAreLocalFiles) {
    ProviderDouble provider = ProviderDouble::Loaded();
    // The log must start empty, since the proof below is that it is still empty after both local
    // files.
    provider.Reset();
    ExpectLocalFile(L"MEM:local.jbg");
    ExpectLocalFile(L"me");
    EXPECT_EQ("", provider.Slots());
}

TEST(RecordingProvider, CreateOpenAndDeleteReachTheProviderWithTheWholeName) {
    ProviderDouble provider = ProviderDouble::Loaded();
    provider.Reset();
    // The address is never meant to be read: create's base location travels as a plain word, and
    // following this pointer would fault.
    const void* createBase = reinterpret_cast<const void*>(uintptr_t{0x1234});

    // The arguments differ from one another, so two passed in the wrong order would show in the
    // log.
    int32_t created = StreamCreateW(L"mem:doc.jbg", 0x120000, 0x4B495656, createBase, 0x8001);
    int32_t opened = StreamOpenW(L"mem:doc.jbg", 0x120001, 0x41424344, L"http://host/dir/", 0x000F00F3);
    int32_t openedNoBase = StreamOpenW(L"mem:other", 5, 6, nullptr, 0);
    int32_t deleted = StreamDeleteW(L"mem:doc.jbg", 0x55);

    std::vector<ProviderCall> calls = provider.Calls();
    // This has to be an ASSERT: the checks below index calls 0 to 3, which exist only if exactly
    // these four were logged.
    ASSERT_EQ("Create Open Open Delete", provider.Slots());
    // Create: every argument as the built-in function received it.
    EXPECT_EQ(std::wstring(L"mem:doc.jbg"), calls[0].name);
    EXPECT_EQ(0, calls[0].narrow);
    EXPECT_EQ(0x120000, calls[0].formatId);
    EXPECT_EQ(0x4B495656, calls[0].fileType);
    EXPECT_EQ(0x1234u, calls[0].baseWord);
    EXPECT_EQ(0x8001, calls[0].flags);
    // Open: the flags with all their bits, the base location as given.
    EXPECT_EQ(std::wstring(L"mem:doc.jbg"), calls[1].name);
    EXPECT_EQ(0x120001, calls[1].formatId);
    EXPECT_EQ(0x41424344, calls[1].fileType);
    EXPECT_EQ(0, calls[1].baseNull);
    EXPECT_EQ(std::wstring(L"http://host/dir/"), calls[1].base);
    EXPECT_EQ(0x000F00F3, calls[1].flags);
    // A missing base location must arrive as a null pointer, not as an empty string.
    EXPECT_EQ(1, calls[2].baseNull);
    EXPECT_EQ(std::wstring(L"mem:doc.jbg"), calls[3].name);
    EXPECT_EQ(0x55, calls[3].flags);
    EXPECT_EQ(0, deleted);

    // The host holds the stream object's handle; the object holds the
    // provider's handle and the name.
    struct Stream {
        const char* id;
        int32_t handle;
        // A reference into calls, so that vector must stay unchanged while the table is in use.
        // The closes in the loop do not touch it, as it was filled before them.
        const ProviderCall& call;
        const wchar_t* name;
    } streams[] = {{"created", created, calls[0], L"mem:doc.jbg"},
                   {"opened", opened, calls[1], L"mem:doc.jbg"},
                   {"opened-without-base", openedNoBase, calls[2], L"mem:other"}};
    for (const Stream& s : streams) {
        ASSERT_GT(s.handle, 0) << s.id;
        ASSERT_GE(s.call.result, PD_FIRST_HANDLE) << s.id;
        // The two handles must differ, or the check of providerHandle below could not tell one
        // from the other.
        EXPECT_NE(s.call.result, s.handle) << s.id;
        // The object is looked up and checked before the close at the end of the loop, which gives
        // the handle up.
        StreamObject* object = StreamOfHandle(s.handle);
        EXPECT_EQ(&MemEntry(), object->provider) << s.id;
        EXPECT_EQ(s.call.result, object->providerHandle) << s.id;
        EXPECT_EQ(std::wstring(s.name), object->name) << s.id;
        EXPECT_EQ(0, StreamClose(s.handle)) << s.id;
    }
}

TEST(RecordingProvider, StreamOperationsCarryTheProviderHandle) {
    ProviderDouble provider = ProviderDouble::Loaded();
    int32_t first = StreamOpenW(L"mem:a", 0, 0, nullptr, 0);
    int32_t second = StreamCreateW(L"mem:b", 0, 0, nullptr, 0);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    // The provider's handles are noted while the streams are open; after the closes there is no
    // object to ask.
    int32_t providerFirst = StreamOfHandle(first)->providerHandle;
    int32_t providerSecond = StreamOfHandle(second)->providerHandle;
    ASSERT_NE(providerFirst, providerSecond);
    // Drops the open and the create from the log, so that entry 0 is the first read.
    provider.Reset();

    char buffer[16] = {};
    // Ten bytes are asked for and nine come back: the result is the provider's answer, while the
    // log must show the ten.
    EXPECT_EQ(9, StreamRead(first, buffer, 10));
    EXPECT_EQ(std::string(9, 'p'), std::string(buffer, 9));
    EXPECT_EQ(0, StreamWrite(second, "Wxyz", 4));
    // The added offset marks the result as the provider's own; a position worked out by the host
    // would lack it.
    EXPECT_EQ(-20 + PD_SEEK_OFFSET, StreamSeek(first, -20, SEEK_FROM_END));
    EXPECT_EQ(7 + PD_SEEK_OFFSET, StreamSeek(second, 7, SEEK_FROM_CURRENT));
    EXPECT_EQ(0, StreamWrite(first, "Q", 1));
    EXPECT_EQ(0, StreamClose(second));
    EXPECT_EQ(0, StreamClose(first));

    struct Expected {
        // Fields that a call does not use are expected as 0, such as the method of a read or the
        // count of a close.
        ProviderSlot slot;
        int32_t handle;
        int32_t count;
        int32_t method;
        uint8_t firstByte;
    } expected[] = {
        {PD_READ, providerFirst, 10, 0, 0},
        {PD_WRITE, providerSecond, 4, 0, 'W'},
        {PD_SEEK, providerFirst, -20, SEEK_FROM_END, 0},
        {PD_SEEK, providerSecond, 7, SEEK_FROM_CURRENT, 0},
        {PD_WRITE, providerFirst, 1, 0, 'Q'},
        {PD_CLOSE, providerSecond, 0, 0, 0},
        {PD_CLOSE, providerFirst, 0, 0, 0},
    };
    std::vector<ProviderCall> calls = provider.Calls();
    // Equal sizes are required before the loop, which indexes both lists by the same i.
    ASSERT_EQ(std::size(expected), calls.size()) << provider.Slots();
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        EXPECT_EQ(expected[i].slot, calls[i].slot);
        EXPECT_EQ(expected[i].handle, calls[i].handle);
        EXPECT_EQ(expected[i].count, calls[i].count);
        EXPECT_EQ(expected[i].method, calls[i].method);
        EXPECT_EQ(expected[i].firstByte, calls[i].firstByte);
    }
}

// A provider's stream is the provider's: a negative read count reaches it as
// given, and its answer comes back, where the built-in backends refuse one.
TEST(RecordingProvider, ANegativeReadCountGoesToTheProvider) {
    ProviderDouble provider = ProviderDouble::Loaded();
    int32_t handle = StreamOpenW(L"mem:counts", 0, 0, nullptr, 0);
    ASSERT_GT(handle, 0);
    int32_t providerHandle = StreamOfHandle(handle)->providerHandle;
    // INT32_MIN has no positive counterpart in 32 bits, so it arrives intact only if nobody
    // negates or adjusts it on the way.
    const int32_t counts[] = {-1, -8, INT32_MIN};
    for (int32_t count : counts) {
        // Cleared in each pass, so the log holds this pass's read alone and the size check can ask
        // for exactly one call.
        provider.Reset();
        provider.SetResult(PD_READ, -6);
        char buffer[4] = {};
        EXPECT_EQ(-6, StreamRead(handle, buffer, count)) << "count " << count;
        std::vector<ProviderCall> calls = provider.Calls();
        ASSERT_EQ(1u, calls.size()) << "count " << count << ": " << provider.Slots();
        EXPECT_EQ(PD_READ, calls[0].slot);
        EXPECT_EQ(providerHandle, calls[0].handle);
        EXPECT_EQ(count, calls[0].count);
    }
    EXPECT_EQ(0, StreamClose(handle));
}

// Whatever the provider answers comes back unchanged, whatever the last
// error says: the provider's results are not mapped.
TEST(RecordingProvider, ProviderResultsComeBackUnchanged) {
    ProviderDouble provider = ProviderDouble::Loaded();
    struct Case {
        const char* id;
        ProviderSlot slot;
        int32_t result;
    } cases[] = {
        {"read-fails", PD_READ, -4},
        {"read-more-than-asked", PD_READ, 3},
        {"write-fails", PD_WRITE, -77},
        {"write-count", PD_WRITE, 4},
        {"seek-fails", PD_SEEK, -1},
        {"delete-fails", PD_DELETE, -6},
        {"close-fails", PD_CLOSE, -5},
    };
    for (const Case& c : cases) {
        provider.Reset();
        // Each case opens its own stream, since one of them closes it. The result is set after the
        // open, which must succeed first.
        int32_t handle = StreamOpenW(L"mem:results", 0, 0, nullptr, 0);
        ASSERT_GT(handle, 0) << c.id;
        provider.SetResult(c.slot, c.result);
        // An error is set even for the results that are counts; code that consulted it would
        // return something other than c.result.
        provider.SetLastError(c.slot, ERROR_ACCESS_DENIED);
        char buffer[4] = {};
        int32_t result = 0;
        switch (c.slot) {
            // Two bytes are asked for; in the case that answers 3, the 3 must come back without
            // being cut to 2.
            case PD_READ: result = StreamRead(handle, buffer, 2); break;
            // A write that succeeds gives 0 elsewhere in these tests, so an answer of 4 shows that
            // counts are not turned into 0.
            case PD_WRITE: result = StreamWrite(handle, "abcd", 4); break;
            case PD_SEEK: result = StreamSeek(handle, 0, SEEK_FROM_START); break;
            // Delete goes by name and leaves the handle alone, so the stream is still open and is
            // closed below.
            case PD_DELETE: result = StreamDeleteW(L"mem:results", 0); break;
            case PD_CLOSE: result = StreamClose(handle); break;
            default: FAIL() << c.id;
        }
        EXPECT_EQ(c.result, result) << c.id;
        // The close case has already made its close; the others still hold the stream.
        if (c.slot != PD_CLOSE) {
            EXPECT_EQ(0, StreamClose(handle)) << c.id;
        }
    }
}

TEST(RecordingProvider, NameTooLongForTheStreamIsRefusedBeforeTheProvider) {
    ProviderDouble provider = ProviderDouble::Loaded();
    provider.Reset();
    // The prefix adds 4 units, so this name is STREAM_NAME_UNITS + 4 long. The longest one below
    // has 4 + STREAM_NAME_UNITS - 5 = STREAM_NAME_UNITS - 1 units, which leaves one for the
    // terminating null.
    std::wstring longName = L"mem:" + std::wstring(STREAM_NAME_UNITS, L'a');
    // Cleared so that an error left by earlier calls cannot influence the code returned.
    SetLastError(0);
    EXPECT_EQ(ERR_IO_FAILURE, StreamCreateW(longName.c_str(), 0, 0, nullptr, 0));
    EXPECT_EQ(ERR_IO_FAILURE, StreamOpenW(longName.c_str(), 0, 0, nullptr, 0));
    EXPECT_EQ("", provider.Slots());

    // The longest name that fits is served and kept whole.
    std::wstring longest = L"mem:" + std::wstring(STREAM_NAME_UNITS - 5, L'b');
    int32_t handle = StreamOpenW(longest.c_str(), 0, 0, nullptr, 0);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(longest, StreamOfHandle(handle)->name);
    EXPECT_EQ(0, StreamClose(handle));
    // The log was not reset since the start, so this also shows that the refused names added
    // nothing to it.
    EXPECT_EQ("Open Close", provider.Slots());
}

}  // namespace
