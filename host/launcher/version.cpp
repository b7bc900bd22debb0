#include "host/launcher/version.h"

#ifndef PALWAVE_VERSION
#error "PALWAVE_VERSION is set by mk/version.mk from debian/changelog"
#endif

namespace host {

const char kVersion[] = PALWAVE_VERSION;

}  // namespace host
