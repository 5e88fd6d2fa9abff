// Dialogs answered from a script, for tests of whatever asks the user.
//
// `ScriptedDialogs<Base>` implements the questions of apply::Dialogs on top of
// Base (apply::Dialogs itself, or an interface derived from it): each question
// is recorded in `asked` ("yes/no: <text>", "pick: <start>", "choose: <text>"
// followed by one "  line: <line>" per line) and takes the next answer of
// `answers`; a question with no answer left fails the test and answers
// kDeclined. Messages are recorded in `messages` and in `asked` ("message: ");
// the places each folder picker offers, in `places`. A caller that cannot ask
// passes no Dialogs at all.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "apply/dialogs.h"

namespace veltrask::testing {

struct ScriptedAnswer {
  apply::Reply reply = apply::Reply::kDeclined;
  std::string folder;  // PickFolder, kAccepted
  int index = 0;       // ChooseLine, kAccepted
};

inline ScriptedAnswer Yes() { return {apply::Reply::kAccepted, {}, 0}; }
inline ScriptedAnswer No() { return {apply::Reply::kDeclined, {}, 0}; }
inline ScriptedAnswer Cancel() { return {apply::Reply::kDeclined, {}, 0}; }
inline ScriptedAnswer Folder(std::string f) { return {apply::Reply::kAccepted, std::move(f), 0}; }
inline ScriptedAnswer Line(int i) { return {apply::Reply::kAccepted, {}, i}; }

template <class Base>
class ScriptedDialogs : public Base {
 public:
  void ShowMessage(const std::string& text) override {
    messages.push_back(text);
    asked.push_back("message: " + text);
  }
  apply::Reply AskYesNo(const std::string& text) override {
    asked.push_back("yes/no: " + text);
    return Next().reply;
  }
  apply::Reply PickFolder(const std::string& start, const std::vector<std::string>& offered,
                          std::string* folder) override {
    asked.push_back("pick: " + start);
    places.push_back(offered);
    const ScriptedAnswer a = Next();
    if (a.reply == apply::Reply::kAccepted) *folder = a.folder;
    return a.reply;
  }
  apply::Reply ChooseLine(const std::string& text, const std::vector<messages::ChoiceLine>& lines,
                          int* index) override {
    asked.push_back("choose: " + text);
    for (const messages::ChoiceLine& line : lines) asked.push_back("  line: " + line.Text());
    const ScriptedAnswer a = Next();
    if (a.reply == apply::Reply::kAccepted) *index = a.index;
    return a.reply;
  }

  std::deque<ScriptedAnswer> answers;
  std::vector<std::string> asked;
  std::vector<std::string> messages;
  std::vector<std::vector<std::string>> places;  // each PickFolder's

 private:
  ScriptedAnswer Next() {
    if (answers.empty()) {
      ADD_FAILURE() << "a question with no scripted answer: " << asked.back();
      return No();
    }
    ScriptedAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
};

}  // namespace veltrask::testing
