#pragma once

#include <functional>

namespace velto {

// Qt's raster engine splits a fill of about a hundred spans or more (any antialiased shape some
// twenty rows tall) over the global thread pool and waits for the pieces, unless it already runs
// on one of that pool's threads. An offscreen picture of a dozen such shapes costs a dozen
// hand-offs when painted here and one when painted there: this runs `paint` on a free thread of
// the pool and waits for it, or runs it here when none is free. `paint` may only touch an
// offscreen image and what nothing else uses meanwhile.
void paintOnPoolThread(const std::function<void()> &paint);

} // namespace velto
