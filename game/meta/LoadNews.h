#pragma once
// A board in the hub: the news board (a text and a picture) or the changelog
// board (a text). Attack next to it to open its window; the content is
// fetched from the news server over HTTP and shown as it arrives, as plain
// text. Which server is a setting ("newsHost", or --news-host); with none, or
// when the server cannot be reached, the changelog board shows the changelog
// shipped with the game and the news board says how to set a server.
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Type.h"

namespace bt {

class Collider;
class Text;
class RawImage;

class LoadNews : public Behaviour {
  BT_COMPONENT(LoadNews)
 public:
  bool news = true;  // true: the news board; false: the changelog board

  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerExit(Collider* other) override;
  void CloseNews();

  Routine LoadText();
  Routine LoadImage();
  Routine LoadChangelog();

  // The news server's host ("news.example.org" or "127.0.0.1:8080"): the
  // --news-host option, else the stored "newsHost"; empty when none is set
  // or what is set is not a host name (it must not change the path).
  static std::string Host();
  // Downloaded text made safe to show: invalid UTF-8 sequences become U+FFFD,
  // NULs and other control characters but tab and newline are dropped.
  static std::string CleanText(const std::string& body);

  bool playerIn() const { return playerIn_; }
  bool windowOpened() const { return windowOpened_; }

 private:
  GameObject* Window() const;
  Text* ContentText(const char* window) const;
  Routine Fetch(std::string url, bool picture, bool changelog);
  std::string newsUrl_, imageUrl_, changelogUrl_;
  bool playerIn_ = false;
  bool windowOpened_ = false;
  int generation_ = 0;  // bumped when the window closes: answers for an older opening are dropped
};

}  // namespace bt
