// Other systems: nothing ties a child to us.
#include "child_process.h"

namespace velto {

void guardChild(QProcess &) {}
bool adoptChild(QProcess &) { return true; }

} // namespace velto
