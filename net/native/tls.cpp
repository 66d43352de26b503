/*
 * Prepares a client's TLS connection and words its failure. Certificate checking happens inside
 * the handshake, so the context and the expected name must be in place before it; the verdict is
 * then read back from the same SSL object.
 */
#include "net/native/tls.h"

#if CRAWLIX_TLS
#include <boost/asio/ip/address.hpp>
#include <openssl/x509v3.h>

std::unique_ptr<boost::asio::ssl::context> trustingContext()
{
    auto context =
        std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
    boost::system::error_code failure; // no store at all still verifies, and fails to
    context->set_default_verify_paths(failure);
    context->set_verify_mode(boost::asio::ssl::verify_peer);
    return context;
}

bool checkCertificateNames(SSL* ssl, const std::string& host)
{
    X509_VERIFY_PARAM* checks = SSL_get0_param(ssl);
    boost::system::error_code notAnAddress;
    // Parsed only to choose the branch: a literal address is matched against the certificate's IP
    // entries, while SNI carries names only.
    boost::asio::ip::make_address(host, notAnAddress);
    if (!notAnAddress) {
        return X509_VERIFY_PARAM_set1_ip_asc(checks, host.c_str()) == 1;
    }
    return SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 &&
           SSL_set1_host(ssl, host.c_str()) == 1;
}

std::string handshakeProblem(SSL* ssl, const std::string& failure)
{
    const long verdict = SSL_get_verify_result(ssl);
    if (verdict != X509_V_OK) {
        return std::string("the server's certificate is not accepted (") +
               X509_verify_cert_error_string(verdict) + ")";
    }
    return "TLS failed: " + failure;
}
#endif
