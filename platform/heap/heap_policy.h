#pragma once

namespace velto::heap {

// Hands back to the system what the allocator still holds of freed memory: the pages of free
// blocks inside its heap as well as at its top. Cheap enough for a moment that follows a change
// (the screen at rest), not for every frame.
void releaseFreed();

} // namespace velto::heap
