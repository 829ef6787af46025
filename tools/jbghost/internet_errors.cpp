#include "internet_errors.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <iterator>

namespace {

struct InternetError {
    uint32_t code;      // the library's code, ERROR_INTERNET_ or ERROR_HTTP_
    const char* words;  // what it means, in the words of a note
};

// Wine's library gives ERROR_INTERNET_SEC_CERT_REV_FAILED for a certificate
// from an authority that is not trusted: it cannot check the revocation of
// a certificate whose chain it does not trust.
constexpr InternetError INTERNET_ERRORS[] = {
    {ERROR_INTERNET_INVALID_CA,
     "the server's certificate is not trusted: it comes from an authority this system does not trust"},
    {ERROR_INTERNET_SEC_CERT_REV_FAILED,
     "the server's certificate is not trusted: whether it was revoked cannot be checked"},
    {ERROR_INTERNET_SEC_CERT_NO_REV,
     "the server's certificate is not trusted: it gives no way to check whether it was revoked"},
    {ERROR_INTERNET_SEC_CERT_REVOKED, "the server's certificate is not trusted: it was revoked"},
    {ERROR_INTERNET_SEC_CERT_ERRORS, "the server's certificate is not trusted: it has errors"},
    {ERROR_INTERNET_SEC_INVALID_CERT, "the server's certificate is not trusted: it is not valid"},
    {ERROR_INTERNET_SEC_CERT_CN_INVALID, "the certificate names another host than the URL"},
    {ERROR_INTERNET_SEC_CERT_DATE_INVALID, "the server's certificate has expired or is not valid yet"},
    {ERROR_INTERNET_SECURITY_CHANNEL_ERROR, "no secure connection could be made with the server"},
    {ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED, "the server asks for a client certificate"},
    {ERROR_INTERNET_NAME_NOT_RESOLVED, "the server's name cannot be found"},
    {ERROR_INTERNET_CANNOT_CONNECT, "the server cannot be reached"},
    {ERROR_INTERNET_TIMEOUT, "the server did not answer in time"},
    {ERROR_INTERNET_CONNECTION_RESET, "the server reset the connection"},
    {ERROR_INTERNET_CONNECTION_ABORTED, "the connection to the server broke off"},
    {ERROR_INTERNET_INVALID_URL, "the URL is not valid"},
    {ERROR_INTERNET_UNRECOGNIZED_SCHEME, "the URL's scheme is not one the system can fetch"},
    {ERROR_INTERNET_LOGIN_FAILURE, "the server refused the user name or password"},
    {ERROR_INTERNET_EXTENDED_ERROR, "the server refused the request"},
    {ERROR_HTTP_REDIRECT_FAILED, "the server redirects where the document cannot be followed"},
    {ERROR_HTTP_INVALID_SERVER_RESPONSE, "the server's answer cannot be understood"},
};

}  // namespace

const char* InternetErrorText(uint32_t code) {
    auto row = std::find_if(std::begin(INTERNET_ERRORS), std::end(INTERNET_ERRORS),
                            [code](const InternetError& error) { return error.code == code; });
    return row != std::end(INTERNET_ERRORS) ? row->words : nullptr;
}
