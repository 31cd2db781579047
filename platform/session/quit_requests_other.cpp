// Other systems: only closing the window quits.
#include "quit_requests.h"

namespace velto {

void quitOnRequest(std::function<void()>) {}
void quitPathFinished() {}

} // namespace velto
