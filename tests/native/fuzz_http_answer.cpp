// The URL backend's rules on names and answers, on any text: each result
// against what the rule promises and, for the numbers, against a model
// written out here.
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "../../stream/http_answer.h"

namespace {

constexpr int64_t PAST_EVERY_POSITION = static_cast<int64_t>(INT32_MAX) + 1;

void Check(bool promise) {
    if (!promise) __builtin_trap();
}

// UTF-16 units, two bytes each, NUL-terminated; a NUL inside ends it early.
std::vector<wchar_t> Text(FuzzedDataProvider& data, size_t most) {
    std::vector<wchar_t> text;
    while (text.size() < most && data.remaining_bytes() >= 2) {
        text.push_back(static_cast<wchar_t>(data.ConsumeIntegral<uint16_t>()));
    }
    text.push_back(L'\0');
    return text;
}

int64_t ModelLength(const wchar_t* text) {
    if (*text == L'\0') return -1;
    int64_t length = 0;
    for (; *text != L'\0'; ++text) {
        if (*text < L'0' || *text > L'9') return -1;
        length = length * 10 + (*text - L'0');
        if (length > PAST_EVERY_POSITION) length = PAST_EVERY_POSITION;
    }
    return length;
}

bool EndsLine(wchar_t c) { return c == L'\r' || c == L'\n' || c == L'\0'; }

void CheckText(const std::vector<wchar_t>& text, size_t room) {
    const wchar_t* s = text.data();
    const size_t units = wcslen(s);

    Check(ParseContentLength(s) == ModelLength(s));

    ContentRange range = {};
    if (ParseContentRange(s, &range)) {
        Check(range.first >= 0 && range.first <= range.last && range.total >= -1);
        Check(range.total < 0 || range.last < range.total);
        if (IsWholeRange(range)) Check(range.first == 0 && range.last + 1 == range.total);
    }

    size_t from = 0;
    size_t to = 0;
    for (const wchar_t* name : {L"etag:", L"content-length:", L"location:"}) {
        if (!FindHeader(s, units, name, &from, &to)) continue;
        Check(from < to && to <= units && s[from] != L' ');
        for (size_t i = from; i < to; ++i) Check(!EndsLine(s[i]));
    }
    const int64_t announced = AnnouncedLength(s, units);
    Check(announced >= -1 && announced <= PAST_EVERY_POSITION);

    // Headers without a status line say nothing of one.
    const bool statusNot200 = StatusLineIsNot200(s, units);
    if (units == 0 || (s[0] != L'H' && s[0] != L'h')) Check(!statusNot200);

    std::vector<wchar_t> out(room + 1, L'#');
    if (ValidatorHeader(s, units, out.data(), room)) {
        const size_t length = wcslen(out.data());
        Check(length + 1 <= room && length >= 4);
        Check(out[length - 2] == L'\r' && out[length - 1] == L'\n');
        Check(wcsncmp(out.data(), L"If-", 3) == 0);
    }
    Check(out[room] == L'#');  // nothing past the room given

    // Without the credentials: never longer, and nothing more to take out.
    std::vector<wchar_t> bare(room + 1, L'#');
    if (WithoutCredentials(s, bare.data(), room)) {
        const size_t length = wcslen(bare.data());
        Check(length <= units);
        std::vector<wchar_t> again(length + 1);
        Check(WithoutCredentials(bare.data(), again.data(), again.size()) && wcscmp(again.data(), bare.data()) == 0);
    } else {
        Check(room == 0 || bare[0] == L'\0');
    }
    Check(bare[room] == L'#');

    const bool url = IsUrlScheme(s);
    const bool http = IsHttpScheme(s);
    Check(!http || url);
    Check(IsForwardOnlyScheme(s) == (url && !http));
    Check(!IsSecureScheme(s) || http);
}

// One header line in out: it begins with the name, ends with its only line
// break, and nothing was written past the room.
void CheckLine(const std::vector<wchar_t>& out, size_t room, const wchar_t* name) {
    const size_t length = wcslen(out.data());
    Check(length + 1 <= room && length > wcslen(name) + 2);
    Check(wcsncmp(out.data(), name, wcslen(name)) == 0);
    Check(out[length - 2] == L'\r' && out[length - 1] == L'\n');
    for (size_t i = 0; i + 2 < length; ++i) Check(out[i] != L'\r' && out[i] != L'\n');
}

// The headers a request and a cache entry are made of, from any validators
// and numbers.
void CheckMadeHeaders(FuzzedDataProvider& data, size_t room) {
    const int64_t first = data.ConsumeIntegralInRange<int64_t>(-2, INT64_MAX);
    const int64_t last = data.ConsumeIntegralInRange<int64_t>(-2, INT64_MAX);
    const std::vector<wchar_t> etag = Text(data, 300);
    const std::vector<wchar_t> modified = Text(data, 300);
    const Validators validators = {etag.data(), modified.data()};
    std::vector<wchar_t> out(room + 1, L'#');

    if (RangeHeader(first, last, out.data(), room)) {
        Check(first >= 0 && (last < 0 || last >= first));
        CheckLine(out, room, L"Range: bytes=");
    }
    Check(out[room] == L'#');

    if (IfRangeHeader(validators, out.data(), room)) {
        CheckLine(out, room, L"If-Range: ");
        Check(wcsncmp(out.data(), L"If-Range: W/", 12) != 0);  // a weak ETag never goes there
    }
    Check(out[room] == L'#');

    const int64_t size = data.ConsumeIntegralInRange<int64_t>(-1, INT64_MAX);
    if (EntryHeaders(validators, size, out.data(), room)) {
        // What the entry says is what an open reads back from it.
        const size_t units = wcslen(out.data());
        Check(units + 1 <= room && units >= 4 && wcscmp(out.data() + units - 4, L"\r\n\r\n") == 0);
        Check(!StatusLineIsNot200(out.data(), units));
        Check(AnnouncedLength(out.data(), units) == (size > PAST_EVERY_POSITION ? PAST_EVERY_POSITION : size));
        std::vector<wchar_t> condition(600);
        Check(ValidatorHeader(out.data(), units, condition.data(), condition.size()));
    }
    Check(out[room] == L'#');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    const uint32_t status = data.ConsumeIntegral<uint32_t>();
    const AnswerKind kind = KindOfAnswer(status);
    Check((kind == AnswerKind::DOCUMENT) == (status >= 200 && status <= 299 && status != 206));
    Check((kind == AnswerKind::PARTIAL) == (status == 206));
    Check((kind == AnswerKind::NOT_MODIFIED) == (status == 304));
    Check((kind == AnswerKind::REDIRECT) ==
          (status == 301 || status == 302 || status == 303 || status == 307 || status == 308));

    const size_t room = data.ConsumeIntegralInRange<size_t>(0, 600);
    const std::vector<wchar_t> from = Text(data, 64);
    const std::vector<wchar_t> text = Text(data, 2048);
    CheckText(text, room);
    CheckMadeHeaders(data, room);
    if (RedirectAllowed(from.data(), text.data())) {
        Check(IsHttpScheme(text.data()));
        Check(!IsSecureScheme(from.data()) || IsSecureScheme(text.data()));
    }
    return 0;
}
