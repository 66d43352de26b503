// What a wss:// connection and `crawlix --list wss://` share: the system's trusted certificates
// (SSL_CERT_FILE and SSL_CERT_DIR honoured), the name typed checked against the certificate, and
// one line on why a handshake failed.
#pragma once

#if CRAWLIX_TLS
#include <boost/asio/ssl.hpp>
#include <openssl/ssl.h>

#include <memory>
#include <string>

// A client's TLS context that checks the server's certificate.
std::unique_ptr<boost::asio::ssl::context> trustingContext();
// Before the handshake: the certificate must name `host` (a name, or the address typed). False
// when `host` is neither.
bool checkCertificateNames(SSL* ssl, const std::string& host);
// After a failed handshake: why, in words that name the certificate when it was the problem.
std::string handshakeProblem(SSL* ssl, const std::string& failure);
#endif
