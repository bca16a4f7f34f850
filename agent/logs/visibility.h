// Who can see the keys of an upload of older logs.
#pragma once

namespace corvane {

enum class Visibility { Party, Private, Public };

}  // namespace corvane
