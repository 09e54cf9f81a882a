#pragma once
// What this program writes holds a taxpayer's figures, names and the
// database password: no other local user may read it. The program calls this
// once at its start; from then on every file it creates is at most 0660 and
// every folder at most 0770, whatever the user's umask (a stricter umask is
// kept).

namespace platform {

void restrictNewFilesToOwnerAndGroup();

} // namespace platform
