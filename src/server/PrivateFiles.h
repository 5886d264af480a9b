// Files and folders of the local server that hold secrets (token digests, phone numbers, the frame
// key): created owner-only from the first moment they exist, so there is never a window in which
// another user could open them.
#pragma once

#include <filesystem>
#include <string>

namespace server {

// Creates the folder with mode 0700 (its missing parents as usual); an existing folder is kept as
// it is. False, with the reason, when it cannot be made.
bool CreatePrivateFolder(const std::filesystem::path& folder, std::string& error);

// Creates an empty file with mode 0600 unless it exists; an existing one (and the database's -wal
// and -shm beside it) loses any rights of group and others.
bool CreatePrivateFile(const std::filesystem::path& file, std::string& error);

}  // namespace server
