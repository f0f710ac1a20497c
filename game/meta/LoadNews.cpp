#include "game/meta/LoadNews.h"

#include <memory>

#include "engine/core/App.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/io/Paths.h"
#include "engine/io/Settings.h"
#include "engine/io/Web.h"
#include "engine/physics/Physics.h"
#include "engine/render/Texture.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "game/controls/TouchButton.h"
#include "game/meta/KeyRebinder.h"
#include "game/text/LanguageManager.h"

namespace bt {

BT_REGISTER(LoadNews, Behaviour) {
  t.Field("news", &LoadNews::news);
  t.Action("CloseNews", &LoadNews::CloseNews);
}

namespace {

// A news text is a page or two; the picture a photo. Anything larger is not news.
constexpr size_t kMaxTextBytes = 64 * 1024;
constexpr size_t kMaxPictureBytes = 4 * 1024 * 1024;

WebOptions Limits(size_t maxBytes) {
  WebOptions o;
  o.connectTimeout = 3;
  o.readTimeout = 4;
  o.totalTimeout = 8;
  o.maxBytes = maxBytes;
  return o;
}

GameObject* FindInScene(const Behaviour& b, const std::string& path) {
  Scene* s = b.gameObject()->scene();
  return s ? s->Find(path) : nullptr;
}

// One request's answer, shared between the web callback and the routine that
// waits for it; the routine's guard cancels the request if it ends first.
struct Pending {
  bool done = false;
  WebResponse response;
};
struct RequestGuard {
  Web::RequestId id = 0;
  ~RequestGuard() {
    if (id) Web::Cancel(id);
  }
};

}  // namespace

std::string LoadNews::Host() {
  std::string host = App::Options().newsHost;
  if (host.empty()) host = Settings::GetString("newsHost");
  if (host.empty()) return {};
  // A host name or address with an optional port, nothing that could reach
  // another path, scheme or user.
  if (!Web::IsHostName(host)) {
    Log::Once(LogLevel::Warning, "news-host", Cat("news: '", host.substr(0, 80), "' is not a host name; no news"));
    return {};
  }
  return host;
}

std::string LoadNews::CleanText(const std::string& body) {
  std::string out;
  out.reserve(body.size());
  for (size_t i = 0; i < body.size();) {
    const unsigned char c = (unsigned char)body[i];
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = len > 0 && i + len <= body.size();
    uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (int k = 1; ok && k < len; ++k) {
      const unsigned char d = (unsigned char)body[i + k];
      ok = (d >> 6) == 0x2;
      cp = (cp << 6) | (d & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      ++i;
      continue;
    }
    if (len == 1 && c < 0x20 && c != '\n' && c != '\t') {
      ++i;  // \r of Windows line ends, NULs and terminal escapes
      continue;
    }
    out.append(body, i, len);
    i += len;
  }
  return out;
}

void LoadNews::Start() {
  const std::string host = Host();
  if (!host.empty()) {
    newsUrl_ = "http://" + host + "/brambleton/news.txt";
    imageUrl_ = "http://" + host + "/brambleton/image.jpg";
    changelogUrl_ = "http://" + host + "/brambleton/changelog.txt";
  }
  // The windows start with their offline text: the shipped changelog, or a
  // line that says how to set a news server.
  if (Text* t = ContentText(news ? "Hub UI/News" : "Hub UI/Changelog")) {
    if (news) {
      t->text = LanguageManager::GetText(host.empty() ? "news_no_host" : "news_loading");
    } else {
      std::string log;
      if (Paths::ReadFile(Paths::AssetsDir() + "../CHANGELOG.md", log, kMaxTextBytes))
        t->text = CleanText(log);
      else
        t->text = LanguageManager::GetText("news_no_changelog");
    }
  }
}

GameObject* LoadNews::Window() const { return FindInScene(*this, news ? "Hub UI/News" : "Hub UI/Changelog"); }

Text* LoadNews::ContentText(const char* window) const {
  GameObject* go = FindInScene(*this, std::string(window) + "/Viewport/Content/Text");
  return go ? go->GetComponent<Text>() : nullptr;
}

void LoadNews::OnTriggerEnter(Collider* other) {
  if (!other->CompareTag("Player")) return;
  playerIn_ = true;
  if (transform()->childCount() == 0) return;
  GameObject* prompt = transform()->GetChild(0)->gameObject();
  prompt->SetActive(true);
  if (auto* label = prompt->GetComponentInChildren<TextMesh>())
    label->text = KeyRebinder::Prompted("Attack", LanguageManager::GetText("sign_help"));
}

void LoadNews::OnTriggerExit(Collider* other) {
  if (!other->CompareTag("Player")) return;
  playerIn_ = false;
  if (transform()->childCount() > 0) transform()->GetChild(0)->gameObject()->SetActive(false);
}

void LoadNews::Update() {
  if (!playerIn_ || !TouchButton::attack) return;
  TouchButton::attack = false;  // the press opened the board; the bear does not swing too
  if (GameObject* ui = FindInScene(*this, "GameManager/Canvas/Player UI")) ui->SetActive(false);
  windowOpened_ = true;
  GameObject* window = Window();
  if (window) window->SetActive(true);
  const char* exitPath = news ? "Hub UI/News/Exit" : "Hub UI/Changelog/Exit";
  if (GameObject* exit = FindInScene(*this, exitPath))
    if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(exit);
  if (news) {
    StartRoutine(LoadText());
    StartRoutine(LoadImage());
  } else {
    StartRoutine(LoadChangelog());
  }
}

void LoadNews::CloseNews() {
  if (GameObject* window = Window()) window->SetActive(false);
  if (GameObject* ui = FindInScene(*this, "GameManager/Canvas/Player UI")) ui->SetActive(true);
  windowOpened_ = false;
  ++generation_;
  // Their guards release the requests: an answer for a closed window is dropped.
  StopAllRoutines();
}

Routine LoadNews::LoadText() { return Fetch(newsUrl_, false, false); }
Routine LoadNews::LoadImage() { return Fetch(imageUrl_, true, false); }
Routine LoadNews::LoadChangelog() { return Fetch(changelogUrl_, false, true); }

Routine LoadNews::Fetch(std::string url, bool picture, bool changelog) {
  const int generation = generation_;
  Text* text = ContentText(changelog ? "Hub UI/Changelog" : "Hub UI/News");
  // With no server the window keeps its offline text, which says so.
  if (url.empty()) co_return;
  WebResponse r;
  {
    auto pending = std::make_shared<Pending>();
    RequestGuard guard;
    guard.id = Web::Get(url, [pending](const WebResponse& answer) {
      pending->response = answer;
      pending->done = true;
    }, Limits(picture ? kMaxPictureBytes : kMaxTextBytes));
    co_await Until([pending] { return pending->done; });
    guard.id = 0;  // delivered: nothing to release
    r = std::move(pending->response);
  }
  if (!windowOpened_ || generation != generation_) co_return;
  if (picture) {
    // A failed picture leaves the default one.
    if (!r.ok) co_return;
    auto texture = std::make_shared<Texture2D>();
    std::string error;
    if (!texture->LoadImage(std::vector<uint8_t>(r.body.begin(), r.body.end()), &error)) {
      Log::Warn("news: the picture from ", url, " cannot be read: ", error);
      co_return;
    }
    if (GameObject* go = FindInScene(*this, "Hub UI/News/Viewport/Content/Image"))
      if (auto* image = go->GetComponent<RawImage>()) image->texture = texture;
    co_return;
  }
  if (!text) co_return;
  if (r.ok) {
    text->text = CleanText(r.body);
    text->alignment = TextAnchor::UpperLeft;
  } else {
    text->text += "\nERROR : " + CleanText(r.error.empty() ? Cat("HTTP ", r.status) : r.error);
  }
}

}  // namespace bt
