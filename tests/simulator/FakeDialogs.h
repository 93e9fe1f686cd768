// A scripted stand-in for the message and input boxes: it records every text
// and answers input boxes from a queue (an empty queue answers Cancel).
#pragma once

#include "simulator/UserDialogs.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

class TFakeDialogs : public IUserDialogs {
public:
    struct TQuery {
        std::string Caption, Prompt, Default;
    };

    std::vector<std::string> Messages;
    std::vector<TQuery> Queries;
    std::deque<std::optional<std::string>> Answers;

    void ShowMessage(const std::string& Text) override { Messages.push_back(Text); }
    std::optional<std::string> InputQuery(const std::string& Caption, const std::string& Prompt,
                                          const std::string& Default) override {
        Queries.push_back({Caption, Prompt, Default});
        if (Answers.empty())
            return std::nullopt;
        auto Answer = Answers.front();
        Answers.pop_front();
        return Answer;
    }
};
