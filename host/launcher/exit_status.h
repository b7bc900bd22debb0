// The launcher's exit statuses besides the program's own exit code, as
// --help tells them.
#pragma once

namespace host {

enum ExitStatus : int {
    kStatusHostFailure = 1,      // a file not written, the display asked for not opened
    kStatusBadOption = 2,        // a bad option
    kStatusNothingToShowOn = 2,  // --display=auto found neither a display server nor a terminal
    kStatusNoMoreKeys = 3,       // the program waits for a key that no --keys entry will give
    kStatusLimit = 124,          // --limit ended the run
};

}  // namespace host
