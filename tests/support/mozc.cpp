#include "mozc.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

// tools/mozc_compose.py reading a key sequence per line and answering each with a JSON string.
class MozcProcess {
 public:
  MozcProcess() {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    signal(SIGPIPE, SIG_IGN);  // a composer that ended fails the test, not the test program
    pid_ = fork();
    if (pid_ < 0) return;
    if (pid_ == 0) {
      dup2(toChild[0], STDIN_FILENO);
      dup2(fromChild[1], STDOUT_FILENO);
      for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
      execlp("python3", "python3", NUMORA_MOZC_COMPOSE, "-", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    in_ = fdopen(toChild[1], "w");
    out_ = fdopen(fromChild[0], "r");
  }
  ~MozcProcess() {
    if (in_) fclose(in_);  // the composer ends at the end of its input, and Mozc with it
    if (out_) fclose(out_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  // The JSON answer for one line of keys; false when the composer did not answer.
  bool Ask(const std::string& keys, std::string* answer) {
    if (!in_ || !out_) return false;
    std::fputs((keys + "\n").c_str(), in_);
    std::fflush(in_);
    answer->clear();
    for (int c; (c = std::fgetc(out_)) != EOF && c != '\n';) answer->push_back(static_cast<char>(c));
    return !answer->empty();
  }

 private:
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

// A JSON string as the composer writes it (UTF-8 kept, control characters escaped).
bool DecodeJsonString(const std::string& json, std::string* text) {
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') return false;
  text->clear();
  for (size_t i = 1; i + 1 < json.size(); ++i) {
    if (json[i] != '\\') {
      text->push_back(json[i]);
      continue;
    }
    switch (json[++i]) {
      case 'n': text->push_back('\n'); break;
      case 't': text->push_back('\t'); break;
      case '"': text->push_back('"'); break;
      case '\\': text->push_back('\\'); break;
      default: return false;  // no other character of a composed text comes escaped
    }
  }
  return true;
}

MozcProcess& Mozc() {
  static MozcProcess process;
  return process;
}

}  // namespace

std::string ComposeWithMozc(const std::vector<winstub::KeyEvent>& events) {
  std::string keys;
  char word[8];
  for (const winstub::KeyEvent& event : events) {
    std::snprintf(word, sizeof word, "%c:%02X ", event.up ? 'U' : 'D', event.vk);
    keys += word;
  }
  std::string answer, text;
  if (!Mozc().Ask(keys, &answer)) {
    ADD_FAILURE() << "Mozc did not answer: install emacs-mozc-bin (tools/setup.sh does)";
    return "(no input method)";
  }
  if (!DecodeJsonString(answer, &text)) ADD_FAILURE() << "unexpected answer of Mozc: " << answer;
  return text;
}
