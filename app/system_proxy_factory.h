#pragma once

#include "system_proxy.h"

#include <memory>

namespace velto {

// The backend for this machine, or null when there is none (a Linux desktop that is neither GNOME
// nor KDE): the tunnel then still serves programs pointed at the local proxy by hand.
std::unique_ptr<SystemProxy> makeSystemProxy();

} // namespace velto
