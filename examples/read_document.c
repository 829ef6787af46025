/* read_document.c: a host of the JBIG file driver, in plain C.
 *
 * Loads ZORAZUZ.dll as a host toolkit does, fills its entry table through
 * KivIFSetupEx, opens the document named first on the command line, prints
 * what its page tags say, and reads the page's data (the whole JBIG file,
 * header first) in pieces of 64 KiB into the file named second:
 *
 *     read_document.exe scan.jbg copy.jbg
 *
 * Built from the package alone, with mingw-w64, into bin/ beside the DLLs:
 *
 *     i686-w64-mingw32-gcc -std=c99 -Wall -Iinclude examples/read_document.c \
 *         -Llib -lkivtiffn -o bin/read_document.exe
 *
 * Exit status: 0 when the document was read whole, 1 on a failure (the
 * failing call is printed with its code's name), 2 for bad usage. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "zorazuz.h"

enum { PIECE = 64 * 1024 };

/* The name of a driver result code; other codes come from the tag library
 * (KIVT_ERR_) or from a stream. */
static const char* CodeName(int32_t code) {
#define NAME_ROW(name, value, meaning) {name, #name},
    static const struct {
        int32_t code;
        const char* name;
    } names[] = {ZORAZUZ_RESULT_CODES(NAME_ROW)};
#undef NAME_ROW
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        if (names[i].code == code) return names[i].name;
    }
    return "not a driver code";
}

static int Failed(const char* call, int32_t code) {
    fprintf(stderr, "read_document: %s: %s (%ld)\n", call, CodeName(code), (long)code);
    return 1;
}

/* A page tag's value; a RATIONAL resolution gives its quotient. 0 when the
 * page lacks the tag. */
static unsigned long PageTag(KivtSet tags, uint32_t number) {
    uint32_t value = 0;
    if (KivtTagGetValue(KivtTagSetFind(tags, number), &value) != 0) return 0;
    return value;
}

/* Opens the document on the instance, describes its page and copies the
 * page's data into `copy`. The instance's release closes what stays open. */
static int ReadDocument(const ZorAZUZEntryTable* driver, JBIGInstance* instance, const char* name,
                        const char* copy) {
    /* The name, and the open flags: read an existing document, never make
     * one. */
    KivtSet documentTags = driver->DocTags(instance);
    int32_t result = KivtTagPutText(KivtTagSetFind(documentTags, TAG_FILE_NAME), name);
    if (result == 0) result = KivtTagPutValue(KivtTagSetFind(documentTags, TAG_OPEN_FLAGS), OPEN_READ);
    if (result != 0) return Failed("KivtTagPutText/KivtTagPutValue", result);

    result = driver->DocOpen(instance);
    if (result != 0) return Failed("ZorAZUZDocOpen", result);

    JBIGPage* page = NULL;
    result = driver->PageOpen(instance, &page, 0, PAGE_MODE_EXISTING);
    if (result != 0) return Failed("ZorAZUZPageOpen", result);
    KivtSet pageTags = driver->PageTags(page);
    printf("%s: width %lu, length %lu, %lu bit plane(s), resolution %lu x %lu dpi\n", name,
           PageTag(pageTags, PAGE_TAG_IMAGE_WIDTH), PageTag(pageTags, PAGE_TAG_IMAGE_LENGTH),
           PageTag(pageTags, PAGE_TAG_BITS_PER_SAMPLE), PageTag(pageTags, PAGE_TAG_X_RESOLUTION),
           PageTag(pageTags, PAGE_TAG_Y_RESOLUTION));

    /* The data goes into a file beside the copy, which takes the copy's
     * place only once the page has been read whole: a failure leaves an
     * existing copy as it was. */
    char part[MAX_PATH];
    if (snprintf(part, sizeof part, "%s.part", copy) >= (int)sizeof part) {
        fprintf(stderr, "read_document: the name %s is too long\n", copy);
        return 1;
    }
    FILE* out = fopen(part, "wb");
    if (out == NULL) {
        fprintf(stderr, "read_document: %s cannot be written\n", part);
        return 1;
    }
    static unsigned char piece[PIECE];
    unsigned long size = 0;
    int status = 0;
    for (;;) {
        int32_t count = driver->PageRead(page, piece, PIECE);
        /* -1 leaves the reason in the instance's last error; the end of
         * the data is one such reason. Other negative values are codes. */
        int32_t code = count == -1 ? driver->Error(instance) : count;
        if (code == ERR_END_OF_DATA) break;
        if (count < 0) {
            status = Failed("ZorAZUZPageRead", code);
            break;
        }
        if (fwrite(piece, 1, (size_t)count, out) != (size_t)count) {
            fprintf(stderr, "read_document: writing %s failed\n", part);
            status = 1;
            break;
        }
        size += (unsigned long)count;
    }
    /* A JBIG document holds at least its 20-byte header; less means the
     * driver could not learn the document's size (one of 2 GiB or more). */
    if (status == 0 && size < 20) {
        fprintf(stderr, "read_document: the driver gave %lu bytes of %s, no whole document\n", size, name);
        status = 1;
    }
    if (fclose(out) != 0 && status == 0) {
        fprintf(stderr, "read_document: writing %s failed\n", part);
        status = 1;
    }
    if (status == 0 && !MoveFileExA(part, copy, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        fprintf(stderr, "read_document: %s cannot replace %s (error %lu)\n", part, copy, GetLastError());
        status = 1;
    }
    if (status != 0) {
        (void)remove(part);
        return status;
    }
    printf("%s: %lu bytes read into %s\n", name, size, copy);
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: read_document DOCUMENT COPY\n");
        return 2;
    }

    /* Windows finds the driver and the libraries it needs beside this
     * program. */
    HMODULE library = LoadLibraryW(L"ZORAZUZ.dll");
    if (library == NULL) {
        fprintf(stderr, "read_document: ZORAZUZ.dll cannot be loaded (error %lu)\n", GetLastError());
        return 1;
    }
    KivIFSetupExEntry* setup = (KivIFSetupExEntry*)(void*)GetProcAddress(library, "KivIFSetupEx");
    void* table[ZORAZUZ_ENTRY_COUNT] = {0};
    int32_t revision = 0;
    if (setup == NULL || setup(&revision, table, ZORAZUZ_ENTRY_COUNT) != 0 ||
        revision != ZORAZUZ_INTERFACE_REVISION) {
        fprintf(stderr, "read_document: ZORAZUZ.dll is not a driver of revision %d\n", ZORAZUZ_INTERFACE_REVISION);
        return 1;
    }
    ZorAZUZEntryTable driver;
    memcpy(&driver, table, sizeof driver);

    JBIGInstance* instance = NULL;
    int32_t result = driver.New(&instance);
    if (result != 0) return Failed("ZorAZUZNew", result);
    int status = ReadDocument(&driver, instance, argv[1], argv[2]);
    (void)driver.Free(instance);
    return status;
}
