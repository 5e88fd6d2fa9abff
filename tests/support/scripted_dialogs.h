// Dialogs answered from a script, for tests of whatever asks the user.
//
// `ScriptedDialogs<Base>` implements the questions of locate::Dialogs on top of
// Base (locate::Dialogs itself, or an interface derived from it): each question
// is recorded in `asked` ("yes/no: <text>", "pick: <start>", "choose: <text>"
// followed by one "  line: <line>" per line) and takes the next answer of
// `answers`; a question with no answer left fails the test and answers
// kNotAsked. With `cannot_ask` set every question is recorded and answers
// kNotAsked, as a caller without a window does. Messages are recorded in
// `messages` and in `asked` ("message: "); the places each folder picker
// offers, in `places`.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "locate/dialogs.h"

namespace veltrask::testing {

struct ScriptedAnswer {
  locate::Reply reply = locate::Reply::kNotAsked;
  std::string folder;  // PickFolder, kAccepted
  int index = 0;       // ChooseLine, kAccepted
};

inline ScriptedAnswer Yes() { return {locate::Reply::kAccepted, {}, 0}; }
inline ScriptedAnswer No() { return {locate::Reply::kDeclined, {}, 0}; }
inline ScriptedAnswer Cancel() { return {locate::Reply::kDeclined, {}, 0}; }
inline ScriptedAnswer NotAsked() { return {locate::Reply::kNotAsked, {}, 0}; }
inline ScriptedAnswer Folder(std::string f) { return {locate::Reply::kAccepted, std::move(f), 0}; }
inline ScriptedAnswer Line(int i) { return {locate::Reply::kAccepted, {}, i}; }

template <class Base>
class ScriptedDialogs : public Base {
 public:
  void ShowMessage(const std::string& text) override {
    messages.push_back(text);
    asked.push_back("message: " + text);
  }
  locate::Reply AskYesNo(const std::string& text) override {
    asked.push_back("yes/no: " + text);
    return Next().reply;
  }
  locate::Reply PickFolder(const std::string& start, const std::vector<std::string>& offered,
                           std::string* folder) override {
    asked.push_back("pick: " + start);
    places.push_back(offered);
    const ScriptedAnswer a = Next();
    if (a.reply == locate::Reply::kAccepted) *folder = a.folder;
    return a.reply;
  }
  locate::Reply ChooseLine(const std::string& text, const std::vector<std::string>& lines,
                         int* index) override {
    asked.push_back("choose: " + text);
    for (const std::string& line : lines) asked.push_back("  line: " + line);
    const ScriptedAnswer a = Next();
    if (a.reply == locate::Reply::kAccepted) *index = a.index;
    return a.reply;
  }

  std::deque<ScriptedAnswer> answers;
  bool cannot_ask = false;
  std::vector<std::string> asked;
  std::vector<std::string> messages;
  std::vector<std::vector<std::string>> places;  // each PickFolder's

 private:
  ScriptedAnswer Next() {
    if (cannot_ask) return NotAsked();
    if (answers.empty()) {
      ADD_FAILURE() << "a question with no scripted answer: " << asked.back();
      return NotAsked();
    }
    ScriptedAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
};

}  // namespace veltrask::testing
