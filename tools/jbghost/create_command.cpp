#include "create_command.h"

#include "../../driver/bih.h"
#include "console.h"
#include "examination.h"
#include "local_files.h"
#include "new_document.h"

namespace {

constexpr uint32_t TIFF_IMAGE_WIDTH = 256;
constexpr uint32_t TIFF_IMAGE_LENGTH = 257;

// The header offsets of XD and YD, which the driver patches at page close.
constexpr size_t XD_OFFSET = 4;
constexpr size_t YD_OFFSET = 8;

}  // namespace

int RunCreate(const DriverLibrary& driver, const CommandLine& line) {
    const DriverEntries& entries = driver.entries();
    const std::wstring& data = line.operands[0];
    const std::wstring& dest = line.operands[1];
    if (SameLocalFile(data, dest, "create")) return EXIT_USAGE;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadLocalFile(data, &bytes, &error)) {
        Write(Channel::Out, "create: cannot read " + Utf8(data) + ": " + error + "\n");
        return EXIT_REFUSED;
    }
    uint32_t width = *line.width, length = *line.length;
    const char* step = "";
    int32_t result = WriteNewDocument(entries, dest, bytes,
                                      [&](DocumentSession& writer) {
                                          int32_t r = writer.SetPageValue(TIFF_IMAGE_WIDTH, width);
                                          return r != 0 ? r : writer.SetPageValue(TIFF_IMAGE_LENGTH, length);
                                      },
                                      &step);
    if (result != 0) {
        Write(Channel::Out, "create: " + Utf8(dest) + " failed at " + step + ": " + CodeText(result) + "\n");
        return EXIT_REFUSED;
    }
    Write(Channel::Out, "create: " + Utf8(dest) + " from " + Utf8(data) + ", " +
                            std::to_string(bytes.size()) + " bytes, header width " + std::to_string(width) +
                            " and length " + std::to_string(length) + " patched by the driver\n");
    // What the file must hold now: the stream with XD and YD replaced. The
    // patch lies within the header; a shorter stream grows to reach it.
    std::vector<uint8_t> expected = bytes;
    if (expected.size() < YD_OFFSET + 4) expected.resize(YD_OFFSET + 4, 0);
    WriteBigEndian32(width, expected.data() + XD_OFFSET);
    WriteBigEndian32(length, expected.data() + YD_OFFSET);
    return VerifyDocument(entries, dest, expected) ? EXIT_ALL_GOOD : EXIT_REFUSED;
}
