#pragma once

#include "Fakes.h"
#include "session/Dialogs.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace mervantic::test {

// Records the messages and answers the questions from a queue (Yes when it is empty).
class AnsweringDialogs final : public Dialogs {
public:
    void message(const QString& text) override { messages << text; }
    void warn(const QString& text) override { messages << text; }
    bool question(const QString& text) override {
        questions << text;
        return answers.next();
    }
    void ask(const Question& asked, std::function<void(bool)> answered) override {
        details << asked.detail;
        noByDefault << asked.noByDefault;
        if (holdAnswers) {
            // The box stays open until the test answers it.
            questions << asked.text;
            pending = std::move(answered);
            return;
        }
        answered(question(asked.text));
    }
    // Answers the question left open while `holdAnswers` was set.
    void answerPending(bool yes) { std::exchange(pending, {})(yes); }
    std::optional<FontChoice> chooseFont(const FontChoice& preset) override {
        fontPresets.push_back(preset);
        return fontAnswer;
    }
    std::vector<FontChoice> fontPresets;
    // What the font dialog gives back; nothing is a cancel.
    std::optional<FontChoice> fontAnswer;
    QStringList messages;
    QStringList questions;
    QStringList details;
    QList<bool> noByDefault;
    AnswerQueue answers;
    bool holdAnswers = false;
    std::function<void(bool)> pending;
};

} // namespace mervantic::test
