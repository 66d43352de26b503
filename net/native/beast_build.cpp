// The network library's compiled parts, built once for every file that uses it: its headers
// alone would compile them again into each.
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
#if CRAWLIX_TLS
#include <boost/asio/ssl/impl/src.hpp>
#endif
