/*
 * Runs a dressing room that also sells random items. When the player enters the trigger, Open
 * freezes the bear on the spot, swaps the player UI for the room's panel and copies the save's
 * coins into a working balance. Update then turns the camera, keeps the panel in front of it and
 * hides scrolled-out models until Exit undoes the swap and writes the save. Clicks on tiles change
 * the equipped list in memory, while the case runs as a routine that rolls a strip of tiles, reads
 * the prize from the tile nearest the marker and settles the coins. Tiles carry their catalogue
 * position as their object name, and that name links the grids, the strip and the prize.
 */
#include "game/meta/StudioManager.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/core/App.h"
#include "engine/core/Fields.h"
#include "engine/core/Mesh.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Report.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Widgets.h"
#include "game/camera/CameraController.h"
#include "game/controls/TouchButton.h"
#include "game/core/GameManager.h"
#include "game/meta/BearCosmetics.h"
#include "game/player/PlayerController.h"
#include "game/save/SaveManager.h"
#include "game/services/GPGSIds.h"
#include "game/services/PlayGamesManager.h"
#include "game/text/LanguageManager.h"

namespace bt {

BT_REGISTER(StudioManager, Behaviour) {
  t.Needs("GameManager/Canvas/Player UI");
  t.Field("moneyDisplay", &StudioManager::moneyDisplay);
  t.Field("rarityColors", &StudioManager::rarityColors);
  t.Field("head", &StudioManager::head);
  t.Field("body", &StudioManager::body);
  t.Field("vorire", &StudioManager::vorire);
  t.Field("studioUI", &StudioManager::studioUI);
  t.Field("studioUICamera", &StudioManager::studioUICamera);
  t.Field("tickSound", &StudioManager::tickSound);
  t.Field("prizeSound", &StudioManager::prizeSound);
  t.Field("orbitDistance", &StudioManager::orbitDistance).Range(1, 10);
  t.Field("previewItemScale", &StudioManager::previewItemScale).Range(0.05f, 5);
  t.Action("Exit", &StudioManager::Exit);
  t.Action("OpenCase", &StudioManager::OpenCase);
  t.Action("CloseWinTab", &StudioManager::CloseWinTab);
  t.Action("SwitchTab", [](StudioManager& s, const std::string& a) { s.SwitchTab(ParseActionInt(a, 0)); });
  // A negative position means "wear nothing" to SetCosmetic, the same value the first tile of each
  // grid passes.
  t.Action("SetCosmetic", [](StudioManager& s, const std::string& a) { s.SetCosmetic(ParseActionInt(a, -1)); });
}

// In degrees: x is the turn around the bear and y the tilt, which Update feeds to Euler as (y, x,
// 0). The tilt has to lie within the -60 to 10 that Update clamps to.
const Vector2 StudioManager::kStartAngle{200, -12};

namespace {
using CType = Cosmetic::CosmeticType;

// isRunning is static and outlives any one room, so its reset is registered once at program start
// instead of by an instance.
[[maybe_unused]] const bool kStudioReset = [] {
  StaticReset::Add(&StudioManager::ResetStatics);
  return true;
}();

// Accepts null so that the result of a failed path lookup can be passed straight in.
void SetActive(Transform* t, bool on) {
  if (t) t->gameObject()->SetActive(on);
}

RectTransform* Rect(Transform* t) { return t ? t->gameObject()->GetComponent<RectTransform>() : nullptr; }

Button* ButtonOf(Transform* t) { return t ? t->gameObject()->GetComponent<Button>() : nullptr; }

// What a save says it owns: a flag beyond the list (or a number outside the
// catalogue) is simply not owned; the list itself is never rewritten here.
bool Owns(const SaveGame& g, int unlockId) {
  // Id 0 is refused because it is what an equipped slot stores when nothing is worn.
  return unlockId > 0 && unlockId < (int)g.unlockCosmetics.size() && g.unlockCosmetics[(size_t)unlockId];
}

// Takes a position in the catalogue list, which is a different number from the item's unlockId
// that saves hold. Out of range, including -1, gives null.
const Cosmetic* Entry(int position) {
  const auto& list = CosmeticsManager::cosmeticList;
  return position >= 0 && position < (int)list.size() ? &list[(size_t)position] : nullptr;
}

void ShowMesh(Transform* t, const std::shared_ptr<Mesh>& mesh, const std::shared_ptr<Material>& material) {
  if (!t) return;
  auto* mr = t->gameObject()->GetComponent<MeshRenderer>();
  if (!mr) return;
  mr->mesh = mesh;
  // Without a material the renderer keeps the one it had, while the mesh is replaced even by null.
  if (material) mr->SetSharedMaterial(material);
}

std::string Coins(int n) { return Cat("x", n); }

const Color kTabOn = Color::FromHex(0xFF9F1C);
const Color kTabOff = Color::FromHex(0xFFF6E5);

// The prize texts name the item and the coins where each language puts them.
std::string Fill(std::string text, const std::string& item, int coins) {
  auto put = [&](const std::string& mark, const std::string& value) {
    // The search resumes behind the inserted value, so a value that contains its own mark cannot
    // loop forever.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
      text.replace(at, mark.size(), value);
  };
  put("{item}", item);
  put("{coins}", std::to_string(coins));
  return text;
}
}  // namespace

// Coins returned for a duplicate. CaseOpening adds them before it takes the case price, so the
// player's net cost is the price less this amount.
int StudioManager::PayBack(Cosmetic::Rarity rarity) {
  switch (rarity) {
    case Cosmetic::Rarity::Common: return 25;
    case Cosmetic::Rarity::Rare: return 100;
    case Cosmetic::Rarity::Epic: return 250;
    case Cosmetic::Rarity::Premium: return 250;  // never drawn; paid as the best drawn rarity
  }
  return 0;
}

// The target lies below zero so that the speed really crosses zero; easing towards 0 would only
// approach it and CaseOpening's loop would not end. From 2.5 with a step of 0.1 s the factor is
// 0.08 and the result 2.292. At ordinary frame rates a roll lasts a little over four seconds.
float StudioManager::NextInertia(float inertia, float dt) { return Mathf::Lerp(inertia, -0.1f, dt * 0.8f); }

void StudioManager::ResetStatics() { isRunning = false; }

// An empty path gives the panel's root. Callers must expect null, since both the panel and the
// path may be absent.
Transform* StudioManager::UI(const std::string& path) const {
  if (!studioUI) return nullptr;
  return path.empty() ? studioUI->transform() : studioUI->transform()->Find(path);
}

// A grid's place under the viewport equals the numeric value of its cosmetic type, so reordering
// the viewport's children or the enum breaks the match.
Transform* StudioManager::Grid(int tab) const {
  Transform* viewport = UI("Main/Panel/Viewport");
  return viewport && tab >= 0 && tab < viewport->childCount() ? viewport->GetChild(tab) : nullptr;
}

void StudioManager::FindObjects() {
  if (found_) return;
  // Set before the search, so a failed search is neither repeated nor logged again. References
  // already set in the scene are kept.
  found_ = true;
  Scene* s = gameObject()->scene();
  auto find = [&](const char* name) -> GameObject* {
    // The room's own hierarchy comes first, so an object of the same name elsewhere in the scene
    // is used only as a fallback.
    if (Transform* t = transform()->root()->Find(name)) return t->gameObject();
    return s ? s->Find(name) : nullptr;
  };
  if (!studioUICamera) studioUICamera = find("Studio UI Camera");
  if (!studioUI) {
    Transform* ui = studioUICamera ? studioUICamera->transform()->Find("Studio UI") : nullptr;
    studioUI = ui ? ui->gameObject() : find("Studio UI");
  }
  if (!studioUI) Log::Warn(DebugName(), ": no \"Studio UI\"; the dressing room cannot open");
}

void StudioManager::Start() {
  CosmeticsManager::Init();
  FindObjects();
  if (studioUI) studioUI->SetActive(false);
  if (studioUICamera) studioUICamera->SetActive(false);
}

void StudioManager::OnDestroy() {
  // The flag is shared by all rooms, so only the one that opened may clear it; another room being
  // destroyed must not end a visit in progress.
  if (isRunning && opened_) isRunning = false;
}

void StudioManager::OnTriggerEnter(Collider* other) {
  if (!other || !other->CompareTag("Player") || isRunning) return;
  Open();
}

void StudioManager::Open() {
  FindObjects();
  // Leaving here, before anything is hidden or moved, keeps the player in control when there is no
  // panel to exit from.
  if (!studioUI) return;
  Scene* s = gameObject()->scene();
  // The bear stands on the turntable facing out of the tent.
  if (PlayerController* p = PlayerController::Of(this)) {
    const Vector3 at = transform()->position();
    const Quaternion rot = transform()->rotation() * Quaternion::Euler(0, 180, 0);
    // The physics body and the transform are both moved and the speeds cleared, so that neither
    // pulls the bear away from the turntable afterwards.
    if (p->body) {
      p->body->SetPosition(at);
      p->body->SetRotation(rot);
      p->body->SetVelocity(Vector3::zero());
    }
    p->transform()->SetPositionAndRotation(at, rot);
    p->StopVelocity();
  }
  if (GameObject* ui = s ? s->Find("GameManager/Canvas/Player UI") : nullptr) ui->SetActive(false);

  if (CameraController* cam = CameraController::main()) cam->mode = CameraController::CameraMode::Wait;
  cameraAngle_ = kStartAngle;
  TouchButton::cameraDrag = Vector2();  // a drag the hidden controls left behind
  if (studioUICamera) studioUICamera->SetActive(true);
  studioUI->SetActive(true);

  // A working copy for the visit. The case changes this number and writes it back to the save once
  // the prize is settled.
  money_ = SaveManager::GetCurrentSave().coins;
  ShowMoney();
  // The grids must be filled before SwitchTab shows one. The tab chosen on the last visit is kept,
  // since currentTab_ is not reset here.
  InitUI();
  SwitchTab(currentTab_);
  SetCaseButton();
  if (Transform* exit = UI("Main/Exit"))
    if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(exit->gameObject());
  isRunning = true;
  opened_ = true;
  // Places the panel at once, so it does not wait for the next Update to stand in front of the
  // camera.
  PlaceRig();
  Report::SetBool("shop_open", true);
}

void StudioManager::Exit() {
  if (!isRunning) return;
  Scene* s = gameObject()->scene();
  if (GameObject* ui = s ? s->Find("GameManager/Canvas/Player UI") : nullptr) ui->SetActive(true);
  if (CameraController* cam = CameraController::main()) cam->mode = CameraController::CameraMode::Free;
  if (studioUI) studioUI->SetActive(false);
  if (studioUICamera) studioUICamera->SetActive(false);
  // From here on Update does nothing and the trigger can open a room again.
  isRunning = false;
  opened_ = false;
  Report::SetBool("shop_open", false);

  // SetCosmetic changes the equipped list only in memory, so this write is what puts the chosen
  // clothes on disk.
  SaveManager::SaveFileToDisk();
  // Every slot holds an item of the catalogue: a number the game cannot
  // read shows the bear's own look, so it does not count as dressed.
  const SaveGame& g = SaveManager::GetCurrentSave();
  // The size test comes first because a shorter list cannot be indexed up to the fourth slot, and
  // it counts as not fully dressed.
  bool dressed = g.equipedCosmetics.size() >= 4;
  for (size_t i = 0; dressed && i < 4; ++i) dressed = CosmeticsManager::GetFromUnlockId(g.equipedCosmetics[i]) >= 0;
  if (dressed) PlayGamesManager::UnlockAchievement(GPGSIds::achievement_a_taste_for_fashion);
}

// ---- every frame ----

Vector2 StudioManager::DragInput() {
  // The drag of this frame; with the player UI hidden its own controls no
  // longer end the frame's drag, so the room takes it up here.
  const Vector2 drag = TouchButton::cameraDrag;
  // Taken and cleared in one go, otherwise the same drag would turn the camera again on the next
  // frame.
  TouchButton::cameraDrag = Vector2();
  if (drag.x != 0 || drag.y != 0) return drag;
  // The on-screen drag area is hidden with the player UI, so the room reads
  // the pad's right stick and a drag that starts off the panel itself.
  const float h = Mathf::Clamp(Input::GetAxisRaw("RHorizontal"), -1.0f, 1.0f);
  const float v = Mathf::Clamp(Input::GetAxisRaw("RVertical"), -1.0f, 1.0f);
  // Full deflection turns 150 degrees a second, which is 3 degrees in a frame of 0.02 s.
  // Non-finite readings are dropped because, once added to cameraAngle_, they would stay there
  // until the room is opened again.
  if (std::isfinite(h) && std::isfinite(v) && (h != 0 || v != 0)) return {h * 150.0f * Time::deltaTime, v * 150.0f * Time::deltaTime};
  EventSystem* es = EventSystem::current();
  Vector2 delta;
  bool held = false, began = false;
  if (Input::touchCount() > 0) {
    const Touch t = Input::GetTouch(0);
    held = true;
    began = t.phase == TouchPhase::Began;
    delta = t.deltaPosition;
  } else if (Input::GetMouseButton(0)) {
    held = true;
    began = Input::GetMouseButtonDown(0);
    delta = Input::mouseDelta();
  }
  if (!held) {
    pointerDragging_ = false;
    return {};
  }
  // Where the press began decides for the whole drag: one that started on the panel does not turn
  // the camera even after sliding off it. Without an event system every press counts as off the
  // panel.
  if (began) pointerDragging_ = !(es && es->IsPointerOverGameObject());
  if (!pointerDragging_ || Screen::width <= 0 || Screen::height <= 0) return {};
  if (!std::isfinite(delta.x) || !std::isfinite(delta.y)) return {};
  // A swipe across the full width is one whole turn, so 64 pixels on a 1280 wide screen give 18
  // degrees. The vertical part is limited per frame: 72 pixels of 720 would be 14 degrees and
  // become 10.
  return {delta.x / Screen::width * 360.0f, Mathf::Clamp(delta.y / Screen::height * 140.0f, -10.0f, 10.0f)};
}

void StudioManager::Update() {
  if (!isRunning) return;
  // Back (Escape, the pad's east button) closes the prize, or leaves.
  if (Input::GetButtonDown("Cancel")) {
    Input::UsePress("Cancel");
    // While the strip is still rolling neither branch applies, so Back does nothing then.
    // caseRunning_ stays set while the prize is shown, which is why the prize has to be tested
    // first.
    if (WinShownNow()) CloseWinTab();
    else if (!caseRunning_) Exit();
    // Exit may just have handed the camera back, so it must not be moved any more in this frame.
    if (!isRunning) return;
  }
  const Vector2 drag = DragInput();
  if (drag.x != 0 || drag.y != 0) {
    cameraAngle_ += drag;
    // Limits the stored angle itself, so dragging on past the end builds up nothing that has to be
    // dragged back.
    cameraAngle_.y = Mathf::Clamp(cameraAngle_.y, -60.0f, 10.0f);
  }
  if (Camera* cam = Camera::main()) {
    const Vector3 centre = transform()->position();
    // The angles are taken from the room's own facing, so the room may stand
    // turned any way in the hub and the camera still starts before the bear.
    const Quaternion room = Quaternion::Euler(0, transform()->eulerAngles().y, 0);
    const Quaternion orbit = room * Quaternion::Euler(cameraAngle_.y, cameraAngle_.x, 0);
    const Vector3 target = centre + orbit * Vector3::forward() * orbitDistance;
    Transform* t = cam->transform();
    // Covers a share of the remaining way each frame, about 7 percent at 60 frames a second. The
    // clamp stops a frame longer than a quarter second from overshooting the target.
    t->SetPosition(Vector3::Lerp(t->position(), target, Mathf::Clamp01(Time::deltaTime * 4)));
    t->LookAt(centre);
  }
  // Has to follow the camera's move, or the panel would trail one frame behind the view.
  PlaceRig();
  ClipGridModels();
}

// The panel hangs in front of the main camera, filling its view.
void StudioManager::PlaceRig() {
  Camera* cam = Camera::main();
  if (!cam || !studioUICamera || !studioUI) return;
  studioUICamera->transform()->SetPositionAndRotation(cam->transform()->position(), cam->transform()->rotation());
  Transform* canvas = studioUI->transform();
  RectTransform* rt = Rect(canvas);
  // Keeps the panel beyond the near plane, where it would otherwise be cut away.
  const float distance = std::max(cam->nearClipPlane * 1.5f, canvas->localPosition().z);
  // The height of the view at that distance. With a 60 degree field and a distance of 1 it is
  // about 1.155, so one canvas unit becomes about 0.0016 world units.
  const float height = 2 * distance * std::tan(cam->fieldOfView * 0.5f * kDeg2Rad);
  const float units = 720.0f;  // canvas units from the bottom of the view to its top
  const float scale = height / units;
  canvas->SetLocalScale(Vector3(scale, scale, scale));
  // The height stays at 720 units and the width follows the screen: a 16:9 view is 1280 units
  // wide. Views narrower than 1:2 still get 360 units.
  if (rt) rt->SetSizeDelta(Vector2(units * std::max(0.5f, cam->aspect()), units));
}

// A tile scrolled out of its grid's view hides its models (a mask clips the
// flat parts of the panel only).
void StudioManager::ClipGridModels() {
  RectTransform* view = Rect(UI("Main/Panel/Viewport"));
  Transform* grid = Grid(currentTab_);
  // Before the first layout there are no rectangles to compare, so the models stay as they are.
  if (!view || !grid || !view->laidOut()) return;
  const UIRect box = view->drawRect();
  for (int i = 0; i < grid->childCount(); ++i) {
    Transform* tile = grid->GetChild(i);
    RectTransform* rt = Rect(tile);
    if (!rt || !rt->laidOut()) continue;
    const UIRect r = rt->drawRect();
    const float slack = r.height * 0.08f;  // a tile's rounded edge may touch the border
    // The whole tile has to fit: one that is cut by the border beyond the slack loses its models
    // at once.
    const bool inside = r.x >= box.x - slack && r.y >= box.y - slack && r.x + r.width <= box.x + box.width + slack &&
                        r.y + r.height <= box.y + box.height + slack;
    // Children 0 and 1 are the model and the item. Only their renderers are switched, so the
    // active states chosen by SetItemDisplay survive scrolling.
    for (int c = 0; c < 2 && c < tile->childCount(); ++c)
      if (auto* mr = tile->GetChild(c)->gameObject()->GetComponent<MeshRenderer>()) mr->SetEnabled(inside);
  }
}

bool StudioManager::WinShownNow() const {
  Transform* win = UI("Case Opening/Win");
  // The hierarchy is checked because the prize page can be active itself while its parent page is
  // hidden.
  return win && win->gameObject()->activeInHierarchy();
}

void StudioManager::ShowMoney() {
  if (moneyDisplay) moneyDisplay->text = Coins(money_);
}

void StudioManager::SetCaseButton() {
  // For whole coins this means at least the full price; OpenCase applies the same limit.
  if (Button* b = ButtonOf(UI("Main/Open Case"))) b->interactable = money_ > kCasePrice - 1;
}

// ---- the grids ----

void StudioManager::InitUI() {
  if (initUI_) return;
  FindObjects();
  if (!studioUI) return;
  // Set only once the panel exists, so an earlier call without it can be repeated. A second full
  // run would add every tile twice.
  initUI_ = true;
  CosmeticsManager::Init();
  const SaveGame& save = SaveManager::GetCurrentSave();
  const auto& list = CosmeticsManager::cosmeticList;
  for (int tab = 0; tab < 4; ++tab) {
    Transform* grid = Grid(tab);
    if (!grid || grid->childCount() == 0) {
      Log::Warn(DebugName(), ": no grid ", tab, " with a \"nothing\" tile under \"Main/Panel/Viewport\"");
      continue;
    }
    Transform* nothing = grid->GetChild(0);
    // Place 0 belongs to the "nothing" tile, so the copies start at 1.
    int slot = 1;
    for (int p = 0; p < (int)list.size(); ++p) {
      if ((int)list[(size_t)p].type != tab) continue;
      GameObject* copy = Instantiate(nothing->gameObject(), grid);
      // The name is data: MarkWorn compares it and CaseOpening finds the prize's tile by it, so it
      // must stay the plain catalogue position.
      copy->SetName(std::to_string(p));
      // Three columns centred on x = 0, with rows going down. Slot 4 is column 1 of row 1: x is 0
      // and y is one grid step plus 60 below the top.
      if (RectTransform* rt = Rect(copy->transform()))
        rt->SetAnchoredPosition(Vector2((slot % 3) * kGridStep - kGridStep, (slot / 3) * -kGridStep - 60));
      SetItemDisplay(copy->transform(), p);
      if (Button* b = ButtonOf(copy->transform())) {
        // The copy brings the template's click actions along. Without them a locked tile does
        // nothing until Unlock gives it its own.
        b->onClick.calls.clear();
        b->onClick.RemoveAllListeners();
      }
      if (Owns(save, list[(size_t)p].unlockId)) Unlock(copy->transform(), p);
      ++slot;
    }
    // The grid grows with its rows so the viewport can scroll through it.
    if (RectTransform* rt = Rect(grid)) {
      // Rounds up. Here slot equals the number of tiles, the "nothing" tile included, so 7 tiles
      // need (7 + 2) / 3 = 3 rows.
      const int rows = (slot + 2) / 3;
      rt->SetSizeDelta(Vector2(rt->sizeDelta().x, rows * kGridStep + 20));
    }
    // Done after the copying, because a copy takes over the active state and locked tiles must
    // keep child 2 showing.
    if (nothing->childCount() > 2) {
      SetActive(nothing->GetChild(1), false);
      SetActive(nothing->GetChild(2), false);
    }
    if (Button* b = ButtonOf(nothing)) b->onClick.AddListener(this, [this] { SetCosmetic(-1); });
    MarkWorn(tab);
  }

  Transform* strip = UI("Case Opening/Items");
  if (strip && strip->childCount() > 0) {
    GameObject* tile = strip->GetChild(0)->gameObject();
    // One fewer than the strip's size, as the template itself is the first tile.
    for (int k = 0; k < kStripTiles - 1; ++k) {
      GameObject* copy = Instantiate(tile, strip);
      if (RectTransform* rt = Rect(copy->transform())) rt->SetAnchoredPosition(Vector2(120 + kTileStep * k, 0));
      // A short catalogue repeats its last item. An empty one gives -1, which SetItemDisplay
      // ignores. CaseOpening redraws, moves and names these tiles before each roll.
      SetItemDisplay(copy->transform(), std::min(k + 1, (int)list.size() - 1));
    }
  } else {
    Log::Warn(DebugName(), ": no tile template under \"Case Opening/Items\"");
  }
  SetActive(UI("Case Opening"), false);
}

void StudioManager::Unlock(Transform* tile, int position) {
  if (!tile) return;
  if (tile->childCount() > 2) SetActive(tile->GetChild(2), false);
  if (Button* b = ButtonOf(tile)) {
    // Clearing first keeps a single listener however often this runs, as it does again for a tile
    // whose item is won twice.
    b->onClick.RemoveAllListeners();
    b->onClick.AddListener(this, [this, position] { SetCosmetic(position); });
    b->interactable = true;
  }
}

void StudioManager::SetItemDisplay(Transform* itemHolder, int cosmetic) {
  const Cosmetic* e = Entry(cosmetic);
  if (!itemHolder || !e) return;
  // A rarity without a colour in the scene's list leaves the tile's colour unchanged.
  if (auto* img = itemHolder->gameObject()->GetComponent<Image>())
    if ((size_t)e->rarity < rarityColors.size()) img->color = rarityColors[(size_t)e->rarity];
  if (itemHolder->childCount() < 2) return;
  Transform* model = itemHolder->GetChild(0);
  Transform* item = itemHolder->GetChild(1);
  RectTransform* rt = Rect(itemHolder);
  const float width = rt ? rt->sizeDelta().x : kGridStep;
  // Turn and scale are set afresh on each call because strip tiles are reused for other types; a
  // tile that last showed a Vorire item would otherwise keep its triple size.
  model->SetLocalEulerAngles(Vector3(10, -160, 2));
  model->SetLocalScale(Vector3(width, width, width));
  model->gameObject()->SetActive(!e->hideBody);
  const auto& fur = CosmeticsManager::defaultSkin;
  switch (e->type) {
    case CType::Hat:
      ShowMesh(model, head, fur);
      SetActive(item, e->model != nullptr);
      ShowMesh(item, e->model, e->isPlayerMaterial ? fur : e->material);
      break;
    case CType::Body:
      ShowMesh(model, body, fur);
      SetActive(item, e->model != nullptr);
      ShowMesh(item, e->model, e->isPlayerMaterial ? fur : e->material);
      break;
    case CType::Skin:
      SetActive(item, false);
      ShowMesh(model, head, e->material);
      break;
    // Uses its own mesh in place of a bear part, turned half a circle from the others (20 instead
    // of -160 degrees) and three times as large.
    case CType::Vorire:
      SetActive(item, false);
      model->SetLocalEulerAngles(Vector3(10, 20, 2));
      ShowMesh(model, vorire, e->material);
      model->SetLocalScale(Vector3(width * 3, width * 3, width * 3));
      break;
  }
  // The item follows the model's turn, as it sits on the bear.
  if (e->type == CType::Hat || e->type == CType::Body) {
    item->SetLocalEulerAngles(model->localEulerAngles());
    // The item's scale grows with the tile's width, so previewItemScale is a share of that width
    // and not an absolute size.
    const float k = previewItemScale * width;
    item->SetLocalScale(Vector3(k, k, k));
  }
}

// ---- equipping and tabs ----

void StudioManager::SetCosmetic(int id) {
  const Cosmetic* e = id < 0 ? nullptr : Entry(id);
  // A position beyond the catalogue is ignored, whereas a negative one goes on and empties the
  // slot.
  if (id >= 0 && !e) return;
  const int unlock = e ? e->unlockId : 0;
  SaveGame& g = SaveManager::GetCurrentSave();
  if (e && (int)e->type != currentTab_) return;  // a tile of another tab: not this slot's item
  if (currentTab_ < 0 || currentTab_ >= (int)g.equipedCosmetics.size()) return;
  // The slot keeps the unlockId and not the position. For an item at position 5 with unlockId 12
  // the save holds 12, and MarkWorn turns it back into 5.
  g.equipedCosmetics[(size_t)currentTab_] = unlock;
  if (PlayerController* p = PlayerController::Of(this))
    if (auto* look = p->GetComponent<BearCosmetics>()) look->DisplayCosmetic(unlock, (CType)currentTab_);
  MarkWorn(currentTab_);
}

// The tile of what the bear wears in a tab shows its tick; a number the
// catalogue does not have is the bear's own look, the "nothing" tile.
void StudioManager::MarkWorn(int tab) {
  Transform* grid = Grid(tab);
  const SaveGame& g = SaveManager::GetCurrentSave();
  if (!grid || tab < 0 || tab >= (int)g.equipedCosmetics.size()) return;
  const int worn = CosmeticsManager::GetFromUnlockId(g.equipedCosmetics[(size_t)tab]);
  for (int i = 0; i < grid->childCount(); ++i) {
    Transform* tile = grid->GetChild(i);
    // The first tile goes by its place and the others by their name, so exactly one rule applies
    // to each.
    const bool on = i == 0 ? worn < 0 : tile->gameObject()->name() == std::to_string(worn);
    if (Transform* tick = tile->Find("Worn")) tick->gameObject()->SetActive(on);
  }
}

void StudioManager::SwitchTab(int tab) {
  if (tab < 0 || tab > 3) return;
  currentTab_ = tab;
  Transform* selectors = UI("Main/Panel/Tab Selection");
  // The scroll view moves the grid shown, from its top.
  if (Transform* view = UI("Main/Panel/Viewport"))
    if (auto* scroll = view->gameObject()->GetComponent<ScrollRect>())
      if (RectTransform* grid = Rect(Grid(tab))) {
        // The scroll view has to be pointed at the new grid, and the speed left from the old one
        // cleared, or the new grid would glide away from its top.
        scroll->content = grid;
        scroll->velocity = Vector2();
        grid->SetAnchoredPosition(Vector2(grid->anchoredPosition().x, 0));
      }
  for (int i = 0; i < 4; ++i) {
    SetActive(Grid(i), i == tab);
    if (selectors && i < selectors->childCount())
      if (RectTransform* rt = Rect(selectors->GetChild(i)))
        rt->SetAnchoredPosition(Vector2(rt->anchoredPosition().x, i == tab ? 0 : 10));
    if (selectors && i < selectors->childCount())
      if (auto* img = selectors->GetChild(i)->gameObject()->GetComponent<Image>()) img->color = i == tab ? kTabOn : kTabOff;
  }
}

// ---- the case ----

void StudioManager::OpenCase() {
  // Nothing is charged yet: the price is taken when the prize is known. caseRunning_ keeps a
  // second press from starting another roll meanwhile.
  if (!isRunning || caseRunning_ || money_ <= kCasePrice - 1) return;
  SetActive(UI("Main"), false);
  SetActive(UI("Case Opening"), true);
  SetActive(UI("Case Opening/Items"), true);
  caseRunning_ = true;
  lastTravel_ = 0;
  StartRoutine(CaseOpening());
}

Routine StudioManager::CaseOpening() {
  Transform* strip = UI("Case Opening/Items");
  const int tiles = strip ? std::min(strip->childCount(), kStripTiles) : 0;
  for (int i = 0; i < tiles; ++i) {
    Transform* tile = strip->GetChild(i);
    const int p = CosmeticsManager::GetRandomID();
    if (RectTransform* rt = Rect(tile)) rt->SetAnchoredPosition(Vector2(-100 + kTileStep * i, 0));
    SetItemDisplay(tile, p);
    // Drawing and name must change together, since the prize is later read from the name and not
    // from the picture.
    tile->gameObject()->SetName(std::to_string(p));
  }
  // A start value between 2.5 and 3. At 2.5 the strip begins at 2.5 * 1280 = 3200 units a second.
  float inertia = Random::Range(250, 300) / 100.0f;
  float travel = 0;
  while (inertia > 0) {
    const float move = Time::deltaTime * inertia * 1280;
    travel += move;
    for (int i = 0; i < tiles; ++i) {
      Transform* tile = strip->GetChild(i);
      RectTransform* rt = Rect(tile);
      if (!rt) continue;
      Vector2 at = rt->anchoredPosition();
      const float before = at.x;
      at.x += move;
      if (at.x > 1440) {
        const int p = CosmeticsManager::GetRandomID();
        // Subtracting the strip's length, instead of setting a fixed place, keeps the overshoot
        // and with it the even gaps between tiles.
        at.x -= kStripLength;
        SetItemDisplay(tile, p);
        tile->gameObject()->SetName(std::to_string(p));
      }
      rt->SetAnchoredPosition(at);
      // A click as each tile crosses the marker: the clicks slow with the strip.
      if (before < kMarkerX && at.x >= kMarkerX && tickSound)
        if (GameManager* gm = GameManager::Of(this)) gm->Create2DSound(tickSound, 0.95f, 1.1f, 0.6f);
    }
    inertia = NextInertia(inertia, Time::deltaTime);
    // Gives control back after each step, so the strip moves once a frame.
    co_await EndOfFrame();
  }
  lastTravel_ = travel;
  co_await Wait(0.5f);

  int prize = -1;
  // Larger than the distances expected on the strip, so the first usable tile replaces it. With no
  // tiles the prize stays -1 and the case ends without payment.
  float best = 2000;
  for (int i = 0; i < tiles; ++i) {
    RectTransform* rt = Rect(strip->GetChild(i));
    if (!rt) continue;
    const float d = std::fabs(rt->anchoredPosition().x - kMarkerX);
    if (d < best) {
      best = d;
      prize = ParseActionInt(strip->GetChild(i)->gameObject()->name(), -1);
    }
  }
  const Cosmetic* e = Entry(prize);
  if (!e) {
    // Only a catalogue that emptied under the strip ends here: no charge.
    Log::Warn(DebugName(), ": the case stopped on no item; nothing charged");
    caseRunning_ = false;
    CloseWinTab();
    co_return;
  }
  // No wait follows from here on, so prize, payment and save happen in one step. Once Back can see
  // the prize page, everything has been settled.
  lastPrize_ = prize;
  // The strip's models stand in front of the panel: the prize alone shows.
  SetActive(UI("Case Opening/Items"), false);
  SetActive(UI("Case Opening/Win"), true);
  SetItemDisplay(UI("Case Opening/Win/Item"), prize);

  SaveGame& g = SaveManager::GetCurrentSave();
  std::string text;
  if (Owns(g, e->unlockId)) {
    const int back = PayBack(e->rarity);
    text = Fill(LanguageManager::GetText("shop_duplicate"), e->name, back);
    money_ += back;
  } else {
    text = Fill(LanguageManager::GetText("shop_new_item"), e->name, 0);
    // An older, shorter list is grown to fit: for unlockId 30 it becomes 31 entries, the new ones
    // not owned.
    if (e->unlockId >= (int)g.unlockCosmetics.size()) g.unlockCosmetics.resize((size_t)e->unlockId + 1, false);
    g.unlockCosmetics[(size_t)e->unlockId] = true;
  }
  if (Transform* label = UI("Case Opening/Win/Text"))
    if (auto* t = label->gameObject()->GetComponent<Text>()) t->text = text;
  // The rarity's name on its colour, under the prize.
  if (Transform* badge = UI("Case Opening/Win/Rarity")) {
    static const char* kRarityKeys[4] = {"shop_rarity_common", "shop_rarity_rare", "shop_rarity_epic", "shop_rarity_premium"};
    if (auto* img = badge->gameObject()->GetComponent<Image>())
      if ((size_t)e->rarity < rarityColors.size()) img->color = rarityColors[(size_t)e->rarity];
    if (Transform* name = badge->Find("Text"))
      if (auto* t = name->gameObject()->GetComponent<Text>()) t->text = LanguageManager::GetText(kRarityKeys[(int)e->rarity & 3]);
  }

  // Comes after any refund. A Rare duplicate has already added 100 at this point, and then the
  // full price is taken.
  money_ -= kCasePrice;
  g.coins = money_;
  ShowMoney();
  // The player UI is still hidden, but its coin text must be right when Exit shows it again.
  if (Scene* s = gameObject()->scene())
    if (GameObject* coins = s->Find("GameManager/Canvas/Player UI/Coins UI/Text"))
      if (auto* t = coins->GetComponent<Text>()) t->text = Coins(money_);

  if (Transform* grid = Grid((int)e->type))
    if (Transform* tile = grid->Find(std::to_string(prize))) Unlock(tile, prize);

  // Written after both the item and the coins have changed, so the file does not hold one without
  // the other.
  SaveManager::SaveFileToDisk();
  if (prizeSound)
    if (GameManager* gm = GameManager::Of(this)) gm->Create2DSound(prizeSound, 1, 1, 0.9f);
  if (Transform* close = UI("Case Opening/Win/Close"))
    if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(close->gameObject());

  PlayGamesManager::SetAchievementValue(GPGSIds::achievement_wide_choice, g.GetCosmeticCount(), 25);
  if (e->rarity == Cosmetic::Rarity::Epic) PlayGamesManager::UnlockAchievement(GPGSIds::achievement_lucky_day);
  Report::SetInt("shop_prize", e->unlockId);
}

void StudioManager::CloseWinTab() {
  SetActive(UI("Case Opening/Win"), false);
  SetActive(UI("Case Opening"), false);
  SetActive(UI("Main"), true);
  // Lets the next case start. The button is then checked against the new balance, which may no
  // longer cover the price.
  caseRunning_ = false;
  SetCaseButton();
  if (Transform* open = UI("Main/Open Case"))
    if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(open->gameObject());
}

}  // namespace bt
