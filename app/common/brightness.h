#pragma once

namespace velka::theme {

// Which of the two themes is meant; "system" is resolved to one of these before it gets here.
enum class Brightness { Light, Dark };

} // namespace velka::theme
