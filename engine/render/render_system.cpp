/*
 * Draws each frame through an SDL renderer that targets a window or, headless, a surface in
 * memory. The frame is built from back to front: bars, background, sprites with world particles,
 * interface nodes, then the interface pass. Each shape ends up in drawQuad or drawFan as screen
 * corners with texture coordinates. Text and pictures become textures on first use and stay in two
 * caches stamped with the engine's frame count, from which sweeps drop what has gone unused. The
 * constructor throws when a step fails, and Impl's destructor releases whatever existed by then.
 */
#include "engine/render/render_system.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <fmt/format.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "engine/camera2d.h"
#include "engine/effects/particles.h"
#include "engine/render/game_window.h"
#include "engine/scene_object.h"
#include "engine/ui/controls.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"

namespace lumora {

namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kEmojiFontPath = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
// Noto Color Emoji holds one bitmap size; it is scaled to the line.
constexpr int kEmojiStrike = 109;
// A label's picture is dropped after this many frames unused.
constexpr long long kTextIdleFrames = 120;
// So is a loaded picture, after longer: scenes come and go, and keeping every
// picture ever shown would grow with each scene visited.
constexpr long long kImageIdleFrames = 600;

// Channels are clamped to 0..1 before scaling, so brighter values saturate instead of wrapping in
// the eight-bit cast. 0.5 gives lround(127.5) = 128.
SDL_Color toSdl(Color c) {
  auto b = [](float v) { return static_cast<Uint8>(std::lround(clamp01(v) * 255)); };
  return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// Reads the code point at s[i] and moves i past it; i must be below s.size() on entry. The lead
// byte tells how many bytes follow: for E2 82 AC it leaves 2, and the next two bytes add six bits
// each, giving U+20AC. A sequence cut short by the end of the text stops there, so i does not pass
// s.size().
std::uint32_t decodeUtf8(std::string_view s, std::size_t& i) {
  auto c = static_cast<unsigned char>(s[i++]);
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  std::uint32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
  for (; extra > 0 && i < s.size(); --extra)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  return cp;
}

// Sizes are in texture pixels. The caches own the SDL handle; the pointers that text() and image()
// return only borrow it.
struct Texture {
  SDL_Texture* texture = nullptr;
  int w = 0, h = 0;
};

}  // namespace

struct RenderSystem::Impl {
  Engine& engine;
  Options options;
  SDL_Window* window = nullptr;
  SDL_Surface* surface = nullptr;  // headless target
  SDL_Renderer* renderer = nullptr;
  // Record what the constructor started itself, so that the destructor leaves an SDL_ttf that was
  // already running alone.
  bool ownsVideo = false, ownsTtf = false;
  // Where the 16:9 picture sits in the output; the rest are bars.
  PixelRect picture;

  // Keyed by pixel size and boldness. A font that failed to open is kept as null, so that its file
  // is not tried again for that key.
  std::map<std::pair<int, bool>, TTF_Font*> fonts;
  TTF_Font* emojiFont = nullptr;
  // The emoji font gets one attempt, whether it succeeds or not. The main font's error is logged
  // once, although each new size is still tried.
  bool emojiTried = false, fontErrorLogged = false;

  struct TextEntry {
    std::string key;
    Texture tex;
    long long lastFrame = 0;
  };
  // One picture per slot: a label uses its own address, and the commands of the interface pass
  // count up from 2^63.
  std::unordered_map<std::uint64_t, TextEntry> texts;
  // Counts calls of rasterise, not lookups, so a screen whose text stays the same leaves it
  // unchanged.
  std::size_t rasterisations = 0;

  struct ImageEntry {
    Texture tex;  // a failed load keeps a null texture, so that it is logged once
    long long lastFrame = 0;
  };
  std::unordered_map<std::string, ImageEntry> images;

  Impl(Engine& e, const Options& o) : engine(e), options(o) {}
  ~Impl();

  TTF_Font* font(int px, bool bold);
  const Texture* text(std::uint64_t slot, std::string_view content, float size, Color color,
                      bool bold, bool rich, float lineSpacing, TextAlign align, float pxScale);
  Texture rasterise(std::string_view content, float size, Color color, bool bold, bool rich,
                    float lineSpacing, TextAlign align, float pxScale);
  const Texture* image(const std::string& path);

