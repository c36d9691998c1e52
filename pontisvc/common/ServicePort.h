// The loopback port on which the connectivity service serves its library. Both sides read it
// here: 50912 unless KELDA_PONTIS_PORT holds another port (0 to 65535), which lets tests run
// a service of their own beside an installed one. With 0 the service listens on a port that
// the system chooses and publishes it in "pontisvc.port" of the run folder, where clients
// look it up.
#pragma once

#include <cstdint>

constexpr uint16_t CONN_DEFAULT_SERVICE_PORT = 50912;

uint16_t ConnPort_ServicePort();
// The port a client connects to: the service port, or the published one when that is 0 (0
// when none is published).
uint16_t ConnPort_ClientPort();

// The published port file: written whole (a reader never sees half of it) by the service
// once it listens, removed when it stops. Read gives 0 when there is none.
bool ConnPort_Publish(uint16_t port);
void ConnPort_Unpublish();
uint16_t ConnPort_ReadPublished();
