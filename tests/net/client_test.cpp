// The terminal's way in: a server that accepts and then says nothing is given up on within the
// limit, what a server said before it closed is read before the close, and a wss:// server is
// joined only with a certificate the system trusts, for the name typed, and not expired (each
// refusal one line naming the certificate). The servers here are made by the test on 127.0.0.1,
// with certificates it makes itself.
#include "net/client.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#if CRAWLIX_TLS
#include <boost/beast/ssl.hpp>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace
{

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

constexpr int SHORT_LIMIT_MS = 1000;
constexpr auto SERVER_LIFE = std::chrono::seconds(5);
constexpr int CLOSE_WAITS = 300; // three seconds at most
constexpr auto CLOSE_WAIT_STEP = std::chrono::milliseconds(10);

// A server on a port of its own, for one connection, on a thread; `serve` does what it does
// with the connection (nothing at all, for a silent one).
struct OneConnectionServer {
    asio::io_context context;
    tcp::acceptor acceptor{context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
    std::thread thread;
    int port() const { return acceptor.local_endpoint().port(); }
    template <class Serve> void start(Serve serve)
    {
        acceptor.async_accept([this, serve](error_code error, tcp::socket socket) {
            if (!error) {
                serve(std::move(socket));
            }
        });
        thread = std::thread([this] { context.run_for(SERVER_LIFE); });
    }
    ~OneConnectionServer()
    {
        context.stop();
        if (thread.joinable()) {
            thread.join();
        }
    }
};

TEST(Client, AServerThatSaysNothingIsGivenUpOnWithinTheLimit)
{
    OneConnectionServer silent;
    auto held = std::make_shared<tcp::socket>(silent.context);
    silent.start([held](tcp::socket socket) { *held = std::move(socket); });
    std::string error;
    EXPECT_FALSE(connectToServer(JoinTarget{"127.0.0.1", silent.port(), "room", false}, error,
                                 SHORT_LIMIT_MS));
    EXPECT_EQ(error, "cannot join 127.0.0.1:" + std::to_string(silent.port()) +
                         ": no answer within 1 seconds");
}

// The server ends a game by saying why and closing: the session must read why, so what came
// before the close is read before the close itself.
TEST(Client, WhatCameBeforeTheCloseIsReadFirst)
{
    using ServerSocket = websocket::stream<beast::tcp_stream>;
    const std::string said = "why the game ended";
    std::atomic<bool> closed{false};
    OneConnectionServer ending;
    std::unique_ptr<ServerSocket> stream;
    ending.start([&](tcp::socket socket) {
        stream = std::make_unique<ServerSocket>(std::move(socket));
        stream->async_accept([&](error_code error) {
            if (error) {
                return;
            }
            stream->binary(true);
            stream->async_write(asio::buffer(said), [&](error_code, std::size_t) {
                stream->async_close(websocket::close_code::normal,
                                    [&](error_code) { closed = true; });
            });
        });
    });
    std::string error;
    ASSERT_TRUE(connectToServer(JoinTarget{"127.0.0.1", ending.port(), "room", false}, error))
        << error;
    for (int wait = 0; wait < CLOSE_WAITS && !closed; ++wait) {
        std::this_thread::sleep_for(CLOSE_WAIT_STEP);
    }
    ASSERT_TRUE(closed); // the client answered the close, so it has read all before it
    const SessionTransport transport = serverTransport();
    transport.close();
    std::string message;
    EXPECT_EQ(transport.receive(message, 0), 1);
    EXPECT_EQ(message, said);
    EXPECT_EQ(transport.receive(message, 0), TRANSPORT_CLOSED);
    ending.context.stop();
    ending.thread.join();
}

#if CRAWLIX_TLS

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;
constexpr long DAY = 24 * 60 * 60;

Key makeKey()
{
    return Key(EVP_EC_gen("P-256"), EVP_PKEY_free);
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate valid from `from` to `until` seconds from now, for `name` (a CA's when the
// name is empty), signed by the issuer (itself when there is none).
Certificate makeCertificate(EVP_PKEY* key, const std::string& name, X509* issuer,
                            EVP_PKEY* issuerKey, long from, long until)
{
    static long serial = 1;
    Certificate certificate(X509_new(), X509_free);
    X509* made = certificate.get();
    X509_set_version(made, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(made), serial++);
    X509_gmtime_adj(X509_getm_notBefore(made), from);
    X509_gmtime_adj(X509_getm_notAfter(made), until);
    X509_set_pubkey(made, key);
    const std::string common = name.empty() ? "Crawlix test CA" : name;
    X509_NAME_add_entry_by_txt(X509_get_subject_name(made), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common.c_str()), -1, -1, 0);
    X509* signer = issuer == nullptr ? made : issuer;
    X509_set_issuer_name(made, X509_get_subject_name(signer));
    if (name.empty()) {
        addExtension(made, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(made, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(made, signer, NID_subject_alt_name, ("DNS:" + name).c_str());
    }
    X509_sign(made, issuerKey == nullptr ? key : issuerKey, EVP_sha256());
    return certificate;
}

struct CertificateCase {
    const char* name;
    bool trustedIssuer;
    const char* certifiedName;
    long from; // seconds from now
    long until;
    bool joins;
};

void PrintTo(const CertificateCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class SecureJoin : public ::testing::TestWithParam<CertificateCase>
{
};

TEST_P(SecureJoin, OnlyATrustedCertificateForTheNameTypedJoins)
{
    const CertificateCase& testCase = GetParam();
    Key authorityKey = makeKey();
    Certificate authority =
        makeCertificate(authorityKey.get(), "", nullptr, nullptr, -DAY, 30 * DAY);
    Key strangerKey = makeKey();
    Certificate stranger = makeCertificate(strangerKey.get(), "", nullptr, nullptr, -DAY, 30 * DAY);
    Key serverKey = makeKey();
    Certificate serverCertificate =
        makeCertificate(serverKey.get(), testCase.certifiedName,
                        testCase.trustedIssuer ? authority.get() : stranger.get(),
                        testCase.trustedIssuer ? authorityKey.get() : strangerKey.get(),
                        testCase.from, testCase.until);

    // The players' machine trusts the test's authority alone.
    const std::filesystem::path trusted = std::filesystem::temp_directory_path() /
                                          ("crawlix-client-test-ca-" + std::to_string(::getpid()));
    FILE* file = std::fopen(trusted.c_str(), "w");
    ASSERT_NE(file, nullptr);
    PEM_write_X509(file, authority.get());
    std::fclose(file);
    ::setenv("SSL_CERT_FILE", trusted.c_str(), 1);
    ::setenv("SSL_CERT_DIR", "/nonexistent", 1);

    asio::ssl::context tls(asio::ssl::context::tls_server);
    SSL_CTX_use_certificate(tls.native_handle(), serverCertificate.get());
    SSL_CTX_use_PrivateKey(tls.native_handle(), serverKey.get());
    OneConnectionServer server;
    using Secure = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
    auto ws = std::make_shared<std::unique_ptr<Secure>>();
    server.start([ws, &tls](tcp::socket socket) {
        *ws = std::make_unique<Secure>(std::move(socket), tls);
        (*ws)->next_layer().async_handshake(asio::ssl::stream_base::server, [ws](error_code error) {
            if (!error) {
                (*ws)->async_accept([](error_code) {});
            }
        });
    });
    std::string error;
    const bool joined =
        connectToServer(JoinTarget{"localhost", server.port(), "room", true}, error);
    if (joined) {
        serverTransport().close();
    }
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");
    std::filesystem::remove(trusted);
    EXPECT_EQ(joined, testCase.joins) << error;
    if (!testCase.joins) {
        EXPECT_NE(error.find("certificate"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, SecureJoin,
    ::testing::Values(CertificateCase{"Trusted", true, "localhost", -DAY, DAY, true},
                      CertificateCase{"Untrusted", false, "localhost", -DAY, DAY, false},
                      CertificateCase{"Expired", true, "localhost", -2 * DAY, -DAY, false},
                      CertificateCase{"AnotherName", true, "elsewhere.example", -DAY, DAY, false}),
    [](const auto& each) { return std::string(each.param.name); });

#endif

} // namespace
