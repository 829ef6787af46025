// How jbghost shows a name: a URL's password masked, its user name and
// every other part kept, and names that are no URL left as given.
#include <cstdio>
#include <string>

#include "../../tools/jbghost/masked_url.h"

namespace {

struct Row {
    const char* id;
    const wchar_t* name;
    const wchar_t* shown;
};

const Row kRows[] = {
    {"user_and_password", L"http://alice:s3cret@127.0.0.1:8080/x.jbg", L"http://alice:***@127.0.0.1:8080/x.jbg"},
    {"user_only", L"http://alice@127.0.0.1:8080/x.jbg", L"http://alice@127.0.0.1:8080/x.jbg"},
    {"no_credentials", L"http://127.0.0.1:8080/x.jbg", L"http://127.0.0.1:8080/x.jbg"},
    {"at_in_the_path", L"http://127.0.0.1/a:b@c.jbg", L"http://127.0.0.1/a:b@c.jbg"},
    {"at_in_the_path_after_credentials", L"https://alice:pw@localhost/mail@x.jbg",
     L"https://alice:***@localhost/mail@x.jbg"},
    {"at_in_the_query", L"http://host/x.jbg?who=a:b@c", L"http://host/x.jbg?who=a:b@c"},
    {"ftp", L"ftp://bob:pw@127.0.0.1:2121/dir/x.jbg", L"ftp://bob:***@127.0.0.1:2121/dir/x.jbg"},
    {"at_in_the_password", L"http://alice:p@ss@host/x.jbg", L"http://alice:***@host/x.jbg"},
    {"colon_in_the_password", L"http://alice:pa:ss@host/x.jbg", L"http://alice:***@host/x.jbg"},
    {"hash_and_question_mark_in_the_password", L"http://alice:p#s?s@host/x.jbg", L"http://alice:***@host/x.jbg"},
    {"empty_password", L"http://alice:@host/x.jbg", L"http://alice:***@host/x.jbg"},
    {"empty_user", L"http://:pw@host/x.jbg", L"http://:***@host/x.jbg"},
    {"no_path", L"http://alice:pw@host", L"http://alice:***@host"},
    {"port_without_credentials", L"http://host:8080", L"http://host:8080"},
    {"upper_case_scheme", L"HTTPS://Alice:S3cret@LOCALHOST/X.JBG", L"HTTPS://Alice:***@LOCALHOST/X.JBG"},
    {"other_scheme", L"svn+ssh://alice:pw@host/x", L"svn+ssh://alice:***@host/x"},
    {"backslash_ends_the_host", L"http://host\\a:b@c.jbg", L"http://host\\a:b@c.jbg"},
    {"scheme_without_slashes", L"http:alice:pw@host/x.jbg", L"http:alice:pw@host/x.jbg"},
    {"memory_name", L"mem:alice:pw@x.jbg", L"mem:alice:pw@x.jbg"},
    {"relative_path", L"docs/alice:s3cret@home.jbg", L"docs/alice:s3cret@home.jbg"},
    {"windows_path", L"C:\\docs\\a:b@c.jbg", L"C:\\docs\\a:b@c.jbg"},
    {"digit_first", L"1http://alice:pw@host/x", L"1http://alice:pw@host/x"},
    {"empty", L"", L""},
};

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

}  // namespace

int main() {
    int failures = 0;
    for (const Row& row : kRows) {
        std::wstring shown = MaskedUrl(row.name);
        if (shown != row.shown) {
            std::printf("masked url %s: \"%s\", not \"%s\"\n", row.id, Narrow(shown).c_str(),
                        Narrow(row.shown).c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
