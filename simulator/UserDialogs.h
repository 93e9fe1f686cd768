// What the simulated machine needs from its user: message boxes and input
// boxes. The IDE answers with Qt dialogs, ombrixc with the terminal, the tests
// with a scripted fake.
#pragma once

#include <optional>
#include <string>

class IUserDialogs {
public:
    virtual ~IUserDialogs() = default;
    // A modal message box; the text may contain "\r\n" line breaks.
    virtual void ShowMessage(const std::string& Text) = 0;
    // A modal input box; the entered text, or nothing when the user cancels.
    virtual std::optional<std::string> InputQuery(const std::string& Caption, const std::string& Prompt,
                                                  const std::string& Default) = 0;
};
