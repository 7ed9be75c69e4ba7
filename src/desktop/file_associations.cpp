/*
 * associate_files always fails, with a fixed message.
 */
#include "desktop/file_associations.hpp"

namespace quorvane::desktop {

Outcome<std::string> associate_files() { return Failure{"not implemented"}; }

}  // namespace quorvane::desktop