  void drawQuad(const Texture* tex, const Vec2 screen[4], const Vec2 uv[4], SDL_Color color);
  void drawFan(const Texture* tex, const std::vector<Vec2>& screen, const std::vector<Vec2>& uv,
               SDL_Color color);
  void drawSprites();
  void drawSprite(const Sprite& sprite, const Camera2D& cam, Vec2 screen);
  // Each particle as a square of the emitter's size, mapped to the screen by toScreen.
  template <class ToScreen>
  void drawParticles(const ParticleEmitter& emitter, float alpha, ToScreen&& toScreen);
  void drawNode(const UiNode& node, const CanvasView& view);
  void drawImage(const Image& img, const UiNode& node, const CanvasView& view, float alpha);
  void drawLabel(const TextLabel& label, const UiNode& node, const CanvasView& view, float alpha);
  void drawPolyline(const Polyline& line, const UiNode& node, const CanvasView& view, float alpha);
  void drawPass(const InterfacePass& pass);
  void sweepTexts();
  void sweepImages();
};

// Order matters: textures go before the renderer that made them, the renderer before the surface
// or window it draws to, and fonts before SDL_ttf shuts down. The handles are tested because a
// constructor that threw midway leaves the later ones null.
RenderSystem::Impl::~Impl() {
  for (auto& [k, e] : texts)
    if (e.tex.texture) SDL_DestroyTexture(e.tex.texture);
  for (auto& [k, e] : images)
    if (e.tex.texture) SDL_DestroyTexture(e.tex.texture);
  for (auto& [k, f] : fonts)
    if (f) TTF_CloseFont(f);
  if (emojiFont) TTF_CloseFont(emojiFont);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (surface) SDL_FreeSurface(surface);
  if (window) SDL_DestroyWindow(window);
  if (ownsTtf) TTF_Quit();
  if (ownsVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The size is clamped before the lookup, so requests for 400 and 500 pixels share one entry. The
// result may be null, and callers must then do without the text. Fonts stay open until the
// destructor.
TTF_Font* RenderSystem::Impl::font(int px, bool bold) {
  px = std::clamp(px, 1, 400);
  auto key = std::make_pair(px, bold);
  auto it = fonts.find(key);
  if (it != fonts.end()) return it->second;
  TTF_Font* f = TTF_OpenFont(bold ? kBoldFontPath : kFontPath, px);
  if (!f && !fontErrorLogged) {
    fontErrorLogged = true;
    engine.log().error(fmt::format("Text: cannot open the DejaVu font: {}", TTF_GetError()));
  }
  fonts[key] = f;
  return f;
}

// Turns the text into one texture: parses it into runs, renders each run as pieces in the main or
// emoji font, measures the lines, then copies the pieces onto a single surface. The alpha of color
// is left out of the base style, so callers apply it when drawing and a fade needs no new picture.
// The texture is null when nothing has a width.
Texture RenderSystem::Impl::rasterise(std::string_view content, float size, Color color, bool bold,
                                      bool rich, float lineSpacing, TextAlign align,
                                      float pxScale) {
  ++rasterisations;
  TextStyle base{{color.r, color.g, color.b, 1}, bold, size};
  std::vector<TextRun> runs = parseRichText(content, base, rich);
  if (!emojiTried) {
    emojiTried = true;
    emojiFont = TTF_OpenFont(kEmojiFontPath, kEmojiStrike);
  }
  struct Piece {
    SDL_Surface* s;
    int w, h;
  };
  struct Line {
    std::vector<Piece> pieces;
    int w = 0, h = 0;
  };
  std::vector<Line> lines(1);
  // Lines start at the base font's height, so a line without any text, as between two breaks,
  // still takes up room.
  int basePx = std::max(1, static_cast<int>(std::lround(size * pxScale)));
  if (TTF_Font* f = font(basePx, bold)) lines.back().h = TTF_FontHeight(f);
  for (const TextRun& run : runs) {
    if (run.lineBreak) {
      lines.emplace_back();
      if (TTF_Font* f = font(basePx, bold)) lines.back().h = TTF_FontHeight(f);
      continue;
    }
    // Sizes are scaled before the font is chosen, so glyphs are drawn at their final size rather
    // than stretched: 24 at a scale of 1.5 opens the font at 36 pixels.
    int px = std::max(1, static_cast<int>(std::lround(run.size * pxScale)));
    TTF_Font* main = font(px, run.bold);
    if (!main) continue;
    int lineH = TTF_FontHeight(main);
    // Split the run where the main font lacks a glyph that the emoji font has.
    std::size_t i = 0, start = 0;
    bool emoji = false;
    // Renders the bytes from start up to end and appends the result to the current line. start is
    // captured by reference, and the scanning loop moves it on after each call. An empty span does
    // nothing, which covers a run that begins with an emoji.
    auto emit = [&](std::size_t end, bool isEmoji) {
      if (end <= start) return;
      std::string piece(run.text.substr(start, end - start));
      SDL_Surface* s = nullptr;
      if (isEmoji) {
        SDL_Surface* raw =
            TTF_RenderUTF8_Blended(emojiFont, piece.c_str(), SDL_Color{255, 255, 255, 255});
        if (raw) {
          SDL_Surface* conv = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
          SDL_FreeSurface(raw);
          if (conv && conv->h > 0) {
            // Keeps the bitmap's proportions at the line's height: 136 by 128 on a 32 pixel line
            // becomes 136 * 32 / 128 = 34 wide.
            int w = std::max(1, conv->w * lineH / conv->h);
            s = SDL_CreateRGBSurfaceWithFormat(0, w, lineH, 32, SDL_PIXELFORMAT_ARGB8888);
            // Colour and alpha must be copied unchanged. Blending onto the empty surface would
            // multiply the colours by their alpha, and soft edges would turn dark when the
            // finished texture is blended again.
            SDL_SetSurfaceBlendMode(conv, SDL_BLENDMODE_NONE);
            SDL_Rect dst{0, 0, w, lineH};
            if (s) SDL_BlitScaled(conv, nullptr, s, &dst);
          }
          if (conv) SDL_FreeSurface(conv);
        }
      } else {
        s = TTF_RenderUTF8_Blended(main, piece.c_str(), toSdl(run.color));
      }
      if (s) {
        lines.back().pieces.push_back({s, s->w, s->h});
        lines.back().w += s->w;
        lines.back().h = std::max(lines.back().h, s->h);
      }
    };
    while (i < run.text.size()) {
      std::size_t at = i;
      std::uint32_t cp = decodeUtf8(run.text, i);
      // Zero-width joiners and variation selectors stay with the font in use, since a switch at
      // one of them would split an emoji sequence into separate pieces.
      bool joiner = cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F);
      bool wantEmoji = joiner ? emoji
                              : (emojiFont && !TTF_GlyphIsProvided32(main, cp) &&
                                 TTF_GlyphIsProvided32(emojiFont, cp));
      if (wantEmoji != emoji) {
        // at is the offset where this code point begins, and so where the new piece starts. For
        // "Hi" followed by an emoji, emit(2, false) renders the two letters and start becomes 2.
        emit(at, emoji);
        start = at;
        emoji = wantEmoji;
      }
    }
    // No change of font follows the last piece, so it is rendered here.
    emit(run.text.size(), emoji);
  }
  int width = 0, height = 0;
  for (auto& l : lines) {
    // The spacing applies to every line, the first included: a height of 20 at 1.5 becomes 30.
    l.h = static_cast<int>(std::lround(l.h * lineSpacing));
    width = std::max(width, l.w);
    height += l.h;
  }
  Texture out;
  if (width > 0 && height > 0) {
    SDL_Surface* all =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (all) {
      // Transparent to begin with, so the room beside shorter lines shows what lies behind the
      // text.
      SDL_FillRect(all, nullptr, 0);
      int y = 0;
      int h = static_cast<int>(align) % 3;  // 0 left, 1 centre, 2 right
      for (auto& l : lines) {
        // In a picture 200 wide, a line of 120 starts at 0, 40 or 80.
        int x = h == 0 ? 0 : h == 1 ? (width - l.w) / 2 : width - l.w;
        for (auto& p : l.pieces) {
          SDL_SetSurfaceBlendMode(p.s, SDL_BLENDMODE_NONE);
          // Pieces stand on the bottom edge of their line, so runs of different sizes line up
          // there. A piece 30 high in a line of 40 starts 10 below the line's top, which also puts
          // extra spacing above the text.
          SDL_Rect dst{x, y + (l.h - p.h), p.w, p.h};
          SDL_BlitSurface(p.s, nullptr, all, &dst);
          x += p.w;
        }
        y += l.h;
      }
      out.texture = SDL_CreateTextureFromSurface(renderer, all);
      out.w = width;
      out.h = height;
      if (out.texture) SDL_SetTextureBlendMode(out.texture, SDL_BLENDMODE_BLEND);
      SDL_FreeSurface(all);
    }
  }
  // The pieces are still needed up to here, and must be freed even when the combined surface could
  // not be made.
  for (auto& l : lines)
    for (auto& p : l.pieces) SDL_FreeSurface(p.s);
  return out;
}

// Returns the picture held for slot, rasterising again when the key differs or no texture exists.
// Alpha is absent from the key because rasterise ignores it. The cache keeps ownership, and the
// pointer holds until the slot is rasterised again or swept. Null means there is nothing to draw.
const Texture* RenderSystem::Impl::text(std::uint64_t slot, std::string_view content, float size,
                                        Color color, bool bold, bool rich, float lineSpacing,
                                        TextAlign align, float pxScale) {
  if (content.empty()) return nullptr;
  SDL_Color c = toSdl(color);
  std::string key =
      fmt::format("{}\x1f{}\x1f{}{}{}\x1f{}{}\x1f{}\x1f{}\x1f{}", content, size, c.r, c.g, c.b,
                  bold, rich, lineSpacing, static_cast<int>(align) % 3, pxScale);
  // A new slot gets an empty entry here, whose null texture then leads to the first rasterisation.
  TextEntry& e = texts[slot];
  e.lastFrame = engine.time().frameCount;
  if (e.key != key || !e.tex.texture) {
    if (e.tex.texture) SDL_DestroyTexture(e.tex.texture);
    e.tex = rasterise(content, size, color, bold, rich, lineSpacing, align, pxScale);
    e.key = std::move(key);
  }
  return e.tex.texture ? &e.tex : nullptr;
}

// A picture last used in frame 100 stays through frame 220 and goes in frame 221. This is also how
// the text of a destroyed label leaves the cache.
void RenderSystem::Impl::sweepTexts() {
  long long now = engine.time().frameCount;
  for (auto it = texts.begin(); it != texts.end();) {
    if (now - it->second.lastFrame > kTextIdleFrames) {
      if (it->second.tex.texture) SDL_DestroyTexture(it->second.tex.texture);
      it = texts.erase(it);
    } else {
      ++it;
    }
  }
}

// Loads a picture on first use and caches it under the path as given. A relative path is looked up
// below the asset directory when one is set. After a failed load, later calls return null without
// touching the disk again.
const Texture* RenderSystem::Impl::image(const std::string& path) {
  if (path.empty()) return nullptr;
  auto it = images.find(path);
  if (it == images.end()) {
    std::string full =
        path.starts_with('/') || options.assetDir.empty() ? path : options.assetDir + "/" + path;
    Texture t;
    if (SDL_Surface* s = IMG_Load(full.c_str())) {
      t.texture = SDL_CreateTextureFromSurface(renderer, s);
      t.w = s->w;
      t.h = s->h;
      SDL_FreeSurface(s);
      if (t.texture) SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
    }
    if (!t.texture)
      engine.log().error(fmt::format("Image: cannot load '{}': {}", full, IMG_GetError()));
    it = images.emplace(path, ImageEntry{t, 0}).first;
  }
  // Stamped for fresh loads as well as hits, which replaces the 0 stored above before any sweep
  // can read it as an age.
  it->second.lastFrame = engine.time().frameCount;
  return it->second.tex.texture ? &it->second.tex : nullptr;
}

// Entries without a texture are kept, since erasing a failed load would make the next use try and
// log it again.
void RenderSystem::Impl::sweepImages() {
  long long now = engine.time().frameCount;
  [[maybe_unused]] bool dropped = false;
  for (auto it = images.begin(); it != images.end();) {
    if (it->second.tex.texture && now - it->second.lastFrame > kImageIdleFrames) {
      SDL_DestroyTexture(it->second.tex.texture);
      it = images.erase(it);
      dropped = true;
    } else {
      ++it;
    }
  }
#if defined(__GLIBC__)
  // A scene's pictures are megabytes in pieces below glibc's mapping
  // threshold: freed, they stay in the heap between live blocks until
  // given back to the system.
  if (dropped) malloc_trim(0);
#endif
}

// Corners and uv run top left, top right, bottom right, bottom left. A rotated shape, a mirrored
// one or a flipped texture fails the test below and is drawn as two triangles.
void RenderSystem::Impl::drawQuad(const Texture* tex, const Vec2 s[4], const Vec2 uv[4],
                                  SDL_Color color) {
  // Upright rectangles go through the plain copy and fill paths, which the
  // software renderer does as blits instead of triangles: several times faster.
  bool upright = s[0].y == s[1].y && s[2].y == s[3].y && s[0].x == s[3].x && s[1].x == s[2].x &&
                 s[0].x < s[1].x && s[0].y < s[3].y && uv[0].y == uv[1].y && uv[2].y == uv[3].y &&
                 uv[0].x == uv[3].x && uv[1].x == uv[2].x && uv[0].x < uv[1].x && uv[0].y < uv[3].y;
  if (upright) {
    SDL_FRect dst{s[0].x, s[0].y, s[1].x - s[0].x, s[3].y - s[0].y};
    if (!tex) {
      // An opaque fill needs no blending, which is the slow part of a fill.
      SDL_SetRenderDrawBlendMode(renderer,
                                 color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(renderer, color.r, color.g, color.b, color.a);
      SDL_RenderFillRectF(renderer, &dst);
      SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
      return;
    }
    // Texture coordinates become whole source pixels: on a texture 64 wide, u from 0.25 to 0.75
    // gives x = 16 and a width of 32. A part that rounds to no pixels is not drawn.
    SDL_Rect src{int(std::lround(uv[0].x * tex->w)), int(std::lround(uv[0].y * tex->h)),
                 int(std::lround((uv[1].x - uv[0].x) * tex->w)),
                 int(std::lround((uv[3].y - uv[0].y) * tex->h))};
    if (src.w > 0 && src.h > 0) {
      // Colour and alpha modulation stay set on the texture, which several sprites or images may
      // share, so both are set before each copy.
      SDL_SetTextureColorMod(tex->texture, color.r, color.g, color.b);
      SDL_SetTextureAlphaMod(tex->texture, color.a);
      SDL_RenderCopyF(renderer, tex->texture, &src, &dst);
    }
    return;
  }
  SDL_Vertex v[4];
  for (int i = 0; i < 4; ++i) v[i] = {{s[i].x, s[i].y}, color, {uv[i].x, uv[i].y}};
  // Two triangles that share the diagonal from corner 0 to corner 2.
  static const int kIdx[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(renderer, tex ? tex->texture : nullptr, v, 4, kIdx, 6);
}

// The triangles all meet in point 0: five points give (0,1,2), (0,2,3) and (0,3,4). uv must be at
// least as long as s, because both are read with the same index. Fewer than three points draw
// nothing.
void RenderSystem::Impl::drawFan(const Texture* tex, const std::vector<Vec2>& s,
                                 const std::vector<Vec2>& uv, SDL_Color color) {
  if (s.size() < 3) return;
  std::vector<SDL_Vertex> v(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) v[i] = {{s[i].x, s[i].y}, color, {uv[i].x, uv[i].y}};
  std::vector<int> idx;
  for (std::size_t i = 1; i + 1 < s.size(); ++i) idx.insert(idx.end(), {0, int(i), int(i + 1)});
  SDL_RenderGeometry(renderer, tex ? tex->texture : nullptr, v.data(), int(v.size()), idx.data(),
                     int(idx.size()));
}

void RenderSystem::Impl::drawSprites() {
  // Without a camera there is no mapping from world to screen, so sprites and world particles are
  // left out.
  Camera2D* cam = engine.findComponent<Camera2D>();
  if (!cam) return;
  Vec2 screen = engine.screenSize();
  // Sprites and world particles share the sort order.
  struct Item {
    int sortOrder;
    const Sprite* sprite;
    const ParticleEmitter* emitter;
  };
  std::vector<Item> items;
  for (Sprite* s : engine.findComponents<Sprite>())
    if (s->isCreated() && s->isActiveAndEnabled()) items.push_back({s->sortOrder, s, nullptr});
  for (ParticleEmitter* e : engine.findComponents<ParticleEmitter>())
    if (e->space == ParticleSpace::World && e->isActiveAndEnabled() && e->liveCount() > 0)
      items.push_back({e->sortOrder, nullptr, e});
  // Stability decides ties: items of equal order keep the order they were collected in, sprites
  // before emitters. An unstable sort could let overlapping items change places between frames.
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.sortOrder < b.sortOrder; });
  for (const Item& item : items) {
    if (item.sprite) {
      drawSprite(*item.sprite, *cam, screen);
      continue;
    }
    const Transform& t = item.emitter->transform();
    // Particle positions are relative to the emitter's transform, so moving or turning the emitter
    // carries its live particles along. The alpha is 1 because no interface node fades them.
    drawParticles(*item.emitter, 1, [&](Vec2 local) {
      return cam->worldToScreen(t.localToWorld({local.x, local.y, 0}), screen);
    });
  }
}

// Places the corners in world units around the sprite's centre, then maps them through the camera.
// A picture 64 pixels wide at 32 pixels per unit and scale 1 has hw = 1, so it is two units
// across.
void RenderSystem::Impl::drawSprite(const Sprite& sp, const Camera2D& cam, Vec2 screen) {
  const Texture* tex = image(sp.sprite);
  if (!tex || sp.pixelsPerUnit <= 0) return;
  const Transform& t = sp.transform();
  Vec3 pos = t.worldPosition(), scale = t.worldScale();
  float hw = tex->w / sp.pixelsPerUnit / 2 * scale.x, hh = tex->h / sp.pixelsPerUnit / 2 * scale.y;
  float rad = t.worldRotationZ() * 3.14159265f / 180, cs = std::cos(rad), sn = std::sin(rad);
  Vec2 local[4] = {{-hw, hh}, {hw, hh}, {hw, -hh}, {-hw, -hh}};
  Vec2 scr[4];
  // Scaled first, then turned counterclockwise, with y up: at 90 degrees the corner (1, 1) moves
  // to (-1, 1).
  for (int i = 0; i < 4; ++i) {
    Vec3 w{pos.x + local[i].x * cs - local[i].y * sn, pos.y + local[i].x * sn + local[i].y * cs, 0};
    scr[i] = cam.worldToScreen(w, screen);
  }
  // A flip swaps texture coordinates and leaves the corners in place, so the sprite stays where it
  // was.
  float u0 = sp.flipX ? 1 : 0, u1 = 1 - u0, v0 = sp.flipY ? 1 : 0, v1 = 1 - v0;
  Vec2 uv[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  drawQuad(tex, scr, uv, toSdl(sp.color));
}

// An empty sprite name gives plain coloured squares, while a named picture that cannot be loaded
// hides the particles. alpha is the fade of the surrounding interface node.
template <class ToScreen>
void RenderSystem::Impl::drawParticles(const ParticleEmitter& e, float alpha, ToScreen&& toScreen) {
  const Texture* tex = image(e.sprite);
  if (!e.sprite.empty() && !tex) return;
  static const Vec2 kUv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const Particle& p : e.particles()) {
    Color c = e.colorOf(p);
    c.a *= alpha;
    SDL_Color col = toSdl(c);
    if (col.a == 0) continue;
    float half = e.size * e.scaleOf(p) / 2;
    if (half <= 0) continue;
    // cs and sn already include the half size. With half = 2 and no rotation they are 2 and 0,
    // which puts the corners at (-2, 2), (2, 2), (2, -2) and (-2, -2).
    float rad = p.rotation * 3.14159265f / 180, cs = std::cos(rad) * half,
          sn = std::sin(rad) * half;
    // Corners top left, top right, bottom right, bottom left (local y up).
    Vec2 corner[4] = {
        {-cs - sn, -sn + cs}, {cs - sn, sn + cs}, {cs + sn, sn - cs}, {-cs + sn, -sn - cs}};
    Vec2 scr[4];
    for (int k = 0; k < 4; ++k) scr[k] = toScreen(p.position + corner[k]);
    drawQuad(tex, scr, kUv, col);
  }
}

// Draws the picture, or a plain rectangle when no sprite is named. Types other than Simple show
// the share given by fillAmount, and they cut the texture along with the shape, so a partly filled
// bar is cropped rather than squeezed.
void RenderSystem::Impl::drawImage(const Image& img, const UiNode& n, const CanvasView& view,
                                   float alpha) {
  const Texture* tex = image(img.sprite);
  if (!img.sprite.empty() && !tex) return;
  Color c = img.drawnColor();
  c.a *= alpha;
  SDL_Color col = toSdl(c);
  if (col.a == 0) return;
  Vec2 lo = n.min, hi = n.max;
  if (img.preserveAspect && tex && tex->w > 0 && tex->h > 0) {
    float w = hi.x - lo.x, h = hi.y - lo.y, aspect = float(tex->w) / tex->h;
    // The largest size with the texture's aspect that fits: a 2:1 picture in a 100 by 100 node
    // gets fw = min(100, 200) = 100 and fh = 50, centred in the node.
    float fw = std::min(w, h * aspect), fh = fw / aspect;
    Vec2 mid{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2};
    lo = {mid.x - fw / 2, mid.y - fh / 2};
    hi = {mid.x + fw / 2, mid.y + fh / 2};
  }
  auto toScreen = [&](float fx, float fy) {
    return view.toScreen(n.toCanvas.apply({lerp(lo.x, hi.x, fx), lerp(lo.y, hi.y, fy)}));
  };
  // Fractions (fx, fy) of the rectangle, y up; uv has y down.
  auto quad = [&](float x0, float y0, float x1, float y1) {
    Vec2 s[4] = {toScreen(x0, y1), toScreen(x1, y1), toScreen(x1, y0), toScreen(x0, y0)};
    Vec2 uv[4] = {{x0, 1 - y1}, {x1, 1 - y1}, {x1, 1 - y0}, {x0, 1 - y0}};
    drawQuad(tex, s, uv, col);
  };
  if (img.type == ImageType::Simple) return quad(0, 0, 1, 1);
  float f = clamp01(img.fillAmount);
  if (f <= 0) return;
  // With f = 0.25, origin 1 shows the right quarter, from 0.75 to 1; other origins show the left
  // one, from 0 to 0.25.
  if (img.fillMethod == FillMethod::Horizontal)
    return img.fillOrigin == 1 ? quad(1 - f, 0, 1, 1) : quad(0, 0, f, 1);
  if (img.fillMethod == FillMethod::Vertical)
    return img.fillOrigin == 1 ? quad(0, 1 - f, 1, 1) : quad(0, 0, 1, f);
  // Radial: a fan from the centre over the swept part of the rectangle's edge.
  constexpr float kPi = 3.14159265f;
  // Angles run counterclockwise from the right with y up, so origins 0 to 3 begin at the bottom,
  // right, top and left. Other values are clamped to the nearest of these.
  float start =
      (std::array<float, 4>{-90, 0, 90, 180})[std::clamp(img.fillOrigin, 0, 3)] * kPi / 180;
  float sweep = f * 2 * kPi * (img.fillClockwise ? -1 : 1);
  std::vector<float> angles{0, sweep};
  // Adds the rectangle's corners that lie inside the sweep, since a straight edge between two rim
  // points would cut them off. In fractions of the rectangle they sit at 45 degrees plus quarter
  // turns, whatever its shape; start is subtracted because the angles are relative to it. Half a
  // turn clockwise from the top adds -45 and -135 degrees, the two right-hand corners.
  for (int k = -8; k <= 8; ++k) {
    float corner = kPi / 4 + k * kPi / 2 - start;
    if ((sweep < 0 && corner < 0 && corner > sweep) || (sweep > 0 && corner > 0 && corner < sweep))
      angles.push_back(corner);
  }
  // Sorted in the direction of the sweep, so that neighbouring points in the fan are neighbours on
  // the rim.
  std::sort(angles.begin(), angles.end(),
            [&](float a, float b) { return sweep < 0 ? a > b : a < b; });
  std::vector<Vec2> scr{toScreen(0.5f, 0.5f)}, uv{{0.5f, 0.5f}};
  for (float a : angles) {
    float dx = std::cos(start + a), dy = std::sin(start + a);
    // Dividing by the larger component pushes the direction out to the edge of the square: at 45
    // degrees both become 1, which gives (1, 1), the top right corner.
    float m = std::max(std::fabs(dx), std::fabs(dy));
    float fx = 0.5f + dx / m / 2, fy = 0.5f + dy / m / 2;
    scr.push_back(toScreen(fx, fy));
    uv.push_back({fx, 1 - fy});
  }
  drawFan(tex, scr, uv, col);
}

// The cached picture already holds the label's own colour. The tint and the combined alpha are
// applied when it is drawn, so animating either does not rasterise the text again.
void RenderSystem::Impl::drawLabel(const TextLabel& label, const UiNode& n, const CanvasView& view,
                                   float alpha) {
  Color tint = label.tint;
  float a = label.color.a * tint.a * alpha;
  if (a <= 0) return;
  const Texture* tex =
      text(reinterpret_cast<std::uintptr_t>(&label), label.text, label.fontSize, label.color,
           label.bold, label.richText, label.lineSpacing, label.alignment, view.scale);
  if (!tex) return;
  // The text was rasterised at the view's scale, so its size is divided back into canvas units:
  // 300 pixels at a scale of 1.5 are 200 units.
  float bw = tex->w / view.scale, bh = tex->h / view.scale;
  // Alignment values count along rows of three: 5 gives h = 2 and v = 1, right and vertically
  // centred. With y up, the top row hangs from n.max.y. Text larger than its node is not shrunk;
  // centred, it sticks out equally on both sides.
  int h = static_cast<int>(label.alignment) % 3, v = static_cast<int>(label.alignment) / 3;
  float x0 = h == 0 ? n.min.x : h == 1 ? (n.min.x + n.max.x - bw) / 2 : n.max.x - bw;
  float top = v == 0 ? n.max.y : v == 1 ? (n.min.y + n.max.y + bh) / 2 : n.min.y + bh;
  auto s = [&](float x, float y) { return view.toScreen(n.toCanvas.apply({x, y})); };
  Vec2 scr[4] = {s(x0, top), s(x0 + bw, top), s(x0 + bw, top - bh), s(x0, top - bh)};
  Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  drawQuad(tex, scr, uv, toSdl({tint.r, tint.g, tint.b, a}));
}

void RenderSystem::Impl::drawPolyline(const Polyline& line, const UiNode& n, const CanvasView& view,
                                      float alpha) {
  Color c = line.drawnColor();
  c.a *= alpha;
  if (c.a <= 0 || line.points.size() < 2) return;
  float half = line.thickness / 2;
  for (std::size_t i = 0; i + 1 < line.points.size(); ++i) {
    Vec2 p = line.points[i], q = line.points[i + 1], d = q - p;
    float len = d.length();
    // Two equal points give no direction, and the division below would be by zero.
    if (len <= 0) continue;
    // Extended by half the thickness at both ends so that the joints close.
    Vec2 u = d * (1 / len), nrm{-u.y * half, u.x * half};
    // From (0, 0) to (10, 0) with thickness 4, p moves to (-2, 0), q to (12, 0) and nrm is (0, 2),
    // so the rectangle covers x from -2 to 12 and y from -2 to 2.
    p = p - u * half;
    q = q + u * half;
    Vec2 corners[4] = {p + nrm, q + nrm, q - nrm, p - nrm};
    Vec2 scr[4], uv[4] = {};
    for (int k = 0; k < 4; ++k) scr[k] = view.toScreen(n.toCanvas.apply(corners[k]));
    drawQuad(nullptr, scr, uv, toSdl(c));
  }
}

// Components are drawn in the order the object holds them, later ones on top. Emitters in world
// space are passed over here because drawSprites handles them.
void RenderSystem::Impl::drawNode(const UiNode& n, const CanvasView& view) {
  for (const auto& comp : n.object->components()) {
    if (!comp->isCreated() || !comp->isActiveAndEnabled()) continue;
    if (auto* img = dynamic_cast<const Image*>(comp.get()))
      drawImage(*img, n, view, n.alpha);
    else if (auto* label = dynamic_cast<const TextLabel*>(comp.get()))
      drawLabel(*label, n, view, n.alpha);
    else if (auto* line = dynamic_cast<const Polyline*>(comp.get()))
      drawPolyline(*line, n, view, n.alpha);
    else if (auto* emitter = dynamic_cast<const ParticleEmitter*>(comp.get());
             emitter && emitter->space == ParticleSpace::Canvas)
      drawParticles(*emitter, n.alpha,
                    [&](Vec2 local) { return view.toScreen(n.toCanvas.apply(local)); });
  }
}

void RenderSystem::Impl::drawPass(const InterfacePass& pass) {
  // Bit 63 keeps these slots apart from the user-space addresses that labels use. Counting
  // restarts with each pass, so a command finds its old picture as long as its place in the list
  // and its content stay the same.
  std::uint64_t slot = std::uint64_t(1) << 63;
  for (const auto& cmd : pass.commands()) {
    const ScreenRect& r = cmd.rect;
    Vec2 scr[4] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}};
    Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    if (const Texture* bg = image(cmd.style.background))
      drawQuad(bg, scr, uv,
               toSdl(cmd.style.backgroundColor.a > 0 ? cmd.style.backgroundColor : Color::white()));
    else if (cmd.style.backgroundColor.a > 0)
      drawQuad(nullptr, scr, uv, toSdl(cmd.style.backgroundColor));
    // Without a font size the text takes half the height of its rectangle: 20 for one 40 high.
    float size = cmd.style.fontSize > 0 ? cmd.style.fontSize : r.h / 2;
    const Texture* t =
        text(slot++, cmd.text, size, cmd.style.textColor, false, true, 1, cmd.style.alignment, 1);
    if (!t) continue;
    int h = static_cast<int>(cmd.style.alignment) % 3,
        v = static_cast<int>(cmd.style.alignment) / 3;
    // These rectangles are in screen pixels with y down, so the top row starts at r.y, the reverse
    // of drawLabel.
    float x = h == 0 ? r.x : h == 1 ? r.x + (r.w - t->w) / 2 : r.x + r.w - t->w;
    float y = v == 0 ? r.y : v == 1 ? r.y + (r.h - t->h) / 2 : r.y + r.h - t->h;
    Vec2 ts[4] = {{x, y}, {x + t->w, y}, {x + t->w, y + t->h}, {x, y + t->h}};
    // White, because the text colour is already in the picture; its alpha is still to be applied.
    drawQuad(t, ts, uv, toSdl({1, 1, 1, cmd.style.textColor.a}));
  }
}

