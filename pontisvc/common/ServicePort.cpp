#include "pontisvc/common/ServicePort.h"

#include <cstdlib>
#include <string>

uint16_t ConnPort_ServicePort() {
  const char* text = std::getenv("KELDA_PONTIS_PORT");
  if (!text || !*text) return CONN_DEFAULT_SERVICE_PORT;
  char* end = nullptr;
  const unsigned long port = std::strtoul(text, &end, 10);
  if (*end != 0 || port == 0 || port > 65535) return CONN_DEFAULT_SERVICE_PORT;
  return uint16_t(port);
}
