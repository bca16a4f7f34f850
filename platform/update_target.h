// What this system's releases are called on the update host: the platform
// key of the manifest's entry, and the kind of setup program it installs.
#pragma once

namespace corvane::platform {

// "linux-x86_64" here; "windows-x86_64" on Windows.
const char* update_platform_key();
// "makeself" here (a self-extracting shell installer); "nsis" on Windows.
const char* update_package_format();

}  // namespace corvane::platform
