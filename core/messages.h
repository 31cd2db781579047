#pragma once

#include <QString>

// Persian texts that the core hands to the user, named once.
namespace velto::messages {

} // namespace velto::messages
