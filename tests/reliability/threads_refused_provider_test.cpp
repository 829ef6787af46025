// Sixteen threads meet the first "mem:" name of the process together, beside
// a provider library whose table is of version 2. What one thread sees must
// hold for all of them: the library is loaded once and refused, so it is no
// longer loaded afterwards, and every name is then a local file (here one
// that is missing, so that each open fails as it does in one thread).
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "../../hosting/result_codes.h"
#include "../doubles/providers/provider_double.h"
#include "threads_support.h"

namespace {

using namespace threads;

constexpr int NAMES_PER_THREAD = 3;

// The double appends a line to its log at each load, also when the library
// is gone afterwards.
int ProviderLoads() {
    std::ifstream log(PD_ATTACH_LOG);
    int lines = 0;
    for (std::string line; std::getline(log, line);) ++lines;
    return lines;
}

TEST(ThreadsRefusedProvider, IsLoadedOnceAndGoneWhenSixteenThreadsMeetItFirst) {
    (void)DeleteFileW(PD_ATTACH_LOG);  // absent on a first run
    DriverLibrary driver;
    ASSERT_TRUE(driver.Loaded()) << driver.Failure();
    ASSERT_EQ(nullptr, GetModuleHandleW(L"kivramn.dll"));

    StartLine line(THREADS);
    std::vector<Findings> findings;
    for (int t = 0; t < THREADS; ++t) findings.emplace_back(t);
    RunThreads([&](int t) {
        Findings& f = findings[t];
        line.Wait();
        for (int i = 0; i < NAMES_PER_THREAD; ++i) {
            const std::string step = "name " + std::to_string(i);
            const std::wstring name = L"mem:refused_" + std::to_wstring(t) + L"_" + std::to_wstring(i) + L".jbg";
            JBIGInstance* instance = nullptr;
            if (!f.Expect(0, driver.New(&instance), step + ": new instance") || instance == nullptr) return;
            f.Expect(0, KivtTagPutTextW(KivtTagSetFind(driver.DocTags(instance), TAG_FILE_NAME), name.c_str()),
                     step + ": name");
            f.Expect(0, KivtTagPutValue(KivtTagSetFind(driver.DocTags(instance), TAG_OPEN_FLAGS), 0),
                     step + ": open flags");
            f.Expect(ERR_OPEN_FAILED, driver.DocOpen(instance), step + ": open");
            f.Expect(0, driver.Free(instance), step + ": free");
        }
    });

    for (const Findings& f : findings) EXPECT_EQ(0, f.Count()) << f.Report();
    const int loads = ProviderLoads();
    const bool gone = GetModuleHandleW(L"kivramn.dll") == nullptr;
    EXPECT_EQ(1, loads);
    EXPECT_TRUE(gone) << "the refused provider library is still loaded";
    std::printf("threads, refused provider: %d threads, %d names each; the library was loaded %d time(s) and %s\n",
                THREADS, NAMES_PER_THREAD, loads, gone ? "is unloaded" : "is still loaded");
}

}  // namespace
