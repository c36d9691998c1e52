// Whose program is at the other end of a loopback TCP connection: the kernel's TCP table
// names the user of every socket, so the service serves its own user's programs only.
#pragma once

#include <sys/types.h>

#include <boost/asio/ip/tcp.hpp>

// The user of the peer's socket of a connection on this machine, or -1 when the table does
// not list it.
long Connsvc_PeerUid(const boost::asio::ip::tcp::socket& socket);
// The peer is a program of the user that runs the service.
bool Connsvc_PeerIsOwnUser(const boost::asio::ip::tcp::socket& socket);
