// The service's one library server, as the rest of the service calls it: start and stop on
// the loopback endpoint of the configuration, with an I/O thread of its own, and the device
// notices of the USB transport. Each call is a thin wrapper over that default instance.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>
#include <cstdint>

#include "pontisvc/service/Server.h"

// Start and stop, on the thread that starts and stops the service. Start returns 0 or
// -2 (no memory or no I/O thread), -21 (socket), -22 (option), -23 (bind), -24 (listen); the
// bound port is logged and published (ServicePort.h).
int32_t Connsvc_Service_Start();
void Connsvc_Service_Stop();
// Why the last start failed, as the system reported it.
boost::system::error_code Connsvc_Service_StartError();

// The running server, or null. Its I/O context also runs the forwarded sockets.
connsvc::Server* Connsvc_Service_Server();
boost::asio::io_context& Connsvc_Service_IoContext();

// Writes one whole message to the client of the socket; the buffer is the server's from
// then on. Messages to one client go out whole and in the order of these calls. Any thread.
void Connsvc_Service_Send(ConnMessageBuffer buffer, uint32_t size, const ConnSocketPtr& socket);

// Device notices to every notice client (state reading, service mode 1), once some client
// has asked for the device list. Any thread; the caller holds no client-list lock.
void Connsvc_Service_NotificationDeviceArrival(const UsbDevicePtr& device);
void Connsvc_Service_NotificationDeviceAttach(const UsbDevicePtr& device);
void Connsvc_Service_NotificationDeviceRemoved(const UsbDevicePtr& device);
void Connsvc_Service_NotificationDeviceHandleClosed(const UsbDevicePtr& device);
// DEVICEADD to one client, or the end-of-list marker when device is empty.
void Connsvc_Service_NotificationDeviceArrival(const UsbDevicePtr& device, const ConnSocketPtr& socket);