RenderSystem::RenderSystem(Engine& engine, const Options& options)
    : engine_(engine), impl_(std::make_unique<Impl>(engine, options)) {
  Impl& m = *impl_;
  if (!TTF_WasInit()) {
    if (TTF_Init() != 0)
      throw std::runtime_error(fmt::format("cannot start SDL_ttf: {}", TTF_GetError()));
    m.ownsTtf = true;
  }
  // At least one pixel each way, as a surface or window without area could not be drawn to.
  int w = std::max(1, static_cast<int>(options.size.x)),
      h = std::max(1, static_cast<int>(options.size.y));
  if (options.window) {
    // SDL falls back to drivers that open nothing visible; a game window
    // there would run unseen, so they count only when asked for by name.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    bool named = driver && *driver;
    auto unset = [](const char* var) { return !std::getenv(var) || !*std::getenv(var); };
    // Tested before SDL starts, so that a session without a display gets a plain reason instead of
    // a fallback driver.
    if (!named && unset("DISPLAY") && unset("WAYLAND_DISPLAY"))
      throw std::runtime_error("no display found (DISPLAY and WAYLAND_DISPLAY are not set)");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
      throw std::runtime_error(fmt::format("no display could be opened ({})", SDL_GetError()));
    m.ownsVideo = true;
    // The driver name can be null, which std::string must not be built from.
    std::string current = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!named && (current == "offscreen" || current == "dummy"))
      throw std::runtime_error("no display could be opened");
    // SDL reads this hint when a texture is created, so it has to be set before the first one. "1"
    // asks for linear filtering.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    m.window = static_cast<SDL_Window*>(
        openGameWindow(options.title.c_str(), readWindowPlacement(engine.prefs()), w, h));
    if (!m.window)
      throw std::runtime_error(fmt::format("no window could be opened ({})", SDL_GetError()));
    m.renderer =
        SDL_CreateRenderer(m.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // A machine without a usable accelerated renderer still gets a window, drawn in software.
    if (!m.renderer) m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_SOFTWARE);
    if (!m.renderer) throw std::runtime_error(fmt::format("no renderer ({})", SDL_GetError()));
    // On a high-density display the output has more pixels than the window's nominal size, so the
    // real numbers replace w and h before the letterbox is computed.
    SDL_GetRendererOutputSize(m.renderer, &w, &h);
  } else {
    m.surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
    if (!m.surface)
      throw std::runtime_error(fmt::format("no frame in memory ({})", SDL_GetError()));
    m.renderer = SDL_CreateSoftwareRenderer(m.surface);
    if (!m.renderer)
      throw std::runtime_error(fmt::format("no software renderer ({})", SDL_GetError()));
  }
  SDL_SetRenderDrawBlendMode(m.renderer, SDL_BLENDMODE_BLEND);
  m.picture = letterbox(w, h);
  // The engine is told the picture's size without the bars, and already here, so that code asking
  // for it before the first frame gets a usable value.
  engine.setScreenSize({float(m.picture.w), float(m.picture.h)});
}

