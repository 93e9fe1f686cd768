// Message and input boxes for the fuzz drivers: messages are dropped, input
// boxes are answered from a script and cancelled once it runs out.
#pragma once

#include "simulator/UserDialogs.h"

#include <deque>
#include <string>
#include <vector>

class TScriptedDialogs : public IUserDialogs {
public:
    explicit TScriptedDialogs(const std::vector<std::string>& Answers = {})
        : Answers(Answers.begin(), Answers.end()) {}

    void ShowMessage(const std::string&) override {}
    std::optional<std::string> InputQuery(const std::string&, const std::string&,
                                          const std::string&) override {
        if (Answers.empty())
            return std::nullopt;
        std::string Answer = std::move(Answers.front());
        Answers.pop_front();
        return Answer;
    }

private:
    std::deque<std::string> Answers;
};
