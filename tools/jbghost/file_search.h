// Finding the documents that check looks at: every ".jbg" file under the
// given folders, recursively.
#ifndef JBGHOST_FILE_SEARCH_H
#define JBGHOST_FILE_SEARCH_H

#include <string>
#include <vector>

struct FoundFiles {
    std::vector<std::wstring> files;    // in the order of the paths; each folder sorted by name
    std::vector<std::wstring> missing;  // paths that name nothing
};

// A folder contributes every file under it whose name ends in ".jbg" (in
// any letter case); a file is taken whatever its name. Found names are the
// path as given joined with the names below it, by "/" unless the path
// itself is written with "\".
FoundFiles FindDocuments(const std::vector<std::wstring>& paths);

#endif
