// What a calling program needs to make a host session of its own: the session's stop event.
#include "hcytfutl/host_session.h"
#include "platform/sync.hpp"

void* hcyCreateStopEvent(void) {
  return hcy::sync().createEvent(true, false);
}