// Defined where Impl is complete, which the unique_ptr needs in order to delete it.
RenderSystem::~RenderSystem() = default;

void RenderSystem::draw() {
  if (!impl_->options.drawOnDemand || impl_->options.window) {
    render();
    return;
  }
  // Drawn only for screenshots: what the last one loaded is let go on time
  // all the same, or it would stay until the next screenshot, maybe forever.
  impl_->sweepTexts();
  impl_->sweepImages();
}

void RenderSystem::render() {
  Impl& m = *impl_;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(m.renderer, &w, &h);
  // The output size is read anew in each frame, which is how a resized window takes effect. An
  // output without area leaves the last picture rectangle in place.
  if (w > 0 && h > 0) {
    m.picture = letterbox(w, h);
    engine_.setScreenSize({float(m.picture.w), float(m.picture.h)});
  }
  // Everything is drawn into the picture's rectangle, in its own pixels,
  // so that a window of another shape shows the same picture between bars.
  SDL_RenderSetViewport(m.renderer, nullptr);
  SDL_RenderSetClipRect(m.renderer, nullptr);
  SDL_SetRenderDrawColor(m.renderer, 0, 0, 0, 255);
  SDL_RenderClear(m.renderer);
  SDL_Rect picture{m.picture.x, m.picture.y, m.picture.w, m.picture.h};
  // From here on, coordinates count from the picture's top left corner, and drawing cannot spill
  // onto the bars.
  SDL_RenderSetViewport(m.renderer, &picture);
  Color bg = Color::black();
  if (Camera2D* cam = engine_.findComponent<Camera2D>()) bg = cam->background;
  SDL_Color c = toSdl(bg);
  SDL_SetRenderDrawColor(m.renderer, c.r, c.g, c.b, 255);
  SDL_SetRenderDrawBlendMode(m.renderer, SDL_BLENDMODE_NONE);
  SDL_Rect whole{0, 0, m.picture.w, m.picture.h};
  SDL_RenderFillRect(m.renderer, &whole);
  SDL_SetRenderDrawBlendMode(m.renderer, SDL_BLENDMODE_BLEND);
  m.drawSprites();

  if (UiSystem* ui = engine_.system<UiSystem>()) {
    CanvasView view = ui->view();
    // Remembers whether a clip is set, so that a row of unclipped nodes does not reset it each
    // time.
    bool clipping = false;
    for (const UiNode& n : ui->nodes()) {
      if (n.clipped) {
        // Canvas y points up and screen y down, so the top left corner on screen comes from the
        // smallest x and the largest y.
        Vec2 a = view.toScreen({n.clipMin.x, n.clipMax.y}),
             b = view.toScreen({n.clipMax.x, n.clipMin.y});
        SDL_Rect r{int(std::floor(a.x)), int(std::floor(a.y)),
                   std::max(0, int(std::ceil(b.x - a.x))), std::max(0, int(std::ceil(b.y - a.y)))};
        // Nothing of this node can show. An earlier node's clip may remain set, but clipping still
        // says so, and the next node replaces or clears it.
        if (r.w == 0 || r.h == 0) continue;
        SDL_RenderSetClipRect(m.renderer, &r);
        clipping = true;
      } else if (clipping) {
        SDL_RenderSetClipRect(m.renderer, nullptr);
        clipping = false;
      }
      m.drawNode(n, view);
    }
    // The last node's clip must not cut off the interface pass.
    SDL_RenderSetClipRect(m.renderer, nullptr);
    if (const InterfacePass* pass = ui->interfacePass()) m.drawPass(*pass);
  }
  // Swept once drawing is done, when no borrowed pointer into the caches is in use any more.
  m.sweepTexts();
  m.sweepImages();
  // Reading pixels back (a screenshot) takes the whole output, bars included.
  SDL_RenderSetViewport(m.renderer, nullptr);
  if (m.window) SDL_RenderPresent(m.renderer);
}

