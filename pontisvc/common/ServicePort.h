// The loopback port on which the connectivity service serves its library. Both sides read it
// here: 50912 unless KELDA_PONTIS_PORT holds another port (1 to 65535), which lets tests run
// a service of their own beside an installed one.
#pragma once

#include <cstdint>

constexpr uint16_t CONN_DEFAULT_SERVICE_PORT = 50912;

uint16_t ConnPort_ServicePort();
