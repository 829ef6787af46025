/*
 * Runs a document-writing job as a chain of steps in which the first failure stops the rest.
 * Checks that need no temporary come first and return their own exit status. After that, one flag
 * carries success from opening the source through to the commit, and each failure past that point
 * ends in the same closing line about the destination.
 */
#include "replacing_write.h"

#include <cwctype>

#include "command_line.h"
#include "console.h"
#include "local_files.h"
#include "memory_files.h"
#include "replacement.h"

bool SameDocument(const std::wstring& source, const std::wstring& dest, const char* command) {
    bool same = false;
    if (IsMemoryName(source) || IsMemoryName(dest)) {
        // A mem: name never equals a local path or URL here, so mixed pairs count as different.
        same = source == dest;  // memory file names count every letter's case
    } else if (!IsUrlName(source) && !IsUrlName(dest)) {
        // Two equal URLs skip both branches and stay "not the same"; DestinationUsable then
        // refuses the URL destination.
        std::wstring a = FullPath(source), b = FullPath(dest);
        // Windows file names compare without regard to letter case.
        same = a.size() == b.size();
        // The equal sizes checked first keep b[i] in range, and the loop ends at the first
        // mismatch.
        for (size_t i = 0; same && i < a.size(); ++i) same = std::towlower(a[i]) == std::towlower(b[i]);
        same = same || SameFileIdentity(source, dest);
    }
    if (!same) return false;
    Write(Channel::Err, std::string("jbghost ") + command + ": " + ShownName(source) + " and " + ShownName(dest) +
                            " are the same file\n");
    return true;
}

bool DestinationUsable(const std::wstring& dest, const char* command) {
    std::string why;
    if (IsUrlName(dest)) {
        why = "is a URL; new documents go to local files and mem: names";
    } else if (!IsMemoryName(dest) && LookAt(dest).folder) {
        why = "is a folder; name the new document's file";
    }
    if (why.empty()) return true;
    Write(Channel::Out, std::string(command) + ": " + ShownName(dest) + " " + why + "; nothing was written\n");
    return false;
}

bool DestinationExists(const std::wstring& dest) {
    return IsMemoryName(dest) ? MemoryFileExists(dest) : LookAt(dest).exists;
}

std::string DestinationUntouched(const char* command, const std::wstring& dest, bool existed) {
    return std::string(command) + ": " + ShownName(dest) + (existed ? " is left as it was\n" : " was not made\n");
}

int ReplaceDestination(ReplacingJob& job, const char* command, const std::wstring& source,
                       const std::wstring& dest) {
    if (SameDocument(source, dest, command)) return EXIT_USAGE;
    if (!DestinationUsable(dest, command)) return EXIT_REFUSED;
    int status = job.Check();
    if (status != EXIT_ALL_GOOD) return status;

    // Taken before the job runs, since it picks the closing words: true gives "is left as it was",
    // false "was not made".
    bool existed = DestinationExists(dest);
    Replacement replacement;
    std::string error;
    std::string verdict;
    bool done = job.Open();
    if (done && !replacement.Begin(dest, &error)) {
        Write(Channel::Out, std::string(command) + ": " + ShownName(dest) + " failed at create: " + error + "\n");
        done = false;
    }
    done = done && job.WriteInto(replacement.temporary());
    // A failed verdict is printed at once; a good one waits until Commit has succeeded, so success
    // is not reported for a file that never reached its place.
    if (done && !job.Verify(replacement.temporary(), &verdict)) {
        Write(Channel::Out, verdict + "\n");
        done = false;
    }
    if (done && !replacement.Commit(&error)) {
        Write(Channel::Out, std::string(command) + ": " + ShownName(dest) + ": " + error + "\n");
        done = false;
    }
    if (!done) {
        Write(Channel::Out, DestinationUntouched(command, dest, existed));
        return EXIT_REFUSED;
    }
    Write(Channel::Out, verdict + "\n");
    return EXIT_ALL_GOOD;
}