bool RenderSystem::saveScreenshot(const std::string& path, std::string& error) {
  Impl& m = *impl_;
  if (m.options.drawOnDemand && !m.options.window) {
    // The layout of the last frame may name objects freed since, by a scene
    // replaced at its end: lay out what is there now.
    if (UiSystem* ui = engine_.system<UiSystem>()) ui->layout();
    // Frames are not drawn in this mode, so without this the surface would still show the previous
    // screenshot, or nothing.
    render();
  }
  // Headless, the surface itself is saved. With a window the output is first copied into read,
  // which is also what marks the copy to be freed; m.surface stays with Impl.
  SDL_Surface* shot = m.surface;
  SDL_Surface* read = nullptr;
  if (!shot) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(m.renderer, &w, &h);
    read = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!read || SDL_RenderReadPixels(m.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, read->pixels,
                                      read->pitch) != 0) {
      error = SDL_GetError();
      if (read) SDL_FreeSurface(read);
      return false;
    }
    shot = read;
  }
  bool ok = IMG_SavePNG(shot, path.c_str()) == 0;
  if (!ok) error = IMG_GetError();
  if (read) SDL_FreeSurface(read);
  return ok;
}

std::size_t RenderSystem::textRasterisations() const {
  return impl_->rasterisations;
}

// Failed loads remain in the cache with a null texture and are not counted.
std::size_t RenderSystem::picturesHeld() const {
  std::size_t held = 0;
  for (const auto& [path, e] : impl_->images) held += e.tex.texture != nullptr;
  return held;
}

PixelRect RenderSystem::picture() const {
  return impl_->picture;
}

// Null when headless, which GameWindow takes as the sign to keep only the stored choice.
void* RenderSystem::window() const {
  return impl_->window;
}

}  // namespace lumora
