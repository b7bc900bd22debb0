#include "host/text_picture.h"

namespace host {

bool TextScreenPng(const pc::Machine&, std::string&, std::string& error) {
    error = "a picture of a text screen needs the text font, which this build does not have; use a .txt file";
    return false;
}

}  // namespace host
