// Handles that a host's open_file opened for reading only, where writing was asked for and
// refused (file.h): every write to one reports the host's reason, instead of the handle's own
// "Bad file descriptor". Kept by the hosts' open_file and close_file.
#pragma once

namespace hewcut::platform {

void refuse_writes(int handle, int reason);
void forget_write_refusal(int handle);

}  // namespace hewcut::platform
