// The message box of a program without a desktop: the caption and the text go to
// standard error as one message, and the call returns at once, as if a user had
// answered it, so that a server never waits for someone who is not there.
#pragma once

namespace ktsys {

// Writes "caption: text" and a line end to standard error in one write; line breaks
// inside the text are kept as they are.
void showMessageBox(const char* caption, const char* text);

}  // namespace ktsys
