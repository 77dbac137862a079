// The web reader's entry in the browser: the page script hands in the book
// and the page's settings and starts the reader, which then runs on the web
// machine until the program ends. Each Page call is a function of the page
// script (quire-page.js); the waits give the browser its turn through
// Asyncify, so the reader's own code waits for keys as it does on a PC.
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "app/program_start.h"
#include "base/program_end.h"
#include "web/web_machine.h"

namespace {

// clang-format off
EM_JS(void, js_set_picture, (int width, int height, int rows), {
  Module.quirePage.setPicture(width, height, rows);
});
EM_JS(void, js_paint, (const uint8_t* rgba, int width, int first, int end), {
  Module.quirePage.paint(rgba, width, first, end);
});
EM_JS(void, js_row_text, (int row, const char* text), {
  Module.quirePage.rowText(row, UTF8ToString(text));
});
EM_JS(void, js_cursor, (int visible, int column, int row, int top, int bottom, int rgb), {
  Module.quirePage.cursor(visible !== 0, column, row, top, bottom, rgb);
});
EM_JS(int, js_take_key, (), { return Module.quirePage.takeKey(); });
EM_ASYNC_JS(void, js_wait_for_key, (), { await Module.quirePage.waitForKey(); });
EM_ASYNC_JS(void, js_pause, (int milliseconds), { await Module.quirePage.pause(milliseconds); });
EM_JS(double, js_now, (), { return Module.quirePage.now(); });
EM_JS(void, js_beep, (), { Module.quirePage.beep(); });
EM_JS(void, js_download, (const char* name, const uint8_t* bytes, int length), {
  Module.quirePage.download(UTF8ToString(name), HEAPU8.slice(bytes, bytes + length));
});
EM_JS(void, js_print, (const char* html), { Module.quirePage.print(UTF8ToString(html)); });
EM_JS(char*, js_load_item, (const char* key), {
  var value = Module.quirePage.loadItem(UTF8ToString(key));
  if (value === null) return 0;
  var size = lengthBytesUTF8(value) + 1;
  var text = _malloc(size);
  stringToUTF8(value, text, size);
  return text;
});
EM_JS(int, js_store_item, (const char* key, const char* value), {
  return Module.quirePage.storeItem(UTF8ToString(key), UTF8ToString(value)) ? 1 : 0;
});
EM_JS(int, js_today, (), { return Module.quirePage.today(); });
EM_JS(void, js_ended, (int code, const char* text), {
  Module.quirePage.ended(code, UTF8ToString(text));
});
// clang-format on

class BrowserPage : public quire::web::Page {
 public:
  void SetPicture(int width, int height, int rows) override { js_set_picture(width, height, rows); }
  void Paint(const uint8_t* rgba, int width, int firstLine, int endLine) override {
    js_paint(rgba, width, firstLine, endLine);
  }
  void ShowRowText(int row, const std::string& text) override { js_row_text(row, text.c_str()); }
  void ShowCursor(const quire::web::CursorPlace& c) override {
    js_cursor(c.visible, c.column, c.row, c.top, c.bottom, static_cast<int>(c.rgb));
  }
  std::optional<quire::web::PageKey> TakeKey() override {
    // The page packs a key as its keystroke, or -2 for Ctrl-Break; -1: none.
    int key = js_take_key();
    if (key == -1) return std::nullopt;
    if (key == -2) return quire::web::PageKey{0, true};
    return quire::web::PageKey{static_cast<uint16_t>(key), false};
  }
  void WaitForKey() override { js_wait_for_key(); }
  void Pause(int milliseconds) override { js_pause(milliseconds); }
  double Now() override { return js_now(); }
  void Beep() override { js_beep(); }
  void Download(const std::string& name, const std::vector<uint8_t>& bytes) override {
    js_download(name.c_str(), bytes.data(), static_cast<int>(bytes.size()));
  }
  void Print(const std::string& html) override { js_print(html.c_str()); }
  std::optional<std::string> LoadItem(const std::string& key) override {
    char* value = js_load_item(key.c_str());
    if (value == nullptr) return std::nullopt;
    std::string text(value);
    std::free(value);
    return text;
  }
  bool StoreItem(const std::string& key, const std::string& value) override {
    return js_store_item(key.c_str(), value.c_str()) != 0;
  }
  Date Today() override {
    int packed = js_today();
    return {static_cast<uint16_t>(packed >> 16), static_cast<uint8_t>(packed >> 8 & 0xFF),
            static_cast<uint8_t>(packed & 0xFF)};
  }
};

// The machine the reader runs on, while it runs.
quire::web::WebMachine* running = nullptr;

std::vector<std::pair<std::string, std::vector<uint8_t>>>& PageFiles() {
  static std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  return files;
}

}  // namespace

// A file of the page's disk (HELP.DOC), before the reader starts.
extern "C" EMSCRIPTEN_KEEPALIVE void quire_add_file(const char* name, const uint8_t* bytes,
                                                    int length) {
  PageFiles().emplace_back(name, std::vector<uint8_t>(bytes, bytes + length));
}

// The cells of the displayed page, 160 bytes a row (the page's test hook reads them).
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* quire_screen() {
  return running ? running->Pc().DisplayedPage() : nullptr;
}

// Runs the reader on `image` with the page's settings (one "name=value" a
// line) until the program ends; the page is told how it ended.
extern "C" EMSCRIPTEN_KEEPALIVE int quire_run(const uint8_t* image, int length,
                                              const char* parameters) {
  static BrowserPage page;
  std::string refusal;
  auto settings = quire::web::ReadWebSettings(parameters, refusal);
  if (!settings) {
    js_ended(1, refusal.c_str());
    return 1;
  }
  int code = 1;
  std::string endText;
  try {
    quire::web::WebMachine machine(page, *settings);
    for (auto& [name, bytes] : PageFiles()) machine.Disk().AddReadOnlyFile(name, bytes);
    running = &machine;
    code = quire::app::RunProgram(machine, {image, static_cast<std::size_t>(length)});
    endText = machine.Terminal().EndText();
    running = nullptr;
  } catch (const std::exception& failure) {
    running = nullptr;
    endText = std::string("quire: ") + failure.what();
  }
  js_ended(code, endText.c_str());
  return code;
}
