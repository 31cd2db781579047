#pragma once

namespace velto {

// The tunnel's state, held with a one-line message by VpnController.
enum class VpnState { Disconnected, Connecting, Connected, Error };

} // namespace velto
