#pragma once
// The embedded host's sign-on and database services, for the service that chooses per system between
// it and a host server (services/pghost).
#include "platform/hostdb.hpp"
#include "platform/signon.hpp"

namespace hcy::host {

SignOnService& embeddedSignOn();
HostDatabase& embeddedHostDatabase();

}  // namespace hcy::host
