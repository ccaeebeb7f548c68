#include "tests/ui/ui_test_support.h"

#include <filesystem>

#include "tests/ui/png_writer.h"
#include "ui/menu_font_files.h"

namespace uitest {

std::string assets_folder() { return QZ3_ASSETS_DIR; }
std::string fixture_folder() { return QZ3_UI_FIXTURES; }

std::string output_folder() {
    const std::string folder = std::string(QZ3_UI_OUTPUT);
    std::filesystem::create_directories(folder);
    return folder;
}

void RecordingRender::RenderGeometry(const Rml::Vertex* v, int num_vertices, const int*, int num_indices,
                                     Rml::TextureHandle texture, Rml::Vector2f) {
    calls.push_back({num_vertices, num_indices, texture});
    vertices.insert(vertices.end(), v, v + num_vertices);
}

bool RecordingRender::LoadTexture(Rml::TextureHandle& handle, Rml::Vector2i& dimensions, const std::string& source) {
    for (const auto& [ending, size] : files) {
        if (source.size() >= ending.size() && source.compare(source.size() - ending.size(), ending.size(), ending) == 0) {
            handle = next_++;
            dimensions = size;
            live[handle] = size;
            ++loaded;
            return true;
        }
    }
    return false;
}

bool RecordingRender::GenerateTexture(Rml::TextureHandle& handle, const uint8_t*, Rml::Vector2i dimensions) {
    handle = next_++;
    live[handle] = dimensions;
    ++generated;
    return true;
}

void RecordingRender::ReleaseTexture(Rml::TextureHandle handle) {
    live.erase(handle);
    ++released;
}

EngineTest::EngineTest(Rml::RenderInterface* r) : render(r ? r : &recording) {
    recording.files["/flags.png"] = {384, 32};
    recording.files["/check.bmp"] = {24, 24};
}

void EngineTest::SetUp() {
    Rml::SetRenderInterface(render);
    ASSERT_TRUE(Rml::Initialise());
    for (const ui::MenuFontFile& f : ui::menu_font_files)
        ASSERT_TRUE(ui::load_menu_font(assets_folder() + "/fonts", f)) << f.file;
    context = Rml::CreateContext("test", size);
    ASSERT_NE(context, nullptr);
}

void EngineTest::TearDown() {
    Rml::Shutdown();
    Rml::SetRenderInterface(nullptr);
}

Rml::ElementDocument* EngineTest::load(const std::string& markup) {
    Rml::ElementDocument* doc = context->LoadDocumentFromMemory(markup, fixture_folder());
    if (doc) doc->Show();
    return doc;
}

Rml::ElementDocument* EngineTest::load_file(const std::string& name) {
    Rml::ElementDocument* doc = context->LoadDocument(fixture_folder() + "/" + name);
    if (doc) doc->Show();
    return doc;
}

SoftwareCanvas::SoftwareCanvas(int width, int height) {
    surface_ = SDL_CreateSurface(width, height, SDL_PIXELFORMAT_RGBA32);
    if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
}

SoftwareCanvas::~SoftwareCanvas() {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_DestroySurface(surface_);
}

void SoftwareCanvas::clear(SDL_Color c) {
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderClear(renderer_);
}

SDL_Color SoftwareCanvas::pixel(int x, int y) const {
    SDL_FlushRenderer(renderer_);
    const uint8_t* p = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

bool SoftwareCanvas::save(const std::string& name) const {
    SDL_FlushRenderer(renderer_);
    std::string error;
    return write_png(output_folder() + "/" + name, static_cast<const uint8_t*>(surface_->pixels), surface_->w, surface_->h,
                     surface_->pitch, error);
}

std::string page(const std::string& style, const std::string& body) {
    return "<rml><head><style>" + style + "</style></head><body>" + body + "</body></rml>";
}

}  // namespace uitest
