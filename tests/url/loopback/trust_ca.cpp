// Trusts a certificate authority the way a Windows user does, in the
// current user's Root store, or takes that trust back: the https tests
// make a private CA for their own server and trust it only while they run.
// (Wine's certutil adds nothing, so the store is reached directly.)
//   trust_ca add|remove <certificate, DER>
// Exit status 0 on success, 1 on a failure, which is printed.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "trust_ca: %s (system error %lu)\n", what, static_cast<unsigned long>(GetLastError()));
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3 || (std::wcscmp(argv[1], L"add") != 0 && std::wcscmp(argv[1], L"remove") != 0)) {
        std::fprintf(stderr, "usage: trust_ca add|remove <certificate.der>\n");
        return 1;
    }
    const bool add = std::wcscmp(argv[1], L"add") == 0;
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<BYTE> der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (der.empty()) return Fail("the certificate file is empty or missing");

    // A certificate is added as a user adds one. It is removed from the
    // current user's own Root store in the registry rather than from the
    // system's view of it, since Wine's view drops a deletion on the way.
    HCERTSTORE root = add ? CertOpenSystemStoreW(0, L"ROOT")
                          : CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER,
                                          L"Root");
    if (root == nullptr) return Fail("the current user's Root store cannot be opened");
    int status = 0;
    if (add) {
        if (!CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                              CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
            status = Fail("the certificate cannot be added to the Root store");
        }
    } else {
        PCCERT_CONTEXT wanted =
            CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
        if (wanted == nullptr) {
            status = Fail("the certificate cannot be read");
        } else {
            // The store's own copy is the one to delete; deleting frees it.
            PCCERT_CONTEXT stored =
                CertFindCertificateInStore(root, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted, nullptr);
            if (stored == nullptr) {
                status = Fail("the Root store holds no such certificate");
            } else if (!CertDeleteCertificateFromStore(stored)) {
                status = Fail("the certificate cannot be removed from the Root store");
            }
            CertFreeCertificateContext(wanted);
        }
    }
    CertCloseStore(root, 0);
    return status;
}
