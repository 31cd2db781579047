#pragma once

#include "vpn_controller.h"

#include <QString>

namespace velto {
class PreferenceStore;
}

namespace velto::tunnelsetup {

// The proxy core: beside the program, else (not on Windows) the first one on the search path.
QString locateCore();
// The message when no core is found: where it was looked for (beside the program, and on Linux the
// absolute folders of the search path).
QString coreMissingText();
// The folder of the core's configuration: per user, never shared with another account.
QString workDir();
// The record of the user's proxy values lives beside the store, not in it: signing out empties
// the store.
QString markerPath(const QString &storeFolder);
// The local socket by which a later start reaches the running one: per user, in the runtime
// folder where there is one.
QString instanceSocket(const QString &storeFolder);

// The app's tunnel: the loader of the subscription stored in `store` (which outlives the tunnel),
// this machine's system proxy, and the paths above.
VpnController::Options options(const QString &storeFolder, PreferenceStore &store);

} // namespace velto::tunnelsetup
