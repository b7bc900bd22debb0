// The program's version: debian/changelog's newest entry, given to the
// build by mk/version.mk. The title screen's "Version" line is the
// demonstration's own text and does not follow it.
#pragma once

namespace host {

extern const char kVersion[];

}  // namespace host
