// The text screen as a picture.
#pragma once

#include <string>

#include "machine/machine.h"

namespace host {

// Renders the text cells as an indexed PNG. False with a message when this
// build has no font to draw them with.
bool TextScreenPng(const pc::Machine& machine, std::string& png, std::string& error);

}  // namespace host
